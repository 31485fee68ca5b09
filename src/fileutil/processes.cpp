#include "fileutil/processes.h"

#include <algorithm>
#include <set>
#include <vector>

#include "common/paths.h"
#include "fileutil/trees.h"
#include "platform/path.h"
#include "platform/process.h"

namespace trovan {
namespace {

constexpr std::size_t kShortPathSize = 67;

// The paths under which the system may know a program that was started from `path`.
std::vector<std::string> Spellings(const std::string& path) {
    std::vector<std::string> spellings{path, platform::WithResolvedFolder(path)};
    // A link to a program outside the installation does not make that program's processes ours.
    const auto target = platform::ResolvedPath(path);
    if (target && IsWithinFolder(*target, g_szAppDir)) spellings.push_back(*target);
    for (std::size_t i = 0, count = spellings.size(); i < count; ++i) {
        for (const int choice : {0, 1}) spellings.push_back(spellings[i] + BackupSuffix(choice));
    }
    const auto shortPath = platform::ShortPath(path);
    if (shortPath && shortPath->size() < kShortPathSize) spellings.push_back(*shortPath);
    return spellings;
}

// Names compare as they would in one folder.
std::string NameKey(const std::string& name) { return platform::PathKey(HostPath(name)); }

}  // namespace

std::uint32_t FindProcessByPath(const std::string& path, std::uint32_t passOver) {
    std::set<std::string> names;
    std::set<std::string> paths;
    for (const std::string& spelling : Spellings(path)) {
        names.insert(NameKey(platform::NamePart(spelling)));
        paths.insert(platform::PathKey(spelling));
    }
    const bool byNameAlone = platform::FindLastSeparator(path) == std::string::npos;
    const auto isProgram = [&](const std::string& module) {
        return paths.contains(platform::PathKey(module));
    };

    for (const platform::ProcessEntry& process : platform::ListProcesses()) {
        if (process.id == passOver || !names.contains(NameKey(process.programName))) continue;
        if (byNameAlone || std::ranges::any_of(platform::ListModules(process.id), isProgram))
            return process.id;
    }
    return 0;
}

}  // namespace trovan
