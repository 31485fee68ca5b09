#include "platform/process.h"

#include "platform/win32/native.h"

#include <tlhelp32.h>

#include <array>

namespace trovan::platform {
namespace {

// Calls `visit` for every record of a Toolhelp snapshot.
template <typename Record, typename Visit>
void WalkSnapshot(DWORD kind, DWORD processId, BOOL (*first)(HANDLE, Record*), BOOL (*next)(HANDLE, Record*),
                  Visit visit) {
    const Handle snapshot = Own(CreateToolhelp32Snapshot(kind, processId));
    if (!snapshot) return;
    Record record{};
    record.dwSize = sizeof record;
    for (BOOL more = first(snapshot.get(), &record); more != FALSE; more = next(snapshot.get(), &record)) {
        visit(record);
    }
}

}  // namespace

std::vector<ProcessEntry> ListProcesses() {
    std::vector<ProcessEntry> processes;
    WalkSnapshot(TH32CS_SNAPPROCESS, 0, Process32First, Process32Next, [&](const PROCESSENTRY32& process) {
        processes.push_back({process.th32ProcessID, process.szExeFile});
    });
    return processes;
}

std::vector<std::string> ListModules(std::uint32_t id) {
    std::vector<std::string> paths;
    WalkSnapshot(TH32CS_SNAPMODULE, id, Module32First, Module32Next,
                 [&](const MODULEENTRY32& module) { paths.emplace_back(module.szExePath); });
    return paths;
}

Error StartProcess(const std::string& program, const std::string& commandLine) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION started{};
    std::string writable = commandLine;
    if (CreateProcessA(program.c_str(), writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &started) == FALSE) {
        return LastError();
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return {};
}

Error EndProcess(std::uint32_t id) {
    const Handle process = Own(OpenProcess(PROCESS_TERMINATE, FALSE, id));
    return process ? Check(TerminateProcess(process.get(), 0)) : LastError();
}

std::optional<std::string> HostFolder() {
    std::array<wchar_t, MAX_PATH> path{};
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::nullopt;
    const std::wstring_view executable(path.data(), length);
    return NarrowExactly(executable.substr(0, executable.find_last_of(L"\\/") + 1));
}

// Windows raises no signal for a broken connection.
BrokenPipeGuard::BrokenPipeGuard() = default;
BrokenPipeGuard::~BrokenPipeGuard() = default;

}  // namespace trovan::platform
