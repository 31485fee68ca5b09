// Fails, and then kills, a small update at each of its file operations in turn.
#include <csignal>
#include <thread>

#include "support/host.h"

namespace test {
namespace {

constexpr int kReportedSuccess = 0;
constexpr int kReportedFailure = 3;
constexpr int kKilled = 128 + SIGKILL;
constexpr int kWorkers = 8;

struct File {
    std::string path;
    int group;
    std::string before;
    std::string after;
};

// The large one takes more than one write to copy.
const File kFiles[] = {
    {"large", 1, Noise(1000, 1), Noise(270000, 2)},
    {"sub/fresh", 1, kMissing, "new"},
    {"last", 1, "old", "new"},
    {"alone", 2, "old", "new"},
};

class Round {
public:
    explicit Round(const std::string& name) : m_root(name + "/"), m_app(m_root + "app/") {
        std::string elements;
        for (const File& file : kFiles) {
            if (file.before != kMissing) Write(m_app + file.path, file.before);
            m_server.Put(file.path, file.after);
            elements += FileElement(
                file.path, file.after,
                "group='" + std::to_string(file.group) + "' fileurl='" + m_server.Url(file.path) + "'");
        }
        Write(m_app + "list.xml", List(elements));
        fs::create_hard_link(At("sweep_host"), At(m_app + "host"));
    }
    ~Round() { fs::remove_all(At(m_root)); }

    // False if the update has fewer than `n` operations.
    bool Run(const std::string& mode, int n) {
        const int result = RunHost(mode, n);
        const std::string operation = Read(m_root + "output");
        if (operation.empty()) {
            EXPECT_EQ(result, kReportedSuccess);
            return false;
        }
        SCOPED_TRACE(mode + " at " + std::to_string(n) + ": " + operation + Utf8(Read(m_root + "sweep.log")));
        if (mode == "kill") {
            EXPECT_EQ(result, kKilled);
        } else {
            EXPECT_THAT(result, testing::AnyOf(kReportedSuccess, kReportedFailure));
        }
        CheckNothingIsLost(result == kReportedSuccess);
        CheckTheNextSyncCompletes();
        return true;
    }

private:
    int RunHost(const std::string& mode, int n) {
        return Process(At(m_app + "host"), {mode, std::to_string(n)}, At(m_root + "output")).Wait();
    }

    bool IsInstalled(const File& file) { return Read(m_app + file.path) == file.after; }

    void CheckNothingIsLost(bool reportedSuccess) {
        for (const File& file : kFiles) {
            const std::string installed = Read(m_app + file.path);
            EXPECT_TRUE(installed == file.before || installed == file.after || installed == kMissing)
                << file.path;
            const bool groupIsDone = std::ranges::all_of(
                kFiles, [&](const File& other) { return other.group != file.group || IsInstalled(other); });
            EXPECT_TRUE(groupIsDone || installed == file.before ||
                        Read(m_app + file.path + "_bak") == file.before)
                << "the old " << file.path << " is gone";
            EXPECT_TRUE(groupIsDone || !reportedSuccess) << file.path;
        }
    }

    void CheckTheNextSyncCompletes() {
        Lines whole;
        for (const File& file : kFiles) {
            if (IsInstalled(file) || Read(m_app + "customtmp/" + file.path) == file.after)
                whole.push_back(file.path);
        }
        const std::size_t earlier = m_server.Requests().size();
        EXPECT_EQ(RunHost("fail", 0), kReportedSuccess);
        const Lines requests = m_server.Requests();
        for (std::size_t i = earlier; i < requests.size(); ++i) {
            EXPECT_THAT(whole, Not(Contains(requests[i].substr(0, requests[i].find('@')))));
        }
        for (const File& file : kFiles) EXPECT_TRUE(IsInstalled(file)) << file.path;
        for (const auto& entry : fs::recursive_directory_iterator(At(m_app))) {
            EXPECT_NE(entry.path().extension(), ".trovan-new") << entry.path();
        }
    }

    HttpServer m_server;
    std::string m_root;
    std::string m_app;
};

void Sweep(const std::string& mode) {
    PlaceProgram(SWEEP_HOST, "sweep_host");
    std::atomic<int> next = 0;
    std::vector<std::jthread> workers;
    for (int i = 0; i < kWorkers; ++i) {
        workers.emplace_back([&] {
            int n = ++next;
            while (Round(std::to_string(n)).Run(mode, n) && !testing::Test::HasFailure()) n = ++next;
        });
    }
    workers.clear();
    EXPECT_GT(next - kWorkers, 100) << "the hook does not see the engine's calls";
    std::printf("%d operations swept\n", next - kWorkers);
}

TEST(Sweep, FailingAnyFileOperationLosesNothing) { Sweep("fail"); }

TEST(Sweep, BeingKilledAtAnyFileOperationLosesNothing) { Sweep("kill"); }

}  // namespace
}  // namespace test
