// Work on single files and folders. Each function reports its own failure and undoes nothing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"

namespace trovan {

// Makes a folder with every missing level above it. One that exists counts as made.
bool CreateDirectoryTree(const std::string& folder);

// Makes the folder of `path` and, with `create`, the file: new or emptied. `file`, unless null, keeps it
// open.
bool CreateFileWithDir(const std::string& path, bool create, platform::File* file = nullptr);

// Opens an existing file at its end. Either pointer may be null, and neither is written on failure.
bool OpenFileForAppend(const std::string& path, std::uint64_t* size, platform::File* file);

// Both make the destination's folder first. A move never overwrites.
bool CopyFileMakeDir(const std::string& source, const std::string& destination, bool failIfExists);
bool MoveFileMakeDir(const std::string& source, const std::string& destination);

// Whether something other than a folder is there.
bool IsFileExist(const std::string& path);

bool IsUrl(const char* text);

// Deletes a file even if it is read-only. The caller reports a failure.
platform::Error ForceDelete(const std::string& path);

inline platform::Overwrite OverwriteUnless(bool failIfExists) {
    return failIfExists ? platform::Overwrite::No : platform::Overwrite::Yes;
}

}  // namespace trovan
