#include "support/host.h"

namespace test {
namespace {

class Command : public Host {
protected:
    // Runs one line, which must fail with this line in the log and stop its list.
    void ExpectFailure(const std::string& line, const std::string& message) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(InOrder(RunCommands({line, R"(fnew "unreached")"}), {message}));
        EXPECT_FALSE(fs::remove(At("unreached")));
    }

    // An INI file without the blank lines that Wine's profile functions put between sections.
    static std::string Ini(const std::string& path) {
        std::string text = Utf8(Read(path));
        for (std::size_t at = 0; (at = text.find("\r\n\r\n")) != std::string::npos;) text.erase(at, 2);
        return text;
    }

    const std::string tool = "my tools/tool" + kProgramSuffix;
};

TEST_F(Command, NamesMatchLooselyAndOnlyQuotedTextsAreArguments) {
    Write("d/gone", "");
    const std::string longest = R"(fnew "d/long")" + std::string(1010, ' ');
    EXPECT_THAT(RunCommands({R"(   fnew "d/blanks")", R"(xy fnew junk "d/junk" "unclosed)",
                             R"(fdelete "d/gone")", R"(fcopy"d/junk""d/../d/乗")", longest}),
                IsEmpty());
    EXPECT_THAT(Tree("d"), ElementsAre("blanks=", "junk=", "long=", "乗="));

    ExpectFailure(R"(    fnew "a")", R"(W 未支持的命令：    fnew "a")");
    ExpectFailure(R"(FNEW "a")", R"(W 未支持的命令：FNEW "a")");
    ExpectFailure("", "W 未支持的命令：");
    ExpectFailure(longest + ' ', "E 命令行太长：*");
    ExpectFailure(R"(fdecode "a")", "W cmd解压缩未实现");
    ExpectFailure("fnew a", "W 命令格式不对，需要1个参数");
    ExpectFailure(R"(fcopy "a" "" "c")", "W 命令格式不对，需要2个参数");
    ExpectFailure(R"(inisetsection "a")", "W 命令格式不对，需要3个参数");
    ExpectFailure(R"(inisetkey "a")", "W 命令格式不对，需要4个参数");
    ExpectFailure("pstart", "W 命令格式不对，需要1个或者2个参数");
    EXPECT_THAT(Problems(), IsEmpty());  // the log alone hears of it
}

TEST_F(Command, FilesAreMadeCopiedMovedAndDeleted) {
    for (const char* name : {"d/emptied", "d/source", "d/target", "d/locked", "d/moving"}) Write(name, name);
    fs::permissions(At("d/locked"), fs::perms::owner_read);
    EXPECT_THAT(RunCommands({R"(fnew "d/emptied")", R"(fcopy "d/source" "d/target")",
                             R"(fmove "d/moving" "d\乗\x/moved")", R"(fdel "d/locked")", R"(fdel "missing")",
                             R"(fdel "")", R"(dnew "e/乗")", R"(dnew "e\")"}),
                IsEmpty());
    const Lines files{"emptied=", "source=d/source", "target=d/source", "乗/x/moved=d/moving"};
    EXPECT_EQ(Tree("d"), files);
    EXPECT_TRUE(fs::is_directory(At("e/乗")));

    ExpectFailure(R"(fcopy "d/source" "d/./source")", "E 复制文件@/d/source -> @/d/./source失败（*");
    ExpectFailure(R"(fcopy "missing" "d/target")", "E 复制文件@/missing -> @/d/target失败（2）");
    ExpectFailure(R"(fmove "d/emptied" "d/target")", "E 移动文件@/d/emptied -> @/d/target失败（*");
    ExpectFailure(R"(fnew "d")", "E 无法创建文件@/d，错误码*");
    ExpectFailure(R"(dnew "d/source/x/")", "E 无法创建目录@/d/source/x，错误码*");
    EXPECT_THAT(Problems(), ElementsAre("E 无法创建目录@/d/source，同名的对象已经有了，但是不是目录",
                                        StartsWith("E 无法创建目录")));
    EXPECT_EQ(Tree("d"), files);
}

