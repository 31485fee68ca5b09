// The current user's settings, read-only: the registry key "Software\VOLMAR\Config" on Windows, the section
// [Config] of $XDG_CONFIG_HOME/VOLMAR/config.ini on Linux.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace trovan::platform {

class UserSettings {
public:
    UserSettings();
    ~UserSettings();

    // False if the key, or the section, cannot be opened. Nothing else may be called then.
    [[nodiscard]] bool IsOpen() const { return m_source != nullptr; }

    // None if the value is missing or wider than 32 bits.
    [[nodiscard]] std::optional<std::uint32_t> QueryNumber(const char* name) const;

    // Empty if the value is missing or does not fit `size` bytes with its terminator.
    [[nodiscard]] std::string QueryText(const char* name, std::size_t size) const;

private:
    struct Source;
    std::unique_ptr<Source> m_source;
};

}  // namespace trovan::platform
