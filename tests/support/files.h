// Paths are UTF-8 and relative to the installation, which is the test program's own folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/system.h"

namespace test {

using Lines = std::vector<std::string>;

// What Read gives for a file that is not there.
inline const std::string kMissing = "<missing>";

fs::path At(const std::string& path);
std::string Text(const fs::path& path);
void Write(const std::string& path, const std::string& content);  // makes the folders too
std::string Read(const std::string& path);
bool Exists(const std::string& path);

// Every file below a folder as "relative/path=content", sorted.
Lines Tree(const std::string& folder);

// Copies a program of the build to a path in the installation.
fs::path PlaceProgram(const fs::path& program, const std::string& path);

// Bytes without a period, the same for the same seed.
std::string Noise(std::size_t size, unsigned seed = 1);

// Bit by bit, sharing nothing with the engine's.
std::uint32_t Crc(const std::string& bytes);

// Waits for a condition. False if it does not come true within a limit that only a hang reaches.
bool Eventually(const std::function<bool()>& condition);

}  // namespace test
