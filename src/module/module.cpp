// The library's application object and its two exports.
#include <memory>

#include "common/paths.h"
#include "common/report.h"
#include "engine/trovan_mng.h"
#include "platform/application.h"
#include "platform/process.h"

namespace trovan {
namespace {

class CTrovanApp : public platform::CWinApp {
public:
    // The installation is the folder of the process's executable, not of this library.
    bool InitInstance() override {
        bool found = false;
        Guarded([&] { found = SetHostFolder(platform::HostFolder().value_or("")); });
        return found && CWinApp::InitInstance();
    }

    // The engine and its threads are left alone: ending them is DestroyITrovan's work.
    int ExitInstance() override { return CWinApp::ExitInstance(); }
};

CTrovanApp theApp;
const platform::LibraryStartup g_startup(theApp);

}  // namespace
}  // namespace trovan

ITrovan* CreateITrovan() {
    using trovan::g_pInstance;
    if (g_pInstance != nullptr || !trovan::g_startup.Succeeded()) return g_pInstance;
    trovan::Guarded([] {
        auto engine = std::make_unique<trovan::CTrovanMng>();
        if (engine->Init()) g_pInstance = engine.release();
    });
    return g_pInstance;
}

void DestroyITrovan() {
    if (trovan::g_pInstance != nullptr) trovan::g_pInstance->Release();
}
