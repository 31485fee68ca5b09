// What only Linux has, and failures that only the hook can bring about.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <thread>

#include "support/faults.h"
#include "support/host.h"

namespace test {
namespace {

class Linux : public Host {
protected:
    ~Linux() override { faults::SetHook(nullptr); }

    static unsigned Mode(const std::string& path) {
        return static_cast<unsigned>(fs::status(At(path)).permissions());
    }
};

TEST_F(Linux, EachCleanupOfLibcurlHasItsInitialisation) {
    DestroyITrovan();
    for (const std::string failing : {"curl_global_init", "curl_easy_init", "nothing"}) {
        auto calls = std::make_shared<Lines>();
        faults::SetHook([=](const faults::Call& call) {
            if (call.name.starts_with("curl_global")) calls->emplace_back(call.name);
            return call.name == failing ? ENOMEM : 0;
        });
        EXPECT_EQ(CreateITrovan() != nullptr, failing == "nothing");
        DestroyITrovan();
        const Lines paired{"curl_global_init", "curl_global_cleanup"};
        EXPECT_EQ(*calls, failing == "curl_global_init" ? Lines{failing} : paired);
    }
}

TEST_F(Linux, TheListsTaskTimeLimitsItsRunAndLaterDirectDownloads) {
    auto limits = std::make_shared<Lines>();
    faults::SetHook([=](const faults::Call& call) {
        if (call.name == "CURLOPT_TIMEOUT") limits->push_back(call.path);
        return 0;
    });
    Sync(List("<file/>", "<servers><tasktime>5</tasktime><TaskTime>7</TaskTime></servers>"));
    engine->DownloadUrl(server.Url().c_str(), nullptr, nullptr, nullptr, nullptr);
    Sync(List("<file/>", "<servers tasktime='5'/>"));
    EXPECT_THAT(*limits, ElementsAre("420", "420", "1800"));
}

TEST_F(Linux, WithoutThreadsNothingWaitsForEver) {
    DestroyITrovan();
    faults::Fail("pthread_create", "", EAGAIN);
    CreateEngine();
    Write("downspin.ini", "[downed]\nfinished=1\n");
    engine->Replace();
    EXPECT_FALSE(Start(List(Offer("a", "a"))));
    EXPECT_THAT(Problems(), ElementsAre("W 无法等待替换线程，所以现在无法替换", "E 无法创建下载线程"));
}

TEST_F(Linux, AChecksumNeedsNoMemoryForItsFileAndReportsAFailedRead) {
    constexpr long kMegabytes = 128;
    const auto peakKilobytes = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    };
    Write("large", "");
    fs::resize_file(At("large"), kMegabytes << 20);
    const long before = peakKilobytes();
    EXPECT_EQ(engine->GetFileCrc("large", nullptr), 0x80654151);
    EXPECT_LT(peakKilobytes() - before, kMegabytes * 1024 / 4);

    faults::Fail("read", "large", EIO);
    unsigned size = 0;
    EXPECT_EQ(engine->GetFileCrc("large", &size), 0U);
    EXPECT_EQ(size, kMegabytes << 20);
    EXPECT_THAT(Problems(), ElementsAre("E 读取文件large失败，错误码5"));

