// CWinApp: the one application object. The program defines a global object
// of a class derived from it; the framework's WinMain (app.cpp) runs that
// object: InitInstance, then the message loop when InitInstance returns
// TRUE, or ExitInstance at once when it returns FALSE.
#pragma once
#include <windows.h>
#include <string>
#include "framework/message_map.h"

class CWnd;

constexpr UINT ID_HELP = 0xE146;

class CWinApp : public CCmdTarget {
public:
    // With no name the application is named after its executable.
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;

    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // The message loop, until WM_QUIT; then ExitInstance.
    virtual int Run();

    // Icon resource `id` at the system's standard icon size; a shared
    // resource icon, never destroyed by the caller.
    HICON LoadIcon(UINT id) const;

    // The three-dimensional look of the dialogs' controls. The application
    // manifest asks for the themed common controls, which draw that look
    // themselves, so nothing is left to switch on.
    BOOL Enable3dControls() { return TRUE; }

    // The help command. No help file belongs to this program, so there is
    // nothing to open.
    void OnHelp() {}

    CWnd* m_pMainWnd = nullptr;
    HINSTANCE m_hInstance = nullptr;
    const char* m_pszAppName = nullptr;

private:
    std::string m_appName;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// The application's name, or the executable's when there is no application object.
const char* AfxGetAppName();

// What the program's WinMain does; returns the process's exit status.
int AfxWinMain();

// The module that holds the program's resources (dialog templates, strings,
// icons, bitmaps): the executable itself, in the program and in every test.
HINSTANCE AfxGetResourceHandle();
// The module holding resource `name` of `type` (RT_GROUP_ICON, RT_BITMAP, ...).
HINSTANCE AfxFindResourceHandle(LPCSTR name, LPCSTR type);
