// A console host that brings the folder it stands in up to date.
//
//     update_host LIST_URL BASE_URL
//
// It exits with 0 only if every file of the list is installed.
#include <trovan.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

// The engine's texts are in code page 936. FileName gives a path as std::ifstream wants it.
#ifdef _WIN32
#define NOMINMAX 1
#include <io.h>
#include <windows.h>

static bool OnTerminal() { return _isatty(_fileno(stdout)) != 0; }

static std::string FileName(const char* path) { return path; }

static void Print(const std::string& text) {
    std::wstring wide(text.size(), 0);
    const int length =
        MultiByteToWideChar(936, 0, text.data(), int(text.size()), wide.data(), int(wide.size()));
    DWORD written = 0;
    if (WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE), wide.data(), length, &written, nullptr)) return;
    std::string utf8(text.size() * 3, 0);
    utf8.resize(WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), int(utf8.size()), nullptr,
                                    nullptr));
    std::fputs(utf8.c_str(), stdout);
    std::fflush(stdout);
}
#else
#include <iconv.h>
#include <unistd.h>

static bool OnTerminal() { return isatty(STDOUT_FILENO) != 0; }

static std::string ToUtf8(std::string text) {
    std::string utf8(text.size() * 3, 0);
    char* in = text.data();
    char* out = utf8.data();
    size_t inLeft = text.size();
    size_t outLeft = utf8.size();
    iconv_t converter = iconv_open("UTF-8//IGNORE", "CP936");
    iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    return utf8.substr(0, utf8.size() - outLeft);
}

static std::string FileName(const char* path) { return ToUtf8(path); }

static void Print(const std::string& text) {
    std::fputs(ToUtf8(text).c_str(), stdout);
    std::fflush(stdout);
}
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kPollInterval{20};
constexpr std::chrono::minutes kSilenceLimit{5};  // without any sign of life, give up
constexpr std::chrono::seconds kProbeInterval{2};
constexpr const char* kProbe = "update_host is still waiting";  // longer than the log's closing line
constexpr size_t kBarWidth = 30;

// The engine's messages that mark the stages of a run; docs/messages.md has them in full.
constexpr std::string_view kGroupStarts =  // "starting to download a new group, which has", and a number
    "\xBF\xAA\xCA\xBC\xCF\xC2\xD4\xD8\xD0\xC2\xB5\xC4\xB7\xD6\xD7\xE9\xC8\xCE\xCE\xF1\xA3\xAC\xB9\xB2\xD3"
    "\xD0";
constexpr std::string_view kGroupDownloaded =
    "\xB8\xC3\xB7\xD6\xD7\xE9\xC8\xCE\xCE\xF1\xB3\xC9\xB9\xA6\xCF\xC2\xD4\xD8\xC1\xCB";
constexpr std::string_view kAllDownloaded =
    "\xCB\xF9\xD3\xD0\xB7\xD6\xD7\xE9\xB6\xBC\xCF\xC2\xD4\xD8\xCD\xEA\xB3\xC9\xC1\xCB";
constexpr std::string_view kThreadExited = "\xCF\xC2\xD4\xD8\xCF\xDF\xB3\xCC\xCD\xCB\xB3\xF6\xC1\xCB";
constexpr std::string_view kNoStagingFolder =
    "\xCE\xDE\xB7\xA8\xB4\xB4\xBD\xA8\xCF\xC2\xD4\xD8\xD3\xC3\xB5\xC4\xC1\xD9\xCA\xB1\xC4\xBF\xC2\xBC";

std::atomic<bool> g_interrupted{false};

// Callbacks come on several threads at once.
struct Host {
    std::string baseUrl;
    std::string list;
    std::atomic<Clock::time_point> lastSignOfLife{Clock::now()};
    int diskFilesInGroup = 0;           // of the group that is being downloaded
    std::atomic<int> groupsPending{0};  // downloaded, and still to be installed
    std::atomic<bool> groupFailed{false};
    std::atomic<bool> downloadsAreOver{false};
    std::atomic<bool> newError{false};
    std::mutex screen;
    size_t barLength = 0;

