#include "support/host.h"

namespace test {
namespace {

using SyncControl = Host;

// Each line is marked with where it goes: 'L' the log, 'H' the host, 'B' both.
Lines To(char destination, const Lines& marked) {
    Lines lines;
    for (const std::string& line : marked) {
        if (line[0] == destination || line[0] == 'B') lines.push_back(line.substr(2));
    }
    return lines;
}

TEST_F(SyncControl, AnUpdateSaysExactlyThis) {
    const Lines download{
        "L I 开始同步----------------------------",
        "H I 开始同步",
        "L I 进入下载线程",
        "L I 从同步列表文件中得到共有2个文件要同步",
        "H files same bin/a",
        "L I same已经同步过了",
        "L I 去除已经同步过的文件后，还有1个文件要同步",
        "B I 要下载1个文件可以分成1个分组",
        "B I 设置网络选项",
        "L E 无法打开注册表键得到代理设置",
        "B I 开始下载新的分组任务，共有1个文件",
        "B I 开始下载第0个文件",
        "B I 开始下载bin/a",
        "H progress bin/a 0.0K/0.0K 100.00%",
        "B I bin/a下载成功",
        "B I 该分组任务成功下载了",
        "B I 所有分组都下载完成了，退出下载线程",
        "L I 下载线程退出了",
    };
    const Lines install{
        "L I 通告功能7开始更新",
        "H begin 7",
        "L I 开始执行命令行：fnew \"before\"",
        "B I 开始替换新的分组任务7，共有1个文件",
        "B I 开始替换第0个文件",
        "B I 开始替换文件：bin/a",
        "B I 备份 @/bin/a 为 @/bin/a_bak 成功",
        "B I 替换 @/customtmp/bin/a -> @/bin/a 成功",
        "B I 分组任务7替换成功了，开始删除临时文件",
        "B I 开始删除临时文件0：bin/a",
        "B I 删除临时下载文件 @/customtmp/bin/a 成功",
        "B I 删除临时备份文件 @/bin/a_bak 成功",
        "B I 删除临时文件完成",
        "L I 开始执行命令行：fnew \"after\"",
        "L I 通告功能7更新成功",
        "H done 7 2",
    };
    Write("same", "same");
    Write("bin/a", "old");
    Sync(List(Offer("same", "same") + Offer("bin/a", "new", "group='7' restart='2'"),
              Commands("beforecmds", {R"(fnew "before")"}) + Commands("aftercmds", {R"(fnew "after")"})));

    // The lines of the two threads may interleave.
    for (const auto& [destination, lines] : {std::pair('L', Log()), std::pair('H', Events())}) {
        EXPECT_TRUE(InOrder(lines, To(destination, download)));
        EXPECT_TRUE(InOrder(lines, To(destination, install)));
        EXPECT_EQ(lines.size(), To(destination, download).size() + To(destination, install).size());
    }
    EXPECT_THAT(Tree("bin"), ElementsAre("a=new"));
    char path[trovan::kPathSize];
    engine->GetIniPath(path);
    EXPECT_THAT(Read(path),
                testing::AllOf(HasSubstr("[downed]\r\nfinished=1\r\n"), HasSubstr("[trysum]\r\nsum=0\r\n")));
}

TEST_F(SyncControl, ARunWithoutAListOrAStagingFolderEndsUnfinished) {
    Write("downspin.ini", "[downed]\r\nfinished=1\r\n");
    ASSERT_TRUE(engine->Sync("", true, "", 0));
    EXPECT_FALSE(Finished());
    Await("E 没有有效的xml文件数据");

    fs::remove(At("customtmp"));
    Write("customtmp", "a file");
    ASSERT_TRUE(Eventually([&] { return Start(List(Offer("a", "a"))); }));
    Await("E 无法创建下载用的临时目录");
    DestroyITrovan();
    EXPECT_THAT(Log(), Not(Contains("I 下载线程退出了")));
    EXPECT_FALSE(Finished() || Exists("replace.xml"));
}

TEST_F(SyncControl, AStateFileThatIsDamagedOrInUtf16ServesAfterASync) {
    for (const std::string& state : {Noise(2000), std::string("\xFF\xFE;\0\r\0\n\0", 8)}) {
        Forget();
        Write("downspin.ini", state);
        engine->Replace();
        EXPECT_THAT(Problems(), ElementsAre("W 下载没有成功完成，所以现在无法替换"));
        Sync(List(Offer("a", "a")));
        engine->Replace();
        EXPECT_EQ(Events().back(), "I 没有搜索到要替换的文件");
    }
}

TEST_F(SyncControl, AStopEndsAStalledTransferOrThePauseAndTheFileResumes) {
    const std::string content = Noise(4096);
    const std::string list = List(Offer("a", content), Tries(10));
    server.Script("a", {{.stallAfter = 1024}, {.cutAfter = 1024}});
    for (const char* const moment : {"progress a 1.0K", "W a下载强行终止"}) {
        Forget();
        ASSERT_TRUE(Start(list));
        Await(moment);
        EXPECT_FALSE(Start(list));
        EXPECT_TRUE(Stop());
        AwaitDownloads();
        EXPECT_TRUE(InOrder(Events(), {"W 下载线程已经存在", "I 停止同步"}));
        EXPECT_TRUE(InOrder(Log(), {"W a下载强行终止", "W 用户停止了下载线程"}));
        EXPECT_FALSE(Finished());
    }
    Sync(list);
    EXPECT_THAT(server.Requests(), ElementsAre("a", "a@1024", "a@2048"));
    EXPECT_EQ(Read("a"), content);
}

TEST_F(SyncControl, AStopFromACallbackStartsNothingFurtherAndDiscardsNothing) {
    const std::string list = List(Offer("a", "a") + Offer("b", "b"));
    const std::pair<std::string, Lines> cases[] = {
        {"files", {}}, {"I 开始下载a", {}}, {"I a下载成功", {"a"}},  // the last before the checksum
    };
    for (const auto& [moment, requests] : cases) {
        On(moment, [&] { EXPECT_TRUE(Stop()); });
        Sync(list);
        On(moment, nullptr);
        EXPECT_EQ(server.Requests(), requests);
        EXPECT_FALSE(Finished());
    }
    Sync(list);
    EXPECT_THAT(server.Requests(), ElementsAre("a", "b"));
    EXPECT_THAT(Problems(), IsEmpty());
}

TEST_F(SyncControl, AStopAndAStartReturnWhileTheEarlierRunWaitsInACallback) {
    // At the second moment the earlier run has nothing left to do but to say that it finished.
    for (const std::string moment : {"progress a", "I 该分组任务成功下载了", "I 所有分组都下载完成了"}) {
        SCOPED_TRACE(moment);
        Forget();
        Gate earlier;
        Gate later;
        On(moment, [&] { earlier.Hold(); });
        On("files b", [&] { later.Hold(); });
        ASSERT_TRUE(Start(List(Offer("a", moment))));
        ASSERT_TRUE(earlier.AwaitArrival());
        if (!moment.starts_with("I 所有")) {
            EXPECT_FALSE(Start(List(Offer("refused", "x"))));
            EXPECT_TRUE(Stop());
        }
        EXPECT_TRUE(Start(List(Offer("b", moment))));
        EXPECT_FALSE(Finished());
        EXPECT_FALSE(Start(List(Offer("refused", "x"))));

        earlier.Open();
        ASSERT_TRUE(later.AwaitArrival());
        EXPECT_FALSE(Finished());
        EXPECT_FALSE(Start(List(Offer("refused", "x"))));
        EXPECT_EQ(std::ranges::count(Log(), "I 下载线程退出了"), 1);
        later.Open();
        AwaitDownloads();
        AwaitGroups();
        On(moment, nullptr);
        EXPECT_TRUE(Finished());
        EXPECT_EQ(Read("b"), moment);
    }
}

TEST_F(SyncControl, AStopOrDestructionEndsARunThatHasNotBegunAndEachRunHasItsEnd) {
    const std::string list = List(Offer("a", "a"));
    std::atomic<bool> queued = false;
    On("I 所有分组都下载完成了", [&] {
        EXPECT_TRUE(Start(list));
        Stop();
        EXPECT_TRUE(Start(list));
        queued = true;
        // The reason for the refusal changes once the destructor has made its stop.
        EXPECT_TRUE(Eventually([&] { return !Start(list) && Problems().back() != "W 下载线程已经存在"; }));
    });
    ASSERT_TRUE(Start(List("<file/>")));
    ASSERT_TRUE(Eventually([&] { return queued.load(); }));
    DestroyITrovan();
    EXPECT_EQ(std::ranges::count(Log(), "W 用户停止了下载线程"), 2);
    EXPECT_EQ(std::ranges::count(Log(), "I 下载线程退出了"), 3);
    EXPECT_THAT(Events(), Not(Contains("files a")));
    EXPECT_FALSE(Finished());
}

TEST_F(SyncControl, ANewRunLeavesTheStagedFilesOfQueuedGroupsAlone) {
    Gate gate;
    On("begin", [&] { gate.Hold(); });
    ASSERT_TRUE(Start(List(Offer("a", "first"))));
    AwaitDownloads();

    // This one is stopped while it waits for the worker; the next one outwaits it.
    const std::string second = List(Offer("a", "second"));
    Forget();
    ASSERT_TRUE(Start(second));
    Stop();
    AwaitDownloads();
    ASSERT_TRUE(Start(second));
    engine->Replace();
    EXPECT_THAT(Problems(), ElementsAre("W 下载没有成功完成，所以现在无法替换"));

    Lines installed;
    On("I 分组任务1替换成功了", [&] { installed.push_back(Read("a")); });
    gate.Open();
    AwaitDownloads();
    engine->Replace();
    EXPECT_TRUE(InOrder(Events(), {"done 1 1", "files a", "done 1 1"}));
    EXPECT_THAT(installed, ElementsAre("first", "second"));
}

TEST_F(SyncControl, APathInTwoGroupsIsInstalledWholeEachTime) {
    server.Put("again", "second");
    Lines installed;
    On("done", [&] { installed.push_back(Read("a")); });
    // The first group is installed only once the download thread has reached the second.
    On("begin 1", [&] {
        ASSERT_TRUE(Eventually([&] { return std::ranges::count(Events(), "I 开始下载第0个文件") == 2; }));
    });
    // The second version is staged at first, but the first download takes its place.
    Write("customtmp/a", "second");
    Sync(List(Offer("a", "first") +
              FileElement(kOnWindows ? "./A" : "./a", "second", "group='2' fileurl='again'")));
    DestroyITrovan();
    EXPECT_TRUE(InOrder(Events(), {"done 1 1", "I 开始下载./*", "done 2 1"}));
    EXPECT_THAT(installed, ElementsAre("first", "second"));
}

}  // namespace
}  // namespace test
