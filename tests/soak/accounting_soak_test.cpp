// The soak that accounts for every job: the real drosmel.exe killed
// hundreds of times while it works alarm and Qro bursts, at random
// instants (by the host's kill -9 of its own process, never of a start it
// is making) and at the instants that matter (the alarm's marker made, the
// start's line written, the job file moved; by TerminateProcess, which
// lands within a millisecond), each time started again; and a holder
// working beside a standby in a second Wine prefix that the host stops
// (SIGSTOP) for a minute and more and resumes, the holder killed now and
// then so that the roles change. Then every job is accounted for
// (job_accounts.h): its archive, its start's line, the stand-in's record.
//
// Too long for `make test` (each of its runs some three to five minutes,
// six of them with the 32-bit build's); `make soak` runs it. The
// accounting's own rules are a table test that `make test` runs.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/harness/drosmel_process.h"
#include "tests/harness/host_process.h"
#include "tests/harness/job_drive.h"
#include "tests/harness/peer_drosmel.h"
#include "tests/harness/test_env.h"
#include "tests/soak/job_accounts.h"

using namespace testenv;
using namespace std::chrono_literals;

namespace {

const char kSettings[] = "[Config]\nWatchTimeout=1\n";
const char kDrosmelImage[] = "\\bin\\drosmel.exe";
const std::string kLockFile = kLum.watch + "\\drosmel.lock";
// The worker's journal of the job in hand lies in the lock file, behind its
// line; read after every kill.
const std::string kJournalFile = kLockFile;
constexpr char kOwnCaption[] = "Received alarm jobfiles for starting an alarm";
// Jobs kept waiting, so that a killed drosmel was always at work.
constexpr size_t kKeepWaiting = 8;

double NowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

std::optional<std::string> ReadJournal()
{
    return Exists(kJournalFile) ? ReadFileBytes(kJournalFile) : std::nullopt;
}

// The jobs of the soak, dropped as a careful peer drops them, so that a
// number stay waiting.
class Dropper {
public:
    // Alarms and Qro jobs by turns when `kinds` holds both.
    explicit Dropper(std::vector<soak::JobKind> kinds) : m_kinds(std::move(kinds)) {}

    const std::vector<soak::Job>& jobs() const { return m_jobs; }

    void KeepWaiting(size_t count)
    {
        for (size_t waiting = Waiting().size(); waiting < count; ++waiting) {
            const soak::Job job = soak::MakeJob(m_kinds[m_jobs.size() % m_kinds.size()], 1000 + static_cast<int>(m_jobs.size()));
            DropJob(job.name(), job.content());
            m_jobs.push_back(job);
        }
    }

    // The soak's job files in the watch folder.
    static std::vector<std::string> Waiting()
    {
        std::vector<std::string> waiting;
        for (const std::string& name : ListDir(kLum.watch))
            if (name.size() == 12 && name.compare(8, 4, ".job") == 0) waiting.push_back(name);
        return waiting;
    }

private:
    std::vector<soak::JobKind> m_kinds;
    std::vector<soak::Job> m_jobs;
};

// The log as it grows: whole lines from where it stood.
class LogTail {
public:
    LogTail() : m_offset(Size()) {}

    // Polls (yielding) until a new line holds `text`; false after `limit`.
    bool WaitForLine(const std::vector<std::string>& texts, std::chrono::milliseconds limit, std::string* seen)
    {
        const double deadline = NowMs() + static_cast<double>(limit.count());
        while (NowMs() < deadline) {
            const unsigned long long size = Size();
            if (size > m_offset) {
                m_partial += Read(m_offset, size);
                m_offset = size;
                for (size_t end; (end = m_partial.find('\n')) != std::string::npos; m_partial.erase(0, end + 1)) {
                    const std::string line = m_partial.substr(0, end);
                    for (const std::string& text : texts) {
                        if (line.find(text) != std::string::npos) {
                            *seen = line;
                            return true;
                        }
                    }
                }
            }
            Sleep(0);
        }
        return false;
    }

private:
    static unsigned long long Size()
    {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExA(kLum.logFile.c_str(), GetFileExInfoStandard, &data)) return 0;
        return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    static std::string Read(unsigned long long from, unsigned long long to)
    {
        HANDLE file = CreateFileA(kLum.logFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return {};
        std::string bytes(static_cast<size_t>(to - from), '\0');
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(from);
        at.OffsetHigh = static_cast<DWORD>(from >> 32);
        DWORD read = 0;
        if (!ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, &at)) read = 0;
        CloseHandle(file);
        bytes.resize(read);
        return bytes;
    }