    // A line replaces the progress bar; the bar replaces itself.
    void Show(const std::string& text, bool isBar = false) {
        const std::scoped_lock lock(screen);
        const std::string wipe = barLength > 0 ? '\r' + std::string(barLength, ' ') + '\r' : "";
        Print(wipe + text + (isBar ? "" : "\n"));
        barLength = isBar ? text.size() : 0;
    }
};

template <typename Number>
const char* AsText(Number address) {
    return reinterpret_cast<const char*>(address);  // NOLINT(performance-no-int-to-ptr)
}

// `progress` reads like "1.5K/4.0K 37.50%".
std::string ProgressBar(const char* progress) {
    const char* const percent = std::strchr(progress, ' ');
    const size_t filled = percent != nullptr ? std::strtoul(percent, nullptr, 10) * kBarWidth / 100 : 0;
    std::string bar(std::min(filled, kBarWidth), '#');
    bar.resize(kBarWidth, '-');
    return '[' + bar + "] " + progress;
}

// Every downloaded group gets an outcome, unless it holds nothing but memory files.
void CountGroups(Host& host, int code, std::string_view message) {
    if (message.substr(0, kGroupStarts.size()) == kGroupStarts) {
        host.diskFilesInGroup = std::atoi(message.data() + kGroupStarts.size());
    }
    if (code == trovan::NOTIFY_MEMFILE) --host.diskFilesInGroup;
    if (message == kGroupDownloaded && host.diskFilesInGroup > 0) ++host.groupsPending;
    if (message.substr(0, kAllDownloaded.size()) == kAllDownloaded) host.downloadsAreOver = true;
    if (code == trovan::NOTIFY_GROUP_FAILED) host.groupFailed = true;
    if (code == trovan::NOTIFY_GROUP_FAILED || code == trovan::NOTIFY_GROUP_DONE) --host.groupsPending;
}

void OnNotify(void* context, int code, unsigned long long a, long long b) {
    auto& host = *static_cast<Host*>(context);
    host.lastSignOfLife = Clock::now();
    const auto group = [&] { return "Group " + std::to_string(static_cast<int>(a)); };
    if (code == trovan::NOTIFY_LOG) {
        const char* const problem = a == trovan::LEVEL_ERROR ? "  error: " : "  warning: ";
        host.Show(std::string(a == trovan::LEVEL_INFO ? "  " : problem) + AsText(b));
        if (a == trovan::LEVEL_ERROR) host.newError = true;
    } else if (code == trovan::NOTIFY_PROGRESS && OnTerminal()) {
        host.Show(ProgressBar(AsText(b)), true);
    } else if (code == trovan::NOTIFY_GROUP_DONE) {
        host.Show(group() + " is installed (restart mode " + std::to_string(b) + ").");
    } else if (code == trovan::NOTIFY_GROUP_FAILED) {
        host.Show(group() + " failed and was rolled back.");
    }
    CountGroups(host, code, code == trovan::NOTIFY_LOG ? AsText(b) : "");
}

void OnGetUrl(void* context, trovan::CString* url) {
    *url = (static_cast<Host*>(context)->baseUrl + url->GetString()).c_str();
}

trovan::Size OnListData(char* data, trovan::Size size, trovan::Size count, void* context) {
    auto& host = *static_cast<Host*>(context);
    host.lastSignOfLife = Clock::now();
    host.list.append(data, size * count);
    return size * count;
}

