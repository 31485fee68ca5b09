// Trovan: an update engine that a host loads to bring its own installation up to date.
//
// Text. Narrow text is in the system's ANSI code page on Windows and in code page 936 on Linux, paths
// included. The engine's own messages are code page 936 bytes on both.
//
// Threads. Call the two exports and ITrovan from one thread at a time. The engine has two threads of its
// own: one download thread while a sync is under way, and a replace thread for its whole life.
//
// Callbacks come on any of these three, at times at the same moment, and never under a lock of the
// engine's. From a callback a host may call every operation of ITrovan except Release (and not
// DestroyITrovan); Replace has a condition of its own. A callback must not throw: the engine drops what it
// can catch, but the DLL cannot catch an exception of MSVC's. No exception of its own leaves the library.
#ifndef TROVAN_H
#define TROVAN_H

// The built-in types are used throughout, so that this header needs no other. On both platforms int has
// 32 bits and long long 64.
namespace trovan {

using Size = decltype(sizeof 0);

#ifdef _WIN32
using WideChar = wchar_t;
#else
using WideChar = char16_t;
#endif

// Sizes in bytes of the buffers that a host passes.
constexpr int kPathSize = 260;       // GetLogPath, GetIniPath
constexpr int kProxyAddrSize = 19;   // GetProxy: the address
constexpr int kProxyLoginSize = 15;  // GetProxy: the user name, the password

enum LogLevel : int { LEVEL_INFO = 0, LEVEL_ERROR = 1, LEVEL_WARNING = 2 };

enum ProxyType : int { PROXY_NONE = -1, PROXY_HTTP = 0, PROXY_SOCKS4 = 4, PROXY_SOCKS5 = 5 };

// A group's mode is 2 if one of its files is listed with restart="2", else 3 if one has "3", else 1.
// The engine restarts nothing; what a mode asks for is between the host and the author of its lists.
enum RestartMode : int { RESTART_DEFAULT = 1, RESTART_MODE_2 = 2, RESTART_MODE_3 = 3 };

// What a notification says, with its values `a` and `b`. Whatever they point to is valid only during the
// call. A group number arrives as a 32-bit value without its sign.
enum NotifyCode : int {
    NOTIFY_LOG = 0,           // a: LogLevel; b: const char*, at most 2047 bytes. Any thread.
    NOTIFY_PROGRESS = 1,      // a: const char*, the localpath; b: "1.5K/4.0K 37.50%". Download thread.
    NOTIFY_GROUP_BEGIN = 2,   // a: group number. Replace thread.
    NOTIFY_GROUP_DONE = 3,    // a: group number; b: RestartMode. Replace thread.
    NOTIFY_GROUP_FAILED = 4,  // a: group number; b: RestartMode. Replace thread, after the rollback.
    NOTIFY_MEMFILE = 5,       // a: the verified bytes of a memory file; b: their count. Download thread.
    NOTIFY_FILELIST = 6,      // a: const FileList*. Download thread.
};

// The localpath of every file of a sync list, in list order.
struct FileList {
    const char* const* first;
    const char* const* last;  // one past the last element
    const char* const* end;   // end of the storage; it tells a host nothing
};

// The text that the geturl callback rewrites. It belongs to the engine and is changed only by the
// engine's code, so host and library may have different compilers and heaps. It is not MFC's class.
class CString {
public:
    CString(const CString&) = delete;
    CString& operator=(const CString&) = delete;

    // Valid until the next assignment or the end of the callback.
    const char* GetString() const { return m_text; }

    // Copies a text of any length, which may lie inside the present one. Null counts as empty.
    CString& operator=(const char* text) {
        m_assign(this, text);
        return *this;
    }

protected:
    using Assign = void (*)(CString* self, const char* text);

    explicit CString(Assign assign) : m_assign(assign) {}
    ~CString() = default;

    const char* m_text = "";

private:
    Assign m_assign;
};

}  // namespace trovan

// `code` is a trovan::NotifyCode. The thread that raised the notification waits for the callback.
using NotifyCallback = void (*)(void* context, int code, unsigned long long a, long long b);

// Called on the download thread before every transfer. `url` holds the file's fileurl; the callback
// assigns the full address to it.
using GetUrlCallback = void (*)(void* context, trovan::CString* url);

// Receives `size * count` bytes and returns how many it took; any other number aborts the transfer.
using TransferCallback = trovan::Size (*)(char* data, trovan::Size size, trovan::Size count, void* user);

class ITrovan {
public:
#if defined(_WIN32) && !defined(_MSC_VER)
    // Slot 0 is the one slot that MSVC gives a virtual destructor. GCC would give it two and shift all
    // that follow, so here it is spelt out. Call Release instead.
    virtual void* DeletingDestructor(unsigned /*flags*/) {
        void* const self = this;
        Release();
        return self;
    }

protected:
    ~ITrovan() = default;

public:
#else
    virtual ~ITrovan() = default;
#endif

