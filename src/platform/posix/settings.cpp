#include "platform/settings.h"

#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include "platform/posix/ini_text.h"

namespace trovan::platform {
namespace {

constexpr const char* kSection = "Config";

// A native path, so that a home folder's name need not fit the code page.
std::string ConfigPath() {
    const char* const config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return std::string(config) + "/VOLMAR/config.ini";
    const char* const home = std::getenv("HOME");
    return home != nullptr ? std::string(home) + "/.config/VOLMAR/config.ini" : "";
}

}  // namespace

struct UserSettings::Source {
    IniText text;
};

UserSettings::UserSettings() {
    std::ostringstream content;
    content << std::ifstream(ConfigPath(), std::ios::binary).rdbuf();
    IniText text(content.str());
    if (text.HasSection(kSection)) m_source = std::make_unique<Source>(Source{std::move(text)});
}

UserSettings::~UserSettings() = default;

std::optional<std::uint32_t> UserSettings::QueryNumber(const char* name) const {
    const auto value = m_source->text.Get(kSection, name);
    if (!value) return std::nullopt;
    const unsigned long long number = std::strtoull(value->c_str(), nullptr, 10);
    if (number > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(number);
}

std::string UserSettings::QueryText(const char* name, std::size_t size) const {
    const std::string value = m_source->text.Get(kSection, name).value_or("");
    return value.size() < size ? value : "";
}

}  // namespace trovan::platform
