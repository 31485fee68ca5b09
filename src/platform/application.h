// The life cycle of a library's application object.
#pragma once

namespace trovan::platform {

class CWinApp {
public:
    virtual ~CWinApp() = default;

    // Both run under the loader's lock: they may not start or join a thread, nor initialise libcurl.
    virtual bool InitInstance() { return true; }
    virtual int ExitInstance() { return 0; }
};

// A global of this class, defined after the application object, starts that at load and ends it at unload.
class LibraryStartup {
public:
    explicit LibraryStartup(CWinApp& app) : m_app(app), m_succeeded(app.InitInstance()) {}
    ~LibraryStartup() { m_app.ExitInstance(); }

    [[nodiscard]] bool Succeeded() const { return m_succeeded; }

private:
    CWinApp& m_app;
    bool m_succeeded;
};

}  // namespace trovan::platform
