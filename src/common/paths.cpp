#include "common/paths.h"

#include <cstring>

#include "common/text_field.h"
#include "platform/path.h"

namespace trovan {
namespace {

constexpr std::string_view kStateFileName = "downspin.ini";
constexpr std::string_view kSidecarSuffix = "crc";

// Windows drops dots and blanks from the end of a name, so ".. " is taken to climb and ". " to stay.
int DepthChange(std::string_view name) {
    if (name.find_first_not_of(". ") != std::string_view::npos) return 1;
    return name.find("..") != std::string_view::npos ? -1 : 0;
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

std::string BackupPath(const SyncFileInfo& file) { return InstalledPath(file) + g_pszBackupExt; }

std::string StagedPath(const SyncFileInfo& file) { return std::string(g_szTempDir) + file.szLocalPath; }

std::string SidecarPath(const SyncFileInfo& file) { return StagedPath(file).append(kSidecarSuffix); }

bool IsSafeLocalPath(std::string_view localPath) {
    // The sidecar's is the longest of the derived paths.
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
