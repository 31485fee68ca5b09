// Making room in the staging folder.
#include "common/path_set.h"
#include "common/paths.h"
#include "engine/trovan_mng.h"
#include "fileutil/files.h"
#include "fileutil/trees.h"
#include "platform/path.h"

namespace trovan {
namespace {

using platform::Kind;

// Removes a file that stands where a folder of `staged` must go, or a folder that stands at `staged`. It
// goes down from the staging folder and never through a link. What stays makes the download fail.
void MakeRoomFor(const std::string& staged, const PathSet& needed) {
    const auto root = platform::FullPath(g_szTempDir);
    const auto target = platform::FullPath(staged);
    if (!root || !target || !target->starts_with(*root) || platform::NamePart(*target).empty()) return;

    const std::string folders = platform::FolderPart(target->substr(root->size()));
    std::string path = *root;
    for (const std::string_view name : platform::SplitPath(folders)) {
        path += name;
        const platform::Status status = platform::GetStatus(path);
        if (status.kind == Kind::File && !needed.Has(path)) ForceDelete(path);
        if (status.kind != Kind::Folder || status.isLink) return;
        path += platform::kSeparator;
    }
    if (platform::GetStatus(*target).kind == Kind::Folder && !needed.HasBelow(*target)) {
        DeleteDirectoryTree(*target);
    }
}

}  // namespace

// No group is queued yet, so all that is needed of the staging folder is in this run's tasks.
void CTrovanMng::RemoveBlockingLeftovers() {
    PathSet needed;
    std::vector<std::string> toDownload;
    for (const FileGroup& group : m_lstDownloadTasks) {
        for (const auto& file : group) {
            if (file->IsMemoryFile()) continue;
            needed.Add(StagedPath(*file));
            if (!file->bDownloaded) toDownload.push_back(StagedPath(*file));
        }
    }
    for (const std::string& staged : toDownload) {
        if (!StopToken().stop_requested()) MakeRoomFor(staged, needed);
    }
}

}  // namespace trovan
