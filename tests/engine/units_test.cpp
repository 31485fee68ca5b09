#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/paths.h"
#include "engine/easy_handle.h"
#include "fileutil/files.h"
#include "fileutil/processes.h"
#include "support/files.h"

namespace test {
namespace {

using namespace trovan;

TEST(Units, EveryTaskTimeGivesALimitThatLibcurlAccepts) {
    const std::pair<int, long> cases[] = {
        {30, 1800}, {0, 0}, {-1, 0}, {71582789, 2147483}, {INT_MAX, 2147483}};
    CURL* const easy = curl_easy_init();
    for (const auto& [minutes, seconds] : cases) {
        EXPECT_EQ(TransferTimeLimit(minutes), seconds);
        EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_TIMEOUT, TransferTimeLimit(minutes)), CURLE_OK);
    }
    curl_easy_cleanup(easy);
}

TEST(Units, AHostFolderThatDoesNotFitIsRefusedNotCut) {
    EXPECT_FALSE(SetHostFolder('/' + std::string(246, 'd') + "/host"));
    EXPECT_STREQ(g_szAppDir, "");
    EXPECT_TRUE(SetHostFolder('/' + std::string(245, 'd') + Narrow("/乗")));
    EXPECT_EQ(StateFilePath().size(), 259U);
}

TEST(Units, ThreadsThatMakeTheSameFoldersAllSucceed) {
    constexpr int kThreads = 4;
    std::atomic<int> ready = 0;
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            for (++ready; ready < kThreads;) std::this_thread::yield();
            for (int n = 0; n < 200; ++n) EXPECT_TRUE(CreateDirectoryTree(std::to_string(n) + "/a\\b/c/"));
        });
    }
}

TEST(Units, ACopyCanRefuseToOverwrite) {
    Write("a", "a");
    Write("b", "b");
    EXPECT_FALSE(CopyFileMakeDir("a", "b", /*failIfExists=*/true));
    EXPECT_EQ(Read("b"), "b");
}

TEST(Units, AProcessIsFoundByNameAloneAndCanBePassedOver) {
    ASSERT_TRUE(SetHostFolder(OwnExecutable().string()));
    EXPECT_NE(FindProcessByPath(OwnExecutable().filename().string(), 0), 0U);
    const std::uint32_t self = FindProcessByPath(OwnExecutable().string(), 0);
    EXPECT_NE(self, 0U);
    EXPECT_EQ(FindProcessByPath(OwnExecutable().string(), self), 0U);
}

TEST(Units, IsUrlKnowsThreeSchemesInLowerCase) {
    for (const char* url : {"ftp:", "http://a", "https://a"}) EXPECT_TRUE(IsUrl(url));
    for (const char* other : {"HTTP://a", "file:a", static_cast<const char*>(nullptr)})
        EXPECT_FALSE(IsUrl(other));
}

}  // namespace
}  // namespace test
