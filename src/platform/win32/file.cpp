#include "platform/file.h"

#include <algorithm>
#include <utility>

#include "platform/win32/native.h"

namespace trovan::platform {
namespace {

// No file can be called so, and every call refuses a path that holds it.
constexpr const char* kUnusableName = "|";

HANDLE ToHandle(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);  // NOLINT(performance-no-int-to-ptr)
}

DWORD ToCount(std::size_t size) { return static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD)); }

// Other reparse points, such as the placeholders of a cloud drive, are ordinary files and folders.
bool IsLinkTag(const std::string& path) {
    WIN32_FIND_DATAA entry{};
    const Handle search = Own(FindFirstFileA(path.c_str(), &entry), FindClose);
    return !search || entry.dwReserved0 == 0 || IsReparseTagNameSurrogate(entry.dwReserved0) != 0;
}

// The volume and the index on it. A file system without an index gives all zeros or all ones.
std::optional<std::pair<DWORD, std::uint64_t>> Identify(const Handle& object) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!object || GetFileInformationByHandle(object.get(), &information) == FALSE) return std::nullopt;
    const std::uint64_t index =
        (std::uint64_t{information.nFileIndexHigh} << 32U) | information.nFileIndexLow;
    if (index == 0 || ~index == 0) return std::nullopt;
    return std::pair(information.dwVolumeSerialNumber, index);
}

}  // namespace

Error File::Open(const std::string& path, Mode mode) {
    Close();
    const bool reading = mode == Mode::Read;
    Handle file = Own(CreateFileA(path.c_str(), reading ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  mode == Mode::Create ? CREATE_ALWAYS : OPEN_EXISTING,
                                  reading ? FILE_FLAG_SEQUENTIAL_SCAN : 0, nullptr));
    if (!file) return LastError();
    // A name such as CON opens a device, on which a read could wait for ever.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) return SystemError(ERROR_INVALID_NAME);

    LARGE_INTEGER size{};
    if (const Error error = Check(GetFileSizeEx(file.get(), &size))) return error;
    if (mode == Mode::Append) {
        if (const Error error = Check(SetFilePointerEx(file.get(), {}, nullptr, FILE_END))) return error;
    }
    m_size = static_cast<std::uint64_t>(size.QuadPart);
    m_handle = reinterpret_cast<std::intptr_t>(file.release());
    return {};
}

Error File::Close() {
    if (!IsOpen()) return {};
    return Check(CloseHandle(ToHandle(std::exchange(m_handle, kClosed))));
}

Error File::Read(std::span<char> buffer, std::size_t& count) {
    DWORD done = 0;
    const BOOL succeeded =
        ReadFile(ToHandle(m_handle), buffer.data(), ToCount(buffer.size()), &done, nullptr);
    count = done;
    return Check(succeeded);
}

Error File::Write(std::string_view data, std::size_t& count) {
    DWORD done = 0;
    const BOOL succeeded = WriteFile(ToHandle(m_handle), data.data(), ToCount(data.size()), &done, nullptr);
    count = done;
    return Check(succeeded);
}

Status GetStatus(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        return {code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? Kind::Missing : Kind::Unknown};
    }
    return {(attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::Folder : Kind::File,
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsLinkTag(path)};
}

bool IsSameObject(const std::string& first, const std::string& second) {
    // An index is unique only while the object is open.
    const Handle firstObject = OpenForQuery(first);
    const Handle secondObject = OpenForQuery(second);
    const auto identity = Identify(firstObject);
    return identity && identity == Identify(secondObject);
}

Error ListFolder(const std::string& folder, std::vector<std::string>& names) {
    WIN32_FIND_DATAW entry{};
    const std::wstring pattern = Widen(folder + "\\*.*", GetACP());
    const Handle search = Own(FindFirstFileW(pattern.c_str(), &entry), FindClose);
    // An empty root has not even the two dot entries.
    if (!search) return GetLastError() == ERROR_FILE_NOT_FOUND ? Error() : LastError();
    do {
        const std::wstring_view name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        // A path drops a dot or a blank at its end, so it cannot name an entry that has one.
        const bool usable = !name.ends_with(L'.') && !name.ends_with(L' ');
        names.push_back(usable ? NarrowExactly(name).value_or(kUnusableName) : kUnusableName);
    } while (FindNextFileW(search.get(), &entry) != FALSE);
    return GetLastError() == ERROR_NO_MORE_FILES ? Error() : LastError();
}

Error MakeFolder(const std::string& path) { return Check(CreateDirectoryA(path.c_str(), nullptr)); }

Error RemoveFolder(const std::string& path) { return Check(RemoveDirectoryA(path.c_str())); }

Error Remove(const std::string& path) { return Check(DeleteFileA(path.c_str())); }

void ClearAttributes(const std::string& path) { SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL); }

Error Rename(const std::string& from, const std::string& to, Overwrite overwrite) {
    const DWORD flags = overwrite == Overwrite::Yes ? MOVEFILE_REPLACE_EXISTING : 0;
    return Check(MoveFileExA(from.c_str(), to.c_str(), flags));
}

Error Move(const std::string& from, const std::string& to) {
    return Check(MoveFileA(from.c_str(), to.c_str()));
}

Error Copy(const std::string& from, const std::string& to, Overwrite overwrite) {
    if (overwrite == Overwrite::Yes && IsSameObject(from, to)) return SystemError(ERROR_SHARING_VIOLATION);
    return Check(CopyFileA(from.c_str(), to.c_str(), overwrite == Overwrite::No ? TRUE : FALSE));
}

Error AdoptPermissions(const std::string& /*path*/, const std::string& /*model*/) { return {}; }

Error AdoptFolderPermissions(const std::string& /*path*/, const std::string& /*model*/) { return {}; }

bool IsInUse(Error error) { return error.value() == ERROR_SHARING_VIOLATION; }

}  // namespace trovan::platform
