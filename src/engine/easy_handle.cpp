#include "engine/easy_handle.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/process.h"

namespace trovan {
namespace {

constexpr int kPollMilliseconds = 20;  // the longest wait for data between two looks at a stop
constexpr long kFarewellSeconds = 1;
constexpr long kReceiveBufferSize = 256L * 1024;  // fewer system calls; the callbacks' chunks stay as small

int AbortIfStopped(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::stop_token*>(stop)->stop_requested() ? 1 : 0;
}

}  // namespace

long TransferTimeLimit(int minutes) {
    constexpr std::int64_t kLongest = std::numeric_limits<int>::max() / 1000;  // libcurl counts milliseconds
    return static_cast<long>(std::clamp<std::int64_t>(std::int64_t{minutes} * 60, 0, kLongest));
}

std::unique_ptr<EasyHandle> EasyHandle::Create() {
    CURL* const easy = curl_easy_init();
    if (easy == nullptr) return nullptr;
    auto handle = std::make_unique<EasyHandle>(easy);
    handle->Set(CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    // Signal handlers belong to the host.
    handle->Set(CURLOPT_NOSIGNAL, 1L);
    // On Windows libcurl has no certificate bundle and is to use the system's store. On Linux its bundle
    // is the system's store, and this changes nothing.
    handle->Set(CURLOPT_SSL_OPTIONS, long{CURLSSLOPT_NATIVE_CA});
    return handle;
}

EasyHandle::~EasyHandle() {
    CloseConnections();
    curl_easy_cleanup(m_easy);
}

void EasyHandle::SetSource(const char* url, curl_off_t offset) {
    Set(CURLOPT_TRANSFERTEXT, 0L);
    Set(CURLOPT_FTPPORT, nullptr);
    Set(CURLOPT_FTP_USE_EPSV, 0L);
    Set(CURLOPT_FTP_USE_EPRT, 0L);
    Set(CURLOPT_URL, url);
    Set(CURLOPT_TIMECONDITION, long{CURL_TIMECOND_NONE});
    Set(CURLOPT_RESUME_FROM_LARGE, offset);
}

CURLcode EasyHandle::Perform(const std::stop_token& stop) {
    const platform::BrokenPipeGuard guard;
    if (m_multi == nullptr) m_multi = curl_multi_init();
    if (curl_multi_add_handle(m_multi, m_easy) != CURLM_OK) return CURLE_FAILED_INIT;
    // Waiting for FTP's last reply, libcurl does not return to Drive, but it calls this every second.
    Set(CURLOPT_XFERINFOFUNCTION, AbortIfStopped);
    Set(CURLOPT_XFERINFODATA, &stop);
    Set(CURLOPT_NOPROGRESS, 0L);
    const CURLcode code = Drive(stop);
    curl_multi_remove_handle(m_multi, m_easy);
    Set(CURLOPT_NOPROGRESS, 1L);
    return code;
}

CURLcode EasyHandle::Drive(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        int count = 0;
        if (curl_multi_perform(m_multi, &count) != CURLM_OK) return CURLE_FAILED_INIT;
        if (const CURLMsg* const done = curl_multi_info_read(m_multi, &count)) return done->data.result;
        if (curl_multi_poll(m_multi, nullptr, 0, kPollMilliseconds, nullptr) != CURLM_OK)
            return CURLE_FAILED_INIT;
    }
    return CURLE_ABORTED_BY_CALLBACK;
}

long EasyHandle::HttpStatus() const {
    const char* scheme = nullptr;
    long status = 0;
    curl_easy_getinfo(m_easy, CURLINFO_SCHEME, &scheme);
    if (scheme != nullptr && curl_strnequal(scheme, "http", 4) != 0) {
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
    }
    return status;
}

void EasyHandle::CloseConnections() {
    if (m_multi == nullptr) return;
    const platform::BrokenPipeGuard guard;
    // libcurl waits for an FTP server's answer to QUIT, for as long as the handle last added allows.
    Set(CURLOPT_SERVER_RESPONSE_TIMEOUT, kFarewellSeconds);
    curl_multi_add_handle(m_multi, m_easy);
    curl_multi_remove_handle(m_multi, m_easy);
    Set(CURLOPT_SERVER_RESPONSE_TIMEOUT, 0L);
    curl_multi_cleanup(m_multi);
    m_multi = nullptr;
}

}  // namespace trovan
