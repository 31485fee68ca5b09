#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <csignal>
#include <filesystem>

#include "platform/path.h"
#include "platform/posix/native.h"
#include "platform/text.h"

namespace trovan::platform {
namespace {

// `process` is a name in /proc.
std::optional<std::string> ExecutableOf(const std::string& process) {
    constexpr std::string_view kDeleted = " (deleted)";
    Error error;
    std::string path = std::filesystem::read_symlink("/proc/" + process + "/exe", error);
    if (error) return std::nullopt;
    if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
    return FromNativePath(path);
}

// Blanks and tabs separate, except between quotes. A backslash is special only before a quote, which no
// argument of a command can hold.
std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> words;
    bool quoted = false;
    bool inWord = false;
    for (const char byte : line) {
        const bool separates = !quoted && (byte == ' ' || byte == '\t');
        if (!separates && !inWord) words.emplace_back();
        inWord = !separates;
        if (byte == '"') {
            quoted = !quoted;
        } else if (inWord) {
            words.back() += byte;
        }
    }
    return words;
}

// Starts a program with no descriptor and no signal setting of the host's.
class Spawner {
public:
    Spawner() {
        posix_spawn_file_actions_init(&m_actions);
        for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            posix_spawn_file_actions_addopen(&m_actions, standard, "/dev/null", O_RDWR, 0);
        }
        posix_spawn_file_actions_addclosefrom_np(&m_actions, STDERR_FILENO + 1);

        sigset_t signals;
        posix_spawnattr_init(&m_attributes);
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&m_attributes, &signals);
        sigfillset(&signals);
        posix_spawnattr_setsigdefault(&m_attributes, &signals);
        posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }

    ~Spawner() {
        posix_spawnattr_destroy(&m_attributes);
        posix_spawn_file_actions_destroy(&m_actions);
    }

    // A go-between that ends at once does the spawning, so the program is never the host's child and can
    // never become its zombie. The outcome comes by pipe: a host may collect exit codes before we do.
    Error SpawnDetached(const char* program, char* const* arguments) const {
        std::array<int, 2> pipe{};
        if (const Error error = Check(pipe2(pipe.data(), O_CLOEXEC | O_NONBLOCK))) return error;
        const pid_t goBetween = fork();
        if (goBetween == 0) {
            pid_t started = 0;
            const int code = posix_spawn(&started, program, &m_actions, &m_attributes, arguments, environ);
            _exit(write(pipe[1], &code, sizeof code) < 0 ? 1 : 0);
        }
        int code = errno;
        if (goBetween > 0) {
            TEMP_FAILURE_RETRY(waitpid(goBetween, nullptr, 0));
            if (read(pipe[0], &code, sizeof code) != sizeof code) code = ECHILD;
        }
        close(pipe[0]);
        close(pipe[1]);
        return SystemError(code);
    }

private:
    posix_spawn_file_actions_t m_actions{};
    posix_spawnattr_t m_attributes{};
};

sigset_t BrokenPipeSignal() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGPIPE);
    return signals;
}

}  // namespace

std::vector<ProcessEntry> ListProcesses() {
    std::vector<std::string> names;
    if (ListFolder("/proc", names)) return {};
    std::vector<ProcessEntry> processes;
    for (const std::string& name : names) {
        std::uint32_t id = 0;
        if (std::from_chars(name.data(), name.data() + name.size(), id).ec != std::errc()) continue;
        if (const auto path = ExecutableOf(name)) processes.push_back({id, NamePart(*path)});
    }
    return processes;
}

std::vector<std::string> ListModules(std::uint32_t id) {
    if (const auto path = ExecutableOf(std::to_string(id))) return {*path};
    return {};
}

Error StartProcess(const std::string& program, const std::string& commandLine) {
    std::vector<std::string> words = SplitCommandLine(ToUtf8(commandLine));
    std::vector<char*> arguments;
    arguments.reserve(words.size() + 1);
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    return Spawner().SpawnDetached(NativePath(program).c_str(), arguments.data());
}

Error EndProcess(std::uint32_t id) { return Check(kill(static_cast<pid_t>(id), SIGKILL)); }

std::optional<std::string> HostFolder() {
    Error error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::nullopt : FromNativePath(path.remove_filename().native());
}

BrokenPipeGuard::BrokenPipeGuard() {
    const sigset_t signals = BrokenPipeSignal();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &signals, &before);
    m_wasBlocked = sigismember(&before, SIGPIPE) == 1;
}

BrokenPipeGuard::~BrokenPipeGuard() {
    if (m_wasBlocked) return;
    const sigset_t signals = BrokenPipeSignal();
    const timespec noWait{};
    sigtimedwait(&signals, nullptr, &noWait);
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

}  // namespace trovan::platform
