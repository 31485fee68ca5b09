#include "common/paths.h"

#include <cstring>

#include "common/path_set.h"
#include "common/text_field.h"
#include "platform/path.h"
#include "platform/text.h"

namespace trovan {
namespace {

constexpr std::string_view kStateFileName = "downspin.ini";
constexpr std::string_view kSidecarSuffix = "crc";
constexpr std::string_view kSpareBackupSuffix = ".trovan-bak";  // unlike any name that a user would give

// Windows drops dots and blanks from the end of a name, so ".. " is taken to climb and ". " to stay.
int DepthChange(std::string_view name) {
    if (name.find_first_not_of(". ") != std::string_view::npos) return 1;
    return name.find("..") != std::string_view::npos ? -1 : 0;
}

// No spare name ends as a usual one does, so none is the backup or the sidecar of another file.
std::string SidecarSuffix(int choice) {
    return std::string(kSidecarSuffix) + (choice > 0 ? std::to_string(choice) : "");
}

// Every suffix holds one of these two. The test spares most lists the work of comparing their paths.
bool MayHoldSuffix(std::string_view localPath) {
    const std::string folded = platform::FoldCase(localPath);
    return folded.find("BAK") != std::string::npos || folded.find("CRC") != std::string::npos;
}

int ChooseName(const std::string& path, std::string (*suffix)(int), const PathSet& listed) {
    if (!listed.Has(path + suffix(0))) return 0;
    int choice = 1;
    while (listed.Has(path + suffix(choice)) || listed.HasBelow(path + suffix(choice))) ++choice;
    return choice;
}

}  // namespace

char g_szAppDir[kPathSize];
char g_szTempDir[kPathSize];
const char* const g_pszTempDirName = "customtmp\\";
const char* const g_pszBackupExt = "_bak";

bool SetHostFolder(std::string_view path) {
    const std::string folder = platform::FolderPart(path);
    if (folder.empty() || folder.size() + kStateFileName.size() >= kPathSize) return false;
    StoreText(g_szAppDir, folder);
    StoreText(g_szTempDir, folder + platform::WithNativeSeparators(g_pszTempDirName));
    return true;
}

std::string HostPath(std::string_view relative) { return std::string(g_szAppDir).append(relative); }

std::string StateFilePath() { return HostPath(kStateFileName); }

std::string InstalledPath(const SyncFileInfo& file) { return HostPath(file.szLocalPath); }

std::string BackupPath(const SyncFileInfo& file) {
    return InstalledPath(file) + BackupSuffix(file.nBackupName);
}

std::string StagedPath(const SyncFileInfo& file) { return std::string(g_szTempDir) + file.szLocalPath; }

std::string SidecarPath(const SyncFileInfo& file) {
    return StagedPath(file) + SidecarSuffix(file.nSidecarName);
}

std::string BackupSuffix(int choice) {
    if (choice == 0) return g_pszBackupExt;
    return std::string(kSpareBackupSuffix) + (choice > 1 ? std::to_string(choice) : "");
}

void ChooseBackupAndSidecarNames(FileGroup& files) {
    // The staging folder mirrors the installation, so the installed paths serve for both.
    PathSet listed;
    for (const auto& file : files) {
        if (!file->IsMemoryFile() && MayHoldSuffix(file->szLocalPath)) listed.Add(InstalledPath(*file));
    }
    if (listed.IsEmpty()) return;
    for (const auto& file : files) {
        if (file->IsMemoryFile()) continue;
        file->nBackupName = ChooseName(InstalledPath(*file), BackupSuffix, listed);
        file->nSidecarName = ChooseName(InstalledPath(*file), SidecarSuffix, listed);
    }
}

bool IsSafeLocalPath(std::string_view localPath) {
    // The sidecar's is the longest of the derived paths. A spare name is taken only beside a listed file
    // with a longer path, which leaves room for it.
    if (std::strlen(g_szTempDir) + localPath.size() + kSidecarSuffix.size() >= kPathSize) return false;
    if (localPath.find(':') != std::string_view::npos) return false;
    int depth = 0;
    for (const std::string_view name : platform::SplitPath(localPath)) {
        depth += DepthChange(name);
        if (depth < 0) return false;
    }
    return true;
}

}  // namespace trovan
