#include <stdexcept>

#include "support/host.h"

namespace test {
namespace {

using Module = Host;

TEST_F(Module, ThereIsOneEngineAndEitherWayOfEndingItAllowsANewOne) {
    EXPECT_EQ(CreateITrovan(), engine);
    EXPECT_EQ(engine->AddRef(), 1);

    for (const auto end :
         {+[](ITrovan* object) { object->Release(); }, +[](ITrovan*) { DestroyITrovan(); }}) {
        end(engine);
        DestroyITrovan();
        EXPECT_THAT(Events(), ElementsAre("I 停止同步"));
        EXPECT_THAT(Log(), ElementsAre("I --------------------------停止同步", "I 停止替换",
                                       "W 用户停止了替换线程", "I 替换线程退出了"));

        char path[trovan::kPathSize] = "unset";
        CreateITrovan()->GetLogPath(path);
        EXPECT_STREQ(path, "");
        CreateEngine();
    }
}

// A stop that races with its thread's waking up must never be lost.
TEST_F(Module, StopsInQuickSuccessionNeverHang) {
    const std::string list = List(FileElement("absent", "x"));
    for (int round = 0; round < 100; ++round) {
        ASSERT_TRUE(Start(list));
        if (round % 2 == 0) Await("W absent下载强行终止");
        DestroyITrovan();
        CreateEngine();
    }
}

TEST_F(Module, ACallbackCanNeitherDestroyTheEngineNorThrowThroughIt) {
    On("I 开始下载a", DestroyITrovan);
    On("I 备份", [] { throw std::runtime_error("from the host"); });
    Write("a", "old");
    Sync(List(Offer("a", "new")));
    EXPECT_THAT(Log(), Contains("E 不能在回调中销毁引擎"));
    EXPECT_THAT(Outcomes(), ElementsAre("done 1 1"));
    EXPECT_EQ(Read("a"), "new");
}

TEST_F(Module, NotificationsNeedAFunctionAndAContext) {
    static int calls = 0;
    const NotifyCallback count = [](void*, int, unsigned long long, long long) { ++calls; };
    engine->SetNotifyCallback(count, nullptr);
    Stop();
    engine->SetNotifyCallback(nullptr, this);
    Stop();
    EXPECT_EQ(calls, 0);
    engine->SetNotifyCallback(count, this);
    Stop();
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace test
