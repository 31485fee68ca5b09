// Starting and stopping a sync, and the download thread.
#include <algorithm>

#include "common/paths.h"
#include "common/report.h"
#include "common/text_field.h"
#include "engine/trovan_mng.h"
#include "fileutil/files.h"
#include "platform/ini.h"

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

    std::unique_lock stateFile(m_csStateFile);
    std::unique_lock lock(m_csControl);
    const auto unlock = [&] {
        lock.unlock();
        stateFile.unlock();
    };
    const auto refuse = [&](Level level, const char* message) {
        unlock();
        Report(level, "%s", message);
        return false;
    };
    if (m_bRunInForce) return refuse(Level::Warning, msg::kDownloadThreadExists);
    if (m_bClosing) return refuse(Level::Warning, msg::kSyncWhileClosing);

    StoreText(m_szSyncName, TextOrEmpty(name));
    std::list<WaitingRun> run;  // joins the others once nothing can fail any more
    try {
        run.emplace_back().length = length;
        run.back().xml = std::make_unique<char[]>(std::size_t{length} + 1);
        std::copy_n(xml, length, run.back().xml.get());
    } catch (const std::bad_alloc&) {
        return refuse(Level::Warning, msg::kOutOfMemory);
    }
    if (const auto error = ClearFinished()) {
        unlock();
        Report(Level::Error, msg::kStateFileFailed, m_szIniPath.c_str(), error.value());
        return false;
    }
    // A thread that is still winding an earlier run down takes this one up afterwards.
    if (!m_bDownloading) {
        if (m_hDownloadThread.joinable()) m_hDownloadThread.join();
        try {
            m_hDownloadThread = std::thread(DownloadThread, this);
        } catch (const std::exception&) {
            return refuse(Level::Error, msg::kDownloadThreadFailed);
        }
    }
    m_lstWaitingRuns.splice(m_lstWaitingRuns.end(), run);
    m_bDownloading = true;
    m_bRunInForce = true;
    return true;
}

void CTrovanMng::TakeWaitingRun() {
    WaitingRun& run = m_lstWaitingRuns.front();
    m_pXmlData = std::move(run.xml);
    m_dwXmlLen = run.length;
    m_hStopEvent = std::move(run.stop);
    m_bStop = m_hStopEvent.stop_requested();
    m_lstWaitingRuns.pop_front();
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
        m_bRunInForce = false;
        m_hStopEvent.request_stop();
        m_bStop = true;
        if (!m_lstWaitingRuns.empty()) {
            m_lstWaitingRuns.back().stop.request_stop();
            m_lstWaitingRuns.back().xml.reset();
        }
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

// Every accepted start gets its turn, a stopped one too, so that a host can count the ends in the log.
void CTrovanMng::DownloadThreadProc() {
    std::unique_lock lock(m_csControl);
    while (!m_lstWaitingRuns.empty()) {
        TakeWaitingRun();
        lock.unlock();
        const bool needsClosingLine = PerformRun();
        lock.lock();
        // Under the lock, so that a host that has read the closing line can start the next sync.
        if (needsClosingLine) Log(Level::Info, msg::kDownloadThreadExited);
    }
    m_bDownloading = false;
    m_bRunInForce = false;
    m_controlChanged.notify_all();
}

// False if the run could not be prepared: that error is then its last line.
bool CTrovanMng::PerformRun() {
    Log(Level::Info, msg::kDownloadThreadEntered);
    bool prepared = true;
    Guarded([&] {
        const std::stop_token stop = StopToken();
        if (!stop.stop_requested()) {
            prepared = PrepareRun();
            if (!prepared || DownloadAll()) return;
        }
        if (stop.stop_requested()) Log(Level::Warning, msg::kDownloadThreadStopped);
    });
    EndCurrentFile(false);
    FreeTaskList();
    m_pCurl->CloseConnections();
    return prepared;
}

bool CTrovanMng::PrepareRun() const {
    if (!CreateDirectoryTree(g_szTempDir)) {
        Report(Level::Error, msg::kStagingFolderFailed);
        return false;
    }
    if (m_dwXmlLen == 0) Report(Level::Error, msg::kNoListData);
    return m_dwXmlLen != 0;
}

// True if the whole list was read, every group handed to the worker and the host told so.
bool CTrovanMng::DownloadAll() {
    if (!WaitForEarlierInstalls()) return false;
    const Reading reading = LoadSyncList(m_pXmlData.get(), m_dwXmlLen);
    if (reading == Reading::Abandoned) return false;
    const bool replaceListIsCurrent = SaveReplaceList(m_pXmlData.get(), m_dwXmlLen);
    SetNetOptions(*m_pCurl, WriteDataCallback, this);
    {
        const std::scoped_lock stateFile(m_csStateFile);
        platform::WriteIniString(m_szIniPath, "trysum", "sum", "0");
    }
    if (reading != Reading::Complete) return false;

    RemoveBlockingLeftovers();
    PathSet stagedInRun;
    for (; !m_lstDownloadTasks.empty(); m_lstDownloadTasks.pop_front()) {
        if (!DownloadGroup(m_lstDownloadTasks.front(), stagedInRun)) return false;
        m_pFilesOP->AddTask(std::move(m_lstDownloadTasks.front()));
    }
    return FinishRun(replaceListIsCurrent);
}

// False if this run was stopped and another has been started: the state file then speaks of that one.
bool CTrovanMng::FinishRun(bool replaceListIsCurrent) {
    std::unique_lock stateFile(m_csStateFile);
    {
        const std::scoped_lock lock(m_csControl);
        if (!m_lstWaitingRuns.empty()) return false;
        m_bRunInForce = false;  // before the last notification, which a host may answer with a start
    }
    const auto error = replaceListIsCurrent
                           ? platform::WriteIniString(m_szIniPath, kFinishedSection, kFinishedKey, "1")
                           : platform::Error();
    stateFile.unlock();

    if (error) Report(Level::Error, msg::kStateFileFailed, m_szIniPath.c_str(), error.value());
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

bool CTrovanMng::DownloadGroup(FileGroup& group, PathSet& stagedInRun) {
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

// If this run has already staged a file where this one goes, a queued group may need it: lets the worker
// finish, then looks at what is staged now. False after a stop.
bool CTrovanMng::ClaimStagedPath(SyncFileInfo& file, PathSet& stagedInRun) {
    if (file.IsMemoryFile() || stagedInRun.Add(StagedPath(file))) return true;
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
