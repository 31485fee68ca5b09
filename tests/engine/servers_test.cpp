// Against real servers and proxies, which support/launch.py starts for this suite.
#include <cstdlib>

#include "support/host.h"

namespace test {
namespace {

class Servers : public Host {
protected:
    Servers() { Write("../servers/www/a", content); }
    ~Servers() override { SetUserSettings(std::nullopt); }

    static std::string Port(const std::string& name) {
        const char* const port = std::getenv(("TROVAN_PORT_" + name).c_str());
        return port != nullptr ? port : throw std::runtime_error("no server " + name);
    }

    static std::string Url(const std::string& scheme, const std::string& name) {
        return scheme + "://127.0.0.1:" + Port(name) + "/a";
    }

    // Whether a server's own log comes to hold this text.
    static testing::AssertionResult Logs(const std::string& name, const std::string& text) {
        const std::string log = "../servers/" + name + ".log";
        const bool found = Eventually([&] { return Read(log).find(text) != std::string::npos; });
        return testing::AssertionResult(found) << Read(log);
    }

    static void UseProxy(const std::string& name, const std::string& type, const std::string& userAuth) {
        SetUserSettings(Settings{{"ConnectType", type},
                                 {"ProxyAddr", "127.0.0.1"},
                                 {"ProxyPort", Port(name)},
                                 {"UserAuth", userAuth},
                                 {"UserName", "alice"},
                                 {"Password", "secret"}});
    }

    // Whether a sync from this address installs the file.
    bool Installs(const std::string& url) {
        Forget();
        On("W a下载强行终止", [this] { Stop(); });
        Sync(List(FileElement("a", content, "fileurl='" + url + "'")));
        const bool installed = Read("a") == content;
        fs::remove(At("a"));
        return installed;
    }

    const std::string content = Noise(300000);
};

TEST_F(Servers, HttpAndFtpDownloadAndResume) {
    for (const char* const scheme : {"http", "ftp"}) {
        EXPECT_TRUE(Installs(Url(scheme, scheme)));
        StagePart("a", content, 100000);
        EXPECT_TRUE(Installs(Url(scheme, scheme)));
        EXPECT_THAT(Log(), Not(Contains(HasSubstr("从头开始"))));
        EXPECT_TRUE(Logs(scheme, "200000"));  // the bytes that it sent
        EXPECT_FALSE(Installs(Url(scheme, scheme) + "bsent"));
    }
}

TEST_F(Servers, AnFtpServerWithoutRestOrAnAnswerToQuitBlocksNothing) {
    StagePart("a", content, 100000);
    EXPECT_TRUE(Installs(Url("ftp", "surly_ftp")));
    EXPECT_THAT(Log(), Contains("W 服务器不支持断点续传，所以从头开始下载"));
}

TEST_F(Servers, HttpsVerifiesTheCertificateAndTheName) {
    const auto refuses = [&](const std::string& url) {
        std::string body;
        return !Installs(url) && !engine->DownloadUrl(url.c_str(), Collect, &body, nullptr, nullptr) &&
               InOrder(Log(), {"E 下载错误码：SSL peer certificate*", "E download single file err=60"});
    };
    const TrustedCertificate trust(At("../servers/trusted.pem"));
    EXPECT_TRUE(Installs(Url("https", "trusted")));
    EXPECT_TRUE(refuses(Url("https", "untrusted")));
    EXPECT_TRUE(refuses("https://localhost:" + Port("trusted") + "/a"));
}

TEST_F(Servers, TrafficGoesThroughEachKindOfProxy) {
    const std::tuple<std::string, std::string, std::string> proxies[] = {
        {"http_proxy", "1", "1"}, {"socks4", "2", "0"}, {"socks5", "4", "1"}};
    for (const auto& [name, type, userAuth] : proxies) {
        SCOPED_TRACE(name);
        UseProxy(name, type, userAuth);
        EXPECT_TRUE(Installs(Url("http", "http")));
        EXPECT_THAT(Events(), Contains("I 设置代理服务器"));
        EXPECT_THAT(Log(), Not(Contains(HasSubstr("secret"))));
        EXPECT_TRUE(Logs(name, Port("http")));

        std::string body;
        const TrustedCertificate trust(At("../servers/trusted.pem"));
        EXPECT_TRUE(engine->DownloadUrl(Url("https", "trusted").c_str(), Collect, &body, nullptr, nullptr));
        EXPECT_TRUE(body == content);
        EXPECT_TRUE(Logs(name, Port("trusted")));
    }
}

TEST_F(Servers, EachRunUsesOnlyWhatTheSettingsSayNow) {
    UseProxy("http_proxy", "1", "1");
    EXPECT_TRUE(Installs(Url("http", "http")));
    UseProxy("socks5", "4", "0");  // it would accept the first proxy's login
    EXPECT_FALSE(Installs(Url("http", "http")));
    SetUserSettings(std::nullopt);
    engine->SetProxy(trovan::PROXY_HTTP, "127.0.0.1", std::stoi(Port("http_proxy")), 0, "", "");
    EXPECT_TRUE(Installs(Url("http", "http")));
}

TEST_F(Servers, GetProxyCopiesTheSettingsInItsFixedWidths) {
    const auto get = [&](const std::optional<Settings>& settings) {
        SetUserSettings(settings);
        engine->SetProxy(trovan::PROXY_SOCKS5, "set", 1, 1, "set", "set");
        int type = 9;
        int port = 9;
        int userAuth = 9;
        std::string address(20, '#');
        std::string user(16, '#');
        std::string password(16, '#');
        engine->GetProxy(&type, address.data(), &port, &userAuth, user.data(), password.data());
        std::string all = std::to_string(type) + ' ' + std::to_string(port) + ' ' + std::to_string(userAuth) +
                          ' ' + address + user + password;
        std::ranges::replace(all, '\0', '.');
        return all;
    };
    const std::string empty = " 0 0 ...................#...............#...............#";
    EXPECT_EQ(get(std::nullopt), "-1" + empty);
    EXPECT_EQ(get(Settings{{"ProxyAddr", "ignored"}}), "-1" + empty);
    EXPECT_THAT(Log(), ElementsAre("E 无法打开注册表键得到代理设置", "E 无法查询键值得到代理设置"));
    for (const auto& [stored, type] :
         Settings{{"0", "-1"}, {"1", "0"}, {"3", "4"}, {"4", "5"}, {"4294967295", "-1"}}) {
        EXPECT_EQ(get(Settings{{"ConnectType", stored}}), type + empty);
    }
    EXPECT_EQ(get(Settings{{"ConnectType", "2"},
                           {"UserAuth", "7"},
                           {"ProxyAddr", "nineteen.characters"},
                           {"ProxyPort", "1234567"},
                           {"UserName", "fifteen-letters"},
                           {"Password", "pw"}}),
              "4 1234567 7 nineteen.characters#fifteen-letters#pw.............#");
    EXPECT_EQ(get(Settings{{"ConnectType", "2"},
                           {"ProxyAddr", std::string(20, 'a')},
                           {"ProxyPort", "12345678"},
                           {"UserName", std::string(16, 'u')},
                           {"Password", std::string(16, 'p')}}),
              "4" + empty);
    EXPECT_THAT(Events(), IsEmpty());
}

}  // namespace
}  // namespace test
