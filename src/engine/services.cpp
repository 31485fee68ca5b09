// The calls through which the lower folders reach the engine.
#include "common/command_lists.h"
#include "common/report.h"
#include "engine/trovan_mng.h"

namespace trovan {

void Log(Level level, const char* format, ...) {
    if (g_pMng == nullptr) return;
    va_list arguments;
    va_start(arguments, format);
    g_pMng->WriteLogV(static_cast<int>(level), format, arguments);
    va_end(arguments);
}

void Report(Level level, const char* format, ...) {
    if (g_pMng == nullptr) return;
    va_list forLog;
    va_list forHost;
    va_start(forLog, format);
    va_copy(forHost, forLog);
    g_pMng->WriteLogV(static_cast<int>(level), format, forLog);
    g_pMng->NotifyHostLogV(static_cast<int>(level), format, forHost);
    va_end(forHost);
    va_end(forLog);
}

void AnnounceGroupBegin(int group) { g_pMng->NotifyHostGroupBegin(group); }

void AnnounceGroupDone(int group, int restartMode) { g_pMng->NotifyHostGroupDone(group, restartMode); }

void AnnounceGroupFailed(int group, int restartMode) { g_pMng->NotifyHostGroupFailed(group, restartMode); }

void RunBeforeCommands(int group) { g_pMng->RunBeforeCmds(group); }

void RunAfterCommands(int group) { g_pMng->RunAfterCmds(group); }

}  // namespace trovan
