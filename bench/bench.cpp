// Measures the library through ITrovan, with the log open and a callback set. Each figure stands beside a
// baseline from the same run. run.py starts it in its installation, with "../www" served at the given URL.
#include <netinet/in.h>
#include <trovan.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kRounds = 7;
constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;

// In code page 936: "all groups are downloaded", "aborted", and the download thread's first and last.
constexpr std::string_view kAllDownloaded = "\xCB\xF9\xD3\xD0\xB7\xD6\xD7\xE9";
constexpr std::string_view kTryAborted = "\xC7\xBF\xD0\xD0\xD6\xD5\xD6\xB9";
constexpr std::string_view kThreadEntered = "\xBD\xF8\xC8\xEB\xCF\xC2\xD4\xD8\xCF\xDF\xB3\xCC";
constexpr std::string_view kThreadExited = "\xCF\xDF\xB3\xCC\xCD\xCB\xB3\xF6\xC1\xCB";

// Events beside the notification codes.
constexpr int kFinished = 7;
constexpr int kPausing = 8;

std::string g_baseUrl;

void Require(bool condition, const std::string& what) {
    if (!condition) throw std::runtime_error("failed: " + what);
}

void Shell(const std::string& command) { Require(std::system(command.c_str()) == 0, command); }

std::string ReadFile(const std::string& path) {
    return (std::ostringstream() << std::ifstream(path).rdbuf()).str();
}

// Whether the download thread that the log last saw entering has also left.
bool ThreadHasEnded() {
    const std::string log = ReadFile("bench.log");
    const std::size_t entered = log.rfind(kThreadEntered);
    return entered != std::string::npos && log.find(kThreadExited, entered) != std::string::npos;
}

double Milliseconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

class Host {
public:
    Host() : engine(CreateITrovan()) {
        Require(engine != nullptr, "CreateITrovan");
        engine->OpenLog("bench");
        engine->SetNotifyCallback(OnNotify, this);
        engine->SetGetUrlCallback([](void*, trovan::CString*) {}, nullptr);
    }

    ~Host() {
        engine->CloseLog();
        DestroyITrovan();
    }

    void Start(const std::string& files) const {
        const std::string list = "<list><files>" + files + "</files></list>";
        Require(engine->Sync("bench", true, list.data(), static_cast<unsigned>(list.size())), "Sync");
    }

    void Await(int event) {
        std::unique_lock lock(m_mutex);
        if (m_changed.wait_for(lock, 2min, [&] { return (m_seen & (1U << event)) != 0; })) return;
        throw std::runtime_error("the sync went wrong:" + ReadFile("bench.log"));
    }

