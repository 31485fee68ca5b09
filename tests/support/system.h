// What the tests need from the operating system, written apart from the engine's own platform layer.
// Text in the tests is UTF-8 unless it is called narrow.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test {

namespace fs = std::filesystem;

#ifdef _WIN32
inline constexpr bool kOnWindows = true;
#else
inline constexpr bool kOnWindows = false;
#endif

inline const std::string kProgramSuffix = kOnWindows ? ".exe" : "";

// To and from code page 936.
std::string Narrow(const std::string& utf8);
std::string Utf8(const std::string& narrow);

fs::path OwnExecutable();

// `link` lies in the test's own folders. `target` is relative to the link's folder.
void MakeFolderLink(const fs::path& link, const std::string& target);

// Replaces the user's proxy settings; none removes the key. ConnectType and UserAuth are numbers.
using Settings = std::map<std::string, std::string>;
void SetUserSettings(const std::optional<Settings>& settings);

// While one lives, the system's trust store has this certificate, as far as this process can tell.
class TrustedCertificate {
public:
    explicit TrustedCertificate(const fs::path& pem);
    ~TrustedCertificate();

private:
    [[maybe_unused]] const void* m_stored = nullptr;
};

// A child process, which is killed if it outlives this object.
class Process {
public:
    // Its standard output goes to `output`, if given.
    Process(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& output = {});
    Process(const Process&) = delete;
    ~Process();

    // The exit code once it has ended; on Linux 128 and the signal, if that ended it.
    std::optional<int> Poll();
    int Wait();
    void Kill();

    // Runs `work` while the system refuses this process's termination.
    template <typename Work>
    void WhileProtected(Work work) {
        Protect(true);
        work();
        Protect(false);
    }

    [[nodiscard]] std::intptr_t Handle() const { return m_handle; }  // on Linux, its id

private:
    void Protect(bool on) const;

    std::intptr_t m_handle = 0;
    std::optional<int> m_exitCode;
};

}  // namespace test
