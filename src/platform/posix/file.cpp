#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <utility>

#include "platform/posix/native.h"

namespace trovan::platform {
namespace {

constexpr std::size_t kCopyBlockSize = std::size_t{256} * 1024;
constexpr mode_t kExecuteBits = S_IXUSR | S_IXGRP | S_IXOTH;

// The code page has no byte FF, so NativePath refuses every path that holds this name.
constexpr const char* kUnusableName = "\xFF";

int OpenFlags(File::Mode mode) {
    switch (mode) {
        case File::Mode::Read:
            return O_RDONLY;
        case File::Mode::Append:
            return O_RDWR | O_APPEND;
        case File::Mode::Create:
            return O_RDWR | O_CREAT | O_TRUNC;
    }
    return O_RDONLY;
}

Error Stat(const std::string& path, struct stat& status) {
    return Check(stat(NativePath(path).c_str(), &status));
}

// Creates an empty file that has no permission bit beyond `mode`.
Error CreateNew(const std::string& path, mode_t mode) {
    const int descriptor = open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    return Check(descriptor < 0 ? descriptor : close(descriptor));
}

Error CopyContent(File& source, const std::string& to) {
    File target;
    if (const Error error = target.Open(to, File::Mode::Append)) return error;
    const std::size_t size = std::clamp<std::uint64_t>(source.Size(), 1, kCopyBlockSize);
    const auto block = std::make_unique_for_overwrite<char[]>(size);
    for (std::size_t count = 1; count != 0;) {
        if (const Error error = source.Read({block.get(), size}, count)) return error;
        if (const Error error = WriteAll(target, {block.get(), count})) return error;
    }
    return target.Close();
}

Error MakeExecutableIfProgram(const std::string& path) {
    File file;
    std::array<char, 4> start{};
    std::size_t count = 0;
    if (const Error error = file.Open(path, File::Mode::Read)) return error;
    if (const Error error = file.Read(start, count)) return error;
    const std::string_view magic(start.data(), count);
    if (magic != "\177ELF" && !magic.starts_with("#!")) return {};

    struct stat status {};
    if (const Error error = Stat(path, status)) return error;
    const mode_t whoeverMayRead = (status.st_mode >> 2U) & kExecuteBits;
    return Check(chmod(NativePath(path).c_str(), (status.st_mode & ALLPERMS) | whoeverMayRead));
}

}  // namespace

Error File::Open(const std::string& path, Mode mode) {
    Close();
    // O_NONBLOCK means nothing to a regular file, and keeps a FIFO from hanging the caller.
    const int descriptor =
        open(NativePath(path).c_str(), OpenFlags(mode) | O_CLOEXEC | O_NONBLOCK, DEFFILEMODE);
    if (descriptor < 0) return SystemError(errno);
    m_handle = descriptor;

    struct stat status {};
    Error error = Check(fstat(descriptor, &status));
    if (!error && mode == Mode::Read && !S_ISREG(status.st_mode)) {
        error = SystemError(S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
    }
    if (error) Close();
    m_size = static_cast<std::uint64_t>(status.st_size);
    return error;
}

Error File::Close() {
    if (!IsOpen()) return {};
    return Check(close(static_cast<int>(std::exchange(m_handle, kClosed))));
}

Error File::Read(std::span<char> buffer, std::size_t& count) {
    const ssize_t result = TEMP_FAILURE_RETRY(read(static_cast<int>(m_handle), buffer.data(), buffer.size()));
    count = static_cast<std::size_t>(std::max<ssize_t>(result, 0));
    return Check(result);
}

Error File::Write(std::string_view data, std::size_t& count) {
    const ssize_t result = TEMP_FAILURE_RETRY(write(static_cast<int>(m_handle), data.data(), data.size()));
    count = static_cast<std::size_t>(std::max<ssize_t>(result, 0));
    return Check(result);
}

Status GetStatus(const std::string& path) {
    const std::string native = NativePath(path);
    if (native.empty()) return {path.empty() ? Kind::Missing : Kind::Unknown};
    struct stat status {};
    if (lstat(native.c_str(), &status) != 0) {
        return {errno == ENOENT || errno == ENOTDIR ? Kind::Missing : Kind::Unknown};
    }
    const bool isLink = S_ISLNK(status.st_mode);
    if (isLink && stat(native.c_str(), &status) != 0) return {Kind::File, true};
    return {S_ISDIR(status.st_mode) ? Kind::Folder : Kind::File, isLink};
}

bool IsSameObject(const std::string& first, const std::string& second) {
    struct stat one {};
    struct stat other {};
    return !Stat(first, one) && !Stat(second, other) && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

Error ListFolder(const std::string& folder, std::vector<std::string>& names) {
    const std::unique_ptr<DIR, int (*)(DIR*)> stream(opendir(NativePath(folder).c_str()), closedir);
    if (!stream) return SystemError(errno);
    for (;;) {
        errno = 0;
        const dirent* const entry = readdir(stream.get());
        if (entry == nullptr) return SystemError(errno);
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.push_back(FromNativePath(name).value_or(kUnusableName));
    }
}

Error MakeFolder(const std::string& path) { return Check(mkdir(NativePath(path).c_str(), ACCESSPERMS)); }

Error RemoveFolder(const std::string& path) {
    const Status status = GetStatus(path);
    if (status.isLink && status.kind == Kind::Folder) return Remove(path);
    return Check(rmdir(NativePath(path).c_str()));
}

Error Remove(const std::string& path) { return Check(unlink(NativePath(path).c_str())); }

void ClearAttributes(const std::string& /*path*/) {}

Error Rename(const std::string& from, const std::string& to, Overwrite overwrite) {
    const std::string source = NativePath(from);
    const std::string target = NativePath(to);
    if (overwrite == Overwrite::No) {
        const Error error =
            Check(renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE));
        if (error.value() != EINVAL) return error;
        // This file system cannot refuse by itself.
        if (GetStatus(to).kind != Kind::Missing) return SystemError(EEXIST);
    }
    return Check(rename(source.c_str(), target.c_str()));
}

Error Move(const std::string& from, const std::string& to) {
    const Error error = Rename(from, to, Overwrite::No);
    if (error.value() != EXDEV) return error;
    const Status status = GetStatus(from);
    if (status.kind != Kind::File || status.isLink) return error;
    const Error copyError = CopyWhole(from, to, Overwrite::No, from);
    return copyError ? copyError : Remove(from);
}

Error Copy(const std::string& from, const std::string& to, Overwrite overwrite) {
    File source;
    struct stat status {};
    if (const Error error = source.Open(from, File::Mode::Read)) return error;
    if (const Error error = Stat(from, status)) return error;

    // The owner may write until the content is there, also to the copy of a read-only file.
    const mode_t mode = status.st_mode & ACCESSPERMS;
    Error error = CreateNew(to, mode | S_IRUSR | S_IWUSR);
    if (error.value() == EEXIST && overwrite == Overwrite::Yes) {
        // Not in place: nothing here protects a library that a process has loaded, as Windows does.
        return IsSameObject(from, to) ? SystemError(EINVAL) : CopyWhole(from, to, Overwrite::Yes, to);
    }
    if (error) return error;
    error = CopyContent(source, to);
    if (!error) error = Check(chmod(NativePath(to).c_str(), mode));
    if (error) Remove(to);
    return error;
}

Error AdoptPermissions(const std::string& path, const std::string& model) {
    struct stat status {};
    const Error error = Stat(model, status);
    if (error && error.value() != ENOENT) return error;
    if (error || !S_ISREG(status.st_mode)) return MakeExecutableIfProgram(path);

    const std::string native = NativePath(path);
    // Under another owner, set-user-ID and set-group-ID would grant other rights than they did.
    const bool sameOwner = chown(native.c_str(), status.st_uid, status.st_gid) == 0;
    return Check(chmod(native.c_str(), status.st_mode & (sameOwner ? ALLPERMS : ACCESSPERMS)));
}

Error AdoptFolderPermissions(const std::string& path, const std::string& model) {
    struct stat status {};
    if (const Error error = Stat(model, status)) return error;
    return Check(chmod(NativePath(path).c_str(), (status.st_mode & ALLPERMS) | S_IRWXU));
}

bool IsInUse(Error /*error*/) { return false; }

}  // namespace trovan::platform
