#pragma once

#include <set>
#include <string>

#include "platform/path.h"

namespace trovan {

// Paths, each under all the spellings that its text allows. The disk is not looked at.
class PathSet {
public:
    // False if it was there already.
    bool Add(const std::string& path) { return m_keys.insert(platform::PathKey(path)).second; }

    [[nodiscard]] bool IsEmpty() const { return m_keys.empty(); }
    [[nodiscard]] bool Has(const std::string& path) const { return m_keys.contains(platform::PathKey(path)); }

    [[nodiscard]] bool HasBelow(const std::string& folder) const {
        const std::string start = platform::PathKey(folder) + platform::kSeparator;
        const auto first = m_keys.lower_bound(start);
        return first != m_keys.end() && first->starts_with(start);
    }

private:
    std::set<std::string> m_keys;
};

}  // namespace trovan
