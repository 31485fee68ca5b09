// INI files: the profile functions on Windows, our own on Linux. Names ignore case, and a write creates a
// missing file or section and leaves the other lines as they are.
#pragma once

#include <string>

#include "platform/file.h"

namespace trovan::platform {

// The value without the blanks or quotes around it, cut to `maxLength` bytes; empty if there is none.
std::string ReadIniString(const std::string& path, const char* section, const char* key,
                          std::size_t maxLength);

// The number that the value begins with; 0 if there is none.
int ReadIniInt(const std::string& path, const char* section, const char* key);

Error WriteIniString(const std::string& path, const char* section, const char* key, const char* value);

// Replaces every entry of the section by the one given, normally "key=value".
Error WriteIniSection(const std::string& path, const char* section, const std::string& entry);

}  // namespace trovan::platform
