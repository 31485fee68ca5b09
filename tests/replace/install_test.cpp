#include <thread>

#include "support/host.h"

namespace test {
namespace {

class Install : public Host {
protected:
    // A file that cannot be installed until Unblock: a folder stands in its place.
    std::string Blocked(const std::string& attributes = "") {
        fs::create_directory(At("blocked"));
        return Offer("blocked", "new", attributes);
    }
    static void Unblock() { fs::remove(At("blocked")); }
};

TEST_F(Install, AFailedGroupRollsBackAndReplaceInstallsItLater) {
    Write("d/乗", "old");
    Write("d/unreached", "old");
    fs::permissions(At("d/乗"), fs::perms::owner_read);
    server.Put("x", "new");
    Sync(List(FileElement("d/乗", "new", "fileurl='x'") + Offer("d/fresh", "new") + Blocked("restart='3'") +
                  Offer("d/unreached", "new"),
              Commands("aftercmds", {R"(fnew "d/完成")"})));
    EXPECT_TRUE(
        InOrder(Events(), {"I 开始替换第2个文件", "E 替换 @/customtmp/blocked -> @/blocked 失败(错误代码:*",
                           "E 分组任务1替换失败了，开始回滚", "I 开始回滚文件0：d/乗",
                           "I 删除新文件成功：@/d/乗", "I 回滚 @/d/乗_bak 为 @/d/乗 成功",
                           "W 备份文件不存在：@/d/fresh_bak", "W 备份文件不存在：@/blocked_bak",
                           "W 备份文件不存在：@/d/unreached_bak", "I 回滚文件完成", "failed 1 3"}));
    EXPECT_THAT(Log(), Contains("W 通告功能1更新失败"));
    EXPECT_THAT(Tree("d"), ElementsAre("fresh=new", "unreached=old", "乗=old"));
    EXPECT_FALSE(Exists("blocked.trovan-new"));

    Unblock();
    Forget();
    EXPECT_TRUE(engine->Replace());
    EXPECT_TRUE(InOrder(Events(), {"I 开始替换", "I 开始替换新的分组任务1，共有3个文件", "done 1 3"}));
    EXPECT_TRUE(
        InOrder(Log(), {"I 开始替换----------------------------", "I 从替换文件中得到共有4个文件要替换"}));
    EXPECT_THAT(Tree("d"), ElementsAre("fresh=new", "unreached=new", "乗=new", "完成="));
    EXPECT_EQ(server.Requests().size(), 4U);
}

TEST_F(Install, EachFailingStepIsReportedAndUndone) {
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[] { fs::remove(At("customtmp/d/a")); }, "E 没有找到下载完成的文件"},
        {[] { Write("d/a_bak/full", ""); }, "E 备份 @/d/a 为 @/d/a_bak 失败(错误代码:*"},
        {[] { Write("d/a.trovan-new/full", ""); }, "E 替换 @/customtmp/d/a -> @/d/a 失败(错误代码:*"},
    };
    for (const auto& [sabotage, error] : cases) {
        Write("d/a", "old");
        Forget();
        On("begin", sabotage);
        Sync(List(Offer("d/a", "new")));
        EXPECT_TRUE(InOrder(Events(), {error, "failed 1 1"}));
        EXPECT_EQ(Read("d/a"), "old");
        fs::remove_all(At("d"));
    }
}

TEST_F(Install, ALeftoverBackupIsRestoredOnlyWhereNoFileStood) {
    for (const std::string name : {"d/replaced", "d/untouched"}) Write(name, "current");
    for (const std::string name : {"d/replaced", "d/untouched", "d/lost", "d/lost_later"})
        Write(name + "_bak", "leftover");
    Sync(List(Offer("d/replaced", "new") + Offer("d/lost", "new") + Blocked() + Offer("d/untouched", "new") +
              Offer("d/lost_later", "new")));
    EXPECT_THAT(Tree("d"), ElementsAre("lost=leftover", "lost_later=leftover", "replaced=current",
                                       "untouched=current", "untouched_bak=leftover"));
}

