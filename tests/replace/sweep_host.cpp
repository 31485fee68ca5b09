// Runs one sync of the "list.xml" beside it, and spoils one file operation in its folder.
//
//     sweep_host fail|kill N    the Nth operation fails, or the process is killed just before it; 0 is none
//
// It prints the spoilt operation, and exits with 0 if the engine reported success.
#include <trovan.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "support/faults.h"
#include "support/files.h"

namespace {

std::atomic<int> g_groupsPending = 0;
std::atomic<bool> g_allDownloaded = false;
std::atomic<bool> g_groupFailed = false;
std::atomic<bool> g_noStagingFolder = false;

void OnNotify(void*, int code, unsigned long long, long long b) {
    const std::string text = code == trovan::NOTIFY_LOG ? test::Utf8(reinterpret_cast<const char*>(b)) : "";
    if (text == "该分组任务成功下载了") ++g_groupsPending;
    if (text.starts_with("所有分组都下载完成了")) g_allDownloaded = true;
    if (text == "无法创建下载用的临时目录") g_noStagingFolder = true;
    if (text.ends_with("下载强行终止")) CreateITrovan()->Sync(nullptr, false, nullptr, 0);  // skips the pause
    if (code == trovan::NOTIFY_GROUP_FAILED) g_groupFailed = true;
    if (code == trovan::NOTIFY_GROUP_FAILED || code == trovan::NOTIFY_GROUP_DONE) --g_groupsPending;
}

}  // namespace

int main(int, char** argv) {
    const bool kill = std::strcmp(argv[1], "kill") == 0;
    static std::atomic<int> untilFault = std::stoi(argv[2]);
    const std::string list = test::Read("list.xml");

    ITrovan* const engine = CreateITrovan();
    engine->OpenLog("../sweep");
    engine->SetNotifyCallback(OnNotify, engine);
    engine->SetGetUrlCallback([](void*, trovan::CString*) {}, nullptr);
    test::faults::SetHook([kill, folder = test::At("").string()](const test::faults::Call& call) {
        if (!call.path.starts_with(folder) || --untilFault != 0) return 0;
        std::printf("%s %s", std::string(call.name).c_str(), call.path.c_str() + folder.size());
        std::fflush(stdout);
        if (kill) std::raise(SIGKILL);
        return EIO;
    });

    const bool started = engine->Sync("sweep", true, list.data(), static_cast<unsigned>(list.size()));
    const bool ended = !started || test::Eventually([] {
        const bool exited =
            test::Read("../sweep.log").find(test::Narrow("下载线程退出了")) != std::string::npos;
        return (exited || g_noStagingFolder) && g_groupsPending == 0;
    });
    DestroyITrovan();
    if (!ended) return 2;
    return g_allDownloaded && !g_groupFailed ? 0 : 3;
}