    // Always 1: nothing is counted.
    virtual int AddRef() = 0;

    // Destroys the engine at once, exactly as DestroyITrovan does.
    virtual void Release() = 0;

    // Creates or empties "<name>.log" in the host's folder. Does nothing while a log is open; a file that
    // cannot be created leaves the log closed. Only CloseLog closes it, not the engine's destruction.
    virtual void OpenLog(const char* name) = 0;
    virtual void CloseLog() = 0;

    // Append one printf-style line, cut to 1900 units, if a log is open. WriteLogW writes UTF-16LE into
    // the same file; its %s takes wide text on both platforms. long double is not supported: compilers pass
    // it in different ways, and a conversion such as %Lf can crash the DLL. Pass a double, with %f.
    virtual void WriteLog(int level, const char* format, ...) = 0;
    virtual void WriteLogW(int level, const trovan::WideChar* format, ...) = 0;

    // Reads the user's proxy settings anew. All six pointers must be valid. Exactly kProxyAddrSize and
    // kProxyLoginSize bytes are written, padded with zeros: a text that fills them has no terminator.
    virtual void GetProxy(int* type, char* address, int* port, int* userAuth, char* userName,
                          char* password) = 0;

    // Has no effect on transfers or on GetProxy, which always read the user's settings.
    virtual void SetProxy(int type, const char* address, int port, int userAuth, const char* userName,
                          const char* password) = 0;

    // Notifications go out only while both the function and the context are set. One that is under way
    // on another thread still ends in the former function, so keep a context until the engine is gone.
    virtual void SetNotifyCallback(NotifyCallback callback, void* context) = 0;

    // With `start` set: copies `length` bytes of the list `xml`, starts a run and returns at once. False,
    // with a message, if it was not started, as during an earlier run that nobody stopped. Once that run
    // has been stopped, or has notified that all groups are downloaded, a start is accepted, and the new
    // run begins when the earlier one has let go. Until then the earlier one may still send notifications.
    //
    // Runs end in the order of their starts, and every start that returned true gets exactly one end in
    // the log (the host's guide has the texts). So the Nth end is that of the Nth accepted start. The state
    // file's "finished" reads 0 when a start returns, and no earlier run can make it 1.
    //
    // With `start` clear: stops the run, also one that has not begun yet, waits for it no longer than
    // 100 ms, and returns true. A run that sits in a callback ends when the callback does. Groups that were
    // downloaded in full are still installed, and a partial file resumes in the next sync.
    virtual bool Sync(const char* name, bool start, const char* xml, unsigned length) = 0;

    // Installs, as one group, what the last sync downloaded but did not install; refused with a warning
    // unless that sync downloaded everything. Blocks until the groups queued before it and its own have
    // been dealt with, so the replace thread's callbacks must not wait for the calling thread. Called from
    // such a callback, or inside another Replace, it warns and returns. The result is always true: the
    // outcome is in the notifications.
    virtual bool Replace() = 0;

    // Copy the path of the last log opened (empty before that) and of the state file into a buffer of
    // kPathSize bytes.
    virtual void GetLogPath(char* buffer) = 0;
    virtual void GetIniPath(char* buffer) = 0;

    // The CRC-32 of a file; 0 also if it is missing or unreadable. `size`, unless null, gets the low 32
    // bits of the length once the file is open.
    virtual unsigned GetFileCrc(const char* path, unsigned* size) = 0;
    virtual unsigned GetBufferCrc(const void* buffer, unsigned length) = 0;

    // Required for a sync. The context may be null.
    virtual void SetGetUrlCallback(GetUrlCallback callback, void* context) = 0;

    // Fetches one address on the calling thread, with the user's proxy and the time limit of the last
    // sync list (30 minutes before any). False if the transfer failed or the HTTP status is 400 or above;
    // the callbacks get an error page all the same. Redirects are not followed. `onHeader` may be null,
    // with null `headerData`.
    virtual bool DownloadUrl(const char* url, TransferCallback onData, void* data, TransferCallback onHeader,
                             void* headerData) = 0;
};

extern "C" {

// The one engine of the process, created by the first call. Null if it cannot be initialised: libcurl
// fails, or the path of the host's folder is too long or cannot be written in the code page.
ITrovan* CreateITrovan();

// Destroys the engine, if there is one. It stops a sync, rolls back a group that is half installed, drops
// the groups still queued, and waits for both threads. So call it
//   - before the library is unloaded, but not from DllMain or a static destructor;
//   - not on a thread that a callback may be waiting for, nor holding a lock that a callback takes;
//   - not from a callback, where it is refused with an error in the log.
void DestroyITrovan();
}

#endif  // TROVAN_H
