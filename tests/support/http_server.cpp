#include "support/http_server.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#define MSG_NOSIGNAL 0
#define SOCK_CLOEXEC 0
#define accept4(listener, address, length, flags) accept(listener, address, length)
#define poll WSAPoll
#else
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>
#define closesocket close
#endif

#include <stdexcept>

namespace test {
namespace {

constexpr int kPollMilliseconds = 20;

// False if the server closes first.
bool AwaitInput(std::intptr_t socket, const std::atomic<bool>& closing) {
    pollfd wanted{static_cast<decltype(pollfd::fd)>(socket), POLLIN, 0};
    while (!closing) {
        if (poll(&wanted, 1, kPollMilliseconds) > 0) return true;
    }
    return false;
}

void Send(std::intptr_t socket, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto count = send(socket, bytes.data(), static_cast<int>(bytes.size()), MSG_NOSIGNAL);
        if (count <= 0) return;
        bytes.remove_prefix(count);
    }
}

struct Response {
    int status;
    std::string body;
    std::string headers{};
};

Response Respond(const std::optional<std::string>& content, std::uint64_t offset, const Reply& reply) {
    const auto partial = [&](const std::string& rest) {
        const std::uint64_t size = offset + rest.size();
        return Response{206, rest,
                        "Content-Range: bytes " + std::to_string(offset) + '-' + std::to_string(size - 1) +
                            '/' + std::to_string(size) + "\r\n"};
    };
    if (reply.status != 0) return {reply.status, "error page", "Location: /elsewhere\r\n"};
    if (!reply.claimedRest.empty()) return partial(reply.claimedRest);
    if (!content) return {404, "error page"};
    if (offset == 0 || reply.ignoreRange) return {200, *content};
    return offset < content->size() ? partial(content->substr(offset)) : Response{416, "error page"};
}

}  // namespace

HttpServer::HttpServer() {
#ifdef _WIN32
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
#endif
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto* const generic = reinterpret_cast<sockaddr*>(&address);
    if (bind(m_listener, generic, length) != 0 || listen(m_listener, SOMAXCONN) != 0 ||
        getsockname(m_listener, generic, &length) != 0) {
        throw std::runtime_error("cannot listen on loopback");
    }
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] {
        std::vector<std::jthread> connections;
        while (AwaitInput(m_listener, m_closing)) {
            const std::intptr_t connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            connections.emplace_back([this, connection] {
                Serve(connection);
                closesocket(connection);
            });
        }
    });
}

HttpServer::~HttpServer() {
    m_closing = true;
    m_acceptor.join();
    closesocket(m_listener);
}

std::string HttpServer::Url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + '/' + name;
}

void HttpServer::Put(const std::string& name, const std::string& content) {
    const std::scoped_lock lock(m_mutex);
    m_files[name] = content;
}

void HttpServer::Script(const std::string& name, const std::vector<Reply>& replies) {
    const std::scoped_lock lock(m_mutex);
    m_scripts[name].assign(replies.begin(), replies.end());
}

Lines HttpServer::Requests() {
    const std::scoped_lock lock(m_mutex);
    return m_requests;
}

void HttpServer::Serve(std::intptr_t connection) {
    std::string request;
    while (!request.ends_with("\r\n\r\n")) {
        char block[4096];
        const auto count = AwaitInput(connection, m_closing) ? recv(connection, block, sizeof block, 0) : 0;
        if (count <= 0) return;
        request.append(block, count);
    }
    const std::size_t nameStart = request.find('/') + 1;
    const std::string name = request.substr(nameStart, request.find_first_of(" ?", nameStart) - nameStart);
    constexpr std::string_view kRange = "Range: bytes=";
    const std::size_t range = request.find(kRange);
    const std::uint64_t offset =
        range != std::string::npos ? std::stoull(request.substr(range + kRange.size())) : 0;

    Reply reply;
    std::optional<std::string> content;
    {
        const std::scoped_lock lock(m_mutex);
        m_requests.push_back(offset != 0 ? name + '@' + std::to_string(offset) : name);
        if (m_files.contains(name)) content = m_files[name];
        if (auto& script = m_scripts[name]; !script.empty()) {
            reply = script.front();
            script.pop_front();
        }
    }
    const Response response = Respond(content, offset, reply);
    const std::size_t sent = reply.cutAfter.value_or(reply.stallAfter.value_or(response.body.size()));
    Send(connection, "HTTP/1.1 " + std::to_string(response.status) + " Scripted\r\nConnection: close\r\n" +
                         response.headers + "Content-Length: " + std::to_string(response.body.size()) +
                         "\r\n\r\n" + response.body.substr(0, sent));
    if (reply.stallAfter) AwaitInput(connection, m_closing);
}

}  // namespace test
