#include "platform/ini.h"

#include "platform/win32/native.h"

namespace trovan::platform {

std::string ReadIniString(const std::string& path, const char* section, const char* key,
                          std::size_t maxLength) {
    std::string value(maxLength + 1, '\0');
    value.resize(GetPrivateProfileStringA(section, key, "", value.data(), static_cast<DWORD>(value.size()),
                                          path.c_str()));
    return value;
}

int ReadIniInt(const std::string& path, const char* section, const char* key) {
    return static_cast<int>(GetPrivateProfileIntA(section, key, 0, path.c_str()));
}

Error WriteIniString(const std::string& path, const char* section, const char* key, const char* value) {
    return Check(WritePrivateProfileStringA(section, key, value, path.c_str()));
}

Error WriteIniSection(const std::string& path, const char* section, const std::string& entry) {
    const std::string block = entry + '\0';  // a second zero byte ends the list of entries
    return Check(WritePrivateProfileSectionA(section, block.c_str(), path.c_str()));
}

}  // namespace trovan::platform
