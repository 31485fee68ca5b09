#include <array>
#include <cstdio>

#include "common/report.h"
#include "common/text_field.h"
#include "engine/trovan_mng.h"

namespace trovan {
namespace {

constexpr std::size_t kTextSize = 2048;

long long Address(const void* pointer) { return reinterpret_cast<std::intptr_t>(pointer); }

// Calls the host. What it throws must not unwind a group that is half installed.
template <typename Callback, typename... Arguments>
void CallHost(Callback callback, Arguments... arguments) noexcept {
    const HostCall mark;
    try {
        callback(arguments...);
    } catch (...) {
        Log(Level::Error, msg::kInternalError, "callback");
    }
}

// The engine's side of the text that a host rewrites.
class UrlString : public CString {
public:
    explicit UrlString(const char* text) : CString(Store), m_storage(text) { m_text = m_storage.c_str(); }

private:
    static void Store(CString* self, const char* text) noexcept {
        auto& url = *static_cast<UrlString*>(self);
        // Without memory the address is empty, and the try fails.
        if (!Guarded([&] { url.m_storage = std::string(TextOrEmpty(text)); })) url.m_storage.clear();
        url.m_text = url.m_storage.c_str();
    }

    std::string m_storage;
};

}  // namespace

thread_local int HostCall::s_depth = 0;

void CTrovanMng::SetNotifyCallback(NotifyCallback callback, void* context) {
    const std::scoped_lock lock(m_csCallbacks);
    m_pfnNotify = callback;
    m_pNotifyCtx = context;
}

void CTrovanMng::SetGetUrlCallback(GetUrlCallback callback, void* context) {
    const std::scoped_lock lock(m_csCallbacks);
    m_pfnGetUrl = callback;
    m_pGetUrlCtx = context;
}

std::optional<std::string> CTrovanMng::CompleteUrl(const char* fileUrl) {
    std::unique_lock lock(m_csCallbacks);
    const auto [callback, context] = std::pair(m_pfnGetUrl, m_pGetUrlCtx);
    lock.unlock();
    if (callback == nullptr) return std::nullopt;
    UrlString url(fileUrl);
    CallHost(callback, context, &url);
    return url.GetString();
}

// The function and the context of one SetNotifyCallback; nothing unless both are set.
std::optional<CTrovanMng::Listener> CTrovanMng::CurrentListener() {
    const std::scoped_lock lock(m_csCallbacks);
    if (m_pfnNotify == nullptr || m_pNotifyCtx == nullptr) return std::nullopt;
    return Listener(m_pfnNotify, m_pNotifyCtx);
}

void CTrovanMng::Notify(NotifyCode code, unsigned long long a, long long b) {
    if (const auto listener = CurrentListener()) CallHost(listener->first, listener->second, code, a, b);
}

void CTrovanMng::NotifyText(NotifyCode code, unsigned long long a, const char* format, va_list arguments) {
    const auto listener = CurrentListener();
    if (!listener) return;
    std::array<char, kTextSize> text{};
    std::vsnprintf(text.data(), text.size(), format, arguments);
    CallHost(listener->first, listener->second, code, a, Address(text.data()));
}

void CTrovanMng::NotifyHostLog(int level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    NotifyHostLogV(level, format, arguments);
    va_end(arguments);
}

void CTrovanMng::NotifyHostLogV(int level, const char* format, va_list arguments) {
    NotifyText(NOTIFY_LOG, static_cast<long long>(level), format, arguments);
}

void CTrovanMng::NotifyHostProgress(const char* localPath, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    NotifyText(NOTIFY_PROGRESS, Address(localPath), format, arguments);
    va_end(arguments);
}

void CTrovanMng::NotifyHostGroupBegin(std::uint32_t group) { Notify(NOTIFY_GROUP_BEGIN, group, 0); }

void CTrovanMng::NotifyHostGroupDone(std::uint32_t group, int restartMode) {
    Notify(NOTIFY_GROUP_DONE, group, restartMode);
}

void CTrovanMng::NotifyHostGroupFailed(std::uint32_t group, int restartMode) {
    Notify(NOTIFY_GROUP_FAILED, group, restartMode);
}

void CTrovanMng::NotifyHostMemFile(const char* bytes, std::uint32_t count) {
    Notify(NOTIFY_MEMFILE, Address(bytes), count);
}

void CTrovanMng::NotifyHostFileList(const FileList* list) { Notify(NOTIFY_FILELIST, Address(list), 0); }

}  // namespace trovan
