// The command language of a list's before- and after-commands. It reports to the log only.
#pragma once

#include <string>
#include <vector>

namespace trovan {

// Runs the lines in order until one fails. True if none did.
bool ExecCmdList(const std::vector<std::string>& lines);

// Runs one line. False if it is too long, names no command, or the command fails.
bool ExecCmd(const std::string& line);

}  // namespace trovan