// False after Ctrl-C or a long silence.
template <typename Condition>
bool WaitUntil(Host& host, Condition condition) {
    while (!condition()) {
        if (g_interrupted || Clock::now() - host.lastSignOfLife.load() > kSilenceLimit) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

// What a file holds beyond what was read before.
std::string ReadRest(std::ifstream& file) {
    std::string text;
    file.clear();
    file.seekg(file.tellg());  // some C libraries remember the end until a seek
    for (char byte = 0; file.get(byte);) text += byte;
    return text;
}

bool FetchList(ITrovan& engine, Host& host, const char* url) {
    auto fetch = std::async(std::launch::async,
                            [&] { return engine.DownloadUrl(url, OnListData, &host, nullptr, nullptr); });
    if (!WaitUntil(host, [&] { return fetch.wait_for(Clock::duration()) == std::future_status::ready; })) {
        // DownloadUrl cannot be stopped from outside, but nothing has been changed yet.
        host.Show("Stopped.");
        std::_Exit(EXIT_FAILURE);
    }
    return fetch.get() && !host.list.empty();
}

// No notification marks the end of downloads that failed, so the log is watched for its closing line. A full
// disk would lose that line: after an error, and in a silence, a line of our own tests the log.
struct LogWatch {
    std::ifstream file;
    std::string recent{};
    Clock::time_point lastProbe{};

    // False if the log no longer takes lines.
    bool Poll(ITrovan& engine, Host& host) {
        const bool silent = Clock::now() - std::max(host.lastSignOfLife.load(), lastProbe) > kProbeInterval;
        const bool probing = !host.downloadsAreOver && (host.newError.exchange(false) || silent);
        if (probing) {
            engine.WriteLog(trovan::LEVEL_INFO, "%s", kProbe);
            lastProbe = Clock::now();
        }
        const std::string news = ReadRest(file);
        if (!probing && !news.empty()) host.lastSignOfLife = Clock::now();
        recent = recent.substr(recent.rfind('\n') + 1) + news;
        for (const auto lastLine : {kThreadExited, kNoStagingFolder}) {
            if (recent.find(lastLine) != std::string::npos) host.downloadsAreOver = true;
        }
        return !probing || news.find(kProbe) != std::string::npos;
    }
};

// Returns what went wrong, or null.
const char* Update(ITrovan& engine, Host& host, const char* listUrl) {
    char path[trovan::kPathSize];
    engine.WriteLog(trovan::LEVEL_INFO, "update_host begins");
    engine.GetLogPath(path);
    LogWatch log{std::ifstream(FileName(path), std::ios::binary)};
    if (ReadRest(log.file).empty()) return "The log cannot be created.";
    if (!FetchList(engine, host, listUrl)) return "The list cannot be fetched.";
    if (!engine.Sync("update", true, host.list.data(), static_cast<unsigned>(host.list.size()))) {
        return "The sync did not start.";
    }

    // The run is over when the downloads are, and each downloaded group has its outcome.
    bool logIsLost = false;
    const auto runIsOver = [&] {
        if (!log.Poll(engine, host) && !host.downloadsAreOver && !logIsLost) {
            logIsLost = true;
            engine.Sync(nullptr, false, nullptr, 0);
        }
        return (host.downloadsAreOver || logIsLost) && host.groupsPending == 0;
    };
    if (!WaitUntil(host, runIsOver)) return "Stopped. The next run goes on from here.";
    if (logIsLost) return "The update failed: the log cannot be written. Is the disk full?";

    engine.GetIniPath(path);
    std::ifstream stateFile(FileName(path), std::ios::binary);
    std::string state = ReadRest(stateFile);
    state.erase(std::remove(state.begin(), state.end(), '\0'), state.end());  // it may be in UTF-16
    if (state.find("finished=1") == std::string::npos) return "The download failed.";
    return host.groupFailed ? "Some files could not be installed." : nullptr;
}

void OnInterrupt(int /*signal*/) {
    std::signal(SIGINT, OnInterrupt);  // Windows forgets a handler once it has run
    g_interrupted = true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: update_host LIST_URL BASE_URL\n", stderr);
        return EXIT_FAILURE;
    }
    std::signal(SIGINT, OnInterrupt);

    Host host;
    host.baseUrl = argv[2];
    if (host.baseUrl.empty() || host.baseUrl.back() != '/') host.baseUrl += '/';

    const char* problem = "The engine cannot be created.";
    if (ITrovan* const engine = CreateITrovan()) {
        engine->OpenLog("update");
        engine->SetNotifyCallback(OnNotify, &host);
        engine->SetGetUrlCallback(OnGetUrl, &host);
        problem = Update(*engine, host, argv[1]);
        DestroyITrovan();  // stops whatever still runs, and rolls back a group that is half installed
    }
    host.Show(problem != nullptr ? problem : "The installation is up to date.");
    return problem != nullptr ? EXIT_FAILURE : EXIT_SUCCESS;
}
