// The application object and the program's entry. WinMain lives here, in
// the same object file as CWinApp, so that the program, which defines only
// its application object, links the entry with it.
#include "framework/app.h"

#include "framework/wnd.h"

namespace {

CWinApp* g_app = nullptr;

std::string ExecutableBaseName()
{
    char path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) return "application";
    std::string name(path, length);
    size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

}  // namespace

const MessageMap CWinApp::messageMap = MakeMessageMap(&CCmdTarget::messageMap);

CWinApp::CWinApp(const char* appName)
    : m_hInstance(GetModuleHandleA(nullptr)), m_appName(appName ? appName : ExecutableBaseName())
{
    m_pszAppName = m_appName.c_str();
    g_app = this;
}

CWinApp::~CWinApp()
{
    if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return 0;
}

int CWinApp::Run()
{
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    ExitInstance();
    return static_cast<int>(msg.wParam);
}

HICON CWinApp::LoadIcon(UINT id) const
{
    return ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id));
}

CWinApp* AfxGetApp()
{
    return g_app;
}

CWnd* AfxGetMainWnd()
{
    return g_app ? g_app->m_pMainWnd : nullptr;
}

const char* AfxGetAppName()
{
    static const std::string fallback = ExecutableBaseName();
    return g_app ? g_app->m_pszAppName : fallback.c_str();
}

int AfxWinMain()
{
    CWinApp* app = AfxGetApp();
    if (!app) return -1;
    try {
        if (!app->InitInstance()) return app->ExitInstance();
        return app->Run();
    } catch (...) {
        return -1;
    }
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return AfxWinMain();
}

// The resources are linked into the executable, so the module is always the
// executable's own.
HINSTANCE AfxGetResourceHandle()
{
    return GetModuleHandleA(nullptr);
}

HINSTANCE AfxFindResourceHandle(LPCSTR, LPCSTR)
{
    return AfxGetResourceHandle();
}
