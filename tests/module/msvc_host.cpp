// A host built for MSVC's ABI, without any runtime library. It calls every slot of ITrovan, and exits with
// the number of the first line whose check fails, or 0.
//
// It expects "list.xml" beside it, whose one file's fileurl lacks only its scheme.
#include <trovan.h>

extern "C" {
void* LoadLibraryA(const char* name);
int FreeLibrary(void* library);
void* GetModuleHandleA(const char* name);
void* GetProcAddress(void* library, const char* name);
int _lopen(const char* path, int mode);
unsigned _lread(int file, void* buffer, unsigned size);
char* lstrcatA(char* text, const char* more);
int lstrcmpA(const char* one, const char* other);
int lstrlenA(const char* text);
void Sleep(unsigned milliseconds);
[[noreturn]] void ExitProcess(unsigned code);
}

#define CHECK(condition) ((condition) ? void() : ExitProcess(__LINE__))

namespace {

char g_list[1024];
char g_url[1024];
char g_path[trovan::kPathSize];
char g_address[trovan::kProxyAddrSize];
char g_login[trovan::kProxyLoginSize];
volatile bool g_installed;
trovan::Size g_received;

bool EndsWith(const char* text, const char* end) {
    return lstrlenA(text) >= lstrlenA(end) && lstrcmpA(text + lstrlenA(text) - lstrlenA(end), end) == 0;
}

void OnNotify(void*, int code, unsigned long long a, long long b) {
    if (code == trovan::NOTIFY_FILELIST) {
        const auto* const list = reinterpret_cast<const trovan::FileList*>(a);
        CHECK(list->last - list->first == 1 && lstrcmpA(*list->first, "a.txt") == 0);
    }
    CHECK(code != trovan::NOTIFY_GROUP_FAILED && !(code == trovan::NOTIFY_LOG && a == trovan::LEVEL_ERROR));
    if (code == trovan::NOTIFY_GROUP_DONE) g_installed = a == 1 && b == trovan::RESTART_DEFAULT;
}

void OnGetUrl(void*, trovan::CString* url) { *url = lstrcatA(lstrcatA(g_url, "http://"), url->GetString()); }

trovan::Size OnData(char*, trovan::Size size, trovan::Size count, void*) {
    g_received += size * count;
    return size * count;
}

}  // namespace

extern "C" void Start() {
    void* const library = LoadLibraryA("trovan.dll");
    CHECK(library != nullptr);
    const auto create = reinterpret_cast<decltype(&CreateITrovan)>(GetProcAddress(library, "CreateITrovan"));
    const auto destroy =
        reinterpret_cast<decltype(&DestroyITrovan)>(GetProcAddress(library, "DestroyITrovan"));
    ITrovan* engine = create();
    CHECK(engine != nullptr && engine->AddRef() == 1);

    engine->OpenLog("msvc");
    engine->WriteLog(trovan::LEVEL_INFO, "narrow %s %I64d", "text", 1LL << 40);
    engine->WriteLogW(trovan::LEVEL_INFO, L"wide %s", L"text");
    engine->GetLogPath(g_path);
    CHECK(EndsWith(g_path, "\\msvc.log"));
    engine->GetIniPath(g_path);
    CHECK(EndsWith(g_path, "\\downspin.ini"));

    int type = 0;
    int number = 1;
    engine->SetProxy(trovan::PROXY_SOCKS5, "proxy", 1, 1, "user", "password");
    engine->GetProxy(&type, g_address, &number, &number, g_login, g_login);
    CHECK(type == trovan::PROXY_NONE && number == 0);
    CHECK(engine->GetBufferCrc("123456789", 9) == 0xCBF43926);

    engine->SetNotifyCallback(OnNotify, g_list);
    engine->SetGetUrlCallback(OnGetUrl, nullptr);
    CHECK(engine->Sync("msvc", true, g_list, _lread(_lopen("list.xml", 0), g_list, sizeof g_list)));
    while (!g_installed) Sleep(5);
    unsigned size = 0;
    CHECK(engine->GetFileCrc("a.txt", &size) == 0xCBF43926 && size == 9);
    CHECK(engine->DownloadUrl(g_url, OnData, nullptr, nullptr, nullptr) && g_received == 9);
    CHECK(engine->Replace());
    engine->CloseLog();
    engine->WriteLog(trovan::LEVEL_INFO, "after the close");

    // Slots 0 and 2 each end the engine: the next one knows no log.
    delete engine;
    engine = create();
    engine->GetLogPath(g_path);
    CHECK(g_path[0] == 0);
    engine->OpenLog("second");
    engine->Release();
    create()->GetLogPath(g_path);
    CHECK(g_path[0] == 0);

    destroy();
    CHECK(FreeLibrary(library) != 0 && GetModuleHandleA("trovan.dll") == nullptr);
    ExitProcess(0);
}