    unsigned long long m_offset;
    std::string m_partial;
};

// The instants a kill waits for, each one row.
enum class KillAt { RandomInstant, MarkerMade, StartLogged, JobMoved, Count };

struct KillInstant {
    KillAt at;
    const char* name;
};
constexpr KillInstant kKillInstants[] = {
    {KillAt::RandomInstant, "at a random instant"},
    {KillAt::MarkerMade, "as an alarm's marker appeared"},
    {KillAt::StartLogged, "after the start's line"},
    {KillAt::JobMoved, "after the move"},
};
static_assert(sizeof kKillInstants / sizeof kKillInstants[0] == static_cast<size_t>(KillAt::Count),
              "kKillInstants holds one row per instant");

const KillInstant& InstantOf(KillAt at)
{
    return kKillInstants[static_cast<size_t>(at)];
}

// Waits, polling without sleeping, for the instant of a kill among the
// waiting jobs; what it saw, or none after `limit`.
std::optional<std::string> WaitForInstant(KillAt at, std::chrono::milliseconds limit)
{
    const std::vector<std::string> waiting = Dropper::Waiting();
    const double deadline = NowMs() + static_cast<double>(limit.count());
    if (at == KillAt::StartLogged) {
        LogTail tail;
        std::string line;
        if (tail.WaitForLine({"Alarm: 7001, Ref: ", "Start command qro.exe soak "}, limit, &line)) return line;
        return std::nullopt;
    }
    if (at == KillAt::JobMoved) {
        std::vector<std::string> paths;
        for (const std::string& name : waiting) paths.push_back(kLum.watch + "\\" + name);
        while (NowMs() < deadline) {
            for (size_t i = 0; i < paths.size(); ++i)
                if (GetFileAttributesA(paths[i].c_str()) == INVALID_FILE_ATTRIBUTES) return waiting[i] + " moved";
            Sleep(0);
        }
        return std::nullopt;
    }
    // A waiting alarm's marker: its RefNbr's, or a time reference's of the
    // last seconds for one worked again.
    std::vector<std::string> markers;
    for (const std::string& name : waiting)
        if (name[0] == 'a') markers.push_back(kLum.log + "\\" + name.substr(0, 8) + ".l1");
    const unsigned now = static_cast<unsigned>(time(nullptr));
    for (unsigned back = 0; back < 4; ++back) {
        char reference[16];
        snprintf(reference, sizeof reference, "%x", now + 2 - back);
        markers.push_back(kLum.log + "\\" + reference + ".l1");
    }
    std::vector<std::string> fresh;
    for (const std::string& marker : markers)
        if (!Exists(marker)) fresh.push_back(marker);
    while (NowMs() < deadline) {
        for (const std::string& marker : fresh)
            if (GetFileAttributesA(marker.c_str()) != INVALID_FILE_ATTRIBUTES) return marker + " made";
        Sleep(0);
    }
    return std::nullopt;
}

// Kills the drosmel of this prefix: at a random instant by the host's
// kill -9 of its own host process, else by TerminateProcess at once.
soak::Kill KillDrosmel(DrosmelProcess& app, KillAt at, std::mt19937& random, double shownAt)
{
    soak::Kill kill;
    if (at == KillAt::RandomInstant) {
        const long pid = HostProcessOf(kDrosmelImage);
        Sleep(std::uniform_int_distribution<DWORD>(0, 2500)(random));
        kill.afterWindowMs = NowMs() - shownAt;
        if (pid != 0 && SignalHostProcess(pid, "KILL")) {
            kill.how = std::string(InstantOf(at).name) + " by kill -9";
        } else {
            app.Kill();
            kill.how = std::string(InstantOf(at).name) + " by TerminateProcess (no host process found)";
        }
    } else {
        const std::optional<std::string> seen = WaitForInstant(at, 10s);
        kill.afterWindowMs = NowMs() - shownAt;
        app.Kill();
        kill.how = std::string(InstantOf(at).name) + " by TerminateProcess";
        kill.waited = true;
        kill.seen = seen.value_or("");
    }
    EXPECT_TRUE(app.WaitForExit(10s).has_value()) << "drosmel still runs after its kill " << kill.how;
    return kill;
}

// Started, its window awaited longer than a test's usual 15 s: hundreds
// of starts on a machine that runs other tests beside the soak.
bool StartDrosmel(DrosmelProcess& app, const std::string& what)
{
    if (!app.Start()) {
        ADD_FAILURE() << what << ": drosmel.exe could not be started (error " << GetLastError() << ")";
        return false;
    }
    if (app.WaitForMainWindow(60s)) return true;
    const std::vector<std::string> log = LogMessages();
    ADD_FAILURE() << what << ": drosmel.exe showed no window within 60 s; it " << (app.Running() ? "still runs" : "ended")
                  << "; the log's last line: " << (log.empty() ? "(none)" : log.back());
    return false;
}

std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find_first_of("\r\n"));
}

