#include "support/host.h"

namespace test {
namespace {

TEST(Example, ExitsWithZeroOnlyAfterASuccessfulUpdate) {
    HttpServer server;
    server.Put("a", "new");
    const std::string good = List(FileElement("a", "new"));
    const struct {
        std::string list;
        std::string inTheWay;
        std::string output;
    } cases[] = {
        // Several groups, one of them without an outcome, and a command that changes a listed file.
        {List(FileElement("m", "new", "fileurl='a' group='0' filetype='2'") +
                  FileElement("b", "new", "fileurl='a'") + FileElement("a", "new", "group='2'"),
              Commands("aftercmds", {R"(fdel "b")"})),
         "", "The installation is up to date."},
        {"", "", "The list cannot be fetched."},
        {"<list>", "", "error: 无法读取xml文件"},
        {List(FileElement("a", "NEW")), "", "error: a下载的文件和服务器上的crc不匹配"},
        {List(FileElement("a", "new"), Tries(0)), "", "The download failed."},
        {good, "a/folder", "Group 1 failed and was rolled back."},
        {good, "customtmp", "The download failed."},
        {good, "update.log/folder", "The log cannot be created."},
    };
    int number = 0;
    for (const auto& [list, inTheWay, output] : cases) {
        const std::string site = "安装乗" + std::to_string(++number) + '/';
        // Only the folder has to fit the code page.
        const fs::path program = PlaceProgram(UPDATE_HOST, site + "höst한" + kProgramSuffix);
        if (!inTheWay.empty()) Write(site + inTheWay, "");
        server.Put("list", list);
        const std::string url = list.empty() ? "http://127.0.0.1:1/list" : server.Url("list");
        const int exitCode = Process(program, {url, server.Url()}, At("output")).Wait();
        EXPECT_THAT(Read("output"), HasSubstr(output));
        EXPECT_EQ(exitCode, number == 1 ? 0 : 1) << output;
        EXPECT_EQ(Read(site + "a") == "new", number == 1) << output;
    }
}

}  // namespace
}  // namespace test
