// The host's folder and the paths derived from it.
#pragma once

#include <string>
#include <string_view>

#include "common/sync_file_info.h"

namespace trovan {

// Set once, at load. Both end in a separator.
extern char g_szAppDir[kPathSize];
extern char g_szTempDir[kPathSize];

extern const char* const g_pszTempDirName;
extern const char* const g_pszBackupExt;

// Sets the two folders from `path` up to its last separator. False, leaving them empty, if the engine's own
// files would not fit a path field there.
bool SetHostFolder(std::string_view path);

// The host's folder followed by `relative`, which is not examined.
std::string HostPath(std::string_view relative);

std::string StateFilePath();

std::string InstalledPath(const SyncFileInfo& file);
std::string BackupPath(const SyncFileInfo& file);
std::string StagedPath(const SyncFileInfo& file);
std::string SidecarPath(const SyncFileInfo& file);

// What follows the installed path in a backup's name; `choice` is a record's nBackupName.
std::string BackupSuffix(int choice);

// Gives a backup or a sidecar another name where its usual path is that of a disk file of the list. The
// result depends on the list alone, so pass it whole.
void ChooseBackupAndSidecarNames(FileGroup& files);

// Whether a list may name this path: it stays inside the host's folder, holds no colon, and the paths
// derived from it fit a path field.
bool IsSafeLocalPath(std::string_view localPath);

}  // namespace trovan