TEST_F(Command, TreesAreCopiedMovedAndDeleted) {
    Write("source/a", "a");
    Write("source/乗/.b", "b");
    Write("copy/a", "former");
    Write("moved/own", "own");
    Write("doomed/sub/locked", "");
    fs::permissions(At("doomed/sub/locked"), fs::perms::owner_read);
    EXPECT_THAT(RunCommands({R"(dcopy "source" "copy")", R"(dmove "source/" "moved")", R"(ddel "doomed")",
                             R"(dcopy "missing" "made")"}),
                IsEmpty());
    EXPECT_THAT(Tree("copy"), ElementsAre("a=a", "乗/.b=b"));
    EXPECT_THAT(Tree("moved"), ElementsAre("a=a", "own=own", "乗/.b=b"));
    EXPECT_TRUE(Exists("made") && !Exists("source") && !Exists("doomed"));

    ExpectFailure(R"(dmove "copy/乗" "moved/乗")",
                  "E 移动目录时，移动文件@/copy/乗/.b -> @/moved/乗/.b失败（*");
    ExpectFailure(R"(dmove "missing" "made")", "E 移动目录时，删除目录@/missing失败（2）");
    ExpectFailure(R"(ddel "missing")", "E 删除目录@/missing失败（2）");
    ExpectFailure(R"(dcopy "copy/a" "untouched")", "E 读取目录@/copy/a失败（*");
    EXPECT_FALSE(Exists("untouched"));
}

TEST_F(Command, AFolderNeverGoesIntoItself) {
    Write("d/a", "a");
    MakeFolderLink(At("alias"), "d");
    for (const char* line : {R"(dcopy "d" "d")", R"(dcopy "d" "d/x/y")", R"(dmove "d" "other/../d/x")",
                             R"(dmove "d" "alias/x")", R"(dcopy "alias" "d/x")", R"(dcopy "" "d/x")"}) {
        ExpectFailure(line, "E 不能把目录*");
    }
    EXPECT_FALSE(Exists("d/x"));
    EXPECT_THAT(RunCommands({R"(dmove "d" "d2")"}), IsEmpty());
}

TEST_F(Command, TheInstallationIsNeverDeletedOrMoved) {
    Write("d/a", "a");
    MakeFolderLink(At("up"), "..");
    for (const std::string source :
         {"", ".", "\\", "d/..", "none\\..\\", "..", "../app", "up/app", kOnWindows ? "../APP." : "//"}) {
        ExpectFailure("ddel \"" + source + '"', "E 不能删除或移动程序目录及其上级目录：*");
    }
    for (const char* line : {R"(dmove "" "../elsewhere")", R"(fmove "" "../elsewhere")"}) {
        ExpectFailure(line, "E 不能删除或移动程序目录及其上级目录：@/");
    }
    EXPECT_EQ(Read("d/a"), "a");
}

// Wine can neither rename nor remove a link itself, so that half is among Linux's tests.
TEST_F(Command, NoWalkDescendsThroughALink) {
    Write("../outside/precious", "kept");
    Write("tree/a", "a");
    MakeFolderLink(At("tree/link"), "../../outside");
    MakeFolderLink(At("tree/loop"), ".");
    MakeFolderLink(At("named"), "../outside");

    EXPECT_THAT(RunCommands({R"(dcopy "tree" "copy")"}),
                testing::UnorderedElementsAre("W 复制目录时，跳过链接@/tree/link",
                                              "W 复制目录时，跳过链接@/tree/loop"));
    EXPECT_THAT(Tree("copy"), ElementsAre("a=a"));
    Write("other/link/precious", "overwritten");
    for (const char* line : {R"(dcopy "other" "tree")", R"(dmove "other" "tree")"}) {
        ExpectFailure(line, "E 目标@/tree/link是链接，不能写入");
    }
    RunCommands({R"(ddel "tree")"});
    RunCommands({R"(ddel "named/.")"});
    EXPECT_THAT(Tree("../outside"), ElementsAre("precious=kept"));
}

TEST_F(Command, IniCommandsChangeOnlyWhatTheyName) {
    Write("app.ini",
          "; about\r\n[Main]\r\n; note\r\nKey=old\r\nother=1\r\n[Gone]\r\na=1\r\nb=2\r\n[Last]\r\nz=1\r\n");
    EXPECT_THAT(RunCommands({R"(inisetkey "app.ini" "MAIN" "key" "新 值")",
                             R"(inisetkey "app.ini" "Main" "added" "")",
                             R"(inisetsection "app.ini" "gone" "k=v;w=x")",
                             R"(inisetkey "app.ini" "New" "n" "1")", R"(inisetsection "new.ini" "s" "k=v")"}),
                IsEmpty());
    EXPECT_EQ(Ini("app.ini"),
              "; about\r\n[Main]\r\n; note\r\nKey=新 "
              "值\r\nother=1\r\nadded=\r\n[Gone]\r\nk=v;w=x\r\n[Last]\r\nz=1\r\n[New]\r\nn=1\r\n");
    EXPECT_EQ(Ini("new.ini"), "[s]\r\nk=v\r\n");

    const auto bytes = [](std::u16string_view text) {
        return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    };
    Write("wide.ini", bytes(u"\uFEFF[节]\r\nk=1\r\n"));
    EXPECT_THAT(RunCommands({R"(inisetkey "wide.ini" "节" "k" "值")"}), IsEmpty());
    EXPECT_EQ(Read("wide.ini"), bytes(u"\uFEFF[节]\r\nk=值\r\n"));

    ExpectFailure(R"(inisetkey "none/a.ini" "s" "k" "v")",
                  "E 设置ini文件键@/none/a.ini,app=s, key=k, value=v失败");
    ExpectFailure(R"(inisetsection "none/a.ini" "s" "k=v")",
                  "E 设置ini文件段@/none/a.ini,app=s, value=k=v失败");
}

