#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"

namespace trovan::platform {

struct ProcessEntry {
    std::uint32_t id = 0;
    std::string programName;  // the executable's name, without its folder
};

// The running processes, or none if they cannot be listed.
std::vector<ProcessEntry> ListProcesses();

// The full paths of a process's modules; on Linux just the executable's, under its present or last name.
std::vector<std::string> ListModules(std::uint32_t id);

// Starts exactly `program`, in the host's current folder and environment and with none of its handles, and
// does not wait for it. Windows passes `commandLine` as it is. Linux splits it as a Windows program would,
// and uses no shell.
[[nodiscard]] Error StartProcess(const std::string& program, const std::string& commandLine);

// Ends a process by force and does not wait for it.
[[nodiscard]] Error EndProcess(std::uint32_t id);

// The folder of this process's executable, ending in a separator; none if the code page cannot hold it.
// The executable's own name need not fit.
std::optional<std::string> HostFolder();

// While one lives, a write of this thread to a broken connection fails and raises no signal.
class BrokenPipeGuard {
public:
    BrokenPipeGuard();
    ~BrokenPipeGuard();  // NOLINT(performance-trivially-destructible): it is so only on Windows
    BrokenPipeGuard(const BrokenPipeGuard&) = delete;
    BrokenPipeGuard& operator=(const BrokenPipeGuard&) = delete;

private:
    [[maybe_unused]] bool m_wasBlocked = false;
};

}  // namespace trovan::platform
