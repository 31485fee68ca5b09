// One handler for each command. Each takes the whole line, name included, and logs its own failure.
#pragma once

#include <string>
#include <vector>

namespace trovan {

// Appends the texts that stand between pairs of double quotes. There is no escape, and an unclosed quote
// gives nothing. `line` may be null.
void SplitQuotedArgs(const char* line, std::vector<std::string>& arguments);

bool CmdFileNew(const std::string& line);
bool CmdFileDelete(const std::string& line);
bool CmdFileCopy(const std::string& line);
bool CmdFileMove(const std::string& line);
bool CmdFileDecompress(const std::string& line);
bool CmdDirNew(const std::string& line);
bool CmdDirDelete(const std::string& line);
bool CmdDirCopy(const std::string& line);
bool CmdDirMove(const std::string& line);
bool CmdIniSetKey(const std::string& line);
bool CmdIniSetSection(const std::string& line);
bool CmdProcessStart(const std::string& line);
bool CmdProcessStop(const std::string& line);

}  // namespace trovan
