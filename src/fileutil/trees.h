// Whole folder trees. A walk ends at its first failure, which it logs, and undoes nothing. None descends
// through a link that it meets.
#pragma once

#include <string>

namespace trovan {

// A missing source counts as empty. A link to a file is copied as that file; a link to a folder is passed
// over with a warning.
bool CopyDirectory(const std::string& source, const std::string& destination, bool failIfExists);

// Merges the source into the destination, overwriting nothing, and removes it. A link moves as a link.
bool MoveDirectory(const std::string& source, const std::string& destination);

// A link is removed, not what it leads to.
bool DeleteDirectoryTree(const std::string& folder);

// Whether `path` is `folder` or lies below it, however either is spelt. Neither need exist.
bool IsWithinFolder(const std::string& path, const std::string& folder);

}  // namespace trovan