// What the drive holds, for the accounting.
soak::DriveState ReadDrive()
{
    soak::DriveState drive;
    drive.log = LogMessages();
    drive.done = ListDir(kLum.done);
    drive.error = ListDir(kLum.error);
    drive.waiting = Dropper::Waiting();
    drive.records = Commands();
    const auto endsIn = [](const std::string& name, const std::string& end) {
        return name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
    };
    for (const std::string& name : ListDir(kLum.log)) {
        if (endsIn(name, ".msg"))
            drive.messages[name.substr(0, name.size() - 4)] =
                FirstLine(ReadFileBytes(kLum.log + "\\" + name).value_or(""));
        else if (endsIn(name, ".l1"))
            drive.markers.insert(name.substr(0, name.size() - 3));
    }
    return drive;
}

// The stand-ins record when their programs run, which may be a moment
// after drosmel ended: the record is read once it holds a record for every
// start line and has been still for a while (or after a minute).
void WaitForRecordsToSettle()
{
    size_t last = 0;
    double stillSince = NowMs();
    const double deadline = NowMs() + 60000;
    while (NowMs() < deadline) {
        size_t starts = 0;
        for (const std::string& message : LogMessages())
            if (message.rfind("Alarm: ", 0) == 0 || message.rfind("Start command ", 0) == 0) ++starts;
        const size_t records = Commands().size();
        if (records != last) {
            last = records;
            stillSince = NowMs();
        }
        if (records >= starts && NowMs() - stillSince > 3000) return;
        Sleep(500);
    }
}

// Printed, and written to the host file SOAK_REPORT names (make soak
// shows those files once every run has ended).
void Report(const std::string& text)
{
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    const char* report = std::getenv("SOAK_REPORT");
    if (!report || !*report) return;
    std::string path = std::string("Z:") + report;
    std::replace(path.begin(), path.end(), '/', '\\');
    if (FILE* out = std::fopen(path.c_str(), "ab")) {
        std::fprintf(out, "%s\n", text.c_str());
        std::fclose(out);
    }
}

void ReportAndCheck(const std::vector<soak::Job>& jobs, const std::vector<soak::Kill>& kills)
{
    WaitForRecordsToSettle();
    const soak::Figures figures = soak::Account(jobs, ReadDrive(), kills);
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const char* program = std::getenv("DROSMEL_PROGRAM");
    Report(std::string(test->name()) + (program && *program ? " (32-bit drosmel.exe)" : "") + "\n" +
           soak::Describe(figures) + "\n");
    EXPECT_TRUE(figures.faults.empty()) << figures.faults.size() << " jobs do not add up (above)";
    EXPECT_EQ(figures.archived, jobs.size());
}

// SOAK_SCALE (say 0.1) shortens the soak for a quick look: its kills and
// the standby's stops, in proportion.
double Scale()
{
    const char* scale = std::getenv("SOAK_SCALE");
    const double value = scale ? std::strtod(scale, nullptr) : 1.0;
    return value > 0 ? value : 1.0;
}

int Scaled(int count)
{
    return std::max(1, static_cast<int>(count * Scale() + 0.5));
}

unsigned Seed()
{
    if (const char* seed = std::getenv("SOAK_SEED")) return static_cast<unsigned>(std::strtoul(seed, nullptr, 10));
    return static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
}

class Soak : public testing::Test {
protected:
    void SetUp() override
    {
        ResetJobDrive();
        WriteFileBytes(SettingsFilePath(), CrLf(kSettings));
        MakeDirs(kLum.done);
    }

