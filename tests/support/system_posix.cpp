#include <fcntl.h>
#include <iconv.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <stdexcept>

#include "support/faults.h"
#include "support/files.h"
#include "support/system.h"

extern char** environ;

namespace test {
namespace {

std::string Convert(std::string text, const char* from, const char* to) {
    std::string result(text.size() * 3, '\0');
    char* in = text.data();
    char* out = result.data();
    std::size_t inLeft = text.size();
    std::size_t outLeft = result.size();
    iconv_t converter = iconv_open(to, from);
    iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    result.resize(result.size() - outLeft);
    return result;
}

}  // namespace

std::string Narrow(const std::string& utf8) { return Convert(utf8, "UTF-8", "CP936"); }

std::string Utf8(const std::string& narrow) { return Convert(narrow, "CP936", "UTF-8//IGNORE"); }

fs::path OwnExecutable() { return fs::read_symlink("/proc/self/exe"); }

void MakeFolderLink(const fs::path& link, const std::string& target) {
    fs::create_directory_symlink(target, link);
}

void SetUserSettings(const std::optional<Settings>& settings) {
    const std::string path = "../config/VOLMAR/config.ini";
    std::string text = settings ? "[Config]\n" : "";
    for (const auto& [name, value] : settings.value_or(Settings())) text += name + " = " + value + "\n";
    Write(path, text);
}

TrustedCertificate::TrustedCertificate(const fs::path& pem) { faults::ReplaceCertificateBundle(pem.c_str()); }

TrustedCertificate::~TrustedCertificate() { faults::ReplaceCertificateBundle(""); }

Process::Process(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& output) {
    std::vector<char*> words{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) words.push_back(const_cast<char*>(argument.c_str()));
    words.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty())
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t id = 0;
    const int error = posix_spawn(&id, program.c_str(), &actions, nullptr, words.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start " + program.string() + ": " + std::strerror(error));
    m_handle = id;
}

Process::~Process() { Kill(); }

std::optional<int> Process::Poll() {
    int status = 0;
    if (!m_exitCode && waitpid(static_cast<pid_t>(m_handle), &status, WNOHANG) > 0) {
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return m_exitCode;
}

void Process::Kill() {
    if (!Poll()) kill(static_cast<pid_t>(m_handle), SIGKILL);
    Wait();
}

void Process::Protect(bool on) const {
    faults::SetHook([on](const faults::Call& call) { return on && call.name == "kill" ? EPERM : 0; });
}

}  // namespace test
