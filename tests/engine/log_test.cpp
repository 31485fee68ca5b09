#include <thread>

#include "support/host.h"

namespace test {
namespace {

#ifdef _WIN32
#define WIDE(text) L##text
#else
#define WIDE(text) u##text
#endif

class LogFile : public Host {
protected:
    // Once the replace thread has installed a group, it has nothing more to log.
    LogFile() {
        Sync(List(Offer("a", "a")));
        engine->CloseLog();
    }

    std::string Path() {
        char path[trovan::kPathSize];
        engine->GetLogPath(path);
        return Utf8(path);
    }
};

TEST_F(LogFile, LinesHaveTheirBreakFirstThenTimeLevelAndAtMost1900Bytes) {
    engine->OpenLog("own");
    engine->WriteLog(trovan::LEVEL_ERROR, "%s %d", "one", 1);
    engine->WriteLog(trovan::LEVEL_WARNING, "two");
    engine->WriteLog(7, "%s", std::string(5000, 'x').c_str());
    std::string text = Read("own.log");
    std::ranges::replace_if(
        text, [](char byte) { return byte >= '0' && byte <= '9'; }, '#');
    const std::string time = "\r\n##.## ##:##:## |";
    EXPECT_EQ(text, time + "\xB4\xED\xCE\xF3--one #" + time + "  \xBE\xAF\xB8\xE6--two" + time + "    " +
                        std::string(1900, 'x'));
}

TEST_F(LogFile, WideLinesAreUtf16) {
    using WideText = std::basic_string<trovan::WideChar>;
    const auto afterTime = [&] {
        const std::string bytes = Read("own.log");
        const WideText line(reinterpret_cast<const trovan::WideChar*>(bytes.data()), bytes.size() / 2);
        engine->CloseLog();
        EXPECT_TRUE(line.starts_with(WIDE("\r\n")));
        return line.substr(std::size("\r\n12.26 12:00:00"));
    };
    engine->OpenLog("own");
    engine->WriteLogW(trovan::LEVEL_ERROR, WIDE("%s|%-4s|%4.2s|%hs|%c|%03d|%lld|%*x|%.2f|%%"), WIDE("文件"),
                      WIDE("ab"), WIDE("xyz"), "narrow", WIDE('乗'), -7, 1LL << 40, 4, 255U, 1.5);
    EXPECT_TRUE(afterTime() == WIDE("|错误--文件|ab  |  xy|narrow|乗|-07|1099511627776|  ff|1.50|%"));

    engine->OpenLog("own");
    engine->WriteLogW(trovan::LEVEL_WARNING, WIDE("%s"), WideText(5000, WIDE('长')).c_str());
    EXPECT_TRUE(afterTime() == WIDE("|  警告--") + WideText(1900, WIDE('长')));
}

TEST_F(LogFile, OpensOnlyWhenClosedAndNeverUnderACutName) {
    engine->WriteLog(0, "%s", reinterpret_cast<const char*>(1));  // not even formatted
    engine->OpenLog(nullptr);
    engine->OpenLog("no/such/folder");
    EXPECT_THAT(Path(), testing::EndsWith("no/such/folder.log"));

    engine->OpenLog(std::string(3000, 'n').c_str());
    ASSERT_THAT(Problems(), ElementsAre(StartsWith("E 路径太长：@/nnn")));
    EXPECT_EQ(Narrow(Problems()[0]).size() - std::strlen("E @/") + At("").string().size(), 2047U);

    Write("日志.log", "former content");
    engine->OpenLog(Narrow("日志").c_str());
    engine->OpenLog("second");
    EXPECT_EQ(Path(), Text(At("日志.log")));
    EXPECT_EQ(Read("日志.log"), "");
    EXPECT_FALSE(Exists("second.log"));
}

TEST_F(LogFile, LinesOfSeveralThreadsDoNotMix) {
    Forget();
    const Lines texts{std::string(1000, 'a'), std::string(1000, 'b'), std::string(1000, 'c')};
    std::vector<std::jthread> writers;
    for (const std::string& text : texts) {
        writers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) engine->WriteLog(0, "%s", text.c_str());
        });
    }
    writers.clear();
    for (const std::string& text : texts) EXPECT_EQ(std::ranges::count(Log(), "I " + text), 200);
}

}  // namespace
}  // namespace test
