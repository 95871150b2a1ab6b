#include "jobs/folder_state.h"

#include <cstring>

#include "base/bounded_text.h"
#include "base/resource_text.h"
#include "jobs/activity_log.h"
#include "jobs/job_list_window.h"
#include "jobs/job_outcome.h"
#include "jobs/watch_lock.h"
#include "res/resource.h"

// The folder's state is told in the job list's frame, and each change in
// the log once: a missing watch directory and its return, a standby and the
// drosmel it waits for, a holder that no longer answers, a lock that cannot
// be set up, and a takeover. The frame has its own caption back while the
// folder is worked as usual.
void FolderStateReport::Note(FolderState state, const char* watchDir, const std::string& holderText, DWORD lockError)
{
    const FolderState before = m_state;
    // The pass of a folder worked as before has nothing to tell.
    if (state == before && state == FolderState::Working && m_frameCaption.empty() && m_folder == watchDir) return;
    const bool sameFolder = m_folder == watchDir;
    m_state = state;
    m_folder = watchDir;
    HolderLine holder;
    const bool known = ParseHolderLine(holderText, &holder);
    const std::string who = DescribeHolder(holderText);
    const char* lastSeen = known ? holder.lastSeen.c_str() : "?";
    char message[kLogMessageCapacity];
    message[0] = '\0';
    if (state != before || !sameFolder) {
        switch (state) {
        case FolderState::Missing:
            FormatText(message, sizeof message, "Watch directory %s not found", watchDir);
            break;
        case FolderState::Standby:
            if (before == FolderState::HolderSilent) break;
            if (known)
                FormatText(message, sizeof message, "Standby: %s is worked by %s (process %lu)", watchDir, who.c_str(),
                           holder.process);
            else
                FormatText(message, sizeof message, "Standby: %s is worked by %s", watchDir, who.c_str());
            break;
        case FolderState::HolderSilent:
            FormatText(message, sizeof message, "Standby: %s, which holds %s, has not been seen since %s", who.c_str(),
                       watchDir, lastSeen);
            break;
        case FolderState::Waiting:
            FormatText(message, sizeof message,
                       "Standby: lock file of %s cannot be used now (error %lu); no job is worked until it can",
                       watchDir, static_cast<unsigned long>(lockError));
            break;
        case FolderState::Unlocked:
            FormatText(message, sizeof message,
                       "Lock file of %s cannot be used (error %lu); its jobs are worked without it, and another "
                       "drosmel may work them too",
                       watchDir, static_cast<unsigned long>(lockError));
            break;
        case FolderState::Lost:
            FormatText(message, sizeof message,
                       "Lock of %s lost: its lock file was replaced or removed, or the hold could not be proved "
                       "(error %lu); no job is worked until it is held again",
                       watchDir, static_cast<unsigned long>(lockError));
            break;
        case FolderState::HandedOver:
            // The watchdog has said it, while the watcher was stuck.
            break;
        case FolderState::Working:
            // "Took over" only from a holder this drosmel stood by for: the
            // first claim of a folder nobody held is no takeover.
            if (sameFolder && (before == FolderState::Standby || before == FolderState::HolderSilent))
                FormatText(message, sizeof message, "Took over %s from %s", watchDir, who.c_str());
            else if (sameFolder && (before == FolderState::Lost || before == FolderState::HandedOver))
                FormatText(message, sizeof message, "Holds the lock of %s again", watchDir);
            else if (sameFolder && before == FolderState::Missing)
                FormatText(message, sizeof message, "Watch directory %s is there again", watchDir);
            else if (before != FolderState::Working && before != FolderState::Missing)
                FormatText(message, sizeof message, "Works %s", watchDir);
            break;
        }
    }
    if (message[0] != '\0') WriteLog(message);

    char caption[kFrameCaptionCapacity] = "";
    switch (state) {
    case FolderState::Working:
        break;
    case FolderState::Missing:
        FormatResourceText(caption, IDS_WATCH_DIR_MISSING, watchDir);
        break;
    case FolderState::Standby:
        FormatResourceText(caption, IDS_STANDBY, who.c_str(), watchDir);
        break;
    case FolderState::HolderSilent:
        FormatResourceText(caption, IDS_STANDBY_SILENT, lastSeen, who.c_str(), watchDir);
        break;
    case FolderState::Waiting:
        FormatResourceText(caption, IDS_LOCK_WAITING, static_cast<unsigned long>(lockError), watchDir);
        break;
    case FolderState::Unlocked:
        FormatResourceText(caption, IDS_NO_LOCK, static_cast<unsigned long>(lockError), watchDir);
        break;
    case FolderState::Lost:
        FormatResourceText(caption, IDS_LOCK_LOST, static_cast<unsigned long>(lockError), watchDir);
        break;
    case FolderState::HandedOver:
        FormatResourceText(caption, IDS_HANDED_OVER, watchDir);
        break;
    }
    if (m_frameCaption == caption) return;
    m_frameCaption = caption;
    ShowFrameCaption(caption[0] != '\0' ? caption : nullptr, watchDir);
}

// The directories are compared only when their settings change, and once a
// pass while one of them cannot be opened (it may yet appear as another name
// of the watch directory): a pass that lists nothing stays as cheap as a
// plain listing, and a job as cheap as its own work. A conflict is logged
// once for each setting of the directories, so a new setting that conflicts
// again is told again.
const char* FolderRoles::ConflictOf(const WatchSettings& settings, bool passBegins)
{
    const bool sameSetting = m_checkedOnce && strcmp(settings.WatchDir, m_checked.WatchDir) == 0 &&
                             strcmp(settings.DoneDir, m_checked.DoneDir) == 0 &&
                             strcmp(settings.ErrorDir, m_checked.ErrorDir) == 0;
    if (sameSetting && (m_checkedSettled || !passBegins)) return m_checkedRole;
    const char* before = sameSetting ? m_checkedRole : nullptr;
    m_checked = settings;
    m_checkedOnce = true;
    m_checkedRole = WatchDirAlsoServesAs(settings, &m_checkedSettled);
    if (m_checkedRole && !(before && strcmp(before, m_checkedRole) == 0)) {
        char message[kLogMessageCapacity];
        FormatText(message, sizeof message, "Watch directory %s is also the %s directory; no job is worked",
                   settings.WatchDir, m_checkedRole);
        WriteLog(message);
    }
    return m_checkedRole;
}
