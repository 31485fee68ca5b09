// Installing one group. At every moment the former version of a file is at its installed path or at its
// backup path, and the installed path holds a whole file or none.
#include <algorithm>

#include "common/command_lists.h"
#include "common/path_set.h"
#include "common/paths.h"
#include "common/report.h"
#include "fileutil/files.h"
#include "platform/path.h"
#include "replace/files_op.h"

namespace trovan {
namespace {

using platform::Overwrite;

int GroupNumber(const FileGroup& group) {
    const auto first = std::ranges::find_if(group, [](const auto& file) { return file->nGroup != 0; });
    return first != group.end() ? (*first)->nGroup : 0;
}

int GroupRestartMode(const FileGroup& group) {
    for (const int mode : {RESTART_MODE_2, RESTART_MODE_3}) {
        if (std::ranges::any_of(group, [&](const auto& file) { return file->nRestart == mode; })) return mode;
    }
    return RESTART_DEFAULT;
}

// Calls `visit(position, file)`. Memory files are passed over but counted, and one file's exception does
// not keep the others from their turn.
template <typename Visit>
void ForEachDiskFile(const FileGroup& group, Visit visit) {
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (!group[i]->IsMemoryFile()) Guarded([&] { visit(static_cast<int>(i), *group[i]); });
    }
}

bool BackUp(const std::string& installed, const std::string& backup) {
    ForceDelete(backup);
    platform::RemoveFolder(backup);
    platform::ClearAttributes(installed);
    if (const auto error = platform::Rename(installed, backup, Overwrite::Yes)) {
        Report(Level::Error, msg::kBackupFailed, installed.c_str(), backup.c_str(), error.value());
        return false;
    }
    Report(Level::Info, msg::kBackupDone, installed.c_str(), backup.c_str());
    return true;
}

void Restore(const std::string& backup, const std::string& installed) {
    platform::ClearAttributes(backup);
    if (const auto error = ForceDelete(installed)) {
        Report(Level::Warning, msg::kNewFileDeleteFailed, error.value(), installed.c_str());
    } else {
        Report(Level::Info, msg::kNewFileDeleted, installed.c_str());
    }
    if (const auto error = platform::Rename(backup, installed, Overwrite::Yes)) {
        Report(Level::Warning, msg::kRestoreFailed, backup.c_str(), installed.c_str(), error.value());
    } else {
        Report(Level::Info, msg::kRestoreDone, backup.c_str(), installed.c_str());
    }
}

}  // namespace

// The installed paths that the group under way has changed, under any of their spellings.
class CFilesOP::Journal {
public:
    void Add(const std::string& path) {
        m_paths.Add(path);
        m_paths.Add(platform::WithResolvedFolder(path));
    }

    [[nodiscard]] bool Has(const std::string& path) const {
        return m_paths.Has(path) || m_paths.Has(platform::WithResolvedFolder(path));
    }

private:
    PathSet m_paths;
};

bool CFilesOP::InstallGroup(const FileGroup& group, const std::stop_token& stop) {
    const int number = GroupNumber(group);
    Log(Level::Info, msg::kAnnounceGroupBegin, number);
    AnnounceGroupBegin(number);
    RunBeforeCommands(number);
    Report(Level::Info, msg::kGroupReplaceStart, number, static_cast<int>(group.size()));

    Journal journal;
    bool stopped = false;
    std::size_t replaced = 0;
    Guarded([&] {
        for (; replaced < group.size(); ++replaced) {
            stopped = stop.stop_requested();
            if (stopped) return Log(Level::Warning, msg::kReplaceThreadStopped);
            Report(Level::Info, msg::kReplacingFileAt, static_cast<int>(replaced));
            if (!ReplaceFile(*group[replaced], journal)) return;
        }
    });

    if (replaced == group.size()) {
        Report(Level::Info, msg::kGroupReplaced, number);
        DeleteTempFiles(group);
        RunAfterCommands(number);
        Log(Level::Info, msg::kAnnounceGroupDone, number);
        AnnounceGroupDone(number, GroupRestartMode(group));
    } else {
        Report(Level::Error, msg::kGroupReplaceFailed, number);
        Rollback(group, journal);
        Log(Level::Warning, msg::kAnnounceGroupFailed, number);
        AnnounceGroupFailed(number, GroupRestartMode(group));
    }
    return !stopped;
}

bool CFilesOP::ReplaceFile(const SyncFileInfo& file, Journal& journal) {
    if (file.IsMemoryFile()) return true;
    Report(Level::Info, msg::kReplacingFile, file.szLocalPath);
    if (!file.bDownloaded) {
        Report(Level::Error, msg::kFileNotDownloaded);
        return false;
    }
    const std::string installed = InstalledPath(file);
    const std::string staged = StagedPath(file);
    const std::string backup = BackupPath(file);
    if (!IsFileExist(staged)) {
        Report(Level::Error, msg::kStagedFileMissing);
        return false;
    }

    // A path that the group lists twice keeps the backup of its first turn, and only then may a file be
    // overwritten: any other that stands there has no backup.
    const bool again = journal.Has(installed);
    if (!again && IsFileExist(installed)) {
        if (!BackUp(installed, backup)) return false;
        journal.Add(installed);
    }
    if (!CreateFileWithDir(installed, false)) return false;
    platform::ClearAttributes(installed);
    if (const auto error = platform::CopyWhole(staged, installed, OverwriteUnless(!again), backup)) {
        Report(Level::Error, msg::kInstallFailed, staged.c_str(), installed.c_str(), error.value());
        return false;
    }
    journal.Add(installed);
    Report(Level::Info, msg::kInstallDone, staged.c_str(), installed.c_str());
    return true;
}

void CFilesOP::Rollback(const FileGroup& group, const Journal& journal) {
    ForEachDiskFile(group, [&](int position, const SyncFileInfo& file) {
        Report(Level::Info, msg::kRollingBackFile, position, file.szLocalPath);
        const std::string installed = InstalledPath(file);
        const std::string backup = BackupPath(file);
        if (!IsFileExist(backup)) {
            Report(Level::Warning, msg::kNoBackup, backup.c_str());
        } else if (journal.Has(installed) || platform::GetStatus(installed).kind == platform::Kind::Missing) {
            Restore(backup, installed);
        } else {
            // An earlier update left this backup, and it is older than the file that is installed.
            Report(Level::Warning, msg::kLeftoverBackupKept, backup.c_str());
        }
    });
    Report(Level::Info, msg::kRollbackDone);
}

void CFilesOP::DeleteTempFiles(const FileGroup& group) {
    ForEachDiskFile(group, [](int position, const SyncFileInfo& file) {
        Report(Level::Info, msg::kDeletingTempFile, position, file.szLocalPath);
        if (const std::string staged = StagedPath(file); IsFileExist(staged)) {
            if (const auto error = ForceDelete(staged)) {
                Report(Level::Warning, msg::kStagedFileDeleteFailed, staged.c_str(), error.value());
            } else {
                Report(Level::Info, msg::kStagedFileDeleted, staged.c_str());
            }
        }
        if (const std::string backup = BackupPath(file); IsFileExist(backup)) {
            if (const auto error = ForceDelete(backup)) {
                Report(Level::Warning, msg::kBackupDeleteFailed, backup.c_str(), error.value());
            } else {
                Report(Level::Info, msg::kBackupDeleted, backup.c_str());
            }
        }
    });
    Report(Level::Info, msg::kTempFilesDeleted);
}

}  // namespace trovan
