#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/path_set.h"
#include "common/sync_file_info.h"
#include "engine/easy_handle.h"
#include "platform/file.h"
#include "platform/text.h"
#include "replace/files_op.h"
#include "trovan.h"

namespace trovan {

class CTrovanMng;
class ListDocument;

// The object that CreateITrovan handed out, and the same object for the library's own use. The destructor
// clears both, however the host came to call it.
extern ITrovan* g_pInstance;
extern CTrovanMng* g_pMng;

// Each text field holds what GetProxy copies out, and a terminator.
struct ProxySettings {
    int nProxyType = 0;
    char szProxyAddr[kProxyAddrSize + 1] = {};
    int nProxyPort = 0;
    int nUserAuth = 0;
    char szUserName[kProxyLoginSize + 1] = {};
    char szPassword[kProxyLoginSize + 1] = {};
};

// Marks the calling thread as running the host's code, from which the engine cannot be destroyed.
class HostCall {
public:
    HostCall() { ++s_depth; }
    ~HostCall() { --s_depth; }
    static bool IsUnderWay() { return s_depth > 0; }

private:
    static thread_local int s_depth;
};

// The engine. trovan.h has the contract of the public operations.
//
// No lock is held during a call of the host. Locks nest only in this order: the state file's, any other, the
// log's.
class CTrovanMng final : public ITrovan {
public:
    // Life cycle (trovan_mng.cpp)
    CTrovanMng();
    ~CTrovanMng();  // NOLINT(modernize-use-override): ITrovan's is not virtual for every compiler
    bool Init();
    int AddRef() override;
    void Release() override;
    unsigned GetFileCrc(const char* path, unsigned* size) override;
    unsigned GetBufferCrc(const void* buffer, unsigned length) override;

    // The log (log.cpp)
    void OpenLog(const char* name) override;
    void CloseLog() override;
    void WriteLog(int level, const char* format, ...) override;
    void WriteLogV(int level, const char* format, va_list arguments);
    void WriteLogW(int level, const WideChar* format, ...) override;
    void GetLogPath(char* buffer) override;

    // Callbacks (notifications.cpp)
    void SetNotifyCallback(NotifyCallback callback, void* context) override;
    void SetGetUrlCallback(GetUrlCallback callback, void* context) override;
    void NotifyHostLog(int level, const char* format, ...) TROVAN_PRINTF(3);
    void NotifyHostLogV(int level, const char* format, va_list arguments);
    void NotifyHostProgress(const char* localPath, const char* format, ...) TROVAN_PRINTF(3);
    void NotifyHostGroupBegin(std::uint32_t group);
    void NotifyHostGroupDone(std::uint32_t group, int restartMode);
    void NotifyHostGroupFailed(std::uint32_t group, int restartMode);
    void NotifyHostMemFile(const char* bytes, std::uint32_t count);
    void NotifyHostFileList(const FileList* list);

    // The network (net_options.cpp)
    void GetProxy(int* type, char* address, int* port, int* userAuth, char* userName,
                  char* password) override;
    void SetProxy(int type, const char* address, int port, int userAuth, const char* userName,
                  const char* password) override;
    bool DownloadUrl(const char* url, TransferCallback onData, void* data, TransferCallback onHeader,
                     void* headerData) override;

    // Sync control (sync.cpp)
    bool Sync(const char* name, bool start, const char* xml, unsigned length) override;
    void GetIniPath(char* buffer) override;

    // The replace run and the command lists (replace_run.cpp)
    bool Replace() override;
    bool RunBeforeCmds(int group);
    bool RunAfterCmds(int group);

private:
    static constexpr int kDefaultTaskTime = 30;  // minutes
    static constexpr int kDefaultBreakNum = 10;  // tries
    static constexpr int kSyncNameSize = 20;

    using CommandList = std::vector<std::string>;

    // An accepted start that the download thread has not yet taken up.
    struct WaitingRun {
        std::unique_ptr<char[]> xml;
        std::uint32_t length = 0;
        std::stop_source stop;  // its own, so that it never sees an earlier run's stop
    };

    // trovan_mng.cpp
    std::unique_ptr<EasyHandle> InitNetwork();
    void UninitNetwork();

    // log.cpp
    void AppendToLog(std::string_view bytes);

    // notifications.cpp
    using Listener = std::pair<NotifyCallback, void*>;
    std::optional<Listener> CurrentListener();
    void Notify(NotifyCode code, unsigned long long a, long long b);
    void NotifyText(NotifyCode code, unsigned long long a, const char* format, va_list arguments);
    // What the geturl callback makes of a fileurl; nothing without a callback.
    std::optional<std::string> CompleteUrl(const char* fileUrl);

    // lists.cpp. The readers report their own errors.
    enum class Reading {
        Complete,
        NotAList,   // the text is no XML, or lists no file
        Abandoned,  // for an unsafe path, an error on the way, or a stop
    };
    Reading LoadSyncList(const char* text, std::uint32_t length);
    void LoadReplaceList(FileGroup& files);  // leaves `files` empty on any error
    void ReadCommandLists(ListDocument& list);
    void ReadSettings(ListDocument& list);
    void SetCommandLists(CommandList before, CommandList after);
    // False if an older replace list is still in place.
    static bool SaveReplaceList(const char* text, std::uint32_t length);
    static std::string GetReplaceXmlPath();

