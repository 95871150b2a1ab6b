// What a drosmel tells of its watch folder: whether it works it, stands by
// for another drosmel, finds it missing or works it without its lock. Each
// change of state is one line in the log, and the job list's frame shows
// the state's caption (its own caption while the folder is worked as usual).
#pragma once
#include <windows.h>

#include <string>

#include "settings/settings_store.h"

enum class FolderState {
    Working,
    Missing,
    Standby,        // another drosmel holds the lock
    HolderSilent,   // and has not renewed its line for a minute
    Waiting,        // the lock file cannot be used just now: standing by
    Unlocked,       // no lock can be set up: worked without it
    Lost,           // the lock was found lost (its file replaced or gone, the hold unproved)
    HandedOver,     // given up by the watchdog while the watcher was stuck
};

class FolderStateReport {
public:
    // Tells the folder's state: a change in the log once, a new caption in
    // the frame. `holderText` is the lock file's line as a standby last read
    // it; `lockError` the error behind a lock that cannot be used or was
    // lost.
    void Note(FolderState state, const char* watchDir, const std::string& holderText, DWORD lockError);
    FolderState State() const { return m_state; }
    // The frame's caption was changed by someone else (the watchdog): the
    // next state is shown whatever it is.
    void CaptionChangedElsewhere() { m_frameCaption = "?"; }

private:
    FolderState m_state = FolderState::Working;
    std::string m_folder;         // the folder of that state
    std::string m_frameCaption;   // empty: the frame's own caption
};

// Whether the watch directory is also the done, error or log directory
// (under any of its names), which would list each job again after its
// move or take the log for jobs: such a folder is not worked. Told once in
// the log for each setting of the directories.
class FolderRoles {
public:
    // The other role, or null; `passBegins` at a pass's start, when a
    // directory that could not be opened before is looked at again.
    const char* ConflictOf(const WatchSettings& settings, bool passBegins);

private:
    WatchSettings m_checked = {};        // the directories last compared
    bool m_checkedOnce = false;
    bool m_checkedSettled = false;       // every one of them could be opened
    const char* m_checkedRole = nullptr;
};
