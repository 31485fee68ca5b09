#pragma once

#include <curl/curl.h>

#include <memory>
#include <stop_token>

namespace trovan {

// The time limit in seconds that libcurl accepts for a list's `tasktime`; 0 is no limit.
long TransferTimeLimit(int minutes);

// A libcurl easy handle whose transfers can be abandoned from another thread. No call raises a signal.
class EasyHandle {
public:
    // Null if libcurl has no handle to give.
    static std::unique_ptr<EasyHandle> Create();

    explicit EasyHandle(CURL* easy) : m_easy(easy) {}
    EasyHandle(const EasyHandle&) = delete;
    EasyHandle& operator=(const EasyHandle&) = delete;
    ~EasyHandle();

    // An option that libcurl refuses keeps its value.
    template <typename Value>
    void Set(CURLoption option, Value value) {
        curl_easy_setopt(m_easy, option, value);
    }

    // Sets what is to be fetched: in binary, from `offset` on, and with passive FTP.
    void SetSource(const char* url, curl_off_t offset);

    // Runs one transfer on this thread. A stop ends it at once with CURLE_ABORTED_BY_CALLBACK.
    CURLcode Perform(const std::stop_token& stop = {});

    // The status of the response under way or last received; 0 if there is none, or it was not HTTP.
    [[nodiscard]] long HttpStatus() const;

    // Closes the connections that are kept for further transfers.
    void CloseConnections();

private:
    CURLcode Drive(const std::stop_token& stop);

    CURL* m_easy;
    CURLM* m_multi = nullptr;  // holds the connections
};

}  // namespace trovan
