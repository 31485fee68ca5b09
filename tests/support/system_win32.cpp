#include <windows.h>

#include <aclapi.h>
#include <wincrypt.h>

#include <stdexcept>

#include "support/files.h"
#include "support/system.h"

namespace test {
namespace {

constexpr UINT kCodePage = 936;

std::string Convert(const std::string& text, UINT from, UINT to) {
    std::wstring wide(text.size(), 0);
    wide.resize(MultiByteToWideChar(from, 0, text.data(), int(text.size()), wide.data(), int(wide.size())));
    std::string result(wide.size() * 3, 0);
    result.resize(WideCharToMultiByte(to, 0, wide.data(), int(wide.size()), result.data(), int(result.size()),
                                      nullptr, nullptr));
    return result;
}

void Require(bool succeeded, const std::string& what) {
    if (!succeeded) throw std::runtime_error(what + " failed with " + std::to_string(GetLastError()));
}

}  // namespace

std::string Narrow(const std::string& utf8) { return Convert(utf8, CP_UTF8, kCodePage); }

std::string Utf8(const std::string& narrow) { return Convert(narrow, kCodePage, CP_UTF8); }

fs::path OwnExecutable() {
    Require(GetACP() == kCodePage, "having ANSI code page 936");
    wchar_t path[MAX_PATH];
    return {path, path + GetModuleFileNameW(nullptr, path, MAX_PATH)};
}

// Wine cannot make a junction, but shows a Unix link to a folder as one.
void MakeFolderLink(const fs::path& link, const std::string& target) {
    const std::string unixPath = link.generic_string().substr(link.root_name().string().size());
    Process(R"(Z:\bin\ln)", {"-s", target, unixPath});
    Require(Eventually([&] { return GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES; }), "ln");
}

void SetUserSettings(const std::optional<Settings>& settings) {
    RegDeleteTreeA(HKEY_CURRENT_USER, R"(Software\VOLMAR)");
    if (!settings) return;
    HKEY key = nullptr;
    Require(RegCreateKeyA(HKEY_CURRENT_USER, R"(Software\VOLMAR\Config)", &key) == ERROR_SUCCESS,
            "RegCreateKey");
    for (const auto& [name, value] : *settings) {
        if (name == "ConnectType" || name == "UserAuth") {
            const DWORD number = std::stoul(value);
            RegSetKeyValueA(key, nullptr, name.c_str(), REG_DWORD, &number, sizeof number);
        } else {
            RegSetKeyValueA(key, nullptr, name.c_str(), REG_SZ, value.c_str(), DWORD(value.size() + 1));
        }
    }
    RegCloseKey(key);
}

TrustedCertificate::TrustedCertificate(const fs::path& pem) {
    const std::string text = Read(pem.string());
    std::vector<BYTE> der(text.size());
    auto size = DWORD(der.size());
    Require(
        CryptStringToBinaryA(text.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr),
        "decoding the certificate");
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "ROOT");
    PCCERT_CONTEXT stored = nullptr;
    Require(CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size,
                                             CERT_STORE_ADD_ALWAYS, &stored),
            "adding the certificate");
    CertControlStore(store, 0, CERT_STORE_CTRL_COMMIT, nullptr);
    CertCloseStore(store, 0);
    m_stored = stored;
}

TrustedCertificate::~TrustedCertificate() {
    CertDeleteCertificateFromStore(static_cast<PCCERT_CONTEXT>(m_stored));
}

Process::Process(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& output) {
    std::wstring line = L'"' + program.wstring() + L'"';
    for (const std::string& argument : arguments) line += L" \"" + fs::path(argument).wstring() + L'"';
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!output.empty()) {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         &inherited, CREATE_ALWAYS, 0, nullptr);
    }
    PROCESS_INFORMATION started{};
    Require(CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, !output.empty(), 0, nullptr,
                           nullptr, &startup, &started),
            "starting " + program.string());
    if (!output.empty()) CloseHandle(startup.hStdOutput);
    CloseHandle(started.hThread);
    m_handle = reinterpret_cast<std::intptr_t>(started.hProcess);
}

Process::~Process() {
    if (m_handle == 0) return;  // a Unix program has no handle
    Kill();
    CloseHandle(HANDLE(m_handle));
}

std::optional<int> Process::Poll() {
    DWORD code = 0;
    if (WaitForSingleObject(HANDLE(m_handle), 0) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(HANDLE(m_handle), &code)) {
        m_exitCode = int(code);
    }
    return m_exitCode;
}

void Process::Kill() {
    TerminateProcess(HANDLE(m_handle), 1);
    Wait();
}

void Process::Protect(bool on) const {
    alignas(DWORD) BYTE everyone[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof everyone;
    CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size);
    alignas(DWORD) BYTE storage[256];
    auto* const list = reinterpret_cast<ACL*>(storage);
    InitializeAcl(list, sizeof storage, ACL_REVISION);
    AddAccessAllowedAce(list, ACL_REVISION, PROCESS_ALL_ACCESS & ~(on ? PROCESS_TERMINATE : 0), everyone);
    Require(SetSecurityInfo(HANDLE(m_handle), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            list, nullptr) == ERROR_SUCCESS,
            "SetSecurityInfo");
}

}  // namespace test
