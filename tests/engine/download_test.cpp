#include "support/host.h"

namespace test {
namespace {

class Download : public Host {
protected:
    // Runs a sync that is to fail, and cuts the pause after the failed try short.
    void SyncUntilATryFails(const std::string& list) {
        Forget();
        On("W a下载强行终止", [this] { Stop(); });
        Sync(list);
        On("W a下载强行终止", nullptr);
    }

    const std::string content = Noise(4096);
    const std::string list = List(Offer("a", content));
};

TEST_F(Download, BrokenTransfersResumeUntilTheTriesRunOutAndInTheNextSync) {
    server.Script("a", {{.cutAfter = 1024}, {.cutAfter = 512}});
    Sync(List(Offer("a", content) + Offer("later", "x", "group='2'"), Tries(2)));
    EXPECT_TRUE(
        InOrder(Log(), {"E a下载失败，过3秒断点续传", "E 下载错误码：Transferred a partial file",
                        "W a下载强行终止", "I 启动断点续传", "I 断点续传位置：1024", "W a下载强行终止"}));
    EXPECT_TRUE(InOrder(Events(), {"progress a 1.0K/4.0K 25.00%", "progress a 1.5K/4.0K 37.50%"}));
    EXPECT_FALSE(Finished());
    EXPECT_THAT(Read("customtmp/acrc"), HasSubstr("[crc]\r\ncrc=f3b6c492\r\n"));

    Sync(list);
    EXPECT_THAT(server.Requests(), ElementsAre("a", "a@1024", "a@1536"));
    EXPECT_EQ(Read("a"), content);
    EXPECT_THAT(Tree("customtmp"), IsEmpty());
}

TEST_F(Download, ATryStartsFromZeroUnlessTheStagedPartIsOfThisFile) {
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { StagePart("a", Noise(4096, 2), 100); }, "I 开始下载a"},
        {[&] { Write("customtmp/acrc", Noise(300)); }, "I 开始下载a"},
        {[&] { Write("customtmp/a", ""); }, "W 已经下载的文件长度为0，所以从头开始下载"},
        {[&] { Write("customtmp/a", content + 'x'); },
         "W 已经下载的文件不是要下载的文件，所以删除并从头开始下载"},
        {[&] { fs::remove(At("customtmp/a")); }, "W 无法得到已经下载文件的长度，所以从头开始下载"},
    };
    for (const auto& [damage, line] : cases) {
        Forget();
        StagePart("a", content, 100);
        damage();
        Sync(list);
        EXPECT_THAT(Log(), Contains(line));
        EXPECT_EQ(server.Requests().back(), "a");
        EXPECT_TRUE(fs::remove(At("a")));
    }
}

TEST_F(Download, AnErrorPageOrARedirectIsAFailedTryThatStoresNothing) {
    for (const std::size_t staged : {0, 100}) {
        for (const int status : {302, 304, 404, 503}) {
            SCOPED_TRACE(std::to_string(status) + " at " + std::to_string(staged));
            StagePart("a", content, staged);
            server.Script("a", {{.status = status}});
            SyncUntilATryFails(list);
            EXPECT_THAT(Problems(), ElementsAre("E a下载失败，过3秒断点续传", "W a下载强行终止"));
            EXPECT_EQ(Read("customtmp/a"), content.substr(0, staged));
        }
    }
    EXPECT_THAT(server.Requests(), Not(Contains("elsewhere")));
}

TEST_F(Download, AServerThatCannotResumeSendsTheWholeFileInTheSameTry) {
    for (const Reply& reply : {Reply{.ignoreRange = true}, Reply{.status = 416}}) {
        StagePart("a", content, 100);
        server.Script("a", {reply});
        Sync(list);
        EXPECT_EQ(Read("a"), content);
        fs::remove(At("a"));
    }
    EXPECT_THAT(server.Requests(), ElementsAre("a@100", "a", "a@100", "a"));
    EXPECT_THAT(Problems(), IsEmpty());
}

TEST_F(Download, AMismatchDiscardsTheFileAndEndsTheRun) {
    // Staged at its full size, so the server has nothing to add.
    StagePart("a", content, 0);
    Write("customtmp/a", Noise(content.size(), 2));
    Write("a", "old");
    Sync(List(Offer("a", content) + Offer("later", "x", "group='2'"), Tries(5)));
    EXPECT_THAT(server.Requests(), ElementsAre("a@4096"));
    EXPECT_THAT(Problems(), ElementsAre("E a下载的文件和服务器上的crc不匹配"));
    EXPECT_THAT(Tree("customtmp"), IsEmpty());
    EXPECT_EQ(Read("a"), "old");
    EXPECT_FALSE(Finished());
}

TEST_F(Download, AMemoryFileResumesOrStartsAgainAndNeverOutgrowsItsBuffer) {
    server.Put("m", "0123456789");
    server.Script("m", {{.cutAfter = 4}, {.cutAfter = 2}, {.ignoreRange = true}});
    Sync(List(FileElement("m", "0123456789", "filetype='2'") + Offer("disk", "x"), Tries(3)));
    EXPECT_THAT(server.Requests(), ElementsAre("m", "m@4", "m@6", "m", "disk"));
    EXPECT_TRUE(InOrder(Events(), {"memory 0123456789", "I 开始删除临时文件1：disk", "done 1 1"}));

    SyncUntilATryFails(List(Offer("a", content, "filetype='2' size='4095'")));
    EXPECT_THAT(Problems(), Contains("E 内存文件下载的数据超出配置的大小"));
}

