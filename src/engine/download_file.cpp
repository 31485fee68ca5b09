// One file's download: its tries, the resume rule, the write callback and the check.
#include <array>
#include <charconv>
#include <cstdlib>
#include <limits>

#include "common/paths.h"
#include "common/report.h"
#include "engine/trovan_mng.h"
#include "fileutil/files.h"
#include "platform/ini.h"

namespace trovan {
namespace {

constexpr std::chrono::milliseconds kPauseAfterFailedTry{3000};
constexpr Size kWriteError = 0xFFFFFFFF;
constexpr long kPartialContent = 206;
constexpr long kRangeNotSatisfiable = 416;
constexpr float kKilobytesPerByte = 1.0F / 1024;

// The sidecar names the CRC-32 of the file whose first bytes are staged beside it.
constexpr const char* kSidecarName = "crc";  // of its one section and its one key
constexpr std::size_t kSidecarValueLength = 9;

void WriteSidecar(const SyncFileInfo& file) {
    std::array<char, kSidecarValueLength + 1> hex{};
    std::to_chars(hex.data(), hex.data() + kSidecarValueLength, file.dwCrc32, 16);
    platform::WriteIniString(SidecarPath(file), kSidecarName, kSidecarName, hex.data());
}

bool SidecarMatches(const SyncFileInfo& file) {
    const std::string hex =
        platform::ReadIniString(SidecarPath(file), kSidecarName, kSidecarName, kSidecarValueLength);
    char* end = nullptr;
    const unsigned long long crc = std::strtoull(hex.c_str(), &end, 16);
    return end != hex.c_str() && crc == file.dwCrc32;
}

// A status of 0 is no HTTP at all.
bool IsRefusal(long httpStatus) { return httpStatus != 0 && httpStatus / 100 != 2; }

// Whether the server will not go on from an offset, however often it is asked. `stuck`: no byte came, and
// the file is short of its listed size.
bool RefusesResume(CURLcode code, long httpStatus, bool stuck) {
    if (IsRefusal(httpStatus)) return httpStatus == kRangeNotSatisfiable;
    if (code == CURLE_OK) return stuck && httpStatus != 0 && httpStatus != kPartialContent;
    return code == CURLE_RANGE_ERROR || code == CURLE_FTP_COULDNT_USE_REST ||
           code == CURLE_BAD_DOWNLOAD_RESUME;
}

}  // namespace

bool CTrovanMng::DownloadFile(EasyHandle* handle, SyncFileInfo& file) {
    if (file.bDownloaded) return true;
    Report(Level::Info, msg::kDownloadStart, file.szLocalPath);
    if (handle == nullptr) {
        Report(Level::Error, msg::kNoEasyHandle);
        return false;
    }
    const std::stop_token stop = StopToken();
    for (int tries = 0; tries < m_nBreakNum && !stop.stop_requested(); ++tries) {
        const std::uint32_t offset = GetResumePos(file);
        if (!PrepareDownloadFile(file, offset)) return false;
        Transfer transfer = DownloadOnce(*handle, file, offset);
        if (transfer == Transfer::CannotResume) {
            // This costs no try, or a list that allows only one could never get the file.
            Log(Level::Warning, msg::kServerCannotResume);
            m_pCurFile = nullptr;
            m_hCurFile.Close();
            if (!PrepareDownloadFile(file, 0)) return false;
            transfer = DownloadOnce(*handle, file, 0);
        }
        EndCurrentFile(transfer == Transfer::Complete);
        if (transfer == Transfer::Complete) return true;
        PauseUnlessStopped(kPauseAfterFailedTry);
    }
    return false;
}

std::uint32_t CTrovanMng::GetResumePos(SyncFileInfo& file) {
    if (file.dwSize == 0) return 0;
    if (file.IsMemoryFile()) return file.dwMemLen;
    if (!SidecarMatches(file)) return 0;

    Log(Level::Info, msg::kResuming);
    std::uint64_t size = 0;
    if (!OpenFileForAppend(StagedPath(file), &size, nullptr)) {
        Log(Level::Warning, msg::kResumeSizeUnknown);
    } else if (size == 0) {
        Log(Level::Warning, msg::kResumeFileEmpty);
    } else if (size > file.dwSize) {
        Log(Level::Warning, msg::kResumeFileTooLong);
        DeleteTempFile(file, false);
    } else {
        Log(Level::Info, msg::kResumePosition, static_cast<int>(size));
        return static_cast<std::uint32_t>(size);
    }
    return 0;
}

bool CTrovanMng::PrepareDownloadFile(SyncFileInfo& file, std::uint32_t offset) {
    m_dwCurBytes = offset;
    if (file.dwSize == 0) {
        Report(Level::Error, msg::kListedSizeZero);
        return false;
    }
    if (file.IsMemoryFile()) {
        if (offset != 0) return true;
        file.FreeBuffer();
        return Guarded([&] {
            file.pMemData = std::make_unique_for_overwrite<char[]>(file.dwSize);
            file.dwMemSize = file.dwSize;
        });
    }
    if (offset != 0) return OpenFileForAppend(StagedPath(file), nullptr, &m_hCurFile);
    if (!CreateFileWithDir(StagedPath(file), true, &m_hCurFile)) return false;
    WriteSidecar(file);
    return true;
}

CTrovanMng::Transfer CTrovanMng::DownloadOnce(EasyHandle& handle, SyncFileInfo& file, std::uint32_t offset) {
    m_pCurFile = &file;
    const auto url = CompleteUrl(file.szFileUrl);
    if (!url) {
        Report(Level::Error, msg::kNoGetUrlCallback);
        return Transfer::Failed;
    }
    handle.SetSource(url->c_str(), offset);
    CURLcode code = handle.Perform(StopToken());

    const long status = code == CURLE_ABORTED_BY_CALLBACK ? 0 : handle.HttpStatus();
    const bool wasWhole = offset == file.dwSize;
    if (wasWhole && status == kRangeNotSatisfiable) {
        code = CURLE_OK;  // there is nothing left to fetch, and the CRC-32 decides
    } else if (offset != 0 && RefusesResume(code, status, m_dwCurBytes == offset && !wasWhole)) {
        if (!m_bStop) return Transfer::CannotResume;
        code = CURLE_ABORTED_BY_CALLBACK;
    } else if (IsRefusal(status)) {
        Log(Level::Error, msg::kBadHttpStatus, static_cast<int>(status));
        code = CURLE_HTTP_RETURNED_ERROR;
    }

    if (code != CURLE_OK) {
        Report(Level::Error, msg::kDownloadFailed, file.szLocalPath);
        Log(Level::Error, msg::kDownloadErrorText, curl_easy_strerror(code));
        return Transfer::Failed;
    }
    Report(Level::Info, msg::kDownloadSucceeded, file.szLocalPath);
    return Transfer::Complete;
}

Size CTrovanMng::WriteDataCallback(char* data, Size size, Size count, void* engine) {
    return engine != nullptr ? static_cast<CTrovanMng*>(engine)->OnWriteData(data, size, count) : kWriteError;
}

// A result of 0 aborts the transfer.
Size CTrovanMng::OnWriteData(const char* data, Size size, Size count) {
    if (m_pCurFile == nullptr || m_bStop) return 0;
    if (IsRefusal(m_pCurl->HttpStatus())) return 0;  // an error page is not the file
    if (!StoreChunk({data, size * count})) return 0;
    m_dwCurBytes += static_cast<std::uint32_t>(size * count);
    NotifyProgress();
    return count;
}

bool CTrovanMng::StoreChunk(std::string_view chunk) {
    const std::uint64_t total = std::uint64_t{m_dwCurBytes} + chunk.size();
    if (m_pCurFile->IsMemoryFile()) {
        if (total > m_pCurFile->dwMemSize) {
            Report(Level::Error, msg::kMemoryFileOverflow);
            return false;
        }
        chunk.copy(m_pCurFile->pMemData.get() + m_dwCurBytes, chunk.size());
        return true;
    }

    std::size_t written = 0;
    if (total > std::numeric_limits<std::uint32_t>::max()) {
        Report(Level::Error, msg::kByteCountOverflow);
    } else if (const auto error = m_hCurFile.Write(chunk, written)) {
        Report(Level::Error, msg::kWriteFailed, error.value());
    } else if (written != chunk.size()) {
        Report(Level::Error, msg::kWriteShort);
    } else {
        return true;
    }
    return false;
}

// Hosts show and compare these texts, so the arithmetic stays in single precision and in this order.
void CTrovanMng::NotifyProgress() {
    const auto held = static_cast<float>(m_dwCurBytes);
    const auto size = static_cast<float>(m_pCurFile->dwSize);
    if (m_pCurFile->dwSize == 0) {
        NotifyHostProgress(m_pCurFile->szLocalPath, msg::kProgressWithoutSize, held * kKilobytesPerByte);
    } else {
        NotifyHostProgress(m_pCurFile->szLocalPath, msg::kProgress, held * kKilobytesPerByte,
                           size * kKilobytesPerByte, (held * 100) / size);
    }
}

void CTrovanMng::EndCurrentFile(bool succeeded) {
    if (m_pCurFile != nullptr && !succeeded)
        Report(Level::Warning, msg::kDownloadAborted, m_pCurFile->szLocalPath);
    m_hCurFile.Close();
    if (m_pCurFile == nullptr) return;
    if (m_pCurFile->pMemData) m_pCurFile->dwMemLen = m_dwCurBytes;
    m_dwCurBytes = 0;
    m_pCurFile->bDownloaded = succeeded;
    m_pCurFile = nullptr;
}

CTrovanMng::Check CTrovanMng::CheckFileCrc(const SyncFileInfo& file) {
    const std::stop_token stop = StopToken();
    const auto found = file.IsMemoryFile()
                           ? m_pFilesOP->ChecksumBuffer({file.pMemData.get(), file.dwMemLen}, stop)
                           : m_pFilesOP->ChecksumFile(StagedPath(file), stop);
    if (!found && stop.stop_requested()) return Check::Stopped;
    if (HasListedCrc(file, found)) return Check::Passed;
    Report(Level::Error, msg::kCrcMismatch, file.szLocalPath);
    return Check::Mismatch;
}

void CTrovanMng::DeleteTempFile(SyncFileInfo& file, bool keepFile) {
    if (file.IsMemoryFile()) {
        if (!keepFile) file.FreeBuffer();
        return;
    }
    if (!keepFile) ForceDelete(StagedPath(file));
    ForceDelete(SidecarPath(file));
}

}  // namespace trovan
