// Failures on demand, on Linux. A test program links this library ahead of the engine, so the engine's
// calls of the C library and of libcurl pass through it. The engine itself has no means of injection.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace test::faults {

struct Call {
    std::string_view name;  // "open", "write", "rename", "curl_global_init", ...
    std::string path;       // the file that it works on, if any; a rename's target
};

// Runs before each call, on the caller's thread. It returns 0 to let the call happen, or the errno that
// the call is to fail with. Its own calls are not seen.
using Hook = std::function<int(const Call&)>;
void SetHook(Hook hook);

// Fails every call of this name on a path that holds `pathPart`.
inline void Fail(const std::string& name, const std::string& pathPart, int error) {
    SetHook([=](const Call& call) {
        return call.name == name && call.path.find(pathPart) != std::string::npos ? error : 0;
    });
}

// Whoever opens the system's certificate bundle gets this file instead; empty undoes that.
void ReplaceCertificateBundle(const char* path);

}  // namespace test::faults
