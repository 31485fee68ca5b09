// Installing what an earlier sync downloaded, and running the command lists.
#include <utility>

#include "commands/executor.h"
#include "common/report.h"
#include "engine/trovan_mng.h"

namespace trovan {

bool CTrovanMng::Replace() {
    Log(Level::Info, msg::kReplaceStartRule);
    NotifyHostLog(LEVEL_INFO, msg::kReplaceStart);

    bool begun = false;
    Guarded([&] {
        begun = BeginReplaceRun();
        if (begun) InstallReplaceList();
    });
    if (begun) {
        const std::scoped_lock lock(m_csControl);
        m_bReplacing = false;
        m_controlChanged.notify_all();
    }
    return true;
}

// A start clears the state file under the same lock. So either it refuses this run, or its thread waits
// until this run is over: the two never work on the staged files together.
bool CTrovanMng::BeginReplaceRun() {
    const bool canWait = m_pFilesOP->CanWait();
    std::unique_lock lock(m_csControl);
    const bool finished = IsFinished();
    if (finished && canWait && !m_bReplacing) {
        m_bReplacing = true;
        return true;
    }
    lock.unlock();
    Report(Level::Warning, "%s", finished ? msg::kCannotWaitForReplace : msg::kDownloadNotFinished);
    return false;
}

void CTrovanMng::InstallReplaceList() {
    m_pFilesOP->WaitUntilIdle();
    FileGroup group;
    LoadReplaceList(group);
    if (group.empty()) return Report(Level::Info, msg::kNothingToReplace);
    m_pFilesOP->AddTask(std::move(group));
    m_pFilesOP->WaitUntilIdle();
}

bool CTrovanMng::RunBeforeCmds(int /*group*/) { return RunCommandList(m_vecBeforeCmds); }

bool CTrovanMng::RunAfterCmds(int /*group*/) { return RunCommandList(m_vecAfterCmds); }

// The lines are taken out first, since a command may call the host.
bool CTrovanMng::RunCommandList(CommandList& list) {
    std::unique_lock lock(m_csCommands);
    const CommandList lines = std::exchange(list, {});
    lock.unlock();
    bool succeeded = false;
    Guarded([&] { succeeded = ExecCmdList(lines); });
    return succeeded;
}

}  // namespace trovan