    // Bursts of one kind of job, killed as `plan` says, in a shuffled
    // order; each kill started again, a last run working what is left.
    void KillBurst(soak::JobKind kind, const std::vector<std::pair<KillAt, int>>& plan)
    {
        const unsigned seed = Seed();
        Report(std::string("kill instants from seed ") + std::to_string(seed));
        std::mt19937 random(seed);
        std::vector<KillAt> order;
        for (const auto& [at, count] : plan) order.insert(order.end(), static_cast<size_t>(Scaled(count)), at);
        std::shuffle(order.begin(), order.end(), random);

        Dropper dropper({kind});
        std::vector<soak::Kill> kills;
        for (size_t k = 0; k < order.size(); ++k) {
            dropper.KeepWaiting(kKeepWaiting);
            DrosmelProcess app;
            ASSERT_TRUE(StartDrosmel(app, "run " + std::to_string(k)));
            kills.push_back(KillDrosmel(app, order[k], random, NowMs()));
            kills.back().logLines = ReadLines(kLum.logFile).size();
            kills.back().journal = ReadJournal();
            if (k % 20 == 19) {
                std::printf("%zu kills, %zu jobs\n", k + 1, dropper.jobs().size());
                std::fflush(stdout);
            }
        }
        DrosmelProcess last;
        ASSERT_TRUE(StartDrosmel(last, "the last run"));
        EXPECT_TRUE(WaitUntil([] { return Dropper::Waiting().empty(); }, 120s)) << Dropper::Waiting().size() << " waiting";
        EXPECT_TRUE(last.Exit());
        ReportAndCheck(dropper.jobs(), kills);
    }
};

TEST_F(Soak, AlarmBurstsKilledAtRandomAndAtTheirStepsLoseNoStart)
{
    KillBurst(soak::JobKind::Alarm, {{KillAt::RandomInstant, 100},
                                     {KillAt::MarkerMade, 20},
                                     {KillAt::StartLogged, 20},
                                     {KillAt::JobMoved, 20}});
}

TEST_F(Soak, QroBurstsKilledAtRandomAndAtTheirStepsLoseNoStart)
{
    KillBurst(soak::JobKind::Qro, {{KillAt::RandomInstant, 100}, {KillAt::StartLogged, 20}, {KillAt::JobMoved, 20}});
}

// ---------------------------------------------------------------------------
// A holder and a standby in a second prefix, the standby stopped by the
// host beside the working holder and resumed; now and then the holder is
// killed (while the standby is stopped, or not), so the roles change.

// The one of two drosmels that the soak drives from here: this prefix's,
// or the peer's through its agent.
struct Side {
    bool local;
    DrosmelProcess* process;
    PeerDrosmel* peer;

    std::string Caption() const { return local ? process->FrameCaption() : peer->FrameCaption(); }
    long HostPid() const { return HostProcessOf(kDrosmelImage, local ? std::string() : PeerHostPrefix()); }
    bool Restart() const { return local ? StartDrosmel(*process, "this prefix's drosmel") : peer->Start(); }
    const char* Name() const { return local ? "this prefix's drosmel" : "the peer"; }
};

class StandbySoak : public Soak {
protected:
    void SetUp() override
    {
        Soak::SetUp();
        ASSERT_TRUE(m_peer.Ready());
        ASSERT_TRUE(m_peer.WriteSettings(CrLf(kSettings)));
    }

    // Keeps jobs coming for `ms`, and notes when the host process
    // `watched` (a stopped standby) is seen gone.
    void KeepBusy(Dropper& dropper, DWORD ms, long watched = 0)
    {
        for (const double end = NowMs() + ms; NowMs() < end; Sleep(100)) {
            dropper.KeepWaiting(kKeepWaiting);
            if (watched && m_watchedGoneAt < 0 && HostProcessState(watched) == 0) m_watchedGoneAt = NowMs();
        }
    }

    double m_watchedGoneAt = -1;

    PeerDrosmel m_peer;
};

enum class Round { StandbyStopped, HolderKilledWhileStandbyStopped, HolderKilled };

