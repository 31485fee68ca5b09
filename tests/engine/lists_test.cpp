#include "support/host.h"

namespace test {
namespace {

using Lists = Host;

const std::string kUnreadable = "E 无法读取xml文件";
const std::string kNoFiles = "E 无法读取xml文件节点list/files/file得到要同步的文件";

TEST_F(Lists, FilesAreTheFirstFileElementAndTheElementsAfterIt) {
    Sync(R"(<?xml version="1.0" encoding="UTF-16"?>
        <!DOCTYPE list [<!ENTITY dir "目录"><!ENTITY unused SYSTEM "x"><!ATTLIST other n (a|b) #IMPLIED>]>
        <list>
          <files/>
          <files>
            <dir localpath="before"/>
            <file localpath="&dir;\乗/a&amp;b"/> text <!-- <file localpath="comment"/> -->
            <other localpath="other"/>
            <file localpath="&#xD55C;" LocalPath="case matters"/>
          </files>
          <files><file localpath="later"/></files>
        </list>)");
    EXPECT_THAT(Events(), Contains("files 目录/乗/a&b other ?"));
    EXPECT_TRUE(
        InOrder(Log(), {"I 从同步列表文件中得到共有3个文件要同步", "I 要下载0个文件可以分成0个分组",
                        "W 没有同步前需要执行的命令", "W 没有同步后需要执行的命令", "W 没有服务器相关数据"}));
    EXPECT_TRUE(Finished());
}

TEST_F(Lists, TheTextEndsAtItsLengthOrItsFirstZeroByte) {
    const std::string list = List("<file localpath='a'/>");
    Sync(list + std::string("\0<junk", 6));
    EXPECT_TRUE(Finished());
    Forget();
    ASSERT_TRUE(engine->Sync(nullptr, true, (list + "<junk").c_str(), static_cast<unsigned>(list.size())));
    Await("I 所有分组都下载完成了");
}

TEST_F(Lists, NumbersAreReadLikeAtolAndCrcsKeepTheirLow32Bits) {
    const std::string content = "123456789";  // CBF43926
    std::string files;
    for (const char* crc :
         {"3421780262", "-873187034", " +3421780262x", "18446744077131331878", "0xCBF43926"}) {
        Write("same", content);
        files += Offer("same", content, std::string("crc32='") + crc + "'");
    }
    Sync(List(files, Tries(0)));
    EXPECT_EQ(std::ranges::count(Log(), "I same已经同步过了"), 4);

    Forget();
    Sync(List(Offer("a", "a", "group='4294967295'") + Offer("b", "b", "group='-99999999999999999999'") +
                  Offer("c", "c", "group=' 12kb'") + Offer("d", "d", "group='abc'"),
              "<servers><breaknum>0</breaknum><!-- breaknum --><BreakNum>1</BreakNum></servers>"));
    EXPECT_THAT(Outcomes(), ElementsAre("done 0 1", "done 2147483648 1", "done 12 1", "done 2147483647 1"));
}

TEST_F(Lists, SingleFilesComeFirstThenGroupsInAscendingOrder) {
    Sync(List(Offer("A", "a", "group='2' restart='3'") + Offer("B", "b", "group='0' restart='5'") +
              Offer("C", "c", "group='-1'") + Offer("D", "d", "group='2' restart='2'") +
              Offer("E", "e", "group='0'") + Offer("F", "f", "restart='3'")));
    EXPECT_THAT(Events(), Contains("I 要下载6个文件可以分成5个分组"));
    EXPECT_THAT(server.Requests(), ElementsAre("B", "E", "C", "F", "A", "D"));
    EXPECT_THAT(Outcomes(), ElementsAre("done 0 1", "done 0 1", "done 4294967295 1", "done 1 3", "done 2 2"));
}

TEST_F(Lists, AListThatCannotBeReadIsAFailedRun) {
    const std::string good = List(Offer("a", "a"));
    std::string deep = "<list>";
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    const std::pair<std::string, std::string> cases[] = {
        {good.substr(0, good.size() - 3), kUnreadable},
        {Utf8(Noise(5000)), kUnreadable},
        {deep, kUnreadable},
        {"<other><files><file/></files></other>", kNoFiles},
        {"<list><files><dir/></files></list>", kNoFiles},
    };
    Sync(good);
    const std::string replaceList = Read("replace.xml");
    for (const auto& [list, error] : cases) {
        Forget();
        Sync(list);
        engine->Replace();
        // Once from the reader, once from the writer.
        EXPECT_THAT(Problems(), ElementsAre(error, error, "W 下载没有成功完成，所以现在无法替换"));
        EXPECT_THAT(Events(), Not(Contains(HasSubstr("所有分组"))));
        EXPECT_EQ(Read("replace.xml"), replaceList);
    }
}

TEST_F(Lists, AListOfManyMegabytesIsRead) {
    std::string files;
    for (int i = 0; i < 1200; ++i) files += "<file localpath='a' note='" + std::string(10000, 'x') + "'/>";
    Sync(List(files));
    EXPECT_THAT(Log(), Contains("I 从同步列表文件中得到共有1200个文件要同步"));
    EXPECT_TRUE(Finished());
}

TEST_F(Lists, AnUnsafePathRefusesTheWholeListInBothReaders) {
    const std::size_t longest = 259 - At("customtmp/crc").string().size();
    for (const std::string& path : Lines{"../x", "..\\x", "a/../../x", "/./..", "乗\\..\\..\\x", ".. /x",
                                         "../app/x", "C:/x", "a:stream", std::string(longest + 1, 'n')}) {
        SCOPED_TRACE(path);
        std::string named = path;
        std::ranges::replace(named, '\\', '/');
        const std::string list =
            List(Offer("a", "a") + Offer(path, "x"), Commands("beforecmds", {R"(fnew "ran")"}));
        Forget();
        Sync(list);
        EXPECT_THAT(Problems(), ElementsAre("E 列表中的文件路径不合法：" + named));
        EXPECT_FALSE(Finished() || Exists("replace.xml"));

        Forget();
        Write("replace.xml", list);
        Write("downspin.ini", "[downed]\r\nfinished=1\r\n");
        engine->Replace();
        EXPECT_TRUE(InOrder(Events(), {"E 列表中的文件路径不合法：" + named, "I 没有搜索到要替换的文件"}));
        fs::remove(At("replace.xml"));
    }
    EXPECT_THAT(server.Requests(), IsEmpty());
    EXPECT_FALSE(Exists("ran"));

    // The second byte of 乗 is that of a backslash.
    server.Put("x", "x");
    std::string files;
    const std::pair<std::string, std::string> safe[] = {
        {"/lead", "lead"},    {".\\dot", "dot"},  {"in/../stay", "stay"},
        {"乗..乗", "乗..乗"}, {"乗/乗", "乗/乗"}, {std::string(longest, 'n'), std::string(longest, 'n')}};
    for (const auto& [listed, real] : safe) files += FileElement(listed, "x", "fileurl='x'");
    Forget();
    Sync(List(files));
    EXPECT_THAT(Problems(), IsEmpty());
    for (const auto& [listed, real] : safe) EXPECT_EQ(Read(real), "x") << listed;
}

TEST_F(Lists, CommentsAreNoCommandsButOtherSiblingsAre) {
    Write("data/keep", "kept");
    Sync(List(Offer("a", "a"), R"(<beforecmds>
        <!-- fnew "first" -->
        <cmd>fnew "one"<!-- "extra" --></cmd>
        <!-- ddel "data" -->
        <?x ddel "data"?>
        <other>fnew <b>"two"</b></other><![CDATA[fnew "three"]]>
        <cmd>
            <![CDATA[fnew "four"]]>
        </cmd>
    </beforecmds>)"));
    for (const char* made : {"data/keep", "one", "two", "three", "four"}) EXPECT_TRUE(Exists(made)) << made;
    EXPECT_FALSE(Exists("first"));
}

TEST_F(Lists, NothingExternalIsLoadedAndEntitiesAreBounded) {
    Write("secret", "leak");
    server.Put("dtd", "<!ENTITY e 'leak'>");
    std::string nested = "<!ENTITY e0 'aaaaaaaaaa'>";
    std::string wide = "<!ENTITY big '" + std::string(100000, 'a') + "'>";
    std::string manyBig;
    for (int level = 1; level < 10; ++level) {
        nested += "<!ENTITY e" + std::to_string(level) + " '";
        for (int i = 0; i < 10; ++i) nested += "&e" + std::to_string(level - 1) + ';';
        nested += "'>";
    }
    for (int i = 0; i < 50000; ++i) manyBig += "&big;";
    const std::pair<std::string, std::string> cases[] = {
        {"[<!ENTITY e SYSTEM 'secret'>]", "&e;"},
        {"SYSTEM '" + server.Url("dtd") + "'", "&e;"},
        {"[" + nested + "]", "&e9;"},
        {"[" + wide + "]", manyBig},
    };
    for (const auto& [doctype, text] : cases) {
        for (const std::string& list :
             {List(Offer("a", "a"), Commands("beforecmds", {"fnew \"" + text + '"'})),
              List(FileElement("a" + text, "a", "fileurl='a'"))}) {
            SCOPED_TRACE(list.substr(0, 150));
            Forget();
            Sync("<!DOCTYPE list " + doctype + '>' + list);
            EXPECT_THAT(Problems(), Contains(kUnreadable));
            EXPECT_FALSE(Finished());
        }
    }
    EXPECT_THAT(server.Requests(), IsEmpty());

    // The parser keeps no text for an entity that a namespace uses first.
    Sync("<!DOCTYPE list [<!ENTITY e 'x'>]>" +
         List(Offer("a", "a", "xmlns:n='&e;'"), Commands("beforecmds", {R"(fnew "hole&e;")"})));
    EXPECT_FALSE(Exists("hole"));
}

TEST_F(Lists, ADtdThatCouldRunAwayOrHideFilesIsRefusedByBothReaders) {
    std::string parameters = "<!ENTITY % e0 '<!-- -->'>";
    for (int level = 1; level <= 4; ++level) {
        parameters += "<!ENTITY % e" + std::to_string(level) + " '";
        for (int i = 0; i < 10; ++i) parameters += "&#37;e" + std::to_string(level - 1) + ';';
        parameters += "'>";
    }
    std::string many;
    for (int i = 0; i < 5000; ++i) many += "<x/>";
    std::string wrappers = "<!ENTITY big '" + std::string(100000, 'a') + "'>";
    std::string allWrappers;
    for (int i = 0; i < 100; ++i) {
        wrappers += "<!ENTITY w" + std::to_string(i) + " '&big;'>";
        allWrappers += "&w" + std::to_string(i) + ';';
    }
    // The DTD, and what follows the first file.
    const std::pair<std::string, std::string> cases[] = {
        {"<!ENTITY e SYSTEM 'more.xml'>", "&e;"},
        {"<!ENTITY e SYSTEM 'more.xml'><!ENTITY outer '&e;'>", "&outer;"},
        {"<!ENTITY e \"" + Offer("b", "b") + "\">", "&e;"},
        {"<!ENTITY e 'd'><!ATTLIST x localpath CDATA '&e;/a&amp;b'>", "<x/>"},
        {"<!ATTLIST x xmlns:a CDATA '" + std::string(100000, 'u') + "'>", many},
        {wrappers, "<x unread='" + allWrappers + "'/>"},
        {parameters + "%e4;", ""},
    };
    for (const auto& [dtd, rest] : cases) {
        SCOPED_TRACE(dtd.substr(0, 100));
        const std::string list = "<!DOCTYPE list [" + dtd + "]>" + List(Offer("a", "a") + rest);
        Forget();
        Sync(list);
        ASSERT_THAT(Problems(), ElementsAre(kUnreadable, kUnreadable));
        EXPECT_FALSE(Finished());

        Forget();
        Write("replace.xml", list);
        Write("downspin.ini", "[downed]\r\nfinished=1\r\n");
        engine->Replace();
        EXPECT_THAT(Events(), ElementsAre("I 开始替换", kUnreadable, "I 没有搜索到要替换的文件"));
    }
    EXPECT_THAT(server.Requests(), IsEmpty());
}

TEST_F(Lists, CurrentFilesAreDroppedAndStagedOnesNotFetched) {
    Write("current", "same");
    Write("customtmp/staged", "whole");
    Write("customtmp/stale", "other");
    Sync(List(Offer("current", "same", "size='99'") + Offer("staged", "whole") + Offer("stale", "fresh")));
    EXPECT_TRUE(InOrder(Log(), {"I current已经同步过了", "I 去除已经同步过的文件后，还有2个文件要同步",
                                "I staged已经下载好了"}));
    EXPECT_THAT(server.Requests(), ElementsAre("stale"));
    EXPECT_EQ(Read("staged") + Read("stale"), "wholefresh");
}

TEST_F(Lists, HavingNoBytesMatchesACrcOfZeroOnlyAtSizeZero) {
    const std::string zeroCrc = "\x9D\x0A\xD9\x6D";
    ASSERT_EQ(Crc(zeroCrc), 0U);
    Write("customtmp/emptied", "");
    Sync(List(Offer("absent", zeroCrc) + Offer("emptied", zeroCrc) + Offer("nothing", "")));
    EXPECT_THAT(server.Requests(), ElementsAre("absent", "emptied"));
    EXPECT_EQ(Read("absent") + Read("emptied"), zeroCrc + zeroCrc);

    Forget();
    On("I lost下载成功", [] { fs::remove(At("customtmp/lost")); });
    server.Put("lost", "");
    Sync(List(FileElement("lost", zeroCrc)));
    EXPECT_THAT(Problems(), ElementsAre("E lost下载的文件和服务器上的crc不匹配"));
}

TEST_F(Lists, MemoryFilesGoToTheHostAndAreNeverTakenFromStagingOrFromOutside) {
    Write("installed", "one");
    Write("customtmp/staged", "two");
    Write("../outside", "three");
    server.Put("x", "three");
    ASSERT_TRUE(
        Start(List(Offer("installed", "one", "filetype='2'") + Offer("staged", "two", "filetype='2'") +
                       FileElement("../outside", "three", "filetype='2' fileurl='x'"),
                   Commands("beforecmds", {R"(fnew "ran")"}))));
    AwaitDownloads();
    engine->Replace();
    EXPECT_TRUE(InOrder(Events(), {"memory two", "memory three"}));
    EXPECT_THAT(server.Requests(), ElementsAre("staged", "x"));
    EXPECT_THAT(Events(), Not(Contains(StartsWith("begin"))));
    EXPECT_FALSE(Exists("staged") || Exists("ran"));
}

TEST_F(Lists, TheReplaceListIsTheSyncListWithoutAddressesAndSettings) {
    Sync(
        "<?xml version='1.0' encoding='GB2312'?><list><files><dir fileurl='kept'/><file localpath='乗' "
        "fileurl='u' "
        "x='y'/><!--c--><other fileurl='v'/></files><servers n='1'><tasktime>5</tasktime>t</servers></list>");
    EXPECT_EQ(Read("replace.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<list><files><dir fileurl=\"kept\"/><file "
              "localpath=\"乗\" "
              "x=\"y\"/><!--c--><other/></files><servers n=\"1\"/></list>\n");
}

TEST_F(Lists, AFailedSaveLeavesNoReplaceListAndTheRunGoesOn) {
    Write("replace.xml", "older");
    Write("replace.xml.trovan-new/in the way", "");
    Sync(List(Offer("a", "a")));
    EXPECT_THAT(Problems(), ElementsAre(kUnreadable));
    EXPECT_EQ(Read("replace.xml"), kMissing);
    EXPECT_EQ(Read("a"), "a");
}

}  // namespace
}  // namespace test
