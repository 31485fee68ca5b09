// Starting and stopping a sync, and the download thread.
#include <algorithm>

#include "common/paths.h"
#include "common/report.h"
#include "common/text_field.h"
#include "engine/trovan_mng.h"
#include "fileutil/files.h"
#include "platform/ini.h"
#include "platform/path.h"

namespace trovan {
namespace {

constexpr std::chrono::milliseconds kStopWait{100};

// The state file's record of whether the last sync downloaded everything.
constexpr const char* kFinishedSection = "downed";
constexpr const char* kFinishedKey = "finished";

}  // namespace

bool CTrovanMng::Sync(const char* name, bool start, const char* xml, unsigned length) {
    bool done = !start;
    Guarded([&] {
        if (start) {
            done = StartSync(name, xml, xml != nullptr ? length : 0);
        } else {
            StopSync();
        }
    });
    return done;
}

void CTrovanMng::GetIniPath(char* buffer) {
    if (buffer != nullptr) std::copy_n(m_szIniPath.c_str(), m_szIniPath.size() + 1, buffer);
}

bool CTrovanMng::StartSync(const char* name, const char* xml, std::uint32_t length) {
    Log(Level::Info, msg::kSyncStartRule);
    NotifyHostLog(LEVEL_INFO, msg::kSyncStart);

    std::unique_lock lock(m_csControl);
    const auto refuse = [&](Level level, const char* message) {
        lock.unlock();
        Report(level, "%s", message);
        return false;
    };
    if (m_bDownloading) return refuse(Level::Warning, msg::kDownloadThreadExists);
    if (m_bClosing) return refuse(Level::Warning, msg::kSyncWhileClosing);
    if (m_hDownloadThread.joinable()) m_hDownloadThread.join();

    StoreText(m_szSyncName, TextOrEmpty(name));
    m_bStop = false;
    try {
        CopyList(xml, length);
    } catch (const std::bad_alloc&) {
        return refuse(Level::Warning, msg::kOutOfMemory);
    }
    if (const auto error = ClearFinished()) {
        lock.unlock();
        Report(Level::Error, msg::kStateFileFailed, m_szIniPath.c_str(), error.value());
        return false;
    }
    try {
        m_hStopEvent = std::stop_source();  // a new thread never sees an old stop
        m_hDownloadThread = std::thread(DownloadThread, this);
    } catch (const std::exception&) {
        return refuse(Level::Error, msg::kDownloadThreadFailed);
    }
    m_bDownloading = true;
    return true;
}

void CTrovanMng::CopyList(const char* xml, std::uint32_t length) {
    FreeListCopy();
    m_pXmlData = std::make_unique<char[]>(std::size_t{length} + 1);
    std::copy_n(xml, length, m_pXmlData.get());
    m_dwXmlLen = length;
}

void CTrovanMng::FreeListCopy() {
    m_pXmlData.reset();
    m_dwXmlLen = 0;
}

// Fails only if the state file may go on saying that the last sync finished: the host would take that for
// the outcome of this one, and Replace would run beside it.
platform::Error CTrovanMng::ClearFinished() {
    const auto error = platform::WriteIniString(m_szIniPath, kFinishedSection, kFinishedKey, "0");
    if (!error || !IsFileExist(m_szIniPath)) return {};
    return ForceDelete(m_szIniPath) ? error : platform::Error();  // a missing file reads as 0
}

bool CTrovanMng::IsFinished() const {
    return platform::ReadIniInt(m_szIniPath, kFinishedSection, kFinishedKey) != 0;
}

// The thread itself ends its current file and frees its tasks, so one that outlasts the wait leaves nothing
// half changed.
void CTrovanMng::StopSync() {
    NotifyHostLog(LEVEL_INFO, msg::kSyncStop);
    Log(Level::Info, msg::kSyncStopRule);

    std::unique_lock lock(m_csControl);
    if (m_bDownloading) {
        m_hStopEvent.request_stop();
        m_bStop = true;
        if (m_hDownloadThread.get_id() == std::this_thread::get_id()) return;
        m_controlChanged.notify_all();
        lock.unlock();
        m_pFilesOP->WakeWaiters();
        lock.lock();
        if (!m_controlChanged.wait_for(lock, kStopWait, [&] { return !m_bDownloading; })) return;
    }
    FreeListCopy();
}

void CTrovanMng::DownloadThread(CTrovanMng* engine) {
    if (engine != nullptr) engine->DownloadThreadProc();
}

void CTrovanMng::DownloadThreadProc() {
    Log(Level::Info, msg::kDownloadThreadEntered);
    bool prepared = true;
    Guarded([&] {
        prepared = PrepareRun();
        if (prepared && !DownloadAll() && StopToken().stop_requested()) {
            Log(Level::Warning, msg::kDownloadThreadStopped);
        }
    });
    EndCurrentFile(false);
    FreeTaskList();
    m_pCurl->CloseConnections();

    // Under the lock, so that a host that has read the closing line can start the next sync.
    const std::scoped_lock lock(m_csControl);
    m_bDownloading = false;
    if (prepared) Log(Level::Info, msg::kDownloadThreadExited);
    m_controlChanged.notify_all();
}

bool CTrovanMng::PrepareRun() const {
    if (!CreateDirectoryTree(g_szTempDir)) {
        Report(Level::Error, msg::kStagingFolderFailed);
        return false;
    }
    if (m_dwXmlLen == 0) Report(Level::Error, msg::kNoListData);
    return m_dwXmlLen != 0;
}

// True if the whole list was read and every group handed to the worker.
bool CTrovanMng::DownloadAll() {
    if (!WaitForEarlierInstalls()) return false;
    const Reading reading = LoadSyncList(m_pXmlData.get(), m_dwXmlLen);
    if (reading == Reading::Abandoned) return false;
    const bool replaceListIsCurrent = SaveReplaceList(m_pXmlData.get(), m_dwXmlLen);
    SetNetOptions(*m_pCurl, WriteDataCallback, this);
    platform::WriteIniString(m_szIniPath, "trysum", "sum", "0");
    if (reading != Reading::Complete) return false;

    PathKeys stagedInRun;
    for (; !m_lstDownloadTasks.empty(); m_lstDownloadTasks.pop_front()) {
        if (!DownloadGroup(m_lstDownloadTasks.front(), stagedInRun)) return false;
        m_pFilesOP->AddTask(std::move(m_lstDownloadTasks.front()));
    }
    if (replaceListIsCurrent) {
        const auto error = platform::WriteIniString(m_szIniPath, kFinishedSection, kFinishedKey, "1");
        if (error) Report(Level::Error, msg::kStateFileFailed, m_szIniPath.c_str(), error.value());
    }
    m_pFilesOP->SetDownloadFinished();
    Report(Level::Info, msg::kAllGroupsDownloaded);
    return true;
}

// Until an earlier run's groups are installed, the staged files and the command lists are theirs. False
// after a stop.
bool CTrovanMng::WaitForEarlierInstalls() {
    std::unique_lock lock(m_csControl);
    m_controlChanged.wait(lock, [&] { return StopToken().stop_requested() || !m_bReplacing; });
    lock.unlock();
    return m_pFilesOP->WaitUntilIdle(StopToken());
}

bool CTrovanMng::DownloadGroup(FileGroup& group, PathKeys& stagedInRun) {
    Report(Level::Info, msg::kGroupDownloadStart, static_cast<int>(group.size()));
    for (std::size_t i = 0; i < group.size(); ++i) {
        SyncFileInfo& file = *group[i];
        if (StopToken().stop_requested()) return false;
        Report(Level::Info, msg::kDownloadingFileAt, static_cast<int>(i));
        if (!ClaimStagedPath(file, stagedInRun) || !DownloadFile(m_pCurl.get(), file)) return false;

        const Check check = CheckFileCrc(file);
        if (check == Check::Stopped) return false;
        file.bDownloaded = check == Check::Passed;
        DeleteTempFile(file, /*keepFile=*/file.bDownloaded);
        if (!file.bDownloaded) return false;
        if (file.IsMemoryFile()) {
            NotifyHostMemFile(file.pMemData.get(), file.dwMemLen);
            file.FreeBuffer();
        }
    }
    Report(Level::Info, msg::kGroupDownloaded);
    return true;
}

// If this run has already staged a file where this one or its sidecar goes, a queued group may need it:
// lets the worker finish, then looks at what is staged now. False after a stop.
bool CTrovanMng::ClaimStagedPath(SyncFileInfo& file, PathKeys& stagedInRun) {
    if (file.IsMemoryFile()) return true;
    const bool isFirst = stagedInRun.insert(platform::PathKey(StagedPath(file))).second;
    if (isFirst && !stagedInRun.contains(platform::PathKey(SidecarPath(file)))) return true;
    if (!m_pFilesOP->WaitUntilIdle(StopToken())) return false;
    MarkIfDownloaded(file, StopToken());
    return true;
}

void CTrovanMng::PauseUnlessStopped(std::chrono::milliseconds time) {
    std::unique_lock lock(m_csControl);
    m_controlChanged.wait_for(lock, time, [&] { return StopToken().stop_requested(); });
}

void CTrovanMng::FreeTaskList() { m_lstDownloadTasks.clear(); }

}  // namespace trovan
