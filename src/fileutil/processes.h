#pragma once

#include <cstdint>
#include <string>

namespace trovan {

// The id of the first process, other than `passOver`, that runs the program at `path`; 0 if there is none.
// The program is still found after an update has moved it to its backup or deleted it. A path without a
// separator matches by name alone.
std::uint32_t FindProcessByPath(const std::string& path, std::uint32_t passOver);

}  // namespace trovan