    ITrovan* const engine;
    std::mutex holdsGroups;  // while it is locked, no group is installed

private:
    static void OnNotify(void* context, int code, unsigned long long /*a*/, long long b) {
        auto& host = *static_cast<Host*>(context);
        if (code == trovan::NOTIFY_GROUP_BEGIN) const std::scoped_lock wait(host.holdsGroups);
        if (code == trovan::NOTIFY_LOG) {
            const std::string_view text =
                reinterpret_cast<const char*>(b);  // NOLINT(performance-no-int-to-ptr)
            if (text.starts_with(kAllDownloaded)) code = kFinished;
            if (text.ends_with(kTryAborted)) code = kPausing;
        }
        const std::scoped_lock lock(host.m_mutex);
        if ((host.m_seen & (1U << code)) == 0) host.m_changed.notify_all();
        host.m_seen |= 1U << code;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    unsigned m_seen = 0;
};

std::vector<Bytef> Noise(std::size_t size) {
    static std::mt19937 random;
    std::vector<Bytef> bytes(size);
    std::ranges::generate(bytes, std::ref(random));
    return bytes;
}

std::string Element(const std::string& path, const std::string& url, std::size_t size, uLong crc) {
    return "<file localpath='" + path + "' fileurl='" + url + "' size='" + std::to_string(size) +
           "' crc32='" + std::to_string(crc) + "'/>\n";
}

// Puts files into a folder of the server, and returns their elements.
std::string Publish(const std::string& folder, int count, std::size_t size) {
    fs::create_directory("../www/" + folder);
    std::string elements;
    for (int i = 0; i < count; ++i) {
        const std::string path = folder + '/' + std::to_string(i);
        const auto block = Noise(std::min(size, kMiB));
        std::ofstream file("../www/" + path);
        uLong crc = 0;
        for (std::size_t written = 0; written < size; written += block.size()) {
            file.write(reinterpret_cast<const char*>(block.data()), std::ssize(block));
            crc = crc32_z(crc, block.data(), block.size());
        }
        elements += Element(path, g_baseUrl + path, size, crc);
    }
    return elements;
}

void Install(const std::string& folder) {
    fs::copy("../www/" + folder, folder, fs::copy_options::recursive | fs::copy_options::create_hard_links);
}

double TimeSync(const std::string& files, int lastEvent) {
    Host host;
    return Milliseconds([&] {
        host.Start(files);
        host.Await(lastEvent);
    });
}

void PrintRow(const char* work, const std::string& figures, const char* target, bool met) {
    std::printf("%-44s %-34s %-16s %s\n", work, figures.c_str(), target, met ? "met" : "MISSED");
    std::fflush(stdout);
}

template <typename... Numbers>
std::string Format(const char* format, Numbers... numbers) {
    char text[100];
    std::snprintf(text, sizeof text, format, numbers...);
    return text;
}

// The medians of the two, which take turns so that they meet the same conditions.
std::pair<double, double> Medians(const std::function<double()>& ours,
                                  const std::function<double()>& baseline) {
    std::vector<double> first;
    std::vector<double> second;
    for (int round = 0; round < kRounds; ++round) {
        first.push_back(ours());
        second.push_back(baseline());
    }
    std::ranges::sort(first);
    std::ranges::sort(second);
    return {first[kRounds / 2], second[kRounds / 2]};
}

void CompareTimes(const char* work, double limit, const std::function<double()>& ours,
                  const std::function<double()>& baseline) {
    const auto [time, base] = Medians(ours, baseline);
    PrintRow(work, Format("%.0f ms / %.0f ms = %.2f", time, base, time / base),
             Format("at most %g", limit).c_str(), time / base <= limit);
}

void BufferCrc() {
    constexpr int kBlocks = 1024;
    const Host host;
    const auto block = Noise(kMiB);
    const uLong expected = crc32(0, block.data(), kMiB);
    const auto speed = [&](auto crc) {
        const double time = Milliseconds([&] {
            for (int i = 0; i < kBlocks; ++i) Require(crc() == expected, "the checksum");
        });
        return kBlocks * static_cast<double>(kMiB) / time / 1e6;
    };
    const auto [ours, zlib] =
        Medians([&] { return speed([&] { return host.engine->GetBufferCrc(block.data(), kMiB); }); },
                [&] { return speed([&] { return crc32(0, block.data(), kMiB); }); });
    PrintRow("GetBufferCrc, 1 MiB blocks", Format("%.2f GB/s / %.2f GB/s = %.2f", ours, zlib, ours / zlib),
             "at least 0.9", ours / zlib >= 0.9);
}

void ReadThroughZlib(const char* folder) {
    static std::vector<Bytef> block(256 * kKiB);
    for (const auto& entry : fs::directory_iterator(folder)) {
        FILE* const file = std::fopen(entry.path().c_str(), "rb");
        uLong crc = 0;
        for (ssize_t count = 0; (count = read(fileno(file), block.data(), block.size())) > 0;) {
            crc = crc32_z(crc, block.data(), count);
        }
        std::fclose(file);
    }
}

void FullSync(const char* work, double limit, const std::string& folder, const std::string& files,
              int count) {
    const auto fromScratch = [&](const std::function<double()>& run) {
        Shell("rm -rf customtmp " + folder + " && sync");
        const double time = run();
        Require(std::distance(fs::directory_iterator(folder), {}) == count, work);
        return time;
    };
    const std::string byHand = "mkdir customtmp " + folder + " && curl -sf '" + g_baseUrl + folder + "/[0-" +
                               std::to_string(count - 1) +
                               "]' -o 'customtmp/#1' && cksum customtmp/* >/dev/null && " +
                               "cp customtmp/* " + folder + " && rm customtmp/*";
    CompareTimes(
        work, limit, [&] { return fromScratch([&] { return TimeSync(files, trovan::NOTIFY_GROUP_DONE); }); },
        [&] { return fromScratch([&] { return Milliseconds([&] { Shell(byHand); }); }); });
}

void Syncs() {
    const std::string small = Publish("small", 2000, 64 * kKiB);
    const std::string large = Publish("large", 1, 512 * kMiB);
    Install("small");
    Install("large");
    CompareTimes(
        "Nothing to do, 2,000 x 64 KiB and 512 MiB", 1.25, [&] { return TimeSync(small + large, kFinished); },
        [] {
            return Milliseconds([] {
                for (const char* folder : {"small", "large"}) ReadThroughZlib(folder);
            });
        });
    FullSync("Full sync, one file of 512 MiB", 1.25, "large", large, 1);
    FullSync("Full sync, 2,000 x 64 KiB in one group", 1.75, "small", small, 2000);
    Shell("rm -r large ../www/large");

    const std::string many = Publish("many", 50000, kKiB);
    const std::string few = Publish("few", 5000, kKiB);
    Install("many");
    Install("few");
    CompareTimes(
        "Nothing to do, 50,000 against 5,000 files", 12, [&] { return TimeSync(many, kFinished); },
        [&] { return TimeSync(few, kFinished); });
}

// Runs in a process of its own, whose peak is then this sync's.
void PeakMemory(const std::string& files) {
    TimeSync(files, trovan::NOTIFY_GROUP_DONE);
    const std::string status = ReadFile("/proc/self/status");
    const double peak = std::stod(status.substr(status.find("VmHWM:") + std::size("VmHWM:"))) / kKiB;
    PrintRow("Peak memory, sync of 1 GiB", Format("%.1f MiB", peak), "at most 32 MiB", peak <= 32);
}

// A port on loopback that answers only as it is told to.
class Listener {
public:
    Listener() {
        socklen_t length = sizeof m_address;
        Require(bind(m_sockets[0], Address(), length) == 0 && listen(m_sockets[0], 0) == 0 &&
                    getsockname(m_sockets[0], Address(), &length) == 0,
                "listen");
    }
    ~Listener() { std::ranges::for_each(m_sockets, close); }

