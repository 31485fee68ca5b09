#include "platform/path.h"

#include <array>

#include "platform/text.h"
#include "platform/win32/native.h"

namespace trovan::platform {
namespace {

// For calls that fill a buffer and return the length, or 0, or the room that they would need.
template <typename Call>
std::optional<std::string> PathFrom(Call call) {
    std::array<char, MAX_PATH> buffer{};
    const DWORD length = call(buffer.data(), MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::nullopt;
    return std::string(buffer.data());
}

}  // namespace

std::optional<std::string> FullPath(const std::string& path) {
    return PathFrom(
        [&](char* out, DWORD room) { return GetFullPathNameA(path.c_str(), room, out, nullptr); });
}

std::string PathKey(const std::string& path) {
    return FoldCase(WithoutTrailingSeparator(FullPath(path).value_or(path)));
}

std::optional<std::string> ResolvedPath(const std::string& path) {
    const Handle object = OpenForQuery(path);
    if (!object) return std::nullopt;
    auto resolved = PathFrom(
        [&](char* out, DWORD room) { return GetFinalPathNameByHandleA(object.get(), out, room, 0); });
    constexpr std::string_view kSharePrefix = R"(\\?\UNC\)";
    constexpr std::string_view kDrivePrefix = R"(\\?\)";
    if (resolved && resolved->starts_with(kSharePrefix))
        return R"(\\)" + resolved->substr(kSharePrefix.size());
    if (resolved && resolved->starts_with(kDrivePrefix)) return resolved->substr(kDrivePrefix.size());
    return resolved;
}

std::optional<std::string> ShortPath(const std::string& path) {
    return PathFrom([&](char* out, DWORD room) { return GetShortPathNameA(path.c_str(), out, room); });
}

}  // namespace trovan::platform