TEST_F(Download, ADiskFileMayOutgrowItsListedSizeButNot32Bits) {
    Sync(List(Offer("a", content, "size='10'")));
    EXPECT_EQ(Read("a"), content);

    // Grown only after the filters, which would read all of it.
    constexpr std::uintmax_t kNearlyAll = 0xFFFFFFF0;
    StagePart("a", "huge", 1);
    On("I 开始下载a", [&] { fs::resize_file(At("customtmp/a"), kNearlyAll); });
    server.Script("a", {{.claimedRest = content}});
    SyncUntilATryFails(List(FileElement("a", "huge", "size='-1'")));
    EXPECT_EQ(server.Requests().back(), "a@4294967280");
    EXPECT_THAT(Problems(), Contains("E 下载的数据超出了4GB的上限"));
}

TEST_F(Download, WhatCannotBeTriedEndsTheRun) {
    Sync(List(Offer("a", content), Tries(0)));
    EXPECT_EQ(Events().back(), "I 开始下载a");

    Sync(List(Offer("a", content, "size='0'"), Tries(5)));
    Sync(List(Offer("sub", "a file") + Offer("sub/a", content), Tries(5)));
    EXPECT_THAT(Problems(), ElementsAre("E 配置错误，要下载的文件大小为0",
                                        "E 无法创建目录@/customtmp/sub，同名的对象已经有了，但是不是目录"));

    engine->SetGetUrlCallback(nullptr, this);
    SyncUntilATryFails(list);
    EXPECT_THAT(Problems(), ElementsAre("E 没有设置geturl回调", "W a下载强行终止"));
    EXPECT_THAT(server.Requests(), ElementsAre("sub"));
    EXPECT_FALSE(Finished());
}

TEST_F(Download, ASidecarNeverTakesThePathOfAListedFile) {
    const std::string neighbours = List(Offer("acrc", "one") + Offer("acrc1", "two") + Offer("a", content));
    server.Script("a", {{.cutAfter = 1024}});
    SyncUntilATryFails(neighbours);
    Sync(neighbours);
    EXPECT_THAT(server.Requests(), ElementsAre("acrc", "acrc1", "a", "a@1024"));
    EXPECT_TRUE(Read("acrc") + Read("acrc1") + Read("a") == "onetwo" + content);
    EXPECT_THAT(Tree("customtmp"), IsEmpty());
}

TEST_F(Download, LeftoversInTheStagingFolderGiveWay) {
    Sync(List(Offer("x/in", "first")));
    StagePart("x/deep/part", content, 100);
    StagePart("y", content, 100);
    Write("customtmp/xx", "not in the way");
    Sync(List(Offer("x", "second") + Offer("y/deep/in", "second"), Commands("beforecmds", {R"(ddel "x")"})));
    EXPECT_THAT(Problems(), IsEmpty());
    EXPECT_EQ(Read("x") + Read("y/deep/in"), "secondsecond");
    EXPECT_TRUE(Exists("customtmp/xx"));
}

TEST_F(Download, NothingGivesWayThatTheListNeedsOrThatLiesBehindALink) {
    Write("../outside/folder/kept", "new");
    Write("customtmp/folder/kept", "new");
    Write("customtmp/file", "new");
    MakeFolderLink(At("customtmp/link"), "../../outside");
    const auto listed = [](const std::string& path) { return FileElement(path, "new", "fileurl='a'"); };
    for (const std::string& files :
         {listed("folder") + listed("./folder/kept"), listed("file/in") + listed("./file"),
          listed("link/folder"), listed("link/folder/kept/in"), listed(""), listed("folder/..")}) {
        SCOPED_TRACE(files);
        Sync(List(files));
        EXPECT_FALSE(Finished());
        EXPECT_EQ(Read("customtmp/folder/kept") + Read("customtmp/file") + Read("../outside/folder/kept"),
                  "newnewnew");
    }
    EXPECT_THAT(server.Requests(), IsEmpty());
}

TEST_F(Download, TheHostRewritesTheAddressAtAnyLength) {
    static std::string listed;
    static std::string address;
    address = "skip" + server.Url("a?" + std::string(5000, 'q'));
    engine->SetGetUrlCallback(
        [](void*, trovan::CString* url) {
            listed = url->GetString();
            *url = address.c_str();
            *url = url->GetString() + 4;
        },
        nullptr);
    Sync(List(FileElement("a", content, "fileurl='" + std::string(300, 'u') + "'")));
    EXPECT_EQ(listed, std::string(255, 'u'));
    EXPECT_EQ(Read("a"), content);
}

TEST_F(Download, ADirectDownloadHandsOverEverythingButFailsForAnErrorPage) {
    std::string body;
    std::string headers;
    EXPECT_FALSE(engine->DownloadUrl(nullptr, Collect, &body, Collect, &headers));
    EXPECT_THAT(Log(), IsEmpty());

    EXPECT_TRUE(engine->DownloadUrl(server.Url("a").c_str(), nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(engine->DownloadUrl(server.Url("a").c_str(), Collect, &body, nullptr, nullptr));
    EXPECT_FALSE(engine->DownloadUrl(server.Url("none").c_str(), Collect, &body, Collect, &headers));
    EXPECT_EQ(body, content + "error page");
    EXPECT_THAT(headers, StartsWith("HTTP/1.1 404"));

    server.Script("a", {{.cutAfter = 10}});
    EXPECT_FALSE(engine->DownloadUrl(server.Url("a").c_str(), Collect, &body, nullptr, nullptr));
    EXPECT_TRUE(InOrder(Log(), {"E download single file err=22", "E download single file err=18"}));
    EXPECT_THAT(Events(), testing::Each("I 设置网络选项"));
}

}  // namespace
}  // namespace test
