#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "trovan.h"

namespace trovan {

inline constexpr int kFileUrlSize = 256;
inline constexpr int kFileTypeMemory = 2;
inline constexpr int kFileTypeDefault = 8;

// One file of a list.
struct SyncFileInfo {
    bool bDownloaded = false;  // the staged file, or the buffer, holds the whole file
    std::uint32_t dwCrc32 = 0;
    std::uint32_t dwSize = 0;
    char szFileUrl[kFileUrlSize] = {};
    int nCompress = 2;  // has no effect
    int nFileType = kFileTypeDefault;
    int nGroup = 1;  // 0: a group of its own
    int nRestart = RESTART_DEFAULT;
    int nReplace = 1;                  // has no effect
    char szLocalPath[kPathSize] = {};  // relative to the host's folder, with native separators

    // Which names the backup and the sidecar take: 0 is the usual one.
    int nBackupName = 0;
    int nSidecarName = 0;

    // A memory file's capacity, bytes held and buffer.
    std::uint32_t dwMemSize = 0;
    std::uint32_t dwMemLen = 0;
    std::unique_ptr<char[]> pMemData;

    [[nodiscard]] bool IsMemoryFile() const { return nFileType == kFileTypeMemory; }

    void FreeBuffer() {
        pMemData.reset();
        dwMemSize = 0;
        dwMemLen = 0;
    }
};

// Records in list order, none of them null. As a task it is downloaded whole, then installed whole.
using FileGroup = std::vector<std::unique_ptr<SyncFileInfo>>;

}  // namespace trovan
