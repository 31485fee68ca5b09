#include "fileutil/trees.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/report.h"
#include "fileutil/files.h"
#include "platform/path.h"

namespace trovan {
namespace {

using platform::Kind;
using Names = std::vector<std::string>;

std::string Join(const std::string& folder, const std::string& name) {
    return folder + platform::kSeparator + name;
}

// The plain spelling of a path. With a separator or a dot at its end, a link would stand for its target.
std::string Plain(const std::string& path) {
    return platform::WithoutTrailingSeparator(platform::FullPath(path).value_or(path));
}

bool IsFolderLink(const platform::Status& status) { return status.isLink && status.kind == Kind::Folder; }

// The entries of a folder; a missing one has none. Nothing if it exists and cannot be read.
std::optional<Names> ReadEntries(const std::string& folder) {
    Names names;
    const auto error = platform::ListFolder(folder, names);
    if (!error || platform::GetStatus(folder).kind == Kind::Missing) return names;
    Log(Level::Error, msg::kListFolderFailed, folder.c_str(), error.value());
    return std::nullopt;
}

// The start of a copy or a move at every level. Nothing is touched until the source is known to be good.
std::optional<Names> BeginTransfer(const std::string& source, const std::string& destination) {
    if (IsWithinFolder(destination, source)) {
        Log(Level::Error, msg::kFolderIntoItself, source.c_str(), destination.c_str());
        return std::nullopt;
    }
    auto names = ReadEntries(source);
    const bool isNew = platform::GetStatus(destination).kind == Kind::Missing;
    if (!names || !CreateDirectoryTree(destination)) return std::nullopt;
    if (!isNew || platform::GetStatus(source).kind == Kind::Missing) return names;
    const auto error = platform::AdoptFolderPermissions(destination, source);
    if (error) Report(Level::Error, msg::kMakeFolderFailed, destination.c_str(), error.value());
    return error ? std::nullopt : names;
}

// Behind a link in the destination lie files outside the tree that was named.
bool MayWriteAt(const std::string& path) {
    const bool isLink = platform::GetStatus(path).isLink;
    if (isLink) Log(Level::Error, msg::kDestinationIsLink, path.c_str());
    return !isLink;
}

platform::Error MakeSubfolder(const std::string& path, const std::string& model) {
    const Kind kind = platform::GetStatus(path).kind;
    if (kind == Kind::Folder || kind == Kind::File) return {};
    const auto error = platform::MakeFolder(path);
    return error ? error : platform::AdoptFolderPermissions(path, model);
}

bool CopyEntry(const std::string& from, const std::string& to, bool failIfExists) {
    const platform::Status status = platform::GetStatus(from);
    if (IsFolderLink(status)) {
        Log(Level::Warning, msg::kTreeCopyLinkSkipped, from.c_str());
        return true;
    }
    if (!MayWriteAt(to)) return false;
    if (status.kind == Kind::Folder) {
        const auto error = MakeSubfolder(to, from);
        if (error) Log(Level::Error, msg::kTreeCopyMakeFolderFailed, to.c_str(), error.value());
        return !error && CopyDirectory(from, to, failIfExists);
    }
    const auto error = platform::Copy(from, to, OverwriteUnless(failIfExists));
    if (error) Log(Level::Error, msg::kTreeCopyFileFailed, from.c_str(), to.c_str(), error.value());
    return !error;
}

bool MoveEntry(const std::string& from, const std::string& to) {
    if (!MayWriteAt(to)) return false;
    const platform::Status status = platform::GetStatus(from);
    if (status.kind == Kind::Folder && !status.isLink) {
        const auto error = MakeSubfolder(to, from);
        if (error) Log(Level::Error, msg::kTreeMoveMakeFolderFailed, to.c_str(), error.value());
        return !error && MoveDirectory(from, to);
    }
    if (!status.isLink) platform::ClearAttributes(from);
    const auto error = platform::Move(from, to);
    if (error) Log(Level::Error, msg::kTreeMoveFileFailed, from.c_str(), to.c_str(), error.value());
    return !error;
}

// A file that stays is no failure here: it makes the removal of its folder fail.
bool DeleteEntry(const std::string& path) {
    if (platform::GetStatus(path).kind == Kind::Folder) return DeleteDirectoryTree(path);
    ForceDelete(path);
    return true;
}

// A full path and each folder above it, up to the root, all ending in a separator.
std::vector<std::string> Levels(const std::string& fullPath) {
    std::vector<std::string> levels;
    std::string level = platform::WithoutTrailingSeparator(fullPath) + platform::kSeparator;
    for (; !level.empty(); level = platform::FolderPart(platform::WithoutTrailingSeparator(level))) {
        levels.push_back(level);
    }
    return levels;
}

}  // namespace

bool CopyDirectory(const std::string& source, const std::string& destination, bool failIfExists) {
    const auto names = BeginTransfer(source, destination);
    return names && std::ranges::all_of(*names, [&](const std::string& name) {
               return CopyEntry(Join(source, name), Join(destination, name), failIfExists);
           });
}

bool MoveDirectory(const std::string& source, const std::string& destination) {
    if (IsFolderLink(platform::GetStatus(Plain(source))) && !IsWithinFolder(destination, source)) {
        return CreateFileWithDir(Plain(destination), false) && MoveEntry(Plain(source), Plain(destination));
    }
    const auto names = BeginTransfer(source, destination);
    const auto move = [&](const std::string& name) {
        return MoveEntry(Join(source, name), Join(destination, name));
    };
    if (!names || !std::ranges::all_of(*names, move)) return false;

    const auto error = platform::RemoveFolder(Plain(source));
    if (error) Log(Level::Error, msg::kTreeMoveRemoveFolderFailed, source.c_str(), error.value());
    return !error;
}

bool DeleteDirectoryTree(const std::string& folder) {
    const platform::Status status = platform::GetStatus(Plain(folder));
    if (status.kind == Kind::Folder && !status.isLink) {
        const auto names = ReadEntries(folder);
        const auto erase = [&](const std::string& name) { return DeleteEntry(Join(folder, name)); };
        if (!names || !std::ranges::all_of(*names, erase)) return false;
    }
    const auto error = platform::RemoveFolder(Plain(folder));
    if (error) Log(Level::Error, msg::kRemoveFolderFailed, folder.c_str(), error.value());
    return !error;
}

bool IsWithinFolder(const std::string& path, const std::string& folder) {
    const std::string folderKey = platform::PathKey(folder);
    const auto isFolder = [&](const std::string& level) {
        return platform::PathKey(level) == folderKey || platform::IsSameObject(level, folder);
    };
    const auto levels = Levels(Plain(path));
    if (std::ranges::any_of(levels, isFolder)) return true;
    // Behind a link the path has other folders above it: those of its deepest level that exists.
    for (const std::string& level : levels) {
        if (const auto resolved = platform::ResolvedPath(level)) {
            return std::ranges::any_of(Levels(*resolved), isFolder);
        }
    }
    return false;
}

}  // namespace trovan
