#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <trovan.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>

#include "support/files.h"
#include "support/http_server.h"
#include "support/list_text.h"

namespace test {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

// Succeeds if `lines` holds the expected ones in this order, with any others between them. An expected
// line that ends in '*' stands for all that begin with the rest.
testing::AssertionResult InOrder(const Lines& lines, const Lines& expected);

// A host with an engine, a log, both callbacks and a server.
//
// It gives log lines and notifications as text: "I ", "W " or "E " and the message, with the
// installation's path as "@/" and with slashes; or "begin 1", "done 1 2", "failed 1 2", "progress a.txt
// 1.0K/1.0K 100.00%", "memory <bytes>", "files a.txt b.txt".
class Host : public testing::Test {
protected:
    Host();
    ~Host() override;

    void CreateEngine();

    // Puts a file on the server and returns its element.
    std::string Offer(const std::string& path, const std::string& content,
                      const std::string& attributes = "");

    // Leaves the staging folder as a broken transfer of `content` would.
    static void StagePart(const std::string& path, const std::string& content, std::size_t size);

    bool Start(const std::string& list);
    bool Stop() { return engine->Sync(nullptr, false, nullptr, 0); }
    void AwaitDownloads();  // until the download thread of the last start has ended
    void AwaitGroups();     // until each downloaded group has an outcome; each must hold a disk file
    void Await(const std::string& event);
    void Sync(const std::string& list);

    // Runs command lines as a before-list. Returns their lines of the log, less the one that announces each.
    Lines RunCommands(const Lines& commands);

    // Runs `reaction` inside the callback of each event that begins with this text, in place of any former.
    void On(const std::string& event, std::function<void()> reaction);

    Lines Events();
    static Lines Log();
    Lines Problems();  // the errors and warnings among the events
    Lines Outcomes();
    static bool Finished();

    // Drops the events and the log so far.
    void Forget();

    HttpServer server;
    ITrovan* engine = nullptr;

private:
    static void OnNotify(void* context, int code, unsigned long long a, long long b);
    Lines EventsLike(const Lines& beginnings);

    std::mutex m_mutex;
    Lines m_events;
    std::vector<std::pair<std::string, std::function<void()>>> m_reactions;
    int m_runs = 0;
};

// Holds a callback until the test lets it go.
class Gate {
public:
    void Hold() {
        m_reached = true;
        EXPECT_TRUE(Eventually([&] { return m_open.load(); }));
    }
    [[nodiscard]] bool AwaitArrival() const {
        return Eventually([&] { return m_reached.load(); });
    }
    void Open() { m_open = true; }

private:
    std::atomic<bool> m_reached = false;
    std::atomic<bool> m_open = false;
};

// A TransferCallback that appends to a std::string.
trovan::Size Collect(char* data, trovan::Size size, trovan::Size count, void* text);

}  // namespace test