TEST_F(Install, APathListedTwiceRollsBackToTheVersionBeforeTheGroup) {
    Write("d/a", "old");
    Sync(List(Offer("d/a", "new") + FileElement(kOnWindows ? "D//A" : "d//a", "new", "fileurl='d/a'") +
              Blocked()));
    EXPECT_THAT(Tree("d"), ElementsAre("a=old"));
    Unblock();
    engine->Replace();
    EXPECT_THAT(Tree("d"), ElementsAre("a=new"));
}

TEST_F(Install, ABackupNeverTakesThePathOfAListedFile) {
    for (const std::string name : {"d/a", "d/b", "d/b_bak"}) Write(name, "old " + name);
    Write("d/a_bak", "current");
    Write("d/a.trovan-bak", "current");
    Sync(List(Offer("d/b_bak", "new") + Offer("d/b", "new") + Offer("d/a", "new") + Blocked() +
              FileElement(kOnWindows ? "D//A_Bak" : "d//a_bak", "current", "group='2'") +
              FileElement("d/a.trovan-bak", "current")));
    EXPECT_THAT(Tree("d"), ElementsAre("a.trovan-bak=current", "a=old d/a", "a_bak=current", "b=old d/b",
                                       "b_bak=old d/b_bak"));
    Unblock();
    engine->Replace();
    EXPECT_THAT(Outcomes(), ElementsAre("failed 1 1", "done 1 1"));
    EXPECT_THAT(Tree("d"),
                ElementsAre("a.trovan-bak=current", "a=new", "a_bak=current", "b=new", "b_bak=new"));
    EXPECT_THAT(Events(), Contains("I 备份 @/d/b_bak 为 @/d/b_bak_bak 成功"));
}

TEST_F(Install, EachCommandListRunsOnceAndNeverChangesAnOutcome) {
    Sync(List(Blocked("group='1'") + Offer("b", "b", "group='2'") + Offer("c", "c", "group='3'"),
              Commands("beforecmds", {"fdec", R"(fnew "unreached")"}) + Commands("aftercmds", {"nonsense"})));
    Lines steps = Log();
    std::erase_if(steps, [](const auto& line) {
        return line.find("通告") == line.npos && line.find("命令行") == line.npos;
    });
    EXPECT_THAT(steps, ElementsAre("I 通告功能1开始更新", "I 开始执行命令行：fdec", "W 通告功能1更新失败",
                                   "I 通告功能2开始更新", "I 开始执行命令行：nonsense", "I 通告功能2更新成功",
                                   "I 通告功能3开始更新", "I 通告功能3更新成功"));
}

TEST_F(Install, DestructionWaitsForTheFileUnderWayAndItsRollback) {
    Write("d/a", "old");
    Write("d/b", "old");
    const std::string list =
        List(Offer("d/a", "new") + Offer("d/b", "new") + Offer("d/c", "new", "group='2'"));
    Gate gate;
    On("I 备份", [&] { gate.Hold(); });
    On("failed", [&] {
        EXPECT_FALSE(Start(list));
        EXPECT_EQ(engine->GetBufferCrc("123456789", 9), 0xCBF43926);
    });
    ASSERT_TRUE(Start(list));
    ASSERT_TRUE(gate.AwaitArrival());
    AwaitDownloads();

    std::jthread destroyer(DestroyITrovan);
    EXPECT_TRUE(Eventually([] { return Log().back() == "I 停止替换"; }));
    gate.Open();
    destroyer.join();
    EXPECT_TRUE(InOrder(Log(), {"I 替换 @/customtmp/d/a -> @/d/a 成功", "W 用户停止了替换线程",
                                "I 回滚文件完成", "I 替换线程退出了"}));
    EXPECT_THAT(Outcomes(), ElementsAre("failed 1 1"));
    EXPECT_THAT(Tree("d"), ElementsAre("a=old", "b=old"));
    EXPECT_THAT(Tree("customtmp/d"), ElementsAre("a=new", "b=new", "c=new"));
}

