#include "platform/path.h"

#include "platform/text.h"

namespace trovan::platform {
namespace {

template <typename Visit>
void ForEachSeparator(std::string_view path, Visit visit) {
    for (std::size_t i = 0; i < path.size(); i += CharLength(path, i)) {
        if (path[i] == '\\' || path[i] == '/') visit(i);
    }
}

std::size_t NameStart(std::string_view path) {
    const std::size_t last = FindLastSeparator(path);
    return last == std::string_view::npos ? 0 : last + 1;
}

}  // namespace

std::size_t FindLastSeparator(std::string_view path) {
    std::size_t last = std::string_view::npos;
    ForEachSeparator(path, [&](std::size_t position) { last = position; });
    return last;
}

std::string FolderPart(std::string_view path) { return std::string(path.substr(0, NameStart(path))); }

std::string NamePart(std::string_view path) { return std::string(path.substr(NameStart(path))); }

std::vector<std::string_view> SplitPath(std::string_view path) {
    std::vector<std::string_view> names;
    std::size_t start = 0;
    const auto endName = [&](std::size_t end) {
        if (end > start) names.push_back(path.substr(start, end - start));
        start = end + 1;
    };
    ForEachSeparator(path, endName);
    endName(path.size());
    return names;
}

std::string WithNativeSeparators(std::string_view path) {
    std::string native(path);
    ForEachSeparator(path, [&](std::size_t position) { native[position] = kSeparator; });
    return native;
}

std::string WithoutTrailingSeparator(std::string_view path) {
    if (!path.empty() && NameStart(path) == path.size()) path.remove_suffix(1);
    return std::string(path);
}

std::string WithResolvedFolder(const std::string& path) {
    const auto folder = ResolvedPath(FolderPart(path));
    return folder ? WithoutTrailingSeparator(*folder) + kSeparator + NamePart(path) : path;
}

}  // namespace trovan::platform
