// The watch loop, the job steps, and the one place where a job's outcome is
// carried out.
//
// The change notification is armed at start and renewed only after a wait
// that runs out. Once it fires it is never re-armed and stays signalled, so
// from the first noticed change on the directory is scanned every pass,
// 300 ms apart, for the life of the process.
//
// A pass works jobs only while this drosmel holds the watch folder's lock
// (jobs/watch_lock.h); while another one holds it, this one stands by and
// tries again on every pass.
#include "jobs/watcher.h"

#include <bitset>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <iterator>
#include <new>

#include "base/bounded_text.h"
#include "base/program_start.h"
#include "base/resource_text.h"
#include "base/stdio_file.h"
#include "base/unique_handle.h"
#include "jobs/activity_log.h"
#include "jobs/alarm_job.h"
#include "jobs/file_edge.h"
#include "jobs/job_file.h"
#include "jobs/job_list_window.h"
#include "jobs/module_job.h"
#include "jobs/watch_lock.h"
#include "res/resource.h"

namespace {

// "%s.\%s" of the longest watch directory (127) and pattern (39).
constexpr size_t kSearchPatternCapacity = 127 + 2 + 39 + 1;
// "<reference>_<stem>(<number>)<ext>" of the longest reference and name.
constexpr size_t kArchiveNameCapacity = 79 + 1 + 259 + 6 + 1;
// The longest reference a job can get: eight characters (Parts' rules:
// an eight-character RefNbr or a time in hexadecimal).
const char kLongestReference[] = "ffffffff";

// The wait limit: the setting times 1000 in 32 bits, taken as unsigned, so
// a negative setting waits nearly 50 days unless a change ends the wait.
DWORD WaitLimitMs(int timeoutSeconds)
{
    return static_cast<DWORD>(static_cast<uint32_t>(timeoutSeconds) * 1000u);
}

void FormatRowDateTime(JobRow& row)
{
    std::time_t now = std::time(nullptr);
    FormatDateTime(row.dateTime, sizeof row.dateTime, *std::localtime(&now), " ");
}

// Whether the open file still has the size and last-write time the listing
// gave.
bool SameAsListed(HANDLE file, const WIN32_FIND_DATAA& listed)
{
    LARGE_INTEGER size = {};
    FILETIME lastWrite = {};
    if (!GetFileSizeEx(file, &size) || !GetFileTime(file, nullptr, nullptr, &lastWrite)) return false;
    return static_cast<DWORD>(size.QuadPart >> 32) == listed.nFileSizeHigh &&
           static_cast<DWORD>(size.QuadPart) == listed.nFileSizeLow &&
           CompareFileTime(&lastWrite, &listed.ftLastWriteTime) == 0;
}

bool FormatArchivePath(char* out, size_t capacity, const char* directory, const char* reference,
                       const char* entryName, int number)
{
    char name[kArchiveNameCapacity];
    return FormatArchiveName(name, sizeof name, reference, entryName, number) &&
           FormatJoinedPath(out, capacity, directory, name);
}

// Whether every archive path this entry could get (either directory, the
// longest reference, the highest number) fits the platform's limit: a job
// that could not be archived is not worked.
bool ArchivePathsFit(const char* entryName, const JobDirs& dirs)
{
    for (const char* directory : {dirs.done, dirs.error}) {
        char path[kArchivePathCapacity];
        if (!FormatArchivePath(path, sizeof path, directory, kLongestReference, entryName, kMaxArchiveNumber) ||
            !fileedge::Fits(path))
            return false;
    }
    return true;
}

// The lowest number, `from` or above, whose archive name no file in the
// directory holds, the names compared without regard to case as the file
// system compares them; 0 when every number up to kMaxArchiveNumber is
// taken.
int LowestFreeArchiveNumber(const char* directory, const char* reference, const char* entryName, int from)
{
    char any[kArchiveNameCapacity];
    char pattern[kArchivePathCapacity];
    if (!FormatArchiveName(any, sizeof any, reference, entryName, 0) ||
        !FormatJoinedPath(pattern, sizeof pattern, directory, any))
        return from <= kMaxArchiveNumber ? from : 0;
    // The bracketed number begins where the stem ends.
    const char* bracket = strstr(any, "(*)");
    const size_t before = bracket ? static_cast<size_t>(bracket - any) : 0;
    std::bitset<kMaxArchiveNumber + 1> taken;
    WIN32_FIND_DATAA entry;
    UniqueFind search(fileedge::FindFirst(pattern, &entry));
    if (bracket && search.valid()) {
        do {
            const char* name = entry.cFileName;
            if (strlen(name) < before + 3 || _strnicmp(name, any, before) != 0 || name[before] != '(') continue;
            // Only the numbers this program writes: "(2)", never "(02)" or "(+2)".
            const char* digits = name + before + 1;
            if (*digits < '1' || *digits > '9') continue;
            char* end = nullptr;
            const long number = strtol(digits, &end, 10);
            if (*end != ')' || _stricmp(end + 1, bracket + 3) != 0) continue;
            if (number >= 1 && number <= kMaxArchiveNumber) taken.set(static_cast<size_t>(number));
        } while (FindNextFileA(search.get(), &entry));
    }
    for (int number = from; number <= kMaxArchiveNumber; ++number)
        if (!taken.test(static_cast<size_t>(number))) return number;
    return 0;
}

ULONGLONG AsNumber(const FILETIME& time)
{
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

bool IsDeviceName(const char* name)
{
    // The part before the first full stop, trailing blanks dropped, as the
    // platform reads it: "nul.job", "NUL .txt" and "com1.a.b" are devices.
    char base[16];
    size_t length = 0;
    while (name[length] != '\0' && name[length] != '.' && length < sizeof base - 1) {
        base[length] = name[length];
        ++length;
    }
    if (name[length] != '\0' && name[length] != '.') return false;   // longer than any device name
    while (length > 0 && base[length - 1] == ' ') --length;
    base[length] = '\0';
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (_stricmp(base, device) == 0) return true;
    // COM1 to COM9 and LPT1 to LPT9, also with the superscript digits 1 to 3.
    if (length == 4 && (_strnicmp(base, "COM", 3) == 0 || _strnicmp(base, "LPT", 3) == 0)) {
        const unsigned char digit = static_cast<unsigned char>(base[3]);
        return (digit >= '1' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
    }
    return false;
}

bool FormatJoinedPath(char* out, size_t capacity, const char* directory, const char* name)
{
    // "%s.\%s" names the entry inside the directory whether or not the text
    // ends with a backslash, since the platform drops a trailing full stop.
    // A text that itself ends in a full stop or a blank ("\lum\log\.")
    // would lose more than the added one: such a text gets the backslash
    // alone. So does a "\\?\" text, whose paths the platform takes as they
    // are: there ".\" would name a folder "." that is not there.
    const size_t length = strlen(directory);
    const char last = length > 0 ? directory[length - 1] : '\0';
    if (strncmp(directory, "\\\\?\\", 4) == 0)
        return FormatText(out, capacity, "%s%s%s", directory, last == '\\' ? "" : "\\", name);
    if (last == '.' || last == ' ') return FormatText(out, capacity, "%s\\%s", directory, name);
    return FormatText(out, capacity, "%s.\\%s", directory, name);
}

namespace {

// The pattern's characters as the platform's own matching reads them: "*"
// followed by "." stops before the name's last full stop, "?" matches one
// character or nothing at a full stop or the name's end, and a "." before
// "?" or "*" also matches the name's end.
enum : char { kAnyRun = 1, kRunToLastDot = 2, kOneOrNone = 3, kDotOrEnd = 4 };

// Whether the pattern's tokens match the whole name, by their rows of
// matches from the pattern's end backwards: no pattern, however many stars
// it holds, takes more than its length times the name's.
bool MatchTokens(const char* pattern, const char* name)
{
    const size_t length = strlen(name);
    const char* lastDot = strrchr(name, '.');
    const size_t lastDotAt = lastDot ? static_cast<size_t>(lastDot - name) : length + 1;
    bool after[MAX_PATH + 1];   // the rest of the pattern from the token after this one
    bool here[MAX_PATH + 1];
    if (length > MAX_PATH) return false;
    for (size_t j = 0; j <= length; ++j) after[j] = j == length;
    for (size_t i = strlen(pattern); i-- > 0;) {
        const char token = pattern[i];
        for (size_t j = length + 1; j-- > 0;) {
            const bool atEnd = j == length;
            switch (token) {
            case kAnyRun:
                here[j] = after[j] || (!atEnd && here[j + 1]);
                break;
            case kRunToLastDot:
                here[j] = after[j] || (!atEnd && j != lastDotAt && here[j + 1]);
                break;
            case kOneOrNone:
                here[j] = !atEnd && name[j] != '.' ? after[j + 1] : after[j];
                break;
            case kDotOrEnd:
                here[j] = atEnd ? after[j] : name[j] == '.' && after[j + 1];
                break;
            default:
                here[j] = !atEnd && name[j] == token && after[j + 1];
                break;
            }
        }
        memcpy(after, here, length + 1);
    }
    return after[0];
}

}  // namespace

bool MatchesWatchPattern(const char* name, const char* pattern)
{
    char upperName[MAX_PATH];
    char upperPattern[64];
    if (!CopyText(upperName, name) || !CopyText(upperPattern, pattern)) return false;
    // The platform drops a pattern's trailing full stops and blanks, and
    // takes "*.*" for "*".
    size_t length = strlen(upperPattern);
    while (length > 0 && (upperPattern[length - 1] == '.' || upperPattern[length - 1] == ' ')) --length;
    upperPattern[length] = '\0';
    if (strcmp(upperPattern, "*.*") == 0) CopyText(upperPattern, "*");
    CharUpperBuffA(upperName, static_cast<DWORD>(strlen(upperName)));
    CharUpperBuffA(upperPattern, static_cast<DWORD>(strlen(upperPattern)));
    for (size_t i = 0; upperPattern[i] != '\0'; ++i) {
        char& c = upperPattern[i];
        const char next = upperPattern[i + 1];
        if (c == '*') c = next == '.' ? kRunToLastDot : kAnyRun;
        else if (c == '?') c = kOneOrNone;
        else if (c == '.' && (next == '?' || next == '*')) c = kDotOrEnd;
        else if (static_cast<unsigned char>(c) < 5) return false;
    }
    return MatchTokens(upperPattern, upperName);
}

bool FormatArchiveName(char* out, size_t capacity, const char* reference, const char* entryName, int number)
{
    if (number == 1) return FormatText(out, capacity, "%s_%s", reference, entryName);
    const char* dot = strrchr(entryName, '.');
    const int stem = static_cast<int>(dot ? dot - entryName : strlen(entryName));
    const char* extension = dot ? dot : "";
    // Number 0 gives the search pattern of every numbered name.
    if (number == 0) return FormatText(out, capacity, "%s_%.*s(*)%s", reference, stem, entryName, extension);
    return FormatText(out, capacity, "%s_%.*s(%d)%s", reference, stem, entryName, number, extension);
}

JobOutcome WorkJob(const char* jobPath, const char* entryName)
{
    const JobClass job = ClassifyJob(jobPath);
    const uint32_t now = CurrentTime32();
    switch (job.kind) {
    case JobKind::Alarm: {
        const AlarmJob alarm = ReadAlarmJob(jobPath, job.alarmKey);
        // The marker made here is the one effect before the outcome stands:
        // should the rest of the work throw, it is taken back, and the job
        // waits having done nothing.
        char made[kHandOffPathCapacity] = "";
        AlarmFacts facts;
        facts.now = now;
        facts.claimMarker = [&made](const char* reference) {
            char marker[kHandOffPathCapacity];
            if (!FormatHandOffPath(marker, HandOffFile::Marker, reference)) return MarkerClaim::NotMade;
            UniqueFileHandle file(fileedge::CreateNew(marker));
            if (file) {
                CopyText(made, marker);
                return MarkerClaim::Made;
            }
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return MarkerClaim::Taken;
            // Anything else of that name (a folder) takes the reference too.
            return fileedge::Exists(marker) ? MarkerClaim::Taken : MarkerClaim::NotMade;
        };
        try {
            return RunAlarmJob(alarm, jobPath, entryName, facts);
        } catch (...) {
            if (made[0] != '\0') fileedge::Delete(made);
            throw;
        }
    }
    case JobKind::Qro:
    case JobKind::Lum:
    case JobKind::Php:
        return RunModuleJob(ReadModuleJob(job.kind, jobPath, job.program), jobPath, now);
    case JobKind::Invalid:
        break;
    }
    return InvalidJobOutcome(now);
}

bool JobWatcher::ListedFile::operator<(const ListedFile& o) const
{
    if (folder != o.folder) return folder < o.folder;
    if (name != o.name) return name < o.name;
    if (shortName != o.shortName) return shortName < o.shortName;
    return created < o.created;
}

bool JobWatcher::FileStamp::operator==(const FileStamp& o) const
{
    return sizeHigh == o.sizeHigh && sizeLow == o.sizeLow && lastWrite.dwLowDateTime == o.lastWrite.dwLowDateTime &&
           lastWrite.dwHighDateTime == o.lastWrite.dwHighDateTime;
}

JobWatcher::ListedFile JobWatcher::KeyOf(const WIN32_FIND_DATAA& entry, const char* folder)
{
    return {folder, entry.cFileName, entry.cAlternateFileName, AsNumber(entry.ftCreationTime)};
}

JobWatcher::FileStamp JobWatcher::StampOf(const WIN32_FIND_DATAA& entry)
{
    return {entry.nFileSizeHigh, entry.nFileSizeLow, entry.ftLastWriteTime};
}

JobWatcher::JobWatcher(JobWork work) : m_work(work)
{
    CreateNotification();
}

JobWatcher::~JobWatcher()
{
    CloseNotification();
}

void JobWatcher::CreateNotification()
{
    char watchDir[128];
    ReadSetting(SettingText::WatchDir, watchDir);
    m_notification.reset(fileedge::WatchLastWrites(watchDir));
    m_armed = m_notification.valid();
}

void JobWatcher::CloseNotification()
{
    m_notification.reset();
    m_armed = false;
}

bool JobWatcher::Remembers() const
{
    return !m_passedOverLogged.empty() || !m_stuck.empty() || !m_unopenableLogged.empty() ||
           !m_unworkableLogged.empty() || !m_held.empty();
}

// Only a listing that ran to its end (ERROR_NO_MORE_FILES, or a folder
// with no match) tells which files are gone: a search that failed part way
// (a share that did not answer) says nothing. A file the listing did not
// show because another pattern was in force is still there, and is kept
// in mind for when the pattern comes back.
void JobWatcher::ForgetUnlisted(const std::set<ListedFile>& listed)
{
    const auto gone = [&listed](const ListedFile& key) {
        if (listed.count(key)) return false;
        char path[kJobPathCapacity];
        if (!FormatJoinedPath(path, sizeof path, key.folder.c_str(), key.name.c_str())) return true;
        const DWORD attributes = GetFileAttributesA(path);
        return attributes == INVALID_FILE_ATTRIBUTES &&
               (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND);
    };
    for (auto it = m_passedOverLogged.begin(); it != m_passedOverLogged.end();)
        it = gone(*it) ? m_passedOverLogged.erase(it) : std::next(it);
    for (auto* memory : {&m_stuck, &m_unopenableLogged, &m_unworkableLogged}) {
        for (auto it = memory->begin(); it != memory->end();)
            it = gone(it->first) ? memory->erase(it) : std::next(it);
    }
    for (auto it = m_held.begin(); it != m_held.end();)
        it = gone(it->first) ? m_held.erase(it) : std::next(it);
}

WaitOutcome JobWatcher::RunPass()
{
    DWORD limit = WaitLimitMs(ReadWatchTimeout());
    // While it works the folder or stands by, the watcher wakes at least as
    // often as the worker's line is due, whatever the time-out.
    if (m_lock.Engaged() && limit > kHolderLineEveryMs) limit = static_cast<DWORD>(kHolderLineEveryMs);
    WaitOutcome outcome = WaitOutcome::TimedOut;
    if (!m_notification) {
        // No notification (the directory missing): the wait lasts its full limit.
        Sleep(limit);
    } else if (!m_armed) {
        // Signalled for good and never renewed: a wait would return at once,
        // so the pass spares the platform that call.
        outcome = WaitOutcome::Fired;
    } else if (WaitForSingleObject(m_notification.get(), limit) == WAIT_OBJECT_0) {
        outcome = WaitOutcome::Fired;
    }

    // One reading of the settings serves the pass: a name listed under one
    // watch directory is never joined to another.
    const WatchSettings settings = ReadAllSettings();
    // A watch directory that is also an archive directory would list each
    // job again after its move and work it again and again; one that is the
    // log directory would take the log and the hand-off files for jobs. Such
    // a folder is not worked, so its lock is left to others.
    const bool conflict = ConflictOf(settings, true) != nullptr;
    if (conflict) m_lock.Release();
    const LockState lock = conflict ? LockState::NoFolder : ClaimWatchDir(settings.WatchDir);
    AllowLogRotation(lock == LockState::Held || lock == LockState::Unavailable);
    // Renewed only now, after the lock's line was written: a notification
    // made before that write would wake at once on this drosmel's own line.
    if (outcome == WaitOutcome::TimedOut) {
        CloseNotification();
        CreateNotification();
    } else {
        m_armed = false;   // signalled for good
    }
    if (conflict) {
        Sleep(kPassSleepMs);
        return outcome;
    }
    if (lock == LockState::NoFolder || lock == LockState::Standby) {
        NoteFolderState(lock == LockState::NoFolder ? FolderState::Missing : StandbyState(), settings.WatchDir);
        Sleep(kPassSleepMs);
        return outcome;
    }

    // The folder and the pattern of this search: every name it lists is
    // joined with the folder it was listed in.
    WatchListing listing;
    CopyText(listing.watchDir, settings.WatchDir);
    CopyText(listing.watchFile, settings.WatchFile);
    char pattern[kSearchPatternCapacity];
    FormatJoinedPath(pattern, sizeof pattern, listing.watchDir, listing.watchFile);

    WIN32_FIND_DATAA entry;
    UniqueFind search(fileedge::FindFirst(pattern, &entry));
    const DWORD searchError = search.valid() ? 0 : GetLastError();
    m_pauseFrom = std::chrono::steady_clock::now();
    const bool missing = searchError == ERROR_PATH_NOT_FOUND || searchError == ERROR_DIRECTORY;
    if (missing) m_lock.Release();
    NoteFolderState(missing ? FolderState::Missing
                            : lock == LockState::Unavailable ? FolderState::Unlocked : FolderState::Working,
                    settings.WatchDir);
    // What is remembered of files is forgotten once they are no longer
    // listed; the listing is kept only while something is remembered.
    const bool trackListed = Remembers();
    std::set<ListedFile> listed;
    bool complete = searchError == ERROR_FILE_NOT_FOUND;   // the folder there, nothing matching
    if (search.valid()) {
        bool stopped = false;
        do {
            if (trackListed) listed.insert(KeyOf(entry, listing.watchDir));
            WorkEntry(entry, listing);
            // A lock file found deleted or replaced covers this drosmel no
            // longer: the rest waits for the next pass's claim.
            if (lock == LockState::Held && !m_lock.KeepAlive()) {
                stopped = true;
                break;
            }
        } while (FindNextFileA(search.get(), &entry));
        complete = !stopped && GetLastError() == ERROR_NO_MORE_FILES;
    }
    if (trackListed && complete) ForgetUnlisted(listed);
    Sleep(kPassSleepMs);
    return outcome;
}

LockState JobWatcher::ClaimWatchDir(const char* watchDir)
{
    char lockPath[kJobPathCapacity];
    if (!FormatJoinedPath(lockPath, sizeof lockPath, watchDir, kLockFileName)) return LockState::Unavailable;
    const LockState lock = m_lock.Claim(watchDir, lockPath);
    if (lock == LockState::Standby) m_holderText = m_lock.HolderText();
    return lock;
}

JobWatcher::FolderState JobWatcher::StandbyState() const
{
    return m_lock.HolderSilentMs() >= kHolderSilentLimitMs ? FolderState::HolderSilent : FolderState::Standby;
}

void JobWatcher::WorkEntry(const WIN32_FIND_DATAA& entry)
{
    WatchListing listing;
    ReadSetting(SettingText::WatchDir, listing.watchDir);
    ReadSetting(SettingText::WatchFile, listing.watchFile);
    WorkEntry(entry, listing);
}

void JobWatcher::WorkEntry(const WIN32_FIND_DATAA& entry, const WatchListing& listing)
{
    // "." and "..", the done and error folders and any other directory that
    // matches the pattern are no jobs.
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
    const char* name = entry.cFileName;
    // The lock file of the folder's worker, whatever the pattern.
    if (IsLockFileName(name)) return;
    // The search also lists a name whose short form alone matches
    // ("call.jobtmp" as CALL~1.JOB): a peer's file on its way in.
    if (!MatchesWatchPattern(name, listing.watchFile)) return;
    const ListedFile key = KeyOf(entry, listing.watchDir);
    // "nul.job" or "com1.job" opens the device, not a file.
    if (IsDeviceName(name)) {
        LogPassedOverOnce(key, name, "its name is that of a device");
        return;
    }
    if (IsStuckUnchanged(key, entry)) return;

    // The archive folders of this job, as they are set now.
    JobDirs dirs;
    ReadSetting(SettingText::DoneDir, dirs.done);
    ReadSetting(SettingText::ErrorDir, dirs.error);
    WatchSettings roles = {};
    CopyText(roles.WatchDir, listing.watchDir);
    CopyText(roles.DoneDir, dirs.done);
    CopyText(roles.ErrorDir, dirs.error);
    if (ConflictOf(roles, false)) return;

    char jobPath[kJobPathCapacity];
    if (!FormatJoinedPath(jobPath, sizeof jobPath, listing.watchDir, name) || !fileedge::Fits(jobPath) ||
        !ArchivePathsFit(name, dirs)) {
        LogPassedOverOnce(key, name, "its path is too long");
        return;
    }

    PauseBeforeJob();
    // A job is read only when no other program holds it open and it has not
    // changed since it was listed, the pause before; until then it waits for
    // a later pass. That catches a writer that holds the file while it
    // writes and one whose gaps between writes are shorter than the pause;
    // one that waits longer between two writes cannot be told from one that
    // is done (a peer writes its job elsewhere and renames it in).
    UniqueFileHandle guard;
    if (!TakeJobFile(key, entry, jobPath, &guard)) return;

    JobOutcome outcome;
    if (!Work(jobPath, name, key, entry, &outcome)) return;
    // What was read counts only when the file is still the one the listing
    // gave; otherwise the job waits, nothing done. The guard is let go
    // before the job's file is moved, which it would stand in the way of.
    if (!SameAsListed(guard.get(), entry)) return;
    guard.reset();
    m_unopenableLogged.erase(key);
    m_held.erase(key);
    m_unworkableLogged.erase(key);

    CarryOut(outcome, jobPath);
    ArchiveJobFile(jobPath, key, entry, dirs, outcome.row);
    FormatRowDateTime(outcome.row);
    CopyText(outcome.row.jobFile, name);
    ShowJobRow(outcome.row);
    if (!outcome.starts()) m_pauseFrom = std::chrono::steady_clock::now();
}

// The job file, as the listing gave it, for its reads: opened shared for
// reading only, and kept open while the reads open it again key by key.
// A program that has it open to write it (its writer not yet done) or
// alone keeps it waiting (a sharing violation), and while the guard is
// open no program can write it, delete it or take it alone, so the reads
// never find it taken away and the job is never taken for an invalid one.
// Any other failure means the listed name names no file that can be read:
// it vanished after the listing, or its name holds characters of no ANSI
// code page, which the search gives as '?' or as a look-alike letter. A
// file whose size or last-write time is no longer what the listing gave is
// still being written, by a writer that closes it between its writes.
bool JobWatcher::TakeJobFile(const ListedFile& key, const WIN32_FIND_DATAA& entry, const char* jobPath,
                             UniqueFileHandle* guard)
{
    guard->reset(fileedge::OpenForReading(jobPath));
    if (!*guard) {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION) NoteHeld(key, jobPath);
        else LogUnopenableOnce(key, entry, jobPath, error);
        return false;
    }
    if (SameAsListed(guard->get(), entry)) return true;
    guard->reset();
    return false;
}

// The pause before a job's reads: 100 ms from the return of the previous
// job's start call, or from the end of a previous job that started nothing,
// or from the listing for the first job of a pass. The start's line, the
// archive and the row of the job before thus fall within it: starts stay
// at least 100 ms apart, and every job is read at least 100 ms after it
// was listed.
void JobWatcher::PauseBeforeJob()
{
    const auto elapsed = std::chrono::steady_clock::now() - m_pauseFrom;
    const auto pause = std::chrono::milliseconds(kJobPauseMs);
    if (elapsed >= pause) return;
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(pause - elapsed).count() + 1;
    Sleep(static_cast<DWORD>(rest));
}

// Computing the outcome has no effect (it reads the job and the markers):
// a throw there (out of memory) has done nothing, so the job waits for the
// next pass, with one line for as long as its file stays as it is.
bool JobWatcher::Work(const char* jobPath, const char* entryName, const ListedFile& key,
                      const WIN32_FIND_DATAA& entry, JobOutcome* outcome)
{
    char what[128] = "an unexpected error";
    try {
        *outcome = m_work(jobPath, entryName);
        return true;
    } catch (const std::bad_alloc&) {
        CopyText(what, "out of memory");
    } catch (const std::exception& e) {
        CopyText(what, e.what());
    } catch (...) {
    }
    try {
        auto logged = m_unworkableLogged.find(key);
        if (logged != m_unworkableLogged.end() && logged->second == StampOf(entry)) return false;
        m_unworkableLogged[key] = StampOf(entry);
    } catch (...) {
        // Not remembered: the line may come again on the next pass.
    }
    char line[kLogMessageCapacity];
    FormatText(line, sizeof line, "Jobfile %s could not be worked (%s); it waits for the next pass", jobPath, what);
    WriteLog(line);
    return false;
}

// The design's order: the effects (hand-off files and their lines), the
// start, then the start's line. The job file is still in the watch
// directory throughout; the archive follows.
void JobWatcher::CarryOut(JobOutcome& outcome, const char* jobPath)
{
    try {
        for (const JobEffect& effect : outcome.effects) {
            if (effect.kind == JobEffect::Kind::Log) {
                WriteLog(effect.text.c_str());
                continue;
            }
            // A file that cannot be opened at all is passed over with its
            // line, if it has one; one not written whole makes the job an
            // error.
            const char* notOpened = nullptr;
            const char* notWritten = nullptr;
            if (effect.kind == JobEffect::Kind::CopyFile) {
                if (!fileedge::Exists(effect.source.c_str())) {
                    notOpened = effect.missingSourceLine.c_str();
                } else if (!fileedge::CopyOver(effect.source.c_str(), effect.path.c_str())) {
                    // A missing folder of the copy is a file that could not be opened.
                    if (GetLastError() == ERROR_PATH_NOT_FOUND) notOpened = effect.openFailureLine.c_str();
                    else notWritten = effect.writeFailureLine.c_str();
                }
            } else {
                StdioFile file(fileedge::Open(effect.path.c_str(), "w"));
                if (!file.get()) {
                    notOpened = effect.openFailureLine.c_str();
                } else {
                    // Written as it is, never as a format; the close writes
                    // what is buffered and fails when the disk is full.
                    const bool written = effect.text.empty() || fputs(effect.text.c_str(), file.get()) >= 0;
                    if (!file.Close() || !written) notWritten = effect.writeFailureLine.c_str();
                }
            }
            if (notOpened && notOpened[0] != '\0') WriteLog(notOpened);
            if (notWritten) {
                if (notWritten[0] != '\0') WriteLog(notWritten);
                outcome.row.status = JobStatus::Error;
            }
        }
        if (outcome.starts()) {
            const bool started = StartProgram(outcome.command.c_str(), outcome.showMode);
            const DWORD error = GetLastError();
            m_pauseFrom = std::chrono::steady_clock::now();
            if (!started) StartFailed(outcome, jobPath, error);
            if (!outcome.afterStartLine.empty()) WriteLog(outcome.afterStartLine.c_str());
        }
    } catch (...) {
        // Out of memory part way: what was done stands, and the job is
        // archived as an error so that it is not done a second time.
        outcome.row.status = JobStatus::Error;
        char line[kLogMessageCapacity];
        FormatText(line, sizeof line, "Jobfile %s could not be worked (out of memory); it is archived as an error",
                   jobPath);
        WriteLog(line);
    }
}

// Moves the job file to its archive name. A taken name gives the lowest
// free numbered name, a missing archive directory is created again (its
// parent existing) and the move tried once more. Only when the file still
// cannot be moved is it deleted, so that it is not worked again; one that
// can be neither moved nor deleted is remembered and logged once: working it
// again would raise the same alarm or start the same program on every pass.
// Nor is a file ever deleted because its name is taken: when every numbered
// name is, it stays, remembered in the same way.
bool JobWatcher::ArchiveJobFile(const char* jobPath, const ListedFile& key, const WIN32_FIND_DATAA& entry,
                                const JobDirs& dirs, JobRow& row)
{
    const char* directory = row.status == JobStatus::Done ? dirs.done : dirs.error;
    const char* reference = row.reference;
    char* archivePath = row.archivePath;
    const size_t capacity = sizeof row.archivePath;
    const char* name = entry.cFileName;
    int number = 1;
    bool fits = FormatArchivePath(archivePath, capacity, directory, reference, name, number);
    bool recreated = false;
    // Both paths whole: the line may be longer than the other log lines.
    char message[kJobPathCapacity + kArchivePathCapacity + 120];
    while (fits) {
        if (fileedge::Move(jobPath, archivePath)) return true;
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
            number = LowestFreeArchiveNumber(directory, reference, name, number + 1);
            if (number == 0) {
                FormatText(message, sizeof message,
                           "Jobfile %s could not be moved to %s: every numbered name is taken; it stays and is not "
                           "worked again until it changes",
                           jobPath, archivePath);
                WriteLog(message);
                StaysInPlace(key, entry, jobPath, archivePath, capacity);
                return false;
            }
            fits = FormatArchivePath(archivePath, capacity, directory, reference, name, number);
            continue;
        }
        if (error == ERROR_PATH_NOT_FOUND && !recreated) {
            recreated = true;
            if (fileedge::MakeDir(directory)) {
                char line[kLogMessageCapacity];
                FormatText(line, sizeof line, "Archive directory %s was missing; it is created again", directory);
                WriteLog(line);
                continue;
            }
        }
        break;
    }

    // A delete can report success and leave the file (under Wine, in a
    // folder or of a file that cannot be changed): only a file that is gone
    // counts as deleted.
    const bool deleted = fileedge::Delete(jobPath) && !fileedge::Exists(jobPath);
    FormatText(message, sizeof message, "Jobfile %s could not be moved to %s", jobPath, archivePath);
    WriteLog(message);
    if (deleted) return false;

    FormatText(message, sizeof message, "Jobfile %s could not be deleted either; it is not worked again until it changes",
               jobPath);
    WriteLog(message);
    StaysInPlace(key, entry, jobPath, archivePath, capacity);
    return false;
}

// A worked file that stays in the watch directory is remembered until it
// changes or goes; the row's double-click finds it where it is.
void JobWatcher::StaysInPlace(const ListedFile& key, const WIN32_FIND_DATAA& entry, const char* jobPath,
                              char* archivePath, size_t capacity)
{
    try {
        m_stuck[key] = StampOf(entry);
    } catch (...) {
        // Not remembered: it is worked again on the next pass.
    }
    CopyText(archivePath, capacity, jobPath);
}

bool JobWatcher::IsStuckUnchanged(const ListedFile& key, const WIN32_FIND_DATAA& entry)
{
    auto stuck = m_stuck.find(key);
    if (stuck == m_stuck.end()) return false;
    if (stuck->second == StampOf(entry)) return true;
    m_stuck.erase(stuck);   // changed: a new job under the old name
    return false;
}

// Logged once per listed file and stamp: such a file is listed again on
// every pass, and a file that changes is worth a new line.
void JobWatcher::LogUnopenableOnce(const ListedFile& key, const WIN32_FIND_DATAA& entry, const char* jobPath,
                                   DWORD error)
{
    auto logged = m_unopenableLogged.find(key);
    if (logged != m_unopenableLogged.end() && logged->second == StampOf(entry)) return;
    m_unopenableLogged[key] = StampOf(entry);
    char message[kJobPathCapacity + 80];
    FormatText(message, sizeof message, "Jobfile %s is passed over: it cannot be opened (error %lu)", jobPath,
               static_cast<unsigned long>(error));
    WriteLog(message);
}

void JobWatcher::LogPassedOverOnce(const ListedFile& key, const char* name, const char* reason)
{
    if (!m_passedOverLogged.insert(key).second) return;
    char message[kLogMessageCapacity];
    FormatText(message, sizeof message, "Jobfile %s is passed over: %s", name, reason);
    WriteLog(message);
}

// The directories are compared only when their settings change, and once a
// pass while one of them cannot be opened (it may yet appear as another name
// of the watch directory): a pass that lists nothing stays as cheap as a
// plain listing, and a job as cheap as its own work. A conflict is logged
// once for each setting of the directories, so a new setting that conflicts
// again is told again.
const char* JobWatcher::ConflictOf(const WatchSettings& settings, bool passBegins)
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

void JobWatcher::NoteHeld(const ListedFile& key, const char* jobPath)
{
    const ULONGLONG now = GetTickCount64();
    HeldFile& held = m_held.emplace(key, HeldFile{now, false}).first->second;
    if (held.logged || now - held.since < kHeldFileLogMs) return;
    held.logged = true;
    char message[kJobPathCapacity + 80];
    FormatText(message, sizeof message, "Jobfile %s is held open by another program; it waits", jobPath);
    WriteLog(message);
}

// The folder's state is told in the job list's frame, and each change in
// the log once: a missing watch directory, a standby and the drosmel it
// waits for, a holder that no longer answers, a lock that cannot be set up,
// and a takeover. The frame has its own caption back while the folder is
// worked as usual.
void JobWatcher::NoteFolderState(FolderState state, const char* watchDir)
{
    const FolderState before = m_folderState;
    m_folderState = state;
    HolderLine holder;
    const bool known = ParseHolderLine(m_holderText, &holder);
    const std::string who = DescribeHolder(m_holderText);
    const char* lastSeen = known ? holder.lastSeen.c_str() : "?";
    char message[kLogMessageCapacity];
    message[0] = '\0';
    if (state != before) {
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
        case FolderState::Unlocked:
            FormatText(message, sizeof message,
                       "Lock file of %s cannot be used (error %lu); its jobs are worked without it, and another "
                       "drosmel may work them too",
                       watchDir, static_cast<unsigned long>(m_lock.Error()));
            break;
        case FolderState::Working:
            if (before == FolderState::Standby || before == FolderState::HolderSilent)
                FormatText(message, sizeof message, "Took over %s from %s", watchDir, who.c_str());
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
        FormatResourceText(caption, IDS_STANDBY, watchDir, who.c_str());
        break;
    case FolderState::HolderSilent:
        FormatResourceText(caption, IDS_STANDBY_SILENT, watchDir, who.c_str(), lastSeen);
        break;
    case FolderState::Unlocked:
        FormatResourceText(caption, IDS_NO_LOCK, watchDir, static_cast<unsigned long>(m_lock.Error()));
        break;
    }
    if (m_frameCaption == caption) return;
    m_frameCaption = caption;
    ShowFrameCaption(caption[0] != '\0' ? caption : nullptr);
}

void WatchThreadProc(void* /*parameter*/)
{
    JobWatcher watcher;
    for (;;) {
        // Nothing may escape into the thread start; a failed pass is retried.
        try {
            watcher.RunPass();
        } catch (...) {
            Sleep(kPassSleepMs);
        }
    }
}
