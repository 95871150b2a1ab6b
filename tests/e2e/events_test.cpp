// The real drosmel.exe as a monitoring agent hears it, under Wine. Its
// event log reports are read from Wine's debug channels (its ReportEventW
// writes each report's type, ID and text there; tests/harness/event_trace.h):
// every event ID renders from the program's own message table; a table of
// conditions, each made to happen, gives exactly its events, each with the
// very text of its log line, once, a repeat of the condition none, and its
// mend the events of the mend; each way to end gives its end; a burst of
// 500 good jobs gives none. The health file beside the log is read by a
// reader of the Prometheus text format of the tests' own: sound whenever
// read, never older than 10 s while drosmel runs, stale once it is killed,
// with the counts of a known mix of jobs, and a standby's role and the
// worker's silence.
#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "jobs/event_report.h"
#include "jobs/file_edge.h"
#include "jobs/journal.h"
#include "jobs/watch_lock.h"
#include "res/resource.h"
#include "tests/harness/drosmel_process.h"
#include "tests/harness/event_trace.h"
#include "tests/harness/job_drive.h"
#include "tests/harness/prometheus_text.h"
#include "tests/harness/test_env.h"
#include "tests/harness/window_probe.h"

using namespace testenv;

namespace {

const char kSettings[] = "[Config]\nWatchTimeout=1\n";
const std::string kLockFile = kLum.watch + "\\drosmel.lock";

std::wstring LongForm(const std::string& path)
{
    const std::string full = "\\\\?\\" + Drive() + path;
    return std::wstring(full.begin(), full.end());
}

// A file's age by its last write, in seconds; none when it is not there.
std::optional<double> AgeOf(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const auto number = [](const FILETIME& t) {
        return static_cast<long long>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    return static_cast<double>(number(now) - number(data.ftLastWriteTime)) / 1e7;
}

// Another drosmel's hold on the watch folder, as a holder on another
// machine has it: the byte-range lock on the lock file and its line, which
// it never rewrites (as one that hangs).
class ForeignHolder {
public:
    ForeignHolder()
    {
        MakeDirs(kLum.watch);
        m_file = CreateFileA(kLockFile.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(m_file, INVALID_HANDLE_VALUE);
        m_line.host = "OTHERHOST";
        m_line.session = 7;
        m_line.process = 4242;
        m_line.since = "19.12.2026, 05:40:00";
        m_line.lastSeen = "19.12.2026, 05:41:10";
        const std::string text = FormatHolderLine(m_line);
        DWORD written = 0;
        WriteFile(m_file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        OVERLAPPED at = {};
        at.OffsetHigh = kLockOffsetHigh;
        EXPECT_TRUE(LockFileEx(m_file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
    }
    ~ForeignHolder() { Release(); }
    ForeignHolder(const ForeignHolder&) = delete;
    ForeignHolder& operator=(const ForeignHolder&) = delete;

    void Release()
    {
        if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
    // How the standby names it.
    std::string Who() const { return DescribeHolder(FormatHolderLine(m_line)); }
    // Its journal of the job in hand, behind the line, written anew (as a
    // holder's jobs go on while its line is not yet due).
    void WriteJournal(const std::string& bytes)
    {
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(kJournalOffset);
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(m_file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &at));
    }

private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
    HolderLine m_line;
};

std::unique_ptr<ForeignHolder> g_holder;
HANDLE g_heldJob = INVALID_HANDLE_VALUE;
// A file of drosmel's own (its lock file, its row journal) held alone by
// another program, as a backup or a virus scanner holds one.
HANDLE g_heldAlone = INVALID_HANDLE_VALUE;
// The drosmel of the case running, and its window's thread while the test
// holds it suspended.
const DrosmelProcess* g_running = nullptr;
HANDLE g_suspended = INVALID_HANDLE_VALUE;

void HoldAlone(const std::string& path)
{
    MakeDirs(kLum.watch);
    if (!Exists(path)) WriteFileBytes(path, "");
    g_heldAlone = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(g_heldAlone, INVALID_HANDLE_VALUE) << path;
}

void LetGo()
{
    if (g_heldAlone != INVALID_HANDLE_VALUE) CloseHandle(g_heldAlone);
    g_heldAlone = INVALID_HANDLE_VALUE;
}

void Resume()
{
    if (g_suspended == INVALID_HANDLE_VALUE) return;
    ResumeThread(g_suspended);
    CloseHandle(g_suspended);
    g_suspended = INVALID_HANDLE_VALUE;
}

// What a worker on another machine left in the lock file when it ended: its
// line, and behind it the journal's record of the job it had in hand, a Qro
// job of that name lying in the watch folder, in the state given.
void LeaveJobInHand(const std::string& name, JournalState state)
{
    MakeDirs(kLum.watch);
    const std::string jobPath = kLum.watch + "\\" + name + ".job";
    WriteFileBytes(jobPath, CrLf("[Qro]\nProgram=" + name + "\n"));
    JournalRecord record;
    record.state = state;
    record.job.name = name + ".job";
    HANDLE job = CreateFileA(jobPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(job, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size = {};
    FILETIME lastWrite = {};
    EXPECT_TRUE(GetFileSizeEx(job, &size));
    EXPECT_TRUE(GetFileTime(job, nullptr, nullptr, &lastWrite));
    record.job.size = static_cast<ULONGLONG>(size.QuadPart);
    record.job.lastWrite = (static_cast<ULONGLONG>(lastWrite.dwHighDateTime) << 32) | lastWrite.dwLowDateTime;
    if (!fileedge::IndexOf(job, &record.job.index)) record.job.index = 0;
    CloseHandle(job);
    record.host = "OTHERHOST";
    record.session = 7;
    record.process = 4242;
    record.startSucceeded = state == JournalState::Started;
    record.startResult = record.startSucceeded ? 4343 : 0;
    char bytes[kJournalRecordSize];
    ASSERT_TRUE(FormatJournalRecord(record, bytes));
    HolderLine line;
    line.host = "OTHERHOST";
    line.session = 7;
    line.process = 4242;
    line.since = "19.12.2026, 05:40:00";
    line.lastSeen = "19.12.2026, 05:41:10";
    std::string text = FormatHolderLine(line);
    text.append(kJournalOffset - text.size(), ' ');
    WriteFileBytes(kLockFile, text + std::string(bytes, sizeof bytes));
}

// One event the test waits for: what it is and its text, a regular
// expression.
struct Expected {
    DrosmelEvent event;
    std::string text;
};

class Traced : public testing::Test {
protected:
    void SetUp() override
    {
        ResetJobDrive();
        static int run = 0;
        m_trace = "\\trace\\events" + std::to_string(++run) + ".txt";
        MakeDirs("\\trace");
        WriteFileBytes(SettingsFilePath(), CrLf(kSettings));
    }
    void TearDown() override
    {
        if (m_app.Running()) m_app.Kill();
        Resume();
        g_running = nullptr;
        g_holder.reset();
        if (g_heldJob != INVALID_HANDLE_VALUE) CloseHandle(g_heldJob);
        g_heldJob = INVALID_HANDLE_VALUE;
        LetGo();
    }

    HWND Start(const std::string& currentDir = {})
    {
        return m_app.StartTracedAndWait(m_trace, kEventChannels, currentDir);
    }
    std::vector<TracedEvent> Events() const { return ReadTracedEvents(m_trace); }
    // The events other than the run's own start and end.
    std::vector<TracedEvent> Troubles() const
    {
        std::vector<TracedEvent> troubles;
        for (const TracedEvent& e : Events())
            if (e.id != KindOf(DrosmelEvent::Started).id && e.id != KindOf(DrosmelEvent::Ended).id)
                troubles.push_back(e);
        return troubles;
    }
    bool WaitForEvent(DrosmelEvent event, std::chrono::milliseconds limit = 20s) const
    {
        return WaitUntil(
            [&] {
                for (const TracedEvent& e : Events())
                    if (e.id == KindOf(event).id) return true;
                return false;
            },
            limit);
    }
    // The `from`th trouble on: exactly the expected ones, in order, each of
    // its type and ID, with its text; a text that the log has as a line is
    // that line (the outages of the log itself are no lines of it).
    void ExpectTroubles(size_t from, const std::vector<Expected>& expected, const JobFolders& folders = kLum) const
    {
        const std::vector<TracedEvent> troubles = Troubles();
        std::string seen;
        for (const TracedEvent& e : troubles) seen += "\n  " + std::to_string(e.id & 0xFFFF) + " " + e.text;
        ASSERT_EQ(troubles.size(), from + expected.size()) << "the events:" << seen;
        const std::vector<std::string> log = AllLogMessages(folders);
        for (size_t i = 0; i < expected.size(); ++i) {
            const TracedEvent& e = troubles[from + i];
            const EventKind& kind = KindOf(expected[i].event);
            SCOPED_TRACE(kind.name);
            EXPECT_EQ(e.id, kind.id) << e.text;
            EXPECT_EQ(e.type, EventLogTypeOf(kind.level));
            // Wine shows a long text's beginning alone: the line tells the rest.
            if (!e.cut) {
                EXPECT_TRUE(std::regex_match(e.text, std::regex(expected[i].text))) << e.text;
            }
            if (kind.lines[0]) {
                bool isALine = false;
                for (const std::string& line : log) isALine = isALine || e.Tells(line);
                EXPECT_TRUE(isALine) << "no line of the log is " << e.text;
            }
        }
    }

    DrosmelProcess m_app;
    std::string m_trace;
};

// ---------------------------------------------------------------------------
// The message table.

TEST(MessageTable, RendersEveryEventFromTheProgramsOwnTable)
{
    const std::string program = Drive() + "\\bin\\drosmel.exe";
    HMODULE module = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << program;
    std::vector<DWORD> inTable = MessageIdsOf(module);
    std::vector<DWORD> inCode;
    for (const EventKind& kind : kEventKinds) {
        SCOPED_TRACE(kind.name);
        inCode.push_back(kind.id);
        const char* line = "Jobfile \\lum\\start.\\q.job: qro.exe qmod 1  could not be started (error 2)";
        const DWORD_PTR arguments[] = {reinterpret_cast<DWORD_PTR>(line)};
        char text[2048] = {};
        const DWORD length =
            FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, module, kind.id, 0, text,
                           sizeof text, reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(arguments)));
        ASSERT_GT(length, 0u) << "error " << GetLastError();
        const std::string rendered(text, length);
        // Its own sentence, then the line on a line of its own.
        const size_t at = rendered.find(line);
        ASSERT_NE(at, std::string::npos) << rendered;
        ASSERT_GT(at, 3u) << rendered;
        EXPECT_EQ(rendered.substr(at - 3, 3), ".\r\n") << rendered;
    }
    FreeLibrary(module);
    std::sort(inTable.begin(), inTable.end());
    std::sort(inCode.begin(), inCode.end());
    EXPECT_EQ(inTable, inCode) << "the message table and the code know other events";
}

// ---------------------------------------------------------------------------
// The conditions.

// What a case leaves is taken away also when it stops early.
struct Finally {
    std::function<void()> work;
    ~Finally()
    {
        if (work) work();
    }
};

struct Condition {
    const char* label = "";
    std::string settings = {};               // the settings file, "\n" line ends
    std::function<void()> before = {};       // before drosmel starts
    std::function<void()> cause = {};        // while it runs
    std::vector<Expected> events = {};       // then exactly these
    std::function<void()> repeat = {};       // the condition again, or going on: no more
    std::function<void()> mend = {};         // its end, if it has one
    std::vector<Expected> mended = {};       // then exactly these
    std::function<void()> after = {};        // what the case leaves is taken away
    std::chrono::milliseconds limit = 20s;   // for the events to come
};

void PrintTo(const Condition& c, std::ostream* out)
{
    *out << c.label;
}

// A few passes of a watcher with a time-out of 1 s.
void Passes()
{
    Sleep(3000);
}

void MoveAway(const std::string& program)
{
    ASSERT_TRUE(MoveFileA(program.c_str(), (program + ".away").c_str())) << program;
}

void MoveBack(const std::string& program)
{
    MoveFileA((program + ".away").c_str(), program.c_str());
}

void DropQro(const std::string& name)
{
    DropJob(name + ".job", CrLf("[Qro]\nProgram=" + name + "\n"));
}

const Condition kConditions[] = {
    {"AProgramThatCannotBeStarted", kSettings, [] { MoveAway("\\bin\\qro.exe"); }, [] { DropQro("qmod"); },
     {{DrosmelEvent::StartFailed, R"(Jobfile \\lum\\start\.\\qmod\.job: qro\.exe qmod 1 +could not be started \(error \d+\))"}},
     Passes, nullptr, {}, [] { MoveBack("\\bin\\qro.exe"); }},
    {"TheActivityLogCannotBeWritten", kSettings, nullptr,
     [] {
         // A folder where the log should be: no line can be written.
         ASSERT_TRUE(DeleteFileA(kLum.logFile.c_str()));
         MakeDirs(kLum.logFile);
         DropQro("lost1");
     },
     {{DrosmelEvent::LogNotWritten,
       R"(Activity log \\lum\\log\\drosmel\.log cannot be written \(error \d+\); its lines are lost until it can)"}},
     [] {
         DropQro("lost2");
         ASSERT_TRUE(WaitForCommand("qro.exe lost2 1 "));
         Passes();
     },
     [] {
         RemoveTree(kLum.logFile);
         DropQro("written");
     },
     {{DrosmelEvent::LogWrittenAgain,
       R"(Activity log \\lum\\log\\drosmel\.log can be written again; 2 lines since \d\d\.\d\d\.\d{4}, \d\d:\d\d:\d\d were lost \(error \d+\))"}}},
    {"NoLogFolder", kSettings, [] { RemoveTree(kLum.log); }, nullptr,
     {{DrosmelEvent::LogNotWritten,
       R"(Activity log \\lum\\log\\drosmel\.log cannot be written \(error \d+\); its lines are lost until it can)"}},
     [] {
         DropQro("nolog");
         ASSERT_TRUE(WaitForCommand("qro.exe nolog 1 "));
         Sleep(11000);
         // Without \lum\log there is no health file either.
         EXPECT_FALSE(Exists(kLum.log));
         EXPECT_EQ(ListDir("\\lum"), std::vector<std::string>{"start"});
     },
     [] {
         MakeDirs(kLum.log);
         DropQro("logged");
     },
     {{DrosmelEvent::LogWrittenAgain, R"(Activity log \\lum\\log\\drosmel\.log can be written again; \d+ lines? since .* lost \(error \d+\))"}}},
    {"TheSettingsCannotBeWritten", "", [] { ASSERT_TRUE(CreateDirectoryA(SettingsFilePath().c_str(), nullptr)); },
     nullptr, {{DrosmelEvent::SettingsNotWritten, R"(Settings could not be written to .*drosmel\.ini \(error \d+\))"}},
     Passes, nullptr, {}, [] { RemoveDirectoryA(SettingsFilePath().c_str()); }},
    {"TheWatchFolderIsMissing", "[Config]\nWatchTimeout=1\nWatchDir=\\elsewhere\\start\n",
     [] { RemoveTree("\\elsewhere"); }, nullptr,
     {{DrosmelEvent::WatchFolderMissing, R"(Watch directory \\elsewhere\\start not found)"}}, Passes,
     [] { MakeDirs("\\elsewhere\\start"); },
     {{DrosmelEvent::WatchFolderBack, R"(Watch directory \\elsewhere\\start is there again)"}},
     [] { RemoveTree("\\elsewhere"); }},
    {"TheWatchFolderIsAlsoTheDoneFolder", "[Config]\nWatchTimeout=1\nDoneDir=\\lum\\start\n", nullptr, nullptr,
     {{DrosmelEvent::WatchFolderConflict, R"(Watch directory \\lum\\start is also the done directory; no job is worked)"}},
     [] {
         DropQro("loop");
         Passes();
         EXPECT_TRUE(Exists(kLum.watch + "\\loop.job"));
     }},
    {"TheLockFileCannotBeUsed", kSettings, [] { MakeDirs(kLockFile); }, nullptr,
     {{DrosmelEvent::LockUnusable,
       R"(Lock file of \\lum\\start cannot be used \(error \d+\); its jobs are worked without it, and another drosmel may work them too)"}},
     [] {
         DropQro("unlocked");
         EXPECT_TRUE(WaitForCommand("qro.exe unlocked 1 "));
         Passes();
     },
     nullptr, {}, [] { RemoveTree(kLockFile); }},
    {"AnotherDrosmelWorksTheFolder", kSettings, [] { g_holder = std::make_unique<ForeignHolder>(); }, nullptr,
     {{DrosmelEvent::StandingBy,
       R"(Standby: \\lum\\start is worked by drosmel on OTHERHOST, session 7, since 19\.12\.2026, 05:40:00 \(process 4242\))"}},
     [] {
         DropQro("waits");
         Passes();
         EXPECT_TRUE(Exists(kLum.watch + "\\waits.job"));
     },
     [] { g_holder->Release(); },
     {{DrosmelEvent::TookOver, R"(Took over \\lum\\start from drosmel on OTHERHOST, session 7, since 19\.12\.2026, 05:40:00)"}}},
    {"TheWorkerIsNotSeenForAMinute", kSettings, [] { g_holder = std::make_unique<ForeignHolder>(); }, nullptr,
     {{DrosmelEvent::StandingBy, R"(Standby: \\lum\\start is worked by drosmel on OTHERHOST, .*)"},
      {DrosmelEvent::HolderSilent,
       R"(Standby: drosmel on OTHERHOST, session 7, since 19\.12\.2026, 05:40:00, which holds \\lum\\start, has not been seen since 19\.12\.2026, 05:41:10)"}},
     Passes, [] { g_holder->Release(); }, {{DrosmelEvent::TookOver, R"(Took over \\lum\\start from drosmel on OTHERHOST, .*)"}},
     nullptr, 90s},
    {"TheLockFileIsHeldAloneByAnotherProgram", kSettings, [] { HoldAlone(kLockFile); }, nullptr,
     {{DrosmelEvent::LockBusy,
       R"(Standby: lock file of \\lum\\start cannot be used now \(error 32\); no job is worked until it can)"}},
     [] {
         DropQro("waiting");
         Passes();
         EXPECT_TRUE(Exists(kLum.watch + "\\waiting.job"));
         // The health file tells it, and that it works no job.
         const PromText text = ParsePromText(ReadFileBytes(kLum.log + "\\" + HealthFileName()).value_or(""));
         EXPECT_EQ(text.Value("drosmel_state", {{"state", "lock_waiting"}}), 1);
         EXPECT_EQ(text.Value("drosmel_worker"), 0);
     },
     LetGo, {{DrosmelEvent::LockHeldAgain, R"(Works \\lum\\start)"}}, LetGo},
    // The host, which Wine cannot refuse, removes the lock file: the holder
    // finds it before the next job and takes the folder anew.
    {"TheLockFileIsRemovedOnTheHost", kSettings, nullptr,
     [] {
         ASSERT_EQ(HostShell("rm -f '" + HostPath(kLockFile) + "'"), 0);
         DropQro("afterloss");
     },
     {{DrosmelEvent::LockLost,
       R"(Lock of \\lum\\start lost: its lock file was replaced or removed, or the hold could not be proved \(error \d+\); no job is worked until it is held again)"},
      {DrosmelEvent::LockHeldAgain, R"(Holds the lock of \\lum\\start again)"}},
     [] {
         EXPECT_TRUE(WaitForCommand("qro.exe afterloss 1 "));
         Passes();
     }},
    // The window's thread held suspended: the watcher waits in the send of
    // a job's row, and after a minute the watchdog hands the folder over;
    // let go, the watcher takes it again.
    {"TheWatcherIsStuckForAMinute", kSettings, nullptr,
     [] {
         const DWORD thread = GetWindowThreadProcessId(g_running->mainWindow(), nullptr);
         g_suspended = OpenThread(THREAD_SUSPEND_RESUME, FALSE, thread);
         ASSERT_NE(g_suspended, nullptr);
         ASSERT_NE(SuspendThread(g_suspended), static_cast<DWORD>(-1));
         DropQro("stuck");
     },
     {{DrosmelEvent::WatcherStuck, R"(Watcher stuck for 60 s in the row of a job; \\lum\\start is handed over)"}},
     nullptr, Resume, {{DrosmelEvent::LockHeldAgain, R"(Holds the lock of \\lum\\start again)"}}, Resume, 100s},
    // What the last worker left of the job it had in hand: each job once
    // with its line, and the started one not started again.
    {"AJobTheLastWorkerHadStarted", kSettings, [] { LeaveJobInHand("started", JournalState::Started); }, nullptr,
     {{DrosmelEvent::JobRecovered,
       R"(Jobfile \\lum\\start\.\\started\.job was started by drosmel on OTHERHOST before it ended; it is archived without a second start)"}},
     [] {
         Passes();
         EXPECT_FALSE(Exists(kLum.watch + "\\started.job"));
         EXPECT_EQ(Commands(), std::vector<std::string>{});
     }},
    {"AJobTheLastWorkerHadBegun", kSettings, [] { LeaveJobInHand("begun", JournalState::Begun); }, nullptr,
     {{DrosmelEvent::JobRecovered,
       R"(Jobfile \\lum\\start\.\\begun\.job is worked again after drosmel on OTHERHOST ended while working it; its program may have been started once before)"}},
     [] {
         EXPECT_TRUE(WaitForCommand("qro.exe begun 1 "));
         Passes();
     }},
    {"TheRowJournalCannotBeWritten", kSettings, [] { HoldAlone(kLum.watch + "\\drosmel.rows"); },
     [] { DropQro("row1"); },
     {{DrosmelEvent::RowJournalFailed,
       R"(Row journal \\lum\\start\.?\\drosmel\.rows could not be written \(error 32\); a drosmel standing by does not show this row)"}},
     [] {
         DropQro("row2");
         EXPECT_TRUE(WaitForCommand("qro.exe row2 1 "));
         Passes();
     },
     nullptr, {}, LetGo},
    {"TheRowJournalCannotBeReadByAStandby", kSettings,
     [] {
         g_holder = std::make_unique<ForeignHolder>();
         HoldAlone(kLum.watch + "\\drosmel.rows");
     },
     nullptr,
     {{DrosmelEvent::StandingBy, R"(Standby: \\lum\\start is worked by drosmel on OTHERHOST, .*)"},
      {DrosmelEvent::RowJournalFailed,
       R"(Row journal \\lum\\start\.?\\drosmel\.rows could not be read \(error 32\); it is read again at the next pass)"}},
     Passes, nullptr, {}, LetGo},
    {"AJobFileHeldOpen", kSettings, nullptr,
     [] {
         // Written in place and held, as a writer that has not finished.
         g_heldJob = CreateFileA((kLum.watch + "\\held.job").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
         ASSERT_NE(g_heldJob, INVALID_HANDLE_VALUE);
         const std::string job = CrLf("[Qro]\nProgram=held\n");
         DWORD written = 0;
         WriteFile(g_heldJob, job.data(), static_cast<DWORD>(job.size()), &written, nullptr);
     },
     {{DrosmelEvent::JobFileHeld, R"(Jobfile \\lum\\start\.\\held\.job is held open by another program; it waits)"}},
     Passes,
     [] {
         CloseHandle(g_heldJob);
         g_heldJob = INVALID_HANDLE_VALUE;
         EXPECT_TRUE(WaitForCommand("qro.exe held 1 "));
         Passes();
     },
     {}},
    {"AJobFileNamedLikeADevice", kSettings,
     [] {
         MakeDirs(kLum.watch);
         WriteFileBytesW(LongForm(kLum.watch + "\\nul.job"), CrLf("[Alarm]\nAlarmKey=7001\n"));
     },
     nullptr, {{DrosmelEvent::JobFilePassedOver, R"(Jobfile nul\.job is passed over: its name is that of a device)"}},
     Passes, nullptr, {}, [] { DeleteFileW(LongForm(kLum.watch + "\\nul.job").c_str()); }},
    {"AJobFileThatCanBeNeitherArchivedNorDeleted", "[Config]\nWatchTimeout=1\nDoneDir=\\lum\\notafolder\n",
     [] { WriteFileBytes("\\lum\\notafolder", "a file where the done folder should be"); },
     [] {
         StageJob("stuck.job", CrLf("[Qro]\nProgram=stuck\n"));
         SetFileAttributesA((kLum.stage + "\\stuck.job").c_str(), FILE_ATTRIBUTE_READONLY);
         RenameJobIn("stuck.job");
     },
     {{DrosmelEvent::JobFileStuck,
       R"(Jobfile \\lum\\start\.\\stuck\.job could not be deleted either; it is not worked again until it changes)"}},
     [] {
         Passes();
         EXPECT_EQ(Commands(), std::vector<std::string>{"qro.exe stuck 1 "}) << "worked again";
     },
     nullptr, {},
     [] {
         SetFileAttributesA((kLum.watch + "\\stuck.job").c_str(), FILE_ATTRIBUTE_NORMAL);
         DeleteFileA((kLum.watch + "\\stuck.job").c_str());
         DeleteFileA("\\lum\\notafolder");
     }},
};

class Conditions : public Traced, public testing::WithParamInterface<Condition> {};

TEST_P(Conditions, GiveTheirEventsOnceARepeatNoneAndTheirMendItsOwn)
{
    const Condition& c = GetParam();
    const Finally cleanUp{c.after};
    if (!c.settings.empty()) WriteFileBytes(SettingsFilePath(), CrLf(c.settings));
    else DeleteSettingsFile();
    if (c.before) c.before();
    if (HasFatalFailure()) return;
    ASSERT_NE(Start(), nullptr);
    g_running = &m_app;
    ASSERT_TRUE(WaitForEvent(DrosmelEvent::Started)) << "no start";
    if (c.cause) c.cause();
    if (HasFatalFailure()) return;
    WaitUntil([&] { return Troubles().size() >= c.events.size(); }, c.limit);
    ExpectTroubles(0, c.events);
    if (c.repeat) c.repeat();
    ExpectTroubles(0, c.events);
    if (c.mend) {
        c.mend();
        WaitUntil([&] { return Troubles().size() >= c.events.size() + c.mended.size(); }, 20s);
        Passes();
        ExpectTroubles(c.events.size(), c.mended);
    }
    EXPECT_TRUE(m_app.Exit());
    EXPECT_TRUE(WaitForEvent(DrosmelEvent::Ended, 5s));
}

INSTANTIATE_TEST_SUITE_P(Events, Conditions, testing::ValuesIn(kConditions),
                         [](const testing::TestParamInfo<Condition>& info) { return info.param.label; });

// A full disk: the alarm's hand-off files that cannot be written whole are
// an error each, once, and the row journal that cannot take the job's row
// a warning; the drive is the small one of the fault suite.
TEST_F(Traced, HandOffFilesNotWrittenWholeAreAnErrorEach)
{
    std::string drive, whyNot;
    JobFolders folders;
    if (!SmallDriveFolders(&drive, &folders, &whyNot)) GTEST_SKIP() << whyNot;
    for (const std::string& dir : {folders.done, folders.error, folders.log}) MakeDirs(dir);
    DropJob("full.job", CrLf("[Alarm]\nAlarmKey=7001\nRefNbr=diskfull\nMsg=disk full\nMailMessage=mail\n"), folders);
    // The log's one block holds a line and room for 1 KiB more: its lines
    // are written, the hand-off files find no room.
    WriteFileBytes(folders.logFile, "18.12.2026, 10:00:00, before the disk was full\r\n");
    HANDLE filler = CreateFileA((drive + "\\filler").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(filler, INVALID_HANDLE_VALUE);
    const std::string block(4096, 'f');
    DWORD written = 0;
    while (WriteFile(filler, block.data(), static_cast<DWORD>(block.size()), &written, nullptr) && written > 0) {
    }
    CloseHandle(filler);

    ASSERT_NE(Start(drive + "\\"), nullptr);
    EXPECT_TRUE(WaitForCommand("kbarun.cmd 7001 diskfull 0 Alarm-Jobfile alr"));
    WaitUntil([&] { return Troubles().size() >= 3; }, 20s);
    Passes();
    ExpectTroubles(0,
                   {{DrosmelEvent::HandOffNotWritten, R"(Alarm file \\lum\\log\\diskfull\.msg could not be written)"},
                    {DrosmelEvent::HandOffNotWritten, R"(Alarm file \\lum\\log\\diskfull\.eml could not be written)"},
                    {DrosmelEvent::RowJournalFailed,
                     R"(Row journal \\lum\\start\.\\drosmel\.rows could not be written \(error 112\); a drosmel standing by does not show this row)"}},
                   folders);
    ASSERT_TRUE(DeleteFileA((drive + "\\filler").c_str()));
    EXPECT_TRUE(m_app.Exit());
}

// The start tells the version, the working folder, the process and what
// this drosmel is to its folder, as the first line of its run; each way to
// end tells its cause, as its last.
struct EndCase {
    const char* label;
    std::function<void(HWND)> end;
    const char* cause;
    bool exits;   // the process ends by itself
};

void PrintTo(const EndCase& c, std::ostream* out)
{
    *out << c.label;
}

const EndCase kEnds[] = {
    {"TheExitButton", [](HWND main) { PressButton(main, IDOK); }, "Exit", true},
    {"TheWindowsClose", [](HWND main) { PostMessageA(main, WM_CLOSE, 0, 0); }, "Escape or the window's close", true},
    {"Escape", [](HWND main) { PostMessageA(main, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); },
     "Escape or the window's close", true},
    // As the setup asks: the Exit command, from no control of the window.
    {"TheSetupsRequest", [](HWND main) { PostMessageA(main, WM_COMMAND, IDOK, 0); },
     "asked by another program \\(the setup asks so\\)", true},
    {"TheEndOfTheSession",
     [](HWND main) {
         SendWithin(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
         SendWithin(main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
     },
     "the Windows session ends", false},
};

class Ends : public Traced, public testing::WithParamInterface<EndCase> {};

TEST_P(Ends, TellTheStartAndTheirCauseInTheirOwnEvent)
{
    ASSERT_NE(Start(), nullptr);
    ASSERT_TRUE(WaitForEvent(DrosmelEvent::Started));
    GetParam().end(m_app.mainWindow());
    if (GetParam().exits) {
        EXPECT_EQ(m_app.WaitForExit(10s), std::optional<DWORD>(0));
    }
    ASSERT_TRUE(WaitForEvent(DrosmelEvent::Ended, 10s));
    if (!GetParam().exits) m_app.Kill();

    const std::vector<TracedEvent> events = Events();
    ASSERT_EQ(events.size(), 2u);
    const std::string who = R"(drosmel \d+\.\d+ \(process )" + std::to_string(m_app.processId()) + R"(, session \d+\))";
    EXPECT_EQ(events[0].id, KindOf(DrosmelEvent::Started).id);
    EXPECT_EQ(events[0].type, EVENTLOG_INFORMATION_TYPE);
    EXPECT_TRUE(std::regex_match(events[0].text, std::regex(who + " started in " + Drive() + R"(\\; it works \\lum\\start)")))
        << events[0].text;
    EXPECT_EQ(events[1].id, KindOf(DrosmelEvent::Ended).id);
    EXPECT_EQ(events[1].type, EVENTLOG_INFORMATION_TYPE);
    EXPECT_TRUE(std::regex_match(events[1].text, std::regex(who + " ended: " + GetParam().cause))) << events[1].text;
    // The first and the last line of the run.
    const std::vector<std::string> log = AllLogMessages();
    ASSERT_GE(log.size(), 2u);
    EXPECT_TRUE(events[0].Tells(log.front())) << log.front();
    EXPECT_TRUE(events[1].Tells(log.back())) << log.back();
}

INSTANTIATE_TEST_SUITE_P(Events, Ends, testing::ValuesIn(kEnds),
                         [](const testing::TestParamInfo<EndCase>& info) { return info.param.label; });

// Settings changed in the dialog: one event that says which, and a dialog
// left with OK and nothing changed gives none.
TEST_F(Traced, SettingsChangedInTheDialogTellWhichOnce)
{
    ASSERT_NE(Start(), nullptr);
    ASSERT_TRUE(WaitForEvent(DrosmelEvent::Started));
    for (const char* timeout : {"3", "3"}) {
        PressButton(m_app.mainWindow(), IDC_SETTINGS);
        HWND settings = m_app.WaitForWindow("Settings", 20s);
        ASSERT_NE(settings, nullptr);
        SetItemText(settings, IDC_WATCH_TIMEOUT, timeout);
        PressButton(settings, IDOK);
        ASSERT_TRUE(WaitForWindowGone(settings, 20s));
        Sleep(1000);
        ExpectTroubles(0, {{DrosmelEvent::SettingsChanged, R"(Settings changed in the Settings dialog: WatchTimeout 1 -> 3)"}});
    }
    EXPECT_TRUE(m_app.Exit());
}

// 500 jobs that go well: no event between the start and the end.
TEST_F(Traced, ABurstOfGoodJobsGivesNoEvent)
{
    ASSERT_NE(Start(), nullptr);
    ASSERT_TRUE(WaitForEvent(DrosmelEvent::Started));
    constexpr int kJobs = 500;
    for (int i = 0; i < kJobs; ++i) StageJob("b" + std::to_string(1000 + i) + ".job", CrLf("[Qro]\nProgram=burst\n"));
    for (int i = 0; i < kJobs; ++i) RenameJobIn("b" + std::to_string(1000 + i) + ".job");
    ASSERT_TRUE(WaitUntil([] { return ListDir(kLum.done).size() == kJobs; }, 300s)) << ListDir(kLum.done).size();
    Passes();
    EXPECT_TRUE(Troubles().empty()) << Troubles().front().text;
    EXPECT_EQ(Events().size(), 1u);
    EXPECT_TRUE(m_app.Exit());
}

// ---------------------------------------------------------------------------
// The health file.

class HealthFile : public Traced {
protected:
    std::string Path() const { return kLum.log + "\\" + HealthFileName(); }
    // The file as a reader finds it, read like an agent reads a file.
    PromText Read() const { return ParsePromText(ReadFileBytes(Path()).value_or("")); }
};

// A known mix of jobs: three done, and three in error, one of which is a
// start that failed; one more held open, waiting. Meanwhile the file is
// never older than 10 s, and a reader in a loop always finds it whole.
TEST_F(HealthFile, IsFreshWholeAndCountsAKnownMixOfJobs)
{
    MoveAway("\\bin\\lumque.exe");
    const Finally moveBack{[] { MoveBack("\\bin\\lumque.exe"); }};
    ASSERT_NE(Start(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Exists(Path()); }, 15s));
    for (int i = 0; i < 3; ++i) DropJob("a" + std::to_string(i) + ".job", CrLf("[Alarm]\nAlarmKey=7001\nMsg=m\n"));
    DropJob("invalid.job", CrLf("[Nothing]\n"));
    DropJob("refused.job", CrLf("[Php]\nProgram=a&b\n"));
    DropJob("nolum.job", CrLf("[Lum]\nProgram=notify\nQueueType=batchpost\nQueueLine=2\n"));
    g_heldJob = CreateFileA((kLum.watch + "\\waiting.job").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(g_heldJob, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(m_app.WaitForRowCount(6, 30s));

    // Read in a loop, as an agent would, for longer than two writes. A
    // look that finds no file at all came in the rename's moment (Wine's
    // replace of an existing name is not one step) and is tried again, as
    // an agent tries at its next look; what is read is always whole.
    const auto until = std::chrono::steady_clock::now() + 25s;
    double oldest = 0;
    int reads = 0, misses = 0;
    std::optional<PromText> last;
    while (std::chrono::steady_clock::now() < until) {
        const std::optional<double> age = AgeOf(Path());
        const std::optional<std::string> bytes = ReadFileBytes(Path());
        if (!age || !bytes) {
            ++misses;
            Sleep(50);
            continue;
        }
        oldest = std::max(oldest, *age);
        const PromText text = ParsePromText(*bytes);
        ASSERT_TRUE(text.ok()) << text.error;
        ASSERT_TRUE(text.Value("drosmel_holder_silent_seconds")) << "the file was cut short";
        last = text;
        ++reads;
        Sleep(50);
    }
    EXPECT_LE(oldest, 10.0) << "older than 10 s while running";
    EXPECT_GT(reads, 100);
    EXPECT_LE(misses, 6) << "more than a look or two at each write found no file";
    const PromText& text = *last;
    DWORD sessionId = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &sessionId);
    const std::map<std::string, std::string> session = {{"session", std::to_string(sessionId)}};
    EXPECT_EQ(text.Value("drosmel_jobs_done_total", session), 3);
    EXPECT_EQ(text.Value("drosmel_jobs_error_total", session), 3);
    EXPECT_EQ(text.Value("drosmel_starts_failed_total", session), 1);
    EXPECT_EQ(text.Value("drosmel_worker", session), 1);
    EXPECT_EQ(text.Value("drosmel_state", {{"state", "working"}}), 1);
    EXPECT_EQ(text.Value("drosmel_jobs_waiting"), 1);
    EXPECT_GE(text.Value("drosmel_oldest_job_age_seconds").value_or(0), 15);
    EXPECT_EQ(text.Value("drosmel_info", {{"process", std::to_string(m_app.processId())}, {"watch_folder", "\\lum\\start"}}),
              1);
    const time_t now = time(nullptr);
    EXPECT_LE(now - static_cast<time_t>(text.Value("drosmel_last_pass_timestamp_seconds").value_or(0)), 11);
    EXPECT_LE(now - static_cast<time_t>(text.Value("drosmel_start_time_seconds").value_or(0)), 120);

    // Killed, it writes no more: the file grows old and stays as it was.
    const std::string before = ReadFileBytes(Path()).value_or("");
    m_app.Kill();
    Sleep(12000);
    EXPECT_GE(AgeOf(Path()).value_or(0), 12.0);
    EXPECT_EQ(ReadFileBytes(Path()), before);
}

// A standby says it works no job, and for how long the worker's line has
// not changed.
TEST_F(HealthFile, TellsAStandbyAndTheWorkersSilence)
{
    g_holder = std::make_unique<ForeignHolder>();
    ASSERT_NE(Start(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Read().Value("drosmel_holder_silent_seconds").value_or(0) >= 12; }, 30s))
        << ReadFileBytes(Path()).value_or("(none)");
    const PromText text = Read();
    ASSERT_TRUE(text.ok()) << text.error;
    EXPECT_EQ(text.Value("drosmel_worker"), 0);
    EXPECT_EQ(text.Value("drosmel_state", {{"state", "standby"}}), 1);
    EXPECT_EQ(text.Value("drosmel_state", {{"state", "working"}}), 0);
    EXPECT_TRUE(m_app.Exit());
}

// The worker's silence is that of its line alone, the file's first bytes:
// the journal of the job in hand behind it, written as its jobs go on,
// does not make a hung worker's line look renewed.
TEST_F(HealthFile, TellsTheWorkersSilenceByItsLineAloneNotTheJournalBehindIt)
{
    g_holder = std::make_unique<ForeignHolder>();
    ASSERT_NE(Start(), nullptr);
    int writes = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            g_holder->WriteJournal("journal write " + std::to_string(++writes));
            return Read().Value("drosmel_holder_silent_seconds").value_or(0) >= 12;
        },
        30s))
        << ReadFileBytes(Path()).value_or("(none)");
    EXPECT_GT(writes, 20);
    EXPECT_EQ(Read().Value("drosmel_state", {{"state", "standby"}}), 1);
    EXPECT_TRUE(m_app.Exit());
}

}  // namespace
