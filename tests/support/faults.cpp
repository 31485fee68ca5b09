#include "support/faults.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <list>

namespace test::faults {
namespace {

std::atomic<const Hook*> g_hook = nullptr;
thread_local bool t_inHook = false;
char g_bundle[PATH_MAX];

std::string PathOf(const char* path) { return path; }

std::string PathOf(int descriptor) {
    char path[PATH_MAX];
    const ssize_t length =
        readlink(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), path, sizeof path);
    return length > 0 ? std::string(path, length) : "";
}

template <typename Subject>
bool Fails(const char* name, Subject subject) {
    const Hook* const hook = g_hook;
    if (hook == nullptr || t_inHook) return false;
    const int before = errno;
    t_inHook = true;
    const int error = (*hook)({name, PathOf(subject)});
    t_inHook = false;
    errno = error != 0 ? error : before;
    return error != 0;
}

const char* Redirected(const char* path) {
    return g_bundle[0] != 0 && std::strcmp(path, "/etc/ssl/certs/ca-certificates.crt") == 0 ? g_bundle : path;
}

}  // namespace

void SetHook(Hook hook) {
    // Another thread may still be inside a former hook, so none is ever freed.
    static auto* const kept = new std::list<Hook>;
    g_hook = hook ? &kept->emplace_back(std::move(hook)) : nullptr;
}

void ReplaceCertificateBundle(const char* path) { std::snprintf(g_bundle, sizeof g_bundle, "%s", path); }

}  // namespace test::faults

using test::faults::Fails;
using test::faults::Redirected;

#define REAL(name) reinterpret_cast<decltype(&name)>(dlsym(RTLD_NEXT, #name))
#define UNLESS_FAILING(name, subject, failure, ...) \
    (Fails(#name, subject) ? failure : REAL(name)(__VA_ARGS__))

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = (flags & O_CREAT) != 0 ? va_arg(arguments, mode_t) : 0;
    va_end(arguments);
    return UNLESS_FAILING(open, path, -1, path, flags, mode);
}

// A close that fails has still released the descriptor.
int close(int file) {
    const bool fails = Fails("close", file);
    const int result = REAL(close)(file);
    return fails ? -1 : result;
}

ssize_t read(int file, void* data, size_t size) { return UNLESS_FAILING(read, file, -1, file, data, size); }
ssize_t write(int file, const void* data, size_t size) {
    return UNLESS_FAILING(write, file, -1, file, data, size);
}
int stat(const char* path, struct stat* out) noexcept { return UNLESS_FAILING(stat, path, -1, path, out); }
int lstat(const char* path, struct stat* out) noexcept { return UNLESS_FAILING(lstat, path, -1, path, out); }
int chmod(const char* path, mode_t mode) noexcept { return UNLESS_FAILING(chmod, path, -1, path, mode); }
int mkdir(const char* path, mode_t mode) noexcept { return UNLESS_FAILING(mkdir, path, -1, path, mode); }
int rmdir(const char* path) noexcept { return UNLESS_FAILING(rmdir, path, -1, path); }
int unlink(const char* path) noexcept { return UNLESS_FAILING(unlink, path, -1, path); }
int rename(const char* from, const char* to) noexcept { return UNLESS_FAILING(rename, to, -1, from, to); }
DIR* opendir(const char* path) { return UNLESS_FAILING(opendir, path, nullptr, path); }
int kill(pid_t id, int signal) noexcept { return UNLESS_FAILING(kill, "", -1, id, signal); }

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) noexcept {
    return UNLESS_FAILING(renameat2, to, -1, fromFolder, from, toFolder, to, flags);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*entry)(void*),
                   void* data) noexcept {
    return UNLESS_FAILING(pthread_create, "", EAGAIN, thread, attributes, entry, data);
}

FILE* fopen(const char* path, const char* mode) { return REAL(fopen)(Redirected(path), mode); }
FILE* fopen64(const char* path, const char* mode) { return REAL(fopen64)(Redirected(path), mode); }

// Only the time limit is shown to the hook, in place of a path.
int curl_easy_setopt(void* handle, int option, ...) {
    constexpr int kTimeoutOption = 13;
    va_list arguments;
    va_start(arguments, option);
    const long value = va_arg(arguments, long);
    va_end(arguments);
    if (option == kTimeoutOption) Fails("CURLOPT_TIMEOUT", std::to_string(value).c_str());
    return REAL(curl_easy_setopt)(handle, option, value);
}

int curl_global_init(long flags) { return UNLESS_FAILING(curl_global_init, "", 2, flags); }
void curl_global_cleanup() { UNLESS_FAILING(curl_global_cleanup, "", void()); }
void* curl_easy_init() { return UNLESS_FAILING(curl_easy_init, "", nullptr); }
}
