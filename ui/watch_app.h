// CWatchApp: the program's application object. It refuses a second start
// (a window titled like the main window exists: restore it, bring it to the
// front, end with status 0) and otherwise runs the main window modally for
// the life of the program.
#pragma once
#include "framework/app.h"

class CWatchApp : public CWinApp {
public:
    CWatchApp() = default;
    ~CWatchApp() override = default;

    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;

    BOOL InitInstance() override;

private:
    static const MessageMapEntry messageEntries[];
};
