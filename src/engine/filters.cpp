// What is left to do for a list's files.
#include <map>

#include "common/paths.h"
#include "common/report.h"
#include "engine/trovan_mng.h"

namespace trovan {

void CTrovanMng::NotifyFileList(const FileGroup& files) {
    std::vector<const char*> paths;
    paths.reserve(files.size());
    for (const auto& file : files) paths.push_back(file->szLocalPath);
    const char* const* const last = paths.data() + paths.size();
    const FileList list{paths.data(), last, last};
    NotifyHostFileList(&list);
}

// Having no bytes gives the CRC-32 0, which can stand only for a file that is listed as empty.
bool CTrovanMng::HasListedCrc(const SyncFileInfo& file, const std::optional<CFilesOP::Checksum>& found) {
    if (!found || found->size == 0) return file.dwCrc32 == 0 && file.dwSize == 0;
    return found->crc == file.dwCrc32;
}

void CTrovanMng::RemoveSyncedFiles(FileGroup& files, const std::stop_token& stop) {
    std::erase_if(files, [&](const auto& file) {
        if (stop.stop_requested()) return false;
        // A disk file's path was tested when it was read.
        if (file->IsMemoryFile() && !IsSafeLocalPath(file->szLocalPath)) return false;
        if (!HasListedCrc(*file, m_pFilesOP->ChecksumFile(InstalledPath(*file), stop))) return false;
        Log(Level::Info, msg::kAlreadySynced, file->szLocalPath);
        return true;
    });
    if (!stop.stop_requested()) Log(Level::Info, msg::kFilesLeftToSync, static_cast<int>(files.size()));
}

void CTrovanMng::MarkDownloadedFiles(FileGroup& files, const std::stop_token& stop) {
    for (const auto& file : files) MarkIfDownloaded(*file, stop);
}

void CTrovanMng::MarkIfDownloaded(SyncFileInfo& file, const std::stop_token& stop) {
    // A memory file is complete only in its buffer.
    if (file.IsMemoryFile() || stop.stop_requested()) return;
    file.bDownloaded = HasListedCrc(file, m_pFilesOP->ChecksumFile(StagedPath(file), stop));
    if (file.bDownloaded) Log(Level::Info, msg::kAlreadyDownloaded, file.szLocalPath);
}

void CTrovanMng::GroupFiles(FileGroup files) {
    std::map<int, FileGroup> numbered;
    for (auto& file : files) {
        FileGroup& group = file->nGroup == 0 ? m_lstDownloadTasks.emplace_back() : numbered[file->nGroup];
        group.push_back(std::move(file));
    }
    for (auto& [number, group] : numbered) m_lstDownloadTasks.push_back(std::move(group));
    Report(Level::Info, msg::kFilesGrouped, static_cast<int>(files.size()),
           static_cast<int>(m_lstDownloadTasks.size()));
}

}  // namespace trovan