TEST_F(Command, PstartStartsExactlyTheProgramNamedWithoutAShell) {
    PlaceProgram(TEST_CHILD, tool);
    PlaceProgram(TEST_CHILD, "my" + kProgramSuffix);  // what the blank could make of the path
    EXPECT_THAT(RunCommands({"pstart \"" + tool + "\" \"report out  a\\b\t$HOME;'c d'\""}),
                ElementsAre(testing::AllOf(StartsWith("I 要创建进程："), testing::EndsWith("$HOME;'c d'")),
                            "I 创建进程成功"));
    EXPECT_TRUE(Eventually([] { return Read("out") == "[a\\b][$HOME;'c][d']"; })) << Read("out");

    Write("text.exe", "no program");
    ExpectFailure(R"(pstart "missing")", "E 创建进程@/missing失败");
    ExpectFailure(R"(pstart "text.exe")", "E 创建进程@/text.exe失败");
    ExpectFailure("pstart \"" + tool + "\" \"" + std::string(500, 'x') + '"', "E 创建进程@/" + tool + "失败");
}

TEST_F(Command, PstopEndsOneProcessOfThatPathAlsoAfterAnUpdate) {
    Process namesake(PlaceProgram(TEST_CHILD, "other/tool" + kProgramSuffix), {"stay", "ready0"});
    Process first(PlaceProgram(TEST_CHILD, tool), {"stay", "ready1"});
    Process second(At(tool), {"stay", "ready2"});
    ASSERT_TRUE(Eventually([] { return Exists("ready0") && Exists("ready1") && Exists("ready2"); }));
    const std::string stop = "pstop \"./" + tool + '"';

    EXPECT_THAT(RunCommands({stop}),
                ElementsAre(StartsWith("I 待终止进程：@/" + tool + '('), "I 终止进程@/./" + tool + "完成"));
    ASSERT_TRUE(Eventually([&] { return first.Poll() || second.Poll(); }));
    Process& survivor = first.Poll() ? second : first;

    survivor.WhileProtected([&] { ExpectFailure(stop, "E 无足够权限"); });
    EXPECT_FALSE(survivor.Poll());

    server.Put("tool", "new");
    Sync(List(FileElement(tool, "new", "fileurl='tool'"), Commands("aftercmds", {stop})));
    survivor.Wait();
    ExpectFailure(stop, "W 未找到进程");
    EXPECT_THAT(Log(), Contains("I 待终止进程：@/" + tool + "(0)"));
    EXPECT_FALSE(namesake.Poll());
}

TEST_F(Command, PstopFindsAProgramWhoseBackupHasTheSpareName) {
    Process running(PlaceProgram(TEST_CHILD, tool), {"stay", "ready"});
    ASSERT_TRUE(Eventually([] { return Exists("ready"); }));
    server.Put("x", "new");
    Sync(List(FileElement(tool, "new", "fileurl='x'") + FileElement(tool + "_bak", "new", "fileurl='x'"),
              Commands("aftercmds", {"pstop \"" + tool + '"'})));
    ASSERT_THAT(Log(), Contains("I 终止进程@/" + tool + "完成"));
    running.Wait();
}

TEST_F(Command, PstopFindsWhatPstartStarted) {
    PlaceProgram(TEST_CHILD, tool);
    RunCommands({"pstart \"" + tool + "\" \"stay ready\""});
    ASSERT_TRUE(Eventually([] { return Exists("ready"); }));
    EXPECT_THAT(RunCommands({"pstop \"" + tool + '"'}), Contains("I 终止进程@/" + tool + "完成"));
}

}  // namespace
}  // namespace test
