#include <algorithm>
#include <chrono>

#include "common/report.h"
#include "replace/files_op.h"

namespace trovan {
namespace {

constexpr std::chrono::milliseconds kPauseBetweenGroups{100};

bool HoldsDiskFile(const FileGroup& group) {
    return !std::ranges::all_of(group, [](const auto& file) { return file->IsMemoryFile(); });
}

}  // namespace

CFilesOP::CFilesOP() {
    MakeCrcTable();
    RunReplaceThread(true);  // without a thread the checksums still work
}

CFilesOP::~CFilesOP() {
    if (m_hReplaceThread.joinable()) RunReplaceThread(false);
}

bool CFilesOP::RunReplaceThread(bool start) {
    if (!start) {
        Log(Level::Info, msg::kReplaceStop);
        m_hStopEvent.request_stop();
        WakeWaiters();
        if (m_hReplaceThread.joinable()) m_hReplaceThread.join();
        ClearTasks();
        return true;
    }

    Log(Level::Info, msg::kReplaceStart);
    if (m_hReplaceThread.joinable()) {
        Report(Level::Warning, msg::kReplaceThreadExists);
        return true;
    }
    try {
        const std::scoped_lock lock(m_csTasks);
        m_hStopEvent = std::stop_source();
        m_hReplaceThread = std::thread(ReplaceThreadProc, this);
        m_idReplaceThread = m_hReplaceThread.get_id();
    } catch (const std::exception&) {
        Report(Level::Error, msg::kReplaceThreadFailed);
        return false;
    }
    return true;
}

void CFilesOP::AddTask(FileGroup group) {
    const std::scoped_lock lock(m_csTasks);
    m_lstReplaceTasks.push_back(std::move(group));
    m_taskAdded.notify_one();
}

void CFilesOP::ClearTasks() {
    const std::scoped_lock lock(m_csTasks);
    m_lstReplaceTasks.clear();
}

void CFilesOP::SetDownloadFinished() {
    const std::scoped_lock lock(m_csFinished);
    m_bDownloadFinished = true;
}

bool CFilesOP::CanWait() {
    const std::scoped_lock lock(m_csTasks);
    return m_idReplaceThread != std::thread::id() && m_idReplaceThread != std::this_thread::get_id();
}

bool CFilesOP::WaitUntilIdle(const std::stop_token& stop) {
    std::unique_lock lock(m_csTasks);
    m_phDoneEvent.wait(lock, [&] {
        return stop.stop_requested() || m_lstReplaceTasks.empty() || m_idReplaceThread == std::thread::id();
    });
    return !stop.stop_requested();
}

void CFilesOP::WakeWaiters() {
    const std::scoped_lock lock(m_csTasks);
    m_taskAdded.notify_all();
    m_phDoneEvent.notify_all();
}

unsigned CFilesOP::ReplaceThreadProc(CFilesOP* worker) {
    return worker != nullptr ? worker->ReplaceThread() : 0;
}

unsigned CFilesOP::ReplaceThread() {
    Log(Level::Info, msg::kReplaceThreadEntered);
    Guarded([&] {
        const std::stop_token stop = m_hStopEvent.get_token();
        while (const FileGroup* const group = WaitForGroup(stop)) {
            const bool stoppedInside = HoldsDiskFile(*group) && !InstallGroup(*group, stop);
            FinishFrontGroup();
            if (stoppedInside) return;
        }
        Log(Level::Warning, msg::kReplaceThreadStopped);
    });
    {
        const std::scoped_lock lock(m_csTasks);
        m_idReplaceThread = {};
        m_phDoneEvent.notify_all();
    }
    Log(Level::Info, msg::kReplaceThreadExited);
    return 1;
}

// Null after a stop. Only this thread removes groups while it runs, so the result stays valid.
const FileGroup* CFilesOP::WaitForGroup(const std::stop_token& stop) {
    {
        const std::scoped_lock lock(m_csFinished);
        m_bDownloadFinished = false;
    }
    std::unique_lock lock(m_csTasks);
    m_taskAdded.wait_for(lock, kPauseBetweenGroups, [&] { return stop.stop_requested(); });
    m_taskAdded.wait(lock, [&] { return stop.stop_requested() || !m_lstReplaceTasks.empty(); });
    return stop.stop_requested() ? nullptr : &m_lstReplaceTasks.front();
}

void CFilesOP::FinishFrontGroup() {
    std::list<FileGroup> finished;  // freed outside the lock
    const std::scoped_lock lock(m_csTasks);
    finished.splice(finished.end(), m_lstReplaceTasks, m_lstReplaceTasks.begin());
    m_phDoneEvent.notify_all();
}

}  // namespace trovan
