#include "fileutil/files.h"

#include "common/report.h"
#include "common/text_field.h"
#include "platform/path.h"

namespace trovan {

using platform::File;
using platform::Kind;

bool CreateDirectoryTree(const std::string& folder) {
    const std::string path = platform::WithoutTrailingSeparator(folder);
    if (path.empty()) return true;

    const Kind kind = platform::GetStatus(path).kind;
    if (kind == Kind::Folder) return true;
    if (kind == Kind::File) {
        Report(Level::Error, msg::kNotAFolder, path.c_str());
        return false;
    }

    const std::size_t separator = platform::FindLastSeparator(path);
    const bool parentMade = separator == std::string::npos || CreateDirectoryTree(path.substr(0, separator));
    const platform::Error error = platform::MakeFolder(path);
    // Another thread may have made it since the test above.
    if (error && platform::GetStatus(path).kind != Kind::Folder) {
        Report(Level::Error, msg::kMakeFolderFailed, path.c_str(), error.value());
        return false;
    }
    return parentMade;
}

bool CreateFileWithDir(const std::string& path, bool create, File* file) {
    if (!CreateDirectoryTree(platform::FolderPart(path))) return false;
    if (!create) return true;
    File closedAtOnce;
    if (const auto error = (file != nullptr ? *file : closedAtOnce).Open(path, File::Mode::Create)) {
        Report(Level::Error, msg::kCreateFileFailed, path.c_str(), error.value());
        return false;
    }
    return true;
}

bool OpenFileForAppend(const std::string& path, std::uint64_t* size, File* file) {
    File closedAtOnce;
    File& opened = file != nullptr ? *file : closedAtOnce;
    if (const auto error = opened.Open(path, File::Mode::Append)) {
        Report(Level::Warning, msg::kOpenFileFailed, path.c_str(), error.value());
        return false;
    }
    if (size != nullptr) *size = opened.Size();
    return true;
}

bool CopyFileMakeDir(const std::string& source, const std::string& destination, bool failIfExists) {
    if (!CreateFileWithDir(destination, false)) return false;
    const auto error = platform::Copy(source, destination, OverwriteUnless(failIfExists));
    if (error) Log(Level::Error, msg::kCopyFileFailed, source.c_str(), destination.c_str(), error.value());
    return !error;
}

bool MoveFileMakeDir(const std::string& source, const std::string& destination) {
    if (!CreateFileWithDir(destination, false)) return false;
    platform::ClearAttributes(source);
    const auto error = platform::Move(source, destination);
    if (error) Log(Level::Error, msg::kMoveFileFailed, source.c_str(), destination.c_str(), error.value());
    return !error;
}

bool IsFileExist(const std::string& path) { return platform::GetStatus(path).kind == Kind::File; }

bool IsUrl(const char* text) {
    const std::string_view view = TextOrEmpty(text);
    return view.starts_with("ftp:") || view.starts_with("http:") || view.starts_with("https:");
}

platform::Error ForceDelete(const std::string& path) {
    platform::ClearAttributes(path);
    return platform::Remove(path);
}

}  // namespace trovan
