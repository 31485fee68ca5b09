#include "support/host.h"

namespace test {
namespace {

using Windows = Host;

TEST_F(Windows, AHostWithMsvcsAbiReachesEverySlot) {
    server.Put("a.txt", "123456789");
    const std::string withoutScheme = server.Url("a.txt").substr(std::strlen("http://"));
    Write("list.xml", List(FileElement("a.txt", "123456789", "fileurl='" + withoutScheme + "'")));
    EXPECT_EQ(Process(PlaceProgram(MSVC_HOST, "msvc_host.exe"), {}).Wait(), 0);

    const std::wstring wide = L"|    wide text";
    EXPECT_THAT(Read("msvc.log"), HasSubstr("|    narrow text 1099511627776"));
    EXPECT_THAT(Read("msvc.log"),
                HasSubstr(std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2)));
    EXPECT_THAT(Read("msvc.log"), HasSubstr(Narrow("开始替换---")));
    EXPECT_THAT(Read("msvc.log"), Not(HasSubstr("after the close")));
}

TEST_F(Windows, AFileHeldOpenFailsItsGroupUntilItIsReleased) {
    Write("d/free", "old");
    Write("d/held", "old");
    Process holder(TEST_CHILD, {"stay", "ready", "d/held"});
    ASSERT_TRUE(Eventually([] { return Exists("ready"); }));
    Sync(List(Offer("d/free", "new") + Offer("d/held", "new")));
    EXPECT_TRUE(InOrder(Events(), {"E 备份 @/d/held 为 @/d/held_bak 失败(错误代码:32)", "failed 1 1"}));
    EXPECT_THAT(Tree("d"), ElementsAre("free=old", "held=old"));

    holder.Kill();
    engine->Replace();
    EXPECT_THAT(Outcomes(), ElementsAre("failed 1 1", "done 1 1"));
    EXPECT_THAT(Tree("d"), ElementsAre("free=new", "held=new"));
    EXPECT_EQ(server.Requests().size(), 2U);
}

TEST_F(Windows, ARunningProgramsBackupNeverDowngradesIt) {
    Process running(PlaceProgram(TEST_CHILD, "tool.exe"), {"stay", "ready"});
    ASSERT_TRUE(Eventually([] { return Exists("ready"); }));
    Sync(List(Offer("tool.exe", "second")));
    Sync(List(Offer("tool.exe", "third")));
    EXPECT_THAT(Outcomes(), ElementsAre("done 1 1", "failed 1 1"));
    EXPECT_EQ(Read("tool.exe"), "second");
}

TEST_F(Windows, AnOlderReplaceListThatCannotBeRemovedIsNeverRun) {
    Write("replace.xml", "older");
    Process holder(TEST_CHILD, {"stay", "ready", "replace.xml"});
    ASSERT_TRUE(Eventually([] { return Exists("ready"); }));
    Sync(List(Offer("a", "a")));
    engine->Replace();
    EXPECT_THAT(Problems(), ElementsAre("E 无法读取xml文件", "W 下载没有成功完成，所以现在无法替换"));
}

}  // namespace
}  // namespace test
