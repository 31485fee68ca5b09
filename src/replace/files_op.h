#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "common/sync_file_info.h"

namespace trovan {

// The replace worker: it computes the engine's checksums, and installs queued groups one at a time on a
// thread of its own. It holds no lock while it installs, logs or notifies.
class CFilesOP {
public:
    // What reading a whole file gave.
    struct Checksum {
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
    };

    CFilesOP();  // starts the replace thread
    virtual ~CFilesOP();

    // Checksums (crc32.cpp). Any thread may call these at any time.

    // `previous` is the CRC-32 of the bytes before these, if they continue others.
    [[nodiscard]] std::uint32_t CalcCrc(const void* buffer, std::uint32_t length,
                                        std::uint32_t previous = 0) const;

    // 0 also for a file that cannot be read. `size`, unless null, is stored once the file is open.
    std::uint32_t GetFileCrc(const std::string& path, std::uint32_t* size) const;

    // Nothing if the file cannot be opened, if it cannot be read (which is reported), or after a stop.
    std::optional<Checksum> ChecksumFile(const std::string& path, const std::stop_token& stop,
                                         std::uint32_t* size = nullptr) const;

    // Nothing after a stop.
    [[nodiscard]] std::optional<Checksum> ChecksumBuffer(std::string_view bytes,
                                                         const std::stop_token& stop) const;

    // The queue and the thread (replace_thread.cpp).

    // Starts or stops the thread. A stop lets the file under way and the rollback of its group run to
    // their end, joins the thread and drops the queued groups.
    bool RunReplaceThread(bool start);

    void AddTask(FileGroup group);
    void ClearTasks();
    void SetDownloadFinished();

    // Whether a wait of the calling thread could end: there is a replace thread, and it is another one.
    [[nodiscard]] bool CanWait();

    // Blocks until every queued group has been dealt with or the thread has ended. Returns false if `stop`
    // was requested, which WakeWaiters must follow. Never call it on the replace thread.
    bool WaitUntilIdle(const std::stop_token& stop = {});

    // Has every waiting thread, the replace thread included, look at its stop token.
    void WakeWaiters();

private:
    using CrcTable = std::array<std::uint32_t, 256>;
    static constexpr std::size_t kCrcWordSize = 8;
    static constexpr std::size_t kCrcLanes = 5;

    class Journal;

    void MakeCrcTable();
    static std::uint32_t Reflect(std::uint32_t value, std::int8_t bits);
    [[nodiscard]] std::uint32_t FeedBytes(std::uint32_t state, std::string_view bytes) const;
    [[nodiscard]] std::uint32_t FeedRows(std::uint32_t state, std::string_view rows) const;

    static unsigned ReplaceThreadProc(CFilesOP* worker);
    unsigned ReplaceThread();
    const FileGroup* WaitForGroup(const std::stop_token& stop);
    void FinishFrontGroup();

    // One group's files (install.cpp), on the replace thread.

    // False if a stop came inside the group.
    static bool InstallGroup(const FileGroup& group, const std::stop_token& stop);
    static bool ReplaceFile(const SyncFileInfo& file, Journal& journal);
    static void Rollback(const FileGroup& group, const Journal& journal);
    static void DeleteTempFiles(const FileGroup& group);

    CrcTable m_dwCrcTable{};
    std::array<CrcTable, kCrcWordSize> m_dwLaneTables{};

    std::thread m_hReplaceThread;
    std::stop_source m_hStopEvent;

    std::mutex m_csTasks;                    // guards the next two
    std::list<FileGroup> m_lstReplaceTasks;  // the group under way stays at the front
    std::thread::id m_idReplaceThread;       // set while the thread takes groups
    std::condition_variable m_taskAdded;     // wakes the thread
    std::condition_variable m_phDoneEvent;   // wakes whoever waits for it

    std::mutex m_csFinished;
    bool m_bDownloadFinished = false;  // changes no behaviour
};

}  // namespace trovan
