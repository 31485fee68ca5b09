#include "platform/settings.h"

#include <cstring>
#include <type_traits>

#include "platform/win32/native.h"

namespace trovan::platform {

struct UserSettings::Source {
    std::unique_ptr<std::remove_pointer_t<HKEY>, decltype(&RegCloseKey)> key{nullptr, RegCloseKey};

    // The value's registry type is not looked at.
    bool Query(const char* name, void* target, std::size_t size) const {
        auto count = static_cast<DWORD>(size);
        return RegQueryValueExA(key.get(), name, nullptr, nullptr, static_cast<BYTE*>(target), &count) ==
               ERROR_SUCCESS;
    }
};

UserSettings::UserSettings() : m_source(std::make_unique<Source>()) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, R"(Software\VOLMAR\Config\)", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        m_source->key.reset(key);
    } else {
        m_source.reset();
    }
}

UserSettings::~UserSettings() = default;

std::optional<std::uint32_t> UserSettings::QueryNumber(const char* name) const {
    std::uint32_t number = 0;
    if (!m_source->Query(name, &number, sizeof number)) return std::nullopt;
    return number;
}

std::string UserSettings::QueryText(const char* name, std::size_t size) const {
    std::string text(size, '\0');
    if (!m_source->Query(name, text.data(), size)) return {};
    text.resize(strnlen(text.data(), size - 1));
    return text;
}

}  // namespace trovan::platform
