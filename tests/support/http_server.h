#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"

namespace test {

// How one request is answered. By default: properly, honouring a range.
struct Reply {
    int status = 0;  // this status with an error page
    bool ignoreRange = false;
    std::optional<std::size_t> cutAfter{};    // bytes of the body; then the connection is dropped
    std::optional<std::size_t> stallAfter{};  // bytes of the body; then nothing until the client goes
    std::string claimedRest{};                // sent as the rest of the file, wherever the range begins
};

// A scriptable HTTP server on loopback, for the faults that real servers do not make on demand.
class HttpServer {
public:
    HttpServer();
    ~HttpServer();

    [[nodiscard]] std::string Url(const std::string& name = "") const;
    void Put(const std::string& name, const std::string& content);

    // The next requests for a name get these replies, one each.
    void Script(const std::string& name, const std::vector<Reply>& replies);

    // What was asked for so far: "name", or "name@offset" with a range.
    Lines Requests();

private:
    void Serve(std::intptr_t connection);

    std::intptr_t m_listener;
    int m_port = 0;
    std::atomic<bool> m_closing = false;
    std::mutex m_mutex;
    std::map<std::string, std::string> m_files;
    std::map<std::string, std::deque<Reply>> m_scripts;
    Lines m_requests;
    std::thread m_acceptor;
};

}  // namespace test