TEST_F(StandbySoak, StandbyStoppedAndResumedBesideTheHolderLosesNoStart)
{
    const unsigned seed = Seed();
    Report(std::string("instants from seed ") + std::to_string(seed));
    std::mt19937 random(seed);

    DrosmelProcess local;
    ASSERT_TRUE(StartDrosmel(local, "this prefix's drosmel"));
    ASSERT_TRUE(WaitUntil([&] { return local.FrameCaption() == kOwnCaption; }, 30s));
    ASSERT_TRUE(m_peer.Start());
    Side sides[2] = {{true, &local, nullptr}, {false, nullptr, &m_peer}};
    const auto holder = [&]() -> std::optional<int> {
        const std::string mine = sides[0].Caption(), peers = sides[1].Caption();
        if (mine == kOwnCaption && peers.rfind("Standby", 0) == 0) return 0;
        if (peers == kOwnCaption && mine.rfind("Standby", 0) == 0) return 1;
        return std::nullopt;
    };

    // The first round stops the standby for 80 s, as the trouble was first
    // seen; the others for a random while.
    const std::vector<Round> rounds = {Round::StandbyStopped,
                                       Round::HolderKilled,
                                       Round::StandbyStopped,
                                       Round::HolderKilledWhileStandbyStopped,
                                       Round::HolderKilled,
                                       Round::StandbyStopped,
                                       Round::HolderKilledWhileStandbyStopped,
                                       Round::HolderKilled,
                                       Round::HolderKilledWhileStandbyStopped,
                                       Round::StandbyStopped};
    Dropper dropper({soak::JobKind::Alarm, soak::JobKind::Qro});
    std::vector<soak::Kill> kills;
    for (size_t r = 0; r < rounds.size(); ++r) {
        SCOPED_TRACE("round " + std::to_string(r));
        dropper.KeepWaiting(kKeepWaiting);
        std::optional<int> holds;
        ASSERT_TRUE(WaitUntil([&] { return (holds = holder()).has_value(); }, 30s))
            << "local: " << sides[0].Caption() << "; peer: " << sides[1].Caption();
        const Side& working = sides[*holds];
        const Side& standing = sides[1 - *holds];
        const double since = NowMs();

        const auto killHolder = [&] {
            const long pid = working.HostPid();
            ASSERT_NE(pid, 0) << "no host process of " << working.Name();
            soak::Kill kill;
            kill.afterWindowMs = NowMs() - since;
            ASSERT_TRUE(SignalHostProcess(pid, "KILL")) << working.Name() << " did not end";
            kill.how = std::string("the holder, ") + working.Name() + ", at a random instant by kill -9" +
                       (rounds[r] == Round::HolderKilledWhileStandbyStopped ? " while the standby was stopped" : "");
            kill.logLines = ReadLines(kLum.logFile).size();
            kill.journal = ReadJournal();
            kills.push_back(kill);
        };

        if (rounds[r] == Round::HolderKilled) {
            KeepBusy(dropper, std::uniform_int_distribution<DWORD>(0, 2500)(random));
            killHolder();
        } else {
            const long pid = standing.HostPid();
            ASSERT_NE(pid, 0) << "no host process of " << standing.Name();
            ASSERT_TRUE(SignalHostProcess(pid, "STOP")) << standing.Name() << " did not stop";
            const DWORD stopped = static_cast<DWORD>(
                Scale() * (r == 0 ? 80000 : std::uniform_int_distribution<DWORD>(10000, 30000)(random)));
            std::printf("round %zu: %s stopped for %lu ms beside the holder\n", r, standing.Name(), static_cast<unsigned long>(stopped));
            std::fflush(stdout);
            const double stoppedAt = NowMs();
            m_watchedGoneAt = -1;
            if (rounds[r] == Round::HolderKilledWhileStandbyStopped) {
                const DWORD before = std::uniform_int_distribution<DWORD>(stopped / 10, stopped / 2)(random);
                KeepBusy(dropper, before, pid);
                killHolder();
                KeepBusy(dropper, stopped - before, pid);
            } else {
                KeepBusy(dropper, stopped, pid);
            }
            // A standby that ended while it was stopped (nothing of the
            // soak's ended it) is told and started again: one more kill.
            if (HostProcessState(pid) == 0) {
                Report(std::string("round ") + std::to_string(r) + ": " + standing.Name() + ", stopped, was seen ended " +
                       std::to_string(static_cast<long>(m_watchedGoneAt - stoppedAt)) +
                       " ms into its stop; it is started again");
                soak::Kill kill;
                kill.how = std::string("the standby, ") + standing.Name() + ", ended while stopped, by no kill of the soak";
                kill.afterWindowMs = NowMs() - since;
                kill.logLines = ReadLines(kLum.logFile).size();
                kill.journal = ReadJournal();
                kills.push_back(kill);
                ASSERT_TRUE(standing.Restart()) << standing.Name() << " did not start again";
            } else {
                ASSERT_TRUE(SignalHostProcess(pid, "CONT")) << standing.Name() << " did not resume";
            }
        }
        if (rounds[r] != Round::StandbyStopped) {
            // The standby takes over at its next look; the killed one,
            // started again, stands by.
            ASSERT_TRUE(WaitUntil([&] { return standing.Caption() == kOwnCaption; }, 30s))
                << "no takeover; lock file: " << ReadFileBytes(kLockFile).value_or("?");
            ASSERT_TRUE(working.Restart()) << working.Name() << " did not start again";
        } else {
            KeepBusy(dropper, 3000);
        }
        std::printf("round %zu: %zu jobs\n", r, dropper.jobs().size());
        std::fflush(stdout);
    }
    ASSERT_TRUE(WaitUntil([] { return Dropper::Waiting().empty(); }, 120s)) << Dropper::Waiting().size() << " waiting";
    EXPECT_TRUE(m_peer.Exit());
    EXPECT_TRUE(local.Exit());
    ReportAndCheck(dropper.jobs(), kills);
}

}  // namespace
