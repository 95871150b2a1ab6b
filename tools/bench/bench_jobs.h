// The jobs the bench drops on \lum and how it drops and awaits them: the
// clock every figure is timed with, the watcher's design floor, the settings
// and drive of a fresh program, the job texts, drops written in place or
// renamed in, the archived files and log lines that show a job worked, and
// the log followed as it is written.
#pragma once
#include <string>
#include <vector>

namespace bench {

// What the watcher's design costs at the least: the pause before each job,
// the sleep after each pass, the WatchTimeout the bench sets (2 s) while
// the notification is armed.
constexpr double kPauseMs = 100;
constexpr double kPassSleepMs = 300;
constexpr double kWatchTimeoutMs = 2000;

// The performance counter, in milliseconds.
double NowMs();

// One line on stderr of what the bench is doing now.
void Progress(const std::string& text);

// The settings of the next program: kLum's folders, *.job, WatchTimeout 2.
void WriteSettings(int showMaxItems);
// The same settings as the text of a settings file, for a peer's.
std::string SettingsText(int showMaxItems);
// \lum emptied, with its done, error and log folders, and an empty staging
// folder on the same drive.
void ResetDrive();

// A job, with the name its archive will have: alarm jobs carry their own
// reference, which leads the archive's name.
struct Job {
    std::string name;
    std::string content;
    std::string archive;
    std::string reference;   // empty for a Qro job
};
// Each call numbers a new job, so no name comes twice in a run.
Job NextAlarmJob();
Job NextQroJob();

// Written where the watcher looks: its last-write change fires an armed
// notification. Returns the time the writer was done.
double WriteInPlace(const Job& job);
// Written whole in the staging folder and renamed in: no last-write change
// in the watch folder, so an armed notification does not fire. Returns the
// time of the rename.
double DropRenamed(const Job& job);
// The two halves of DropRenamed, for a burst renamed in all at once.
void Stage(const Job& job);
void RenameIn(const Job& job);

// Polls for a file every millisecond: the time it was seen, or a negative
// number after `limitMs`.
double WaitForFile(const std::string& path, double limitMs);
// The *.job files still in the watch folder.
size_t CountJobsWaiting();
// The log lines that name each job exactly once, in its own form; a job
// logged twice takes one away.
size_t CountLogLines(const std::vector<Job>& jobs, bool alarm);
// What a drosmel's line says when it finds the folder held by another: it
// writes it right after a claim that failed, as it becomes standby.
constexpr char kStandbyLine[] = ", Standby: ";

// The activity log from the moment this is made: each line written after it.
class LogFollower {
public:
    LogFollower();
    // Polls every millisecond for a new line that holds `text`: the time it
    // was seen, or a negative number after `limitMs`.
    double WaitForLine(const std::string& text, double limitMs);

private:
    // The whole lines written since the last look.
    std::vector<std::string> NewLines();

    unsigned long long m_offset = 0;
    std::string m_partial;
};

// Removes the jobs' archives and the hand-off files of their alarms, as the
// alarm system and an archive's upkeep do.
void RemoveWorkedFiles(const std::vector<Job>& jobs);

}  // namespace bench
