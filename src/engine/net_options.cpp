// The proxy settings, a handle's network options, and the direct download.
#include <algorithm>
#include <cstdlib>

#include "common/report.h"
#include "common/text_field.h"
#include "engine/trovan_mng.h"
#include "platform/settings.h"

namespace trovan {
namespace {

constexpr std::size_t kPortTextSize = 8;
constexpr long kFirstErrorStatus = 400;

ProxyType ToProxyType(std::uint32_t connectType) {
    constexpr ProxyType kTypes[] = {PROXY_NONE, PROXY_HTTP, PROXY_SOCKS4, PROXY_SOCKS4, PROXY_SOCKS5};
    return connectType < std::size(kTypes) ? kTypes[connectType] : PROXY_NONE;
}

Size Discard(char* /*data*/, Size size, Size count, void* /*user*/) { return size * count; }

}  // namespace

void CTrovanMng::ReadProxySettings() {
    m_Proxy = {.nProxyType = PROXY_NONE};
    const platform::UserSettings settings;
    if (!settings.IsOpen()) return Log(Level::Error, msg::kProxyKeyMissing);
    const auto connectType = settings.QueryNumber("ConnectType");
    if (!connectType) return Log(Level::Error, msg::kProxyTypeMissing);

    const auto readText = [&](const char* name, std::span<char> field) {
        StoreText(field, settings.QueryText(name, field.size()));
    };
    m_Proxy.nProxyType = ToProxyType(*connectType);
    m_Proxy.nUserAuth = static_cast<int>(settings.QueryNumber("UserAuth").value_or(0));
    readText("ProxyAddr", m_Proxy.szProxyAddr);
    m_Proxy.nProxyPort = std::atoi(settings.QueryText("ProxyPort", kPortTextSize).c_str());
    readText("UserName", m_Proxy.szUserName);
    readText("Password", m_Proxy.szPassword);
}

void CTrovanMng::GetProxy(int* type, char* address, int* port, int* userAuth, char* userName,
                          char* password) {
    ProxySettings proxy{.nProxyType = PROXY_NONE};
    Guarded([&] {
        const std::scoped_lock lock(m_csProxy);
        ReadProxySettings();
        proxy = m_Proxy;
    });
    *type = proxy.nProxyType;
    std::copy_n(proxy.szProxyAddr, kProxyAddrSize, address);
    *port = proxy.nProxyPort;
    *userAuth = proxy.nUserAuth;
    std::copy_n(proxy.szUserName, kProxyLoginSize, userName);
    std::copy_n(proxy.szPassword, kProxyLoginSize, password);
}

void CTrovanMng::SetProxy(int type, const char* address, int port, int userAuth, const char* userName,
                          const char* password) {
    const std::scoped_lock lock(m_csProxy);
    m_Proxy = {.nProxyType = type, .nProxyPort = port, .nUserAuth = userAuth};
    StoreText(m_Proxy.szProxyAddr, TextOrEmpty(address));
    StoreText(m_Proxy.szUserName, TextOrEmpty(userName));
    StoreText(m_Proxy.szPassword, TextOrEmpty(password));
}

// Sets every proxy option, so that neither an earlier run nor the environment has a say. True if there is
// a proxy.
bool CTrovanMng::SetProxyOptions(EasyHandle& handle) {
    const std::scoped_lock lock(m_csProxy);
    ReadProxySettings();
    const bool proxied = m_Proxy.nProxyType != PROXY_NONE;
    const bool withLogin = proxied && m_Proxy.nUserAuth != 0;
    m_szProxy = proxied ? std::string(m_Proxy.szProxyAddr) + ':' + std::to_string(m_Proxy.nProxyPort) : "";
    m_szProxyUserPwd = withLogin ? std::string(m_Proxy.szUserName) + ':' + m_Proxy.szPassword : "";

    handle.Set(CURLOPT_PROXYTYPE, long{proxied ? m_Proxy.nProxyType : PROXY_HTTP});
    handle.Set(CURLOPT_PROXY, m_szProxy.c_str());
    handle.Set(CURLOPT_NOPROXY, "");
    handle.Set(CURLOPT_PROXYUSERPWD, withLogin ? m_szProxyUserPwd.c_str() : nullptr);
    return proxied;
}

void CTrovanMng::SetNetOptions(EasyHandle& handle, TransferCallback onData, void* data) {
    Report(Level::Info, msg::kSettingNetOptions);
    if (SetProxyOptions(handle)) Report(Level::Info, msg::kSettingProxy);
    handle.Set(CURLOPT_TIMEOUT, TransferTimeLimit(m_nTaskTime));
    handle.Set(CURLOPT_NOPROGRESS, 1L);
    handle.Set(CURLOPT_WRITEFUNCTION, onData);
    handle.Set(CURLOPT_WRITEDATA, data);
    handle.Set(CURLOPT_FILETIME, 0L);
}

bool CTrovanMng::DownloadUrl(const char* url, TransferCallback onData, void* data, TransferCallback onHeader,
                             void* headerData) {
    if (url == nullptr) return false;
    CURLcode code = CURLE_FAILED_INIT;
    Guarded([&] {
        const auto handle = EasyHandle::Create();
        if (!handle) return;
        // Without a function libcurl takes the data pointer for a FILE, a null one too.
        SetNetOptions(*handle, onData != nullptr || data != nullptr ? onData : Discard, data);
        handle->SetSource(url, 0);
        handle->Set(CURLOPT_HEADERFUNCTION, onHeader);
        handle->Set(CURLOPT_HEADERDATA, headerData);

        const HostCall mark;
        code = handle->Perform();
        if (code == CURLE_OK && handle->HttpStatus() >= kFirstErrorStatus) code = CURLE_HTTP_RETURNED_ERROR;
        if (code != CURLE_OK) Log(Level::Error, msg::kDirectDownloadFailed, static_cast<int>(code));
    });
    return code == CURLE_OK;
}

}  // namespace trovan
