// What a drosmel tells of its watch folder: whether it works it, stands by
// for another drosmel, finds it missing or works it without its lock. Each
// change of state is one line in the log, and the job list's frame shows
// the state's caption (its own caption while the folder is worked as usual).
#pragma once
#include <windows.h>

#include <string>

enum class FolderState { Working, Missing, Standby, HolderSilent, Unlocked };

class FolderStateReport {
public:
    // Tells the folder's state: a change in the log once, a new caption in
    // the frame. `holderText` is the lock file's line as a standby last read
    // it; `lockError` why the lock cannot be used.
    void Note(FolderState state, const char* watchDir, const std::string& holderText, DWORD lockError);
    FolderState State() const { return m_state; }

private:
    FolderState m_state = FolderState::Working;
    std::string m_frameCaption;   // empty: the frame's own caption
};
