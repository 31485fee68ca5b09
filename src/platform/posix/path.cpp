#include "platform/path.h"

#include <filesystem>

#include "platform/posix/native.h"

namespace trovan::platform {

std::string NativePath(const std::string& path) {
    std::string native = ToUtf8Exactly(WithNativeSeparators(path)).value_or("");
    if (native.find("/..") == std::string::npos) return native;
    return std::filesystem::path(native).lexically_normal();
}

std::optional<std::string> FromNativePath(std::string_view native) {
    if (native.find('\\') != std::string_view::npos) return std::nullopt;
    return FromUtf8Exactly(native);
}

std::optional<std::string> FullPath(const std::string& path) {
    Error error;
    const auto absolute = std::filesystem::absolute(NativePath(path), error);
    return error ? std::nullopt : FromNativePath(absolute.lexically_normal().native());
}

std::string PathKey(const std::string& path) {
    return WithoutTrailingSeparator(FullPath(path).value_or(path));
}

std::optional<std::string> ResolvedPath(const std::string& path) {
    Error error;
    const auto resolved = std::filesystem::canonical(NativePath(path), error);
    return error ? std::nullopt : FromNativePath(resolved.native());
}

std::optional<std::string> ShortPath(const std::string& path) {
    if (GetStatus(path).kind == Kind::Missing) return std::nullopt;
    return WithNativeSeparators(path);
}

}  // namespace trovan::platform
