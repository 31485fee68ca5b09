#include "commands/executor.h"

#include <algorithm>
#include <string_view>

#include "commands/handlers.h"
#include "common/report.h"

namespace trovan {
namespace {

constexpr std::size_t kMaxLineLength = 1023;
constexpr std::size_t kMaxNameOffset = 3;

struct Command {
    std::string_view name;
    bool (*handler)(const std::string& line);
};

// The first name that matches decides.
constexpr Command kCommands[] = {
    {"fnew", CmdFileNew},
    {"fdel", CmdFileDelete},
    {"fcopy", CmdFileCopy},
    {"fmove", CmdFileMove},
    {"fdec", CmdFileDecompress},
    {"dnew", CmdDirNew},
    {"ddel", CmdDirDelete},
    {"dcopy", CmdDirCopy},
    {"dmove", CmdDirMove},
    {"inisetkey", CmdIniSetKey},
    {"inisetsection", CmdIniSetSection},
    {"pstart", CmdProcessStart},
    {"pstop", CmdProcessStop},
};

}  // namespace

bool ExecCmdList(const std::vector<std::string>& lines) { return std::ranges::all_of(lines, ExecCmd); }

bool ExecCmd(const std::string& line) {
    if (line.size() > kMaxLineLength) {
        Log(Level::Error, msg::kCommandTooLong, line.c_str());
        return false;
    }
    Log(Level::Info, msg::kRunningCommand, line.c_str());
    for (const Command& command : kCommands) {
        if (line.find(command.name) <= kMaxNameOffset) return command.handler(line);
    }
    Log(Level::Warning, msg::kUnknownCommand, line.c_str());
    return false;
}

}  // namespace trovan