    [[nodiscard]] std::string File() const {
        return Element("stalled", "http://127.0.0.1:" + std::to_string(ntohs(m_address.sin_port)), kMiB, 1);
    }

    // With its backlog taken, the next connection is never made.
    void FillBacklog() {
        Require(connect(m_sockets.emplace_back(socket(AF_INET, SOCK_STREAM, 0)), Address(),
                        sizeof m_address) == 0,
                "connect");
    }

    void Answer(std::string_view bytes) {
        send(m_sockets.emplace_back(accept(m_sockets[0], nullptr, nullptr)), bytes.data(), bytes.size(), 0);
    }

private:
    sockaddr* Address() { return reinterpret_cast<sockaddr*>(&m_address); }

    sockaddr_in m_address{AF_INET, 0, {htonl(INADDR_LOOPBACK)}, {}};
    std::vector<int> m_sockets{socket(AF_INET, SOCK_STREAM, 0)};
};

// `reach` starts a sync and brings it near the place where it is to be stopped.
void StopTime(const char* work, const std::function<void(Host&, Listener&)>& reach) {
    double slowest = 0;
    bool ended = true;
    for (int round = 0; round < kRounds; ++round) {
        Shell("rm -rf customtmp small");
        Listener listener;
        Host host;
        const std::scoped_lock hold(host.holdsGroups);
        reach(host, listener);
        std::this_thread::sleep_for(30ms);
        Require(!ThreadHasEnded(), "a sync that is still running");
        slowest = std::max(slowest, Milliseconds([&] { host.engine->Sync(nullptr, false, nullptr, 0); }));
        ended = ended && ThreadHasEnded();
    }
    PrintRow(work, Format("%.1f ms at worst, thread %s", slowest, ended ? "ended" : "NOT ended"),
             "at most 150 ms", slowest <= 150);
}

void Stops(const std::string& installedHugeFile) {
    StopTime("Stop while connecting", [](Host& host, Listener& listener) {
        listener.FillBacklog();
        host.Start(listener.File());
    });
    StopTime("Stop in a stalled transfer", [](Host& host, Listener& listener) {
        host.Start(listener.File());
        listener.Answer("HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n\r\nthe first bytes");
        host.Await(trovan::NOTIFY_PROGRESS);
    });
    StopTime("Stop in the pause", [](Host& host, Listener&) {
        host.Start(Element("absent", g_baseUrl + "absent", 1, 1));
        host.Await(kPausing);
    });
    StopTime("Stop in a large checksum", [&](Host& host, Listener&) {
        host.Start(installedHugeFile);
        host.Await(trovan::NOTIFY_FILELIST);
    });
    const std::string one = Publish("small", 1, kKiB);
    StopTime("Stop while waiting for the worker", [&](Host& host, Listener&) {
        host.Start(one);
        host.Await(kFinished);
        while (!ThreadHasEnded()) std::this_thread::yield();
        host.Start(one);
    });
}

}  // namespace

int main(int argc, char** argv) try {
    Require(argc == 2, "usage: scripts/bench");
    if (std::string_view(argv[1]) == "--peak") {
        PeakMemory(ReadFile("../huge.xml"));
        return 0;
    }

    g_baseUrl = argv[1];
    std::printf("%-44s %-34s %s\n", "Work", "Trovan / baseline (medians)", "Target");
    BufferCrc();
    Syncs();
    const std::string huge = Publish("huge", 1, 1024 * kMiB);
    std::ofstream("../huge.xml") << huge;
    Shell(std::string("'") + argv[0] + "' --peak");
    Stops(huge);
    return 0;
} catch (const std::exception& exception) {
    std::fprintf(stderr, "%s\n", exception.what());
    return 1;
}