TEST_F(Install, ReplaceLetsQueuedGroupsFinishAndRepeatsNothing) {
    Gate gate;
    On("begin 1", [&] { gate.Hold(); });
    ASSERT_TRUE(Start(List(Offer("a", "a") + Offer("b", "b", "group='2'") + Offer("c", "c", "group='3'"),
                           Commands("aftercmds", {R"(fnew "ran")"}))));
    AwaitDownloads();
    On("I 开始替换", [&] { gate.Open(); });
    engine->Replace();
    EXPECT_THAT(Outcomes(), ElementsAre("done 1 1", "done 2 1", "done 3 1"));
    EXPECT_EQ(Events().back(), "I 没有搜索到要替换的文件");
    EXPECT_EQ(std::ranges::count(Log(), R"(I 开始执行命令行：fnew "ran")"), 1);
}

TEST_F(Install, CallbacksOfACommandListMayCallTheEngine) {
    Write("file", "");
    const std::string list = List(Offer("a", "a"), Commands("beforecmds", {R"(dnew "file")"}));
    On("E 无法创建目录", [&] {
        AwaitDownloads();
        EXPECT_TRUE(engine->Replace());
        EXPECT_TRUE(Stop());
        EXPECT_TRUE(Start(List(Offer("b", "b", "group='2'"))));
    });
    ASSERT_TRUE(Start(list));
    Await("done 2");
    EXPECT_TRUE(InOrder(Events(), {"W 无法等待替换线程，所以现在无法替换", "done 1 1", "files b"}));
}

TEST_F(Install, ASyncStartedDuringAReplaceRunWaitsForIt) {
    Sync(List(Blocked()));
    Unblock();
    fs::remove(At("replace.xml"));
    Forget();
    On("E 无法读取xml文件", [&] {
        EXPECT_TRUE(Start(List(Offer("b", "b"))));
        EXPECT_TRUE(Eventually([] { return Log().back() == "I 进入下载线程"; }));
    });
    engine->Replace();
    Await("done");
    EXPECT_TRUE(InOrder(Events(), {"I 没有搜索到要替换的文件", "files b"}));
}

TEST_F(Install, ReplaceInstallsOnlyWhatIsStagedWhole) {
    Write("downspin.ini", "[downed]\r\nfinished=1\r\n");
    Write("replace.xml", "<list><files><file");
    engine->Replace();
    EXPECT_THAT(Events(), ElementsAre("I 开始替换", "E 无法读取xml文件", "I 没有搜索到要替换的文件"));

    Write("甲", "old");
    Write("customtmp/甲", "new");
    Write("customtmp/b", "ne");
    Write("replace.xml",
          Narrow("<?xml version='1.0' encoding='gb2312'?>" +
                 List(FileElement("甲", "new", "group='0'") + FileElement("b", "new", "group='5'"))));
    engine->Replace();
    EXPECT_TRUE(
        InOrder(Events(), {"I 替换 @/customtmp/甲 -> @/甲 成功", "E 文件还没有下载成功", "failed 5 1"}));
    EXPECT_EQ(Read("甲"), "old");
}

TEST_F(Install, RunningProgramsAreReplacedTheHostsOwnIncluded) {
    const std::string tool = "tool" + kProgramSuffix;
    const std::string self = OwnExecutable().filename().string();
    Process running(PlaceProgram(TEST_CHILD, tool), {"stay", "ready"});
    ASSERT_TRUE(Eventually([] { return Exists("ready"); }));
    Sync(List(Offer(tool, "new tool") + Offer(self, "new host")));
    EXPECT_THAT(Outcomes(), ElementsAre("done 1 1"));
    EXPECT_EQ(Read(tool) + Read(self), "new toolnew host");
    EXPECT_FALSE(running.Poll());
    // Windows does not let go of a running program's file.
    EXPECT_EQ(Exists(self + "_bak"), kOnWindows);
    EXPECT_EQ(Problems().size(), kOnWindows ? 2U : 0U);
}

}  // namespace
}  // namespace test
