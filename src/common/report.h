// How the lower folders reach the log and the host. The engine defines these calls; without an engine they
// do nothing. None throws. Hold no lock when calling one that reaches the host.
#pragma once

#include <exception>
#include <new>

#include "common/messages.h"
#include "platform/text.h"
#include "trovan.h"

namespace trovan {

enum class Level { Info = LEVEL_INFO, Error = LEVEL_ERROR, Warning = LEVEL_WARNING };

// To the log only.
void Log(Level level, const char* format, ...) TROVAN_PRINTF(2);

// To the log, then to the host.
void Report(Level level, const char* format, ...) TROVAN_PRINTF(2);

void AnnounceGroupBegin(int group);
void AnnounceGroupDone(int group, int restartMode);
void AnnounceGroupFailed(int group, int restartMode);

// Runs `work` and reports an exception instead of letting it out. False if there was one.
template <typename Work>
bool Guarded(Work work) noexcept {
    try {
        work();
        return true;
    } catch (const std::bad_alloc&) {
        Report(Level::Error, msg::kOutOfMemory);
    } catch (const std::exception& exception) {
        Report(Level::Error, msg::kInternalError, exception.what());
    } catch (...) {
        Report(Level::Error, msg::kInternalError, "?");
    }
    return false;
}

}  // namespace trovan
