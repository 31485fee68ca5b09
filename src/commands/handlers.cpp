#include "commands/handlers.h"

#include <optional>

#include "common/paths.h"
#include "common/report.h"
#include "common/text_field.h"
#include "fileutil/files.h"
#include "fileutil/processes.h"
#include "fileutil/trees.h"
#include "platform/ini.h"
#include "platform/path.h"
#include "platform/process.h"

namespace trovan {
namespace {

constexpr std::size_t kMaxProcessCommandLine = 511;

using Arguments = std::vector<std::string>;

// The line's arguments, of which the first `paths` are made into paths in the host's folder. Nothing, with
// a warning, unless there are exactly `count`.
std::optional<Arguments> Parse(const std::string& line, int count, int paths) {
    Arguments arguments;
    SplitQuotedArgs(line.c_str(), arguments);
    if (std::ssize(arguments) != count) {
        Log(Level::Warning, msg::kNeedsArguments, count);
        return std::nullopt;
    }
    for (std::string& argument : std::span(arguments).first(paths)) argument = HostPath(argument);
    return arguments;
}

// Logs an error if taking this folder away would take the installation with it.
bool MayRemoveFolder(const std::string& folder) {
    const bool holdsHost = IsWithinFolder(g_szAppDir, folder);
    if (holdsHost) Log(Level::Error, msg::kHostFolderProtected, folder.c_str());
    return !holdsHost;
}

bool StartProgram(const std::string& program, const Arguments& arguments) {
    const auto shortPath = platform::ShortPath(program);
    if (!shortPath || shortPath->size() >= kPathSize) return false;
    // Blanks are left only where a path has no short form.
    const bool hasBlanks = shortPath->find_first_of(" \t") != std::string::npos;
    std::string commandLine = hasBlanks ? '"' + *shortPath + '"' : *shortPath;
    if (arguments.size() == 2) commandLine += ' ' + arguments[1];
    if (commandLine.size() > kMaxProcessCommandLine) return false;

    Log(Level::Info, msg::kStartingProcess, commandLine.c_str());
    return !platform::StartProcess(program, commandLine);
}

}  // namespace

void SplitQuotedArgs(const char* line, std::vector<std::string>& arguments) {
    const std::string_view text = TextOrEmpty(line);
    for (std::size_t open = text.find('"'); open != std::string_view::npos;) {
        const std::size_t close = text.find('"', open + 1);
        if (close == std::string_view::npos) return;
        arguments.emplace_back(text.substr(open + 1, close - open - 1));
        open = text.find('"', close + 1);
    }
}

bool CmdFileNew(const std::string& line) {
    const auto args = Parse(line, 1, 1);
    return args && CreateFileWithDir(args->at(0), true);
}

bool CmdFileDelete(const std::string& line) {
    const auto args = Parse(line, 1, 1);
    if (!args) return false;
    const std::string& path = args->at(0);
    if (!IsFileExist(path)) return true;
    const auto error = ForceDelete(path);
    if (error) Log(Level::Error, msg::kDeleteFileFailed, path.c_str(), error.value());
    return !error;
}

bool CmdFileCopy(const std::string& line) {
    const auto args = Parse(line, 2, 2);
    return args && CopyFileMakeDir(args->at(0), args->at(1), /*failIfExists=*/false);
}

bool CmdFileMove(const std::string& line) {
    const auto args = Parse(line, 2, 2);
    // A move takes a folder as readily as a file.
    return args && MayRemoveFolder(args->at(0)) && MoveFileMakeDir(args->at(0), args->at(1));
}

bool CmdFileDecompress(const std::string& /*line*/) {
    Log(Level::Warning, msg::kDecompressUnimplemented);
    return false;
}

bool CmdDirNew(const std::string& line) {
    const auto args = Parse(line, 1, 1);
    return args && CreateDirectoryTree(args->at(0));
}

bool CmdDirDelete(const std::string& line) {
    const auto args = Parse(line, 1, 1);
    return args && MayRemoveFolder(args->at(0)) && DeleteDirectoryTree(args->at(0));
}

bool CmdDirCopy(const std::string& line) {
    const auto args = Parse(line, 2, 2);
    return args && CopyDirectory(args->at(0), args->at(1), /*failIfExists=*/false);
}

bool CmdDirMove(const std::string& line) {
    const auto args = Parse(line, 2, 2);
    return args && MayRemoveFolder(args->at(0)) && MoveDirectory(args->at(0), args->at(1));
}

bool CmdIniSetKey(const std::string& line) {
    const auto args = Parse(line, 4, 1);
    if (!args) return false;
    const std::string& path = args->at(0);
    const char* const section = args->at(1).c_str();
    const char* const key = args->at(2).c_str();
    const char* const value = args->at(3).c_str();
    platform::ClearAttributes(path);
    const auto error = platform::WriteIniString(path, section, key, value);
    if (error) Log(Level::Error, msg::kIniKeyFailed, path.c_str(), section, key, value);
    return !error;
}

bool CmdIniSetSection(const std::string& line) {
    const auto args = Parse(line, 3, 1);
    if (!args) return false;
    const std::string& path = args->at(0);
    const char* const section = args->at(1).c_str();
    const std::string& entry = args->at(2);
    platform::ClearAttributes(path);
    const auto error = platform::WriteIniSection(path, section, entry);
    if (error) Log(Level::Error, msg::kIniSectionFailed, path.c_str(), section, entry.c_str());
    return !error;
}

bool CmdProcessStart(const std::string& line) {
    Arguments arguments;
    SplitQuotedArgs(line.c_str(), arguments);
    if (arguments.size() != 1 && arguments.size() != 2) {
        Log(Level::Warning, msg::kNeedsOneOrTwoArguments);
        return false;
    }
    const std::string program = HostPath(arguments[0]);
    if (!StartProgram(program, arguments)) {
        Log(Level::Error, msg::kProcessStartFailed, program.c_str());
        return false;
    }
    Log(Level::Info, msg::kProcessStarted);
    return true;
}

bool CmdProcessStop(const std::string& line) {
    const auto args = Parse(line, 1, 1);
    if (!args) return false;
    std::uint32_t id = 0;
    const auto fullPath = platform::FullPath(args->at(0));
    if (fullPath && fullPath->size() < kPathSize) {
        id = FindProcessByPath(*fullPath, 0);
        Log(Level::Info, msg::kProcessToEnd, fullPath->c_str(), static_cast<int>(id));
    }
    if (id == 0) {
        Log(Level::Warning, msg::kProcessNotFound);
        return false;
    }
    if (platform::EndProcess(id)) {
        Log(Level::Error, msg::kNoRightToEnd);
        return false;
    }
    Log(Level::Info, msg::kProcessEnded, args->at(0).c_str());
    return true;
}

}  // namespace trovan