    mkfifo("pipe", 0600);
    EXPECT_EQ(engine->GetFileCrc("pipe", nullptr), 0U);
}

TEST_F(Linux, AStopEndsAChecksumAtItsNextBlock) {
    Write("large", Noise(4 << 20));
    auto reads = std::make_shared<int>(0);
    faults::SetHook([=, this](const faults::Call& call) {
        if (call.name == "read" && call.path.ends_with("large") && ++*reads == 2) Stop();
        return 0;
    });
    Sync(List(Offer("large", "new")));
    EXPECT_EQ(*reads, 2);
    EXPECT_FALSE(Finished());
}

TEST_F(Linux, AFullDiskIsReportedAndChangesNothing) {
    Write("a", "old");
    Write("downspin.ini", "[downed]\nfinished=1\n");
    faults::SetHook([](const faults::Call& call) {
        return call.name == "write" && call.path.starts_with(At("").string()) && !call.path.ends_with(".log")
                   ? ENOSPC
                   : 0;
    });
    On("W a下载强行终止", [&] { Stop(); });
    Sync(List(Offer("a", "new")));
    EXPECT_THAT(Problems(), Contains("E 写入下载数据失败，错误码28"));
    EXPECT_EQ(Read("a"), "old");
    EXPECT_FALSE(Finished());
}

TEST_F(Linux, AStateFileThatCannotBeClearedRefusesTheStart) {
    Write("downspin.ini", "[downed]\nfinished=1\n");
    faults::SetHook(
        [](const faults::Call& call) { return call.name == "rename" || call.name == "unlink" ? EROFS : 0; });
    EXPECT_FALSE(Start(List(Offer("a", "a"))));
    EXPECT_THAT(Problems(), ElementsAre("E 无法写入状态文件@/downspin.ini，错误码30"));
}

TEST_F(Linux, AStopDoesNotWaitForAWriteToTheStateFileButTheNextStartOutlastsIt) {
    // The first write is the start's own; the run then writes "sum" and "finished".
    for (const int held : {2, 3}) {
        Forget();
        const auto gate = std::make_shared<Gate>();
        const auto writes = std::make_shared<std::atomic<int>>(0);
        faults::SetHook([=](const faults::Call& call) {
            if (call.name != "rename" || !call.path.ends_with("downspin.ini")) return 0;
            if (++*writes == held) gate->Hold();
            EXPECT_TRUE(Exists("downspin.ini.trovan-new")) << "another write has taken this one's file";
            return 0;
        });
        ASSERT_TRUE(Start(List("<file/>")));
        ASSERT_TRUE(gate->AwaitArrival());
        std::jthread retry([&] {
            Stop();
            EXPECT_TRUE(Start("<unreadable"));
        });
        EXPECT_TRUE(Eventually([&] { return std::ranges::count(Events(), "I 开始同步") == 2; }));
        Stop();  // takes its whole wait, in which a start that did not wait would write
        gate->Open();
        retry.join();
        AwaitDownloads();
        EXPECT_THAT(Read("downspin.ini"), HasSubstr("finished=0"));
    }
}

TEST_F(Linux, ABrokenPipeInATransferDoesNotKillTheHost) {
    On("progress", [] { std::raise(SIGPIPE); });
    Sync(List(Offer("a", "a")));
    const TransferCallback onData = [](char*, trovan::Size, trovan::Size count, void*) {
        std::raise(SIGPIPE);
        return count;
    };
    EXPECT_TRUE(engine->DownloadUrl(server.Url("a").c_str(), onData, nullptr, nullptr, nullptr));
    sigset_t blocked;
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    EXPECT_FALSE(sigismember(&blocked, SIGPIPE));
}

TEST_F(Linux, PermissionBitsSurviveAndANewProgramStarts) {
    umask(022);
    const std::pair<std::string, unsigned> kept[] = {
        {"private", 0600}, {"shared", 02775}, {"readonly", 0444}};
    std::string files =
        Offer("data", "new") + Offer("script", "#!/bin/sh\n") + Offer("tool", Read(TEST_CHILD));
    for (const auto& [name, mode] : kept) {
        Write(name, "old");
        fs::permissions(At(name), fs::perms(mode));
        files += Offer(name, "new");
    }
    fs::create_directory(At("blocked"));
    Sync(
        List(files + Offer("blocked", "new"), Commands("aftercmds", {R"(pstart "tool" "report out 参数")"})));
    for (const auto& [name, mode] : kept) EXPECT_EQ(Mode(name), mode) << "restored " << name;

    fs::remove(At("blocked"));
    engine->Replace();
    for (const auto& [name, mode] : kept) EXPECT_EQ(Mode(name), mode) << "replaced " << name;
    EXPECT_EQ(Read("readonly"), "new");
    EXPECT_EQ(Mode("data"), 0644U);
    EXPECT_EQ(Mode("script"), 0755U);
    EXPECT_TRUE(Eventually([] { return Read("out") == "[参数]"; }));
}

TEST_F(Linux, CopiesAndMovesKeepPermissionBitsAndNeverWriteInPlace) {
    Write("tree/sub/a", "new");
    Write("target", "old");
    fs::create_hard_link(At("target"), At("loaded"));
    const std::pair<std::string, unsigned> modes[] = {{"", 0750}, {"/sub", 0700}, {"/sub/a", 0741}};
    for (const auto& [name, mode] : modes) fs::permissions(At("tree" + name), fs::perms(mode));
    fs::permissions(At("target"), fs::perms(0600));
    EXPECT_THAT(
        RunCommands({R"(fcopy "tree/sub/a" "target")", R"(dcopy "tree" "copy")", R"(dmove "copy" "moved")"}),
        IsEmpty());
    for (const auto& [name, mode] : modes) EXPECT_EQ(Mode("moved" + name), mode) << name;
    EXPECT_EQ(Mode("target"), 0600U);
    EXPECT_EQ(Read("target") + Read("loaded"), "newold");
}

TEST_F(Linux, AFileListedAlsoThroughALinkRollsBackToItsOldVersion) {
    Write("lib/a", "old");
    MakeFolderLink(At("lib64"), "lib");
    fs::create_directory(At("blocked"));
    Sync(List(Offer("lib/a", "new") + Offer("lib64/a", "new") + Offer("blocked", "new")));
    EXPECT_THAT(Tree("lib"), ElementsAre("a=old"));
}

TEST_F(Linux, AStartedProgramInheritsNoDescriptorAndIsNoChild) {
    Write("script", "#!/bin/sh\nls -l /proc/$$/fd >part && mv part out\n");
    fs::permissions(At("script"), fs::perms::owner_all);
    FILE* const inheritable = std::fopen("inheritable", "w");
    RunCommands({R"(pstart "script")"});
    std::fclose(inheritable);
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    ASSERT_TRUE(Eventually([] { return Exists("out"); }));
    EXPECT_THAT(Read("out"), testing::AllOf(HasSubstr("0 -> /dev/null"), Not(HasSubstr("inheritable"))));
}

TEST_F(Linux, AnIniWriteKeepsTheRestByteForByteOrChangesNothing) {
    const std::string text = "\xEF\xBB\xBF[ a ]\n  k = 1 \n\n; about b\n[b]\nx=1\n; stays\n\n[c]\nlast=1";
    Write("real.ini", text);
    fs::permissions(At("real.ini"), fs::perms(0600));
    fs::create_symlink("real.ini", At("app.ini"));
    const Lines commands{R"(inisetkey "app.ini" "a" "k" "2")", R"(inisetkey "app.ini" "a" "n" "3")",
                         R"(inisetsection "app.ini" "b" "y=4")", R"(inisetkey "app.ini" "c" "m" "5")"};
    for (const char* const failing : {"read", "write"}) {
        faults::Fail(failing, "real.ini", EIO);
        EXPECT_THAT(RunCommands(commands), ElementsAre(StartsWith("E 设置ini文件键")));
        faults::SetHook(nullptr);
        EXPECT_EQ(Read("real.ini"), text);
    }
    EXPECT_THAT(RunCommands(commands), IsEmpty());
    EXPECT_EQ(Read("real.ini"),
              "\xEF\xBB\xBF[ a ]\n  k =2\nn=3\n\n; about b\n[b]\ny=4\n; stays\n\n[c]\nlast=1\nm=5\n");
    EXPECT_EQ(Mode("real.ini"), 0600U);
}

TEST_F(Linux, WhatAWalkCannotReadOrNameIsAFailure) {
    Write("tree/sub/a", "a");
    faults::Fail("opendir", "tree/sub", EACCES);
    for (const char* line : {R"(dcopy "tree" "copy")", R"(dmove "tree" "moved")", R"(ddel "tree")"}) {
        EXPECT_THAT(RunCommands({line}), ElementsAre("E 读取目录@/tree/sub失败（13）"));
    }
    // Taken as a path, this name would lead out of the tree.
    Write("precious", "kept");
    Write("odd/..\\precious", "");
    EXPECT_THAT(RunCommands({R"(ddel "odd")"}), ElementsAre(StartsWith("E 删除目录@/odd失败")));
    EXPECT_EQ(Read("precious"), "kept");
}

TEST_F(Linux, ALinkIsMovedAndDeletedAsALink) {
    Write("../outside/precious", "kept");
    Write("tree/a", "a");
    MakeFolderLink(At("tree/link"), "../../outside");
    MakeFolderLink(At("named"), "../outside");
    fs::create_symlink("nowhere", At("tree/dangling"));
    EXPECT_THAT(RunCommands({R"(dmove "tree" "moved")", R"(dmove "named/" "renamed")"}), IsEmpty());
    EXPECT_TRUE(fs::is_symlink(At("moved/link")) && fs::is_symlink(At("renamed")));
    EXPECT_THAT(RunCommands({R"(ddel "moved")", R"(ddel "renamed/.")"}), IsEmpty());
    EXPECT_FALSE(Exists("moved") || Exists("renamed"));
    EXPECT_THAT(Tree("../outside"), ElementsAre("precious=kept"));
}

TEST_F(Linux, AMoveCrossesVolumesAndNeverOverwrites) {
    Write("d/a", "a");
    Write("d/taken", "taken");
    fs::permissions(At("d/a"), fs::perms(0700));
    auto first = std::make_shared<bool>(true);
    faults::SetHook([=](const faults::Call& call) {
        if (call.name != "renameat2") return 0;
        return std::exchange(*first, false) ? EXDEV : EINVAL;  // then as a file system without the flag
    });
    EXPECT_THAT(RunCommands({R"(fmove "d/a" "d/b")", R"(fmove "d/b" "d/taken")"}),
                ElementsAre("E 移动文件@/d/b -> @/d/taken失败（17）"));
    EXPECT_THAT(Tree("d"), ElementsAre("b=a", "taken=taken"));
    EXPECT_EQ(Mode("d/b"), 0700U);
}

TEST_F(Linux, TheExampleFailsPromptlyWhenTheLogCannotTakeItsClosingLine) {
    const fs::path example = PlaceProgram(UPDATE_HOST, "site/host");
    // No file of the example's may grow beyond 512 bytes, so its output goes through a pipe.
    const std::string onAFullDisk = R"((trap '' XFSZ; ulimit -f 1; "$0" "$@"; echo "exit $?") | cat)";
    // The second run ends without any error to tell of it.
    for (const int tries : {1, 0}) {
        server.Put("list", List(Offer("a", Noise(4096)), Tries(tries)));
        Process("/bin/sh", {"-c", onAFullDisk, example, server.Url("list"), server.Url()}, At("output"))
            .Wait();
        EXPECT_THAT(Read("output"), testing::AllOf(HasSubstr("The update failed"), HasSubstr("exit 1")));
    }
}

TEST_F(Linux, CtrlCStopsTheExampleAndKeepsWhatItHas) {
    server.Put("list", List(Offer("a", Noise(4096))));
    const fs::path example = PlaceProgram(UPDATE_HOST, "site/host");
    for (const std::string stalling : {"list", "a"}) {
        server.Script(stalling, {{.stallAfter = 10}});
        Process host(example, {server.Url("list"), server.Url()}, At("output"));
        ASSERT_TRUE(Eventually([&] {
            return stalling == "a" ? Read("site/customtmp/a").size() == 10 : !server.Requests().empty();
        }));
        kill(static_cast<pid_t>(host.Handle()), SIGINT);
        EXPECT_EQ(host.Wait(), 1);
        EXPECT_THAT(Read("output"), HasSubstr("Stopped."));
    }
    EXPECT_EQ(Process(example, {server.Url("list"), server.Url()}, At("output")).Wait(), 0);
    EXPECT_EQ(server.Requests().back(), "a@10");
}

}  // namespace
}  // namespace test
