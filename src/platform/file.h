// Files and folders. A call that fails returns the system's error code: GetLastError's or errno's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace trovan::platform {

using Error = std::error_code;

enum class Overwrite { No, Yes };

// An open file, shared with others for reading and writing, and never inherited by a child process.
class File {
public:
    enum class Mode {
        Read,    // an existing regular file, from its start
        Append,  // an existing file, at its end
        Create,  // a new file, or an existing one emptied
    };

    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() { Close(); }

    [[nodiscard]] Error Open(const std::string& path, Mode mode);
    Error Close();
    [[nodiscard]] bool IsOpen() const { return m_handle != kClosed; }

    // Forgets the file without closing it.
    void Abandon() { m_handle = kClosed; }

    // The length at the time of opening.
    [[nodiscard]] std::uint64_t Size() const { return m_size; }

    // A count of 0 is the end of the file.
    [[nodiscard]] Error Read(std::span<char> buffer, std::size_t& count);

    // One write, which may take less than it is given.
    Error Write(std::string_view data, std::size_t& count);

private:
    static constexpr std::intptr_t kClosed = -1;

    std::intptr_t m_handle = kClosed;
    std::uint64_t m_size = 0;
};

enum class Kind { Missing, File, Folder, Unknown };

struct Status {
    Kind kind = Kind::Unknown;  // of its target, for a link; a link to nothing counts as a file
    bool isLink = false;        // a symbolic link or a junction
};

Status GetStatus(const std::string& path);

// Whether both paths exist and lead to one file or folder.
bool IsSameObject(const std::string& first, const std::string& second);

// The names in a folder, without "." and "..". A name that the code page cannot hold is given in a form
// that no call accepts, so it can never stand for another file.
[[nodiscard]] Error ListFolder(const std::string& folder, std::vector<std::string>& names);

Error MakeFolder(const std::string& path);

// Removes an empty folder, or a link to a folder and nothing behind it.
Error RemoveFolder(const std::string& path);

Error Remove(const std::string& path);

// Clears read-only, hidden and system. Linux has nothing to clear.
void ClearAttributes(const std::string& path);

// Renames within one volume, in one step.
[[nodiscard]] Error Rename(const std::string& from, const std::string& to, Overwrite overwrite);

// Moves a file, also to another volume. It fails if `to` exists.
[[nodiscard]] Error Move(const std::string& from, const std::string& to);

// Fails for a file onto itself. On Linux a new copy gets the source's permission bits, and a file that is
// overwritten keeps its own.
[[nodiscard]] Error Copy(const std::string& from, const std::string& to, Overwrite overwrite);

// Linux: gives a file the permission bits and, where allowed, the owner of `model`. Without such a file
// it is made executable if it is a program. On Windows a file takes its rights from its folder.
[[nodiscard]] Error AdoptPermissions(const std::string& path, const std::string& model);

// Linux: gives a new folder the permission bits of the one that it copies. Its owner can always fill it.
[[nodiscard]] Error AdoptFolderPermissions(const std::string& path, const std::string& model);

// Whether a call may have failed only because another process has the file open. Never on Linux.
bool IsInUse(Error error);

// The rest is built on the calls above.

// Follows a file's name while its next content is written.
inline constexpr std::string_view kPendingSuffix = ".trovan-new";

[[nodiscard]] Error ReadWhole(const std::string& path, std::string& content);

// Both put a whole new file at the target or leave it as it was, even if the process is killed. What a
// killed attempt left beside the target is removed by the next one.
[[nodiscard]] Error WriteWhole(const std::string& path, std::string_view content);
[[nodiscard]] Error CopyWhole(const std::string& from, const std::string& to, Overwrite overwrite,
                              const std::string& permissionsModel);

// Writes until all is written or a write fails.
[[nodiscard]] Error WriteAll(File& file, std::string_view data);

}  // namespace trovan::platform
