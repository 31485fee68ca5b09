// Reading the sync list and the replace list, and writing the one from the other.
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "common/paths.h"
#include "common/report.h"
#include "common/text_field.h"
#include "engine/list_document.h"
#include "engine/trovan_mng.h"
#include "fileutil/files.h"
#include "platform/path.h"

namespace trovan {
namespace {

constexpr std::size_t kMaxNumberLength = 1023;

// As atol reads it where a long has 32 bits.
int ParseInteger(const std::string& text) {
    using Limits = std::numeric_limits<int>;
    const long long number = std::strtoll(text.substr(0, kMaxNumberLength).c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(number, Limits::min(), Limits::max()));
}

// The low 32 bits of a decimal number of any length, signed or not.
std::uint32_t ParseCrc(std::string_view text) {
    text = text.substr(0, kMaxNumberLength);
    text.remove_prefix(std::min(text.find_first_not_of(" \t\r\n"), text.size()));
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) text.remove_prefix(1);
    std::uint32_t number = 0;
    for (const char digit : text.substr(0, text.find_first_not_of("0123456789")))
        number = number * 10 + (digit - '0');
    return negative ? 0 - number : number;
}

// Null, with an error, for a disk file whose path is unsafe.
std::unique_ptr<SyncFileInfo> ReadRecord(ListDocument& list, ListDocument::Node node) {
    auto file = std::make_unique<SyncFileInfo>();
    const auto readInteger = [&](const char* name, auto& field) {
        if (const auto text = list.Attribute(node, name)) field = ParseInteger(*text);
    };
    file->dwCrc32 = ParseCrc(list.Attribute(node, "crc32").value_or(""));
    readInteger("size", file->dwSize);
    StoreText(file->szFileUrl, list.Attribute(node, "fileurl").value_or(""));
    readInteger("compress", file->nCompress);
    readInteger("filetype", file->nFileType);
    readInteger("group", file->nGroup);
    readInteger("restart", file->nRestart);
    readInteger("replace", file->nReplace);

    const std::string localPath =
        platform::WithNativeSeparators(list.Attribute(node, "localpath").value_or(""));
    if (!file->IsMemoryFile() && !IsSafeLocalPath(localPath)) {
        Report(Level::Error, msg::kUnsafeLocalPath, localPath.c_str());
        return nullptr;
    }
    StoreText(file->szLocalPath, localPath);
    return file;
}

// Nothing if one of the records is refused.
std::optional<FileGroup> ReadRecords(ListDocument& list) {
    FileGroup files;
    for (ListDocument::Node node : list.Files()) {
        if (!files.emplace_back(ReadRecord(list, node))) return std::nullopt;
    }
    ChooseBackupAndSidecarNames(files);
    return files;
}

std::vector<std::string> ReadCommands(ListDocument& list, std::string_view parent) {
    std::vector<std::string> lines;
    for (ListDocument::Node node : list.Commands(parent)) lines.push_back(list.Text(node));
    return lines;
}

// Runs `work`, and reports a failure that it throws as the list's. False if there was one.
template <typename Work>
bool WithListErrors(Work work) {
    try {
        work();
        return true;
    } catch (const std::bad_alloc&) {
        Report(Level::Error, msg::kOutOfMemory);
    } catch (const std::exception&) {
        Report(Level::Error, msg::kXmlUnreadable);
    }
    return false;
}

}  // namespace

CTrovanMng::Reading CTrovanMng::LoadSyncList(const char* text, std::uint32_t length) {
    SetCommandLists({}, {});
    m_nTaskTime = kDefaultTaskTime;
    m_nBreakNum = kDefaultBreakNum;

    Reading reading = Reading::Abandoned;
    WithListErrors([&] {
        auto list = ListDocument::FromText({text, length});
        if (!list) reading = Reading::NotAList;
        auto files = list ? ReadRecords(*list) : std::nullopt;
        if (!files) return;
        Log(Level::Info, msg::kSyncListCount, static_cast<int>(files->size()));

        const std::stop_token stop = StopToken();
        NotifyFileList(*files);
        RemoveSyncedFiles(*files, stop);
        MarkDownloadedFiles(*files, stop);
        if (stop.stop_requested()) return;
        GroupFiles(std::move(*files));
        ReadCommandLists(*list);
        ReadSettings(*list);
        reading = Reading::Complete;
    });
    return reading;
}

void CTrovanMng::LoadReplaceList(FileGroup& files) {
    SetCommandLists({}, {});
    WithListErrors([&] {
        auto list = ListDocument::FromFile(GetReplaceXmlPath());
        auto records = list ? ReadRecords(*list) : std::nullopt;
        if (!records) return;
        Log(Level::Info, msg::kReplaceListCount, static_cast<int>(records->size()));

        RemoveSyncedFiles(*records, {});
        MarkDownloadedFiles(*records, {});
        ReadCommandLists(*list);
        files = std::move(*records);
    });
}

void CTrovanMng::ReadCommandLists(ListDocument& list) {
    CommandList before = ReadCommands(list, "beforecmds");
    if (before.empty()) Log(Level::Warning, msg::kNoBeforeCommands);
    CommandList after = ReadCommands(list, "aftercmds");
    if (after.empty()) Log(Level::Warning, msg::kNoAfterCommands);
    SetCommandLists(std::move(before), std::move(after));
}

void CTrovanMng::SetCommandLists(CommandList before, CommandList after) {
    const std::scoped_lock lock(m_csCommands);
    m_vecAfterCmds = std::move(after);
    m_vecBeforeCmds = std::move(before);
}

void CTrovanMng::ReadSettings(ListDocument& list) {
    const auto settings = list.Settings();
    if (!settings) return Log(Level::Warning, msg::kNoServerSettings);
    for (ListDocument::Node node : *settings) {
        const std::string name = platform::FoldCase(ListDocument::Name(node));
        if (name == platform::FoldCase("tasktime")) m_nTaskTime = ParseInteger(list.Text(node));
        if (name == platform::FoldCase("breaknum")) m_nBreakNum = ParseInteger(list.Text(node));
    }
}

std::string CTrovanMng::GetReplaceXmlPath() { return HostPath("replace.xml"); }

bool CTrovanMng::SaveReplaceList(const char* text, std::uint32_t length) {
    const std::string path = GetReplaceXmlPath();
    bool loaded = true;
    const bool completed = WithListErrors([&] {
        auto list = ListDocument::FromText({text, length});
        loaded = list.has_value();
        if (!loaded) return;
        for (ListDocument::Node node : list->Files()) ListDocument::RemoveAttribute(node, "fileurl");
        list->RemoveSettings();
        platform::ClearAttributes(path);
        if (const auto error = platform::WriteWhole(path, list->Serialise())) throw std::system_error(error);
    });
    if (completed && loaded) return true;
    // An older list would have Replace install older files and run older commands.
    if (!completed) ForceDelete(path);
    return !IsFileExist(path);
}

}  // namespace trovan
