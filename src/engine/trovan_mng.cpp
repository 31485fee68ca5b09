#include "engine/trovan_mng.h"

#include "common/paths.h"
#include "common/report.h"
#include "common/text_field.h"
#include "engine/list_document.h"

namespace trovan {

ITrovan* g_pInstance = nullptr;
CTrovanMng* g_pMng = nullptr;

CTrovanMng::CTrovanMng() : m_szIniPath(StateFilePath()) {
    g_pMng = this;
    // Last, because its thread logs at once.
    Guarded([&] { m_pFilesOP = std::make_unique<CFilesOP>(); });
}

CTrovanMng::~CTrovanMng() {
    m_bClosing = true;
    Sync(nullptr, false, nullptr, 0);
    if (m_hDownloadThread.joinable()) m_hDownloadThread.join();
    // Stopped before it is deleted: the callbacks of a last rollback may still ask it for a checksum.
    if (m_pFilesOP) m_pFilesOP->RunReplaceThread(false);
    m_pFilesOP.reset();
    g_pMng = nullptr;
    g_pInstance = nullptr;
    UninitNetwork();
    m_hLogFile.Abandon();  // only CloseLog closes the log
}

bool CTrovanMng::Init() {
    if (!m_pFilesOP) return false;  // nothing could be verified or installed
    ListDocument::InitParser();
    UninitNetwork();
    m_pCurl = InitNetwork();
    if (!m_pCurl) UninitNetwork();
    return m_pCurl != nullptr;
}

std::unique_ptr<EasyHandle> CTrovanMng::InitNetwork() {
    m_bCurlInitialised = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    auto handle = m_bCurlInitialised ? EasyHandle::Create() : nullptr;
    if (!handle) Report(Level::Error, msg::kNetworkInitFailed);
    return handle;
}

void CTrovanMng::UninitNetwork() {
    m_pCurl.reset();
    // The host may share this libcurl, which counts initialisations: undo only our own.
    if (m_bCurlInitialised) curl_global_cleanup();
    m_bCurlInitialised = false;
}

int CTrovanMng::AddRef() { return 1; }

void CTrovanMng::Release() {
    // The engine's code is further up this very stack, and a thread cannot wait for itself.
    if (HostCall::IsUnderWay()) return Log(Level::Error, msg::kDestroyInCallback);
    delete this;
}

unsigned CTrovanMng::GetFileCrc(const char* path, unsigned* size) {
    unsigned crc = 0;
    Guarded([&] { crc = m_pFilesOP->GetFileCrc(std::string(TextOrEmpty(path)), size); });
    return crc;
}

unsigned CTrovanMng::GetBufferCrc(const void* buffer, unsigned length) {
    return m_pFilesOP->CalcCrc(buffer, length);
}

}  // namespace trovan