    // filters.cpp. After a stop the two filters leave their work half done.
    void NotifyFileList(const FileGroup& files);
    void RemoveSyncedFiles(FileGroup& files, const std::stop_token& stop);
    void MarkDownloadedFiles(FileGroup& files, const std::stop_token& stop);
    void MarkIfDownloaded(SyncFileInfo& file, const std::stop_token& stop);
    void GroupFiles(FileGroup files);
    static bool HasListedCrc(const SyncFileInfo& file, const std::optional<CFilesOP::Checksum>& found);

    // net_options.cpp
    void ReadProxySettings();  // under m_csProxy
    void SetNetOptions(EasyHandle& handle, TransferCallback onData, void* data);
    bool SetProxyOptions(EasyHandle& handle);

    // download_file.cpp, on the download thread
    enum class Transfer { Complete, Failed, CannotResume };
    enum class Check { Passed, Mismatch, Stopped };
    bool DownloadFile(EasyHandle* handle, SyncFileInfo& file);
    static std::uint32_t GetResumePos(SyncFileInfo& file);
    bool PrepareDownloadFile(SyncFileInfo& file, std::uint32_t offset);
    Transfer DownloadOnce(EasyHandle& handle, SyncFileInfo& file, std::uint32_t offset);
    static Size WriteDataCallback(char* data, Size size, Size count, void* engine);
    Size OnWriteData(const char* data, Size size, Size count);
    bool StoreChunk(std::string_view chunk);
    void NotifyProgress();
    void EndCurrentFile(bool succeeded);
    Check CheckFileCrc(const SyncFileInfo& file);
    static void DeleteTempFile(SyncFileInfo& file, bool keepFile);

    // staging.cpp, on the download thread
    void RemoveBlockingLeftovers();

    // sync.cpp
    bool StartSync(const char* name, const char* xml, std::uint32_t length);
    void StopSync();
    void TakeWaitingRun();  // under m_csControl
    void FreeListCopy();
    platform::Error ClearFinished();
    [[nodiscard]] bool IsFinished() const;  // as the state file has it
    static void DownloadThread(CTrovanMng* engine);
    void DownloadThreadProc();
    bool PerformRun();
    [[nodiscard]] bool PrepareRun() const;
    bool DownloadAll();
    bool FinishRun(bool replaceListIsCurrent);
    bool WaitForEarlierInstalls();
    bool DownloadGroup(FileGroup& group, PathSet& stagedInRun);
    bool ClaimStagedPath(SyncFileInfo& file, PathSet& stagedInRun);
    void PauseUnlessStopped(std::chrono::milliseconds time);
    void FreeTaskList();
    // A token is only ever tested. In MinGW's libstdc++ 12 a std::stop_callback, and so any wait that takes
    // a token, can miss its wake-up and hang.
    [[nodiscard]] std::stop_token StopToken() const { return m_hStopEvent.get_token(); }

    // replace_run.cpp
    bool BeginReplaceRun();
    void InstallReplaceList();
    bool RunCommandList(CommandList& list);

    std::mutex m_csCallbacks;  // keeps each function together with its context
    NotifyCallback m_pfnNotify = nullptr;
    void* m_pNotifyCtx = nullptr;
    GetUrlCallback m_pfnGetUrl = nullptr;
    void* m_pGetUrlCtx = nullptr;

    std::mutex m_csProxy;
    ProxySettings m_Proxy;
    std::string m_szProxy;
    std::string m_szProxyUserPwd;

    std::mutex m_csLog;
    platform::File m_hLogFile;
    std::string m_szLogPath;
    std::atomic<bool> m_bLogOpen = false;  // lets a caller skip the formatting without the lock

    std::mutex m_csCommands;
    CommandList m_vecBeforeCmds;
    CommandList m_vecAfterCmds;

    // Keeps a start apart from an earlier run's writes to the state file. A stop does not wait for it.
    std::mutex m_csStateFile;

    // Who is at work. The download thread reads the stop signal and the list copy without the lock: while
    // it runs, no other thread replaces them.
    std::mutex m_csControl;
    std::condition_variable m_controlChanged;
    std::thread m_hDownloadThread;           // joined by the next start or the destructor
    bool m_bDownloading = false;             // the download thread has not yet done its last step
    bool m_bRunInForce = false;              // the last start's run is neither stopped nor over
    bool m_bReplacing = false;               // a Replace is past its test of the state file
    std::list<WaitingRun> m_lstWaitingRuns;  // all but the last have been stopped
    std::stop_source m_hStopEvent;
    char m_szSyncName[kSyncNameSize] = {};
    std::unique_ptr<char[]> m_pXmlData;
    std::uint32_t m_dwXmlLen = 0;

    std::atomic<bool> m_bStop = false;
    std::atomic<bool> m_bClosing = false;
    std::atomic<int> m_nTaskTime = kDefaultTaskTime;

    // The download thread's own.
    int m_nBreakNum = kDefaultBreakNum;
    std::list<FileGroup> m_lstDownloadTasks;
    SyncFileInfo* m_pCurFile = nullptr;
    platform::File m_hCurFile;
    std::uint32_t m_dwCurBytes = 0;

    // Unchanged between Init and the destructor.
    const std::string m_szIniPath;
    bool m_bCurlInitialised = false;
    std::unique_ptr<EasyHandle> m_pCurl;
    std::unique_ptr<CFilesOP> m_pFilesOP;
};

}  // namespace trovan
