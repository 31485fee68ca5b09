#include "support/host.h"

#include <algorithm>
#include <sstream>

namespace test {
namespace {

std::string Readable(const std::string& narrow) {
    std::string text = Utf8(narrow);
    if (kOnWindows) std::ranges::replace(text, '\\', '/');
    const std::string folder = At("").generic_string();
    for (std::size_t at = 0; (at = text.find(folder, at)) != std::string::npos;)
        text.replace(at, folder.size(), "@/");
    return text;
}

std::string Describe(int code, unsigned long long a, long long b) {
    const auto text = [](auto address) { return Readable(reinterpret_cast<const char*>(address)); };
    switch (code) {
        case trovan::NOTIFY_LOG:
            return std::string(1, std::string("IEW").at(a)) + ' ' + text(b);
        case trovan::NOTIFY_PROGRESS:
            return "progress " + text(a) + ' ' + text(b);
        case trovan::NOTIFY_GROUP_BEGIN:
            return "begin " + std::to_string(a);
        case trovan::NOTIFY_GROUP_DONE:
            return "done " + std::to_string(a) + ' ' + std::to_string(b);
        case trovan::NOTIFY_GROUP_FAILED:
            return "failed " + std::to_string(a) + ' ' + std::to_string(b);
        case trovan::NOTIFY_MEMFILE:
            return "memory " + std::string(reinterpret_cast<const char*>(a), b);
        default:
            std::string names = "files";
            const auto* const list = reinterpret_cast<const trovan::FileList*>(a);
            std::for_each(list->first, list->last, [&](const char* name) { names += ' ' + text(name); });
            return names;
    }
}

}  // namespace

testing::AssertionResult InOrder(const Lines& lines, const Lines& expected) {
    auto next = lines.begin();
    for (const std::string& wanted : expected) {
        next = std::find_if(next, lines.end(), [&](const std::string& line) {
            return wanted.ends_with('*') ? line.starts_with(wanted.substr(0, wanted.size() - 1))
                                         : line == wanted;
        });
        if (next++ != lines.end()) continue;
        auto failure = testing::AssertionFailure() << "missing or out of order: " << wanted << "\nin:";
        for (const std::string& line : lines) failure << "\n  " << line;
        return failure;
    }
    return testing::AssertionSuccess();
}

trovan::Size Collect(char* data, trovan::Size size, trovan::Size count, void* text) {
    static_cast<std::string*>(text)->append(data, size * count);
    return size * count;
}

Host::Host() { CreateEngine(); }

Host::~Host() {
    // A reaction may point into the test's body, which is over.
    {
        const std::scoped_lock lock(m_mutex);
        m_reactions.clear();
    }
    DestroyITrovan();
}

void Host::CreateEngine() {
    engine = CreateITrovan();
    if (engine == nullptr) throw std::runtime_error("no engine");
    engine->SetNotifyCallback(OnNotify, this);
    engine->SetGetUrlCallback(
        [](void* from, trovan::CString* url) {
            const std::string name = url->GetString();
            if (name.find("://") == std::string::npos)
                *url = static_cast<HttpServer*>(from)->Url(name).c_str();
        },
        &server);
    Forget();
}

void Host::OnNotify(void* context, int code, unsigned long long a, long long b) {
    auto& host = *static_cast<Host*>(context);
    const std::string event = Describe(code, a, b);
    std::unique_lock lock(host.m_mutex);
    host.m_events.push_back(event);
    const auto reactions = host.m_reactions;
    lock.unlock();
    for (const auto& [beginning, reaction] : reactions) {
        if (event.starts_with(beginning)) reaction();
    }
}

std::string Host::Offer(const std::string& path, const std::string& content, const std::string& attributes) {
    server.Put(path, content);
    return FileElement(path, content, attributes);
}

void Host::StagePart(const std::string& path, const std::string& content, std::size_t size) {
    Write("customtmp/" + path, content.substr(0, size));
    std::ostringstream sidecar;
    sidecar << "[crc]\r\ncrc=" << std::hex << Crc(content) << "\r\n";
    Write("customtmp/" + path + "crc", sidecar.str());
}

bool Host::Start(const std::string& list) {
    const std::string narrow = Narrow(list);
    const bool started = engine->Sync("test", true, narrow.data(), static_cast<unsigned>(narrow.size()));
    const std::scoped_lock lock(m_mutex);
    m_runs += started ? 1 : 0;
    return started;
}

void Host::AwaitDownloads() {
    ASSERT_TRUE(Eventually([&] {
        const std::scoped_lock lock(m_mutex);
        return std::ranges::count(Log(), "I 下载线程退出了") >= m_runs;
    })) << testing::PrintToString(Log());
}

void Host::AwaitGroups() {
    ASSERT_TRUE(
        Eventually([&] { return Outcomes().size() >= EventsLike({"I 该分组任务成功下载了"}).size(); }));
}

void Host::Await(const std::string& event) {
    ASSERT_TRUE(Eventually([&] { return !EventsLike({event}).empty(); }))
        << InOrder(Events(), {event}).message();
}

void Host::Sync(const std::string& list) {
    ASSERT_TRUE(Start(list));
    AwaitDownloads();
    AwaitGroups();
}

Lines Host::RunCommands(const Lines& commands) {
    static int version = 0;
    Forget();
    // Held back until the download thread is gone, the commands have the log to themselves.
    On("begin", [this] { AwaitDownloads(); });
    Sync(List(Offer("trigger", std::to_string(++version)), Commands("beforecmds", commands)));
    const Lines log = Log();
    const auto beginsWith = [](const char* text) {
        return [=](const std::string& line) { return line.starts_with(text); };
    };
    const auto first = std::ranges::find(log, "I 下载线程退出了") + 1;
    Lines lines(first, std::find_if(first, log.end(), beginsWith("I 开始替换新的分组任务")));
    std::erase_if(lines, beginsWith("I 通告功能"));
    std::erase_if(lines, beginsWith("I 开始执行命令行："));
    return lines;
}

void Host::On(const std::string& event, std::function<void()> reaction) {
    const std::scoped_lock lock(m_mutex);
    std::erase_if(m_reactions, [&](const auto& former) { return former.first == event; });
    if (reaction) m_reactions.emplace_back(event, std::move(reaction));
}

Lines Host::Events() { return EventsLike({""}); }

Lines Host::Problems() { return EventsLike({"E ", "W "}); }

Lines Host::Outcomes() { return EventsLike({"done ", "failed "}); }

Lines Host::EventsLike(const Lines& beginnings) {
    const std::scoped_lock lock(m_mutex);
    Lines events;
    std::ranges::copy_if(m_events, std::back_inserter(events), [&](const std::string& event) {
        return std::ranges::any_of(beginnings,
                                   [&](const std::string& text) { return event.starts_with(text); });
    });
    return events;
}

Lines Host::Log() {
    static const Settings kLevels{{"    ", "I "}, {"错误--", "E "}, {"  警告--", "W "}};
    Lines lines;
    std::istringstream text(Readable(Read("test.log")));
    for (std::string line; std::getline(text, line);) {
        if (line.ends_with('\r')) line.pop_back();
        line.erase(0, line.find('|') + 1);
        for (const auto& [prefix, level] : kLevels) {
            if (line.starts_with(prefix)) lines.push_back(level + line.substr(prefix.size()));
        }
    }
    // The replace thread's first line races with the opening of the log.
    std::erase(lines, "I 进入替换线程");
    return lines;
}

bool Host::Finished() { return Read("downspin.ini").find("finished=1") != std::string::npos; }

void Host::Forget() {
    engine->CloseLog();
    engine->OpenLog("test");
    const std::scoped_lock lock(m_mutex);
    m_events.clear();
    m_runs = 0;
}

}  // namespace test
