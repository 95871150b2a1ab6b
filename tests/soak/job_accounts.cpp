#include "tests/soak/job_accounts.h"

#include <cstdio>
#include <regex>
#include <sstream>

#include "jobs/journal.h"
#include "tests/harness/job_drive.h"

namespace soak {

namespace {

const char kAlarmKey[] = "7001";
const char kQroProgram[] = "soak";

// The job of a start line, record or message file, by its stem.
struct Parsed {
    std::string stem;
    std::string reference;   // alarms only
};

// "Alarm: 7001, Ref: R, Job: NAME, Voice: 0, Msg: soak NAME"
std::optional<Parsed> AlarmStartLine(const std::string& message)
{
    static const std::regex line(R"(Alarm: 7001, Ref: (\S+), Job: (\S+)\.job, .*)");
    std::smatch m;
    if (!std::regex_match(message, m, line)) return std::nullopt;
    return Parsed{m[2].str(), m[1].str()};
}

// "Start command qro.exe soak 1  -s1STEM "
std::optional<Parsed> QroStartLine(const std::string& message)
{
    static const std::regex line(R"(Start command qro\.exe soak 1  -s1(\S+) )");
    std::smatch m;
    if (!std::regex_match(message, m, line)) return std::nullopt;
    return Parsed{m[1].str(), {}};
}

// "Jobfile PATH: COMMAND could not be started (error N)"
bool IsFailedStart(const std::string& message)
{
    return message.rfind("Jobfile ", 0) == 0 && message.find(" could not be started (error ") != std::string::npos;
}

// "kbarun.cmd 7001 R 0 Alarm-Jobfile alr": the reference.
std::optional<std::string> AlarmRecord(const std::string& command)
{
    static const std::regex record(R"(kbarun\.cmd 7001 (\S+) 0 Alarm-Jobfile alr)");
    std::smatch m;
    if (!std::regex_match(command, m, record)) return std::nullopt;
    return m[1].str();
}

// "qro.exe soak 1  -s1STEM ": the stem.
std::optional<std::string> QroRecord(const std::string& command)
{
    static const std::regex record(R"(qro\.exe soak 1  -s1(\S+) )");
    std::smatch m;
    if (!std::regex_match(command, m, record)) return std::nullopt;
    return m[1].str();
}

// "R_NAME" or "R_NAME(2)": the reference and the stem.
std::optional<Parsed> ArchiveName(const std::string& archive)
{
    static const std::regex name(R"(([^_]*)_(\S+)\.job)");
    std::smatch m;
    if (!std::regex_match(archive, m, name)) return std::nullopt;
    return Parsed{m[2].str(), m[1].str()};
}

// What the drive shows of one job.
struct JobStory {
    const Job* job = nullptr;
    std::vector<std::string> done, error;
    std::vector<size_t> lines;                 // indexes into the log of its lines
    std::vector<std::string> startReferences;  // per start line (alarm), or "" (Qro)
    std::multiset<std::string> records;        // per record: its reference (alarm), or "" (Qro)
    bool waiting = false;
};

// The run a log line came from: the first kill after which the log held it.
std::string RunOf(size_t line, const std::vector<Kill>& kills)
{
    for (size_t k = 0; k < kills.size(); ++k)
        if (line < kills[k].logLines)
            return "run " + std::to_string(k) + " (killed " + kills[k].how +
                   (kills[k].waited ? ", " + (kills[k].seen.empty() ? std::string("its instant not seen") : kills[k].seen) : "") + ", " +
                   std::to_string(static_cast<long>(kills[k].afterWindowMs)) + " ms after its window)";
    return "the last run";
}

std::string Evidence(const JobStory& a, const DriveState& drive, const std::vector<Kill>& kills)
{
    std::ostringstream out;
    out << a.job->name() << ":";
    for (const std::string& name : a.done) out << "\n    archived done\\" << name;
    for (const std::string& name : a.error) out << "\n    archived error\\" << name;
    if (a.waiting) out << "\n    still waiting";
    for (size_t line : a.lines) out << "\n    log, " << RunOf(line, kills) << ": " << drive.log[line];
    for (const std::string& reference : a.records)
        out << "\n    recorded: " << (reference.empty() ? a.job->command("") : a.job->command(reference));
    if (a.records.empty()) out << "\n    no record";
    if (a.job->kind == JobKind::Alarm) {
        for (const auto& [reference, first] : drive.messages)
            if (first == "soak " + a.job->name())
                out << "\n    " << reference << ".msg" << (drive.markers.count(reference) ? " and .l1" : " without .l1");
    }
    return out.str();
}

// The journal of the job in hand, as each kill left it: a record that says
// its job was started names a job whose start was recorded; one that says
// an alarm's marker was made names a reference whose start was recorded, so
// no marker is left of a kill at it.
void AccountForJournals(const std::vector<Kill>& kills, std::map<std::string, JobStory>& accounts, Figures& figures)
{
    for (const Kill& kill : kills) {
        if (!kill.journal || kill.journal->size() < kJournalOffset + kJournalRecordSize) continue;
        JournalRecord record;
        if (!ParseJournalRecord(kill.journal->data() + kJournalOffset, kJournalRecordSize, &record)) continue;
        ++figures.journalsRead;
        if (record.state != JournalState::Started && !(record.state == JournalState::Begun && record.markerMade))
            continue;
        const std::string stem = record.job.name.size() > 4 ? record.job.name.substr(0, record.job.name.size() - 4) : "";
        auto it = accounts.find(stem);
        if (it == accounts.end()) continue;
        const JobStory& a = it->second;
        const std::string reference = a.job->kind == JobKind::Alarm ? record.reference : "";
        if (record.state == JournalState::Started) ++figures.journalStarted;
        if (!a.records.count(reference))
            figures.faults.push_back("the journal at a kill says " + record.job.name +
                                     (record.state == JournalState::Started ? " was started" : "'s marker was made") +
                                     (reference.empty() ? "" : " as " + reference) + ", and no such start is recorded");
    }
}

}  // namespace

std::string Job::content() const
{
    if (kind == JobKind::Alarm)
        return testenv::CrLf(std::string("[Alarm]\nAlarmKey=") + kAlarmKey + "\nRefNbr=" + stem + "\nMsg=soak " + name() + "\n");
    return testenv::CrLf(std::string("[Qro]\nProgram=") + kQroProgram + "\ns1=" + stem + "\n");
}

std::string Job::command(const std::string& reference) const
{
    if (kind == JobKind::Alarm)
        return std::string("kbarun.cmd ") + kAlarmKey + " " + (reference.empty() ? stem : reference) +
               " 0 Alarm-Jobfile alr";
    return std::string("qro.exe ") + kQroProgram + " 1  -s1" + stem + " ";
}

Job MakeJob(JobKind kind, int number)
{
    char stem[16];
    snprintf(stem, sizeof stem, "%c%07d", kind == JobKind::Alarm ? 'a' : 'q', number);
    return {kind, stem};
}

Figures Account(const std::vector<Job>& jobs, const DriveState& drive, const std::vector<Kill>& kills)
{
    Figures f;
    f.jobs = jobs.size();
    f.kills = kills.size();
    std::map<std::string, JobStory> accounts;
    for (const Job& job : jobs) accounts[job.stem].job = &job;
    const auto find = [&accounts](const std::string& stem) -> JobStory* {
        auto it = accounts.find(stem);
        return it == accounts.end() ? nullptr : &it->second;
    };

    // The alarm a reference belongs to: its start line tells, or its
    // message file, whose first line is the alarm's Msg.
    std::map<std::string, std::string> stemOfReference;
    for (const auto& [reference, first] : drive.messages)
        if (first.rfind("soak ", 0) == 0 && first.size() > 9) stemOfReference[reference] = first.substr(5, first.size() - 9);

    for (size_t i = 0; i < drive.log.size(); ++i) {
        const std::string& message = drive.log[i];
        std::optional<Parsed> start = AlarmStartLine(message);
        if (!start) start = QroStartLine(message);
        if (start) {
            ++f.startLines;
            if (start->reference.size()) stemOfReference[start->reference] = start->stem;
            if (JobStory* a = find(start->stem)) {
                a->lines.push_back(i);
                a->startReferences.push_back(start->reference);
            } else {
                f.faults.push_back("a start line of no job of the soak: " + message);
            }
            continue;
        }
        if (IsFailedStart(message)) ++f.failedStarts;
        // Any other line that names a job of the soak is part of its story.
        static const std::regex named(R"(([aq][0-9]{7})\.job)");
        std::set<JobStory*> told;
        for (std::sregex_iterator m(message.begin(), message.end(), named), end; m != end; ++m)
            if (JobStory* a = find((*m)[1].str()); a && told.insert(a).second) a->lines.push_back(i);
    }

    for (const std::string& command : drive.records) {
        ++f.records;
        if (std::optional<std::string> reference = AlarmRecord(command)) {
            auto stem = stemOfReference.find(*reference);
            JobStory* a = stem == stemOfReference.end() ? find(*reference) : find(stem->second);
            if (a) a->records.insert(*reference);
            else f.faults.push_back("a start of no known alarm: " + command);
        } else if (std::optional<std::string> stem = QroRecord(command)) {
            if (JobStory* a = find(*stem)) a->records.insert("");
            else f.faults.push_back("a start of no known job: " + command);
        } else {
            f.faults.push_back("a start of no job of the soak: " + command);
        }
    }
    for (const std::string& reference : drive.markers) {
        auto stem = stemOfReference.find(reference);
        const JobStory* a = stem == stemOfReference.end() ? find(reference) : find(stem->second);
        if (a && !a->records.count(reference)) ++f.orphanMarkers;
    }

    for (const auto& [dir, names] : {std::make_pair(&JobStory::done, &drive.done), std::make_pair(&JobStory::error, &drive.error)}) {
        for (const std::string& archive : *names) {
            std::optional<Parsed> parsed = ArchiveName(archive);
            JobStory* a = parsed ? find(parsed->stem) : nullptr;
            if (a) (a->*dir).push_back(archive);
        }
    }
    for (const std::string& name : drive.waiting)
        if (JobStory* a = find(name.size() > 4 ? name.substr(0, name.size() - 4) : name)) a->waiting = true;

    for (auto& [stem, a] : accounts) {
        const size_t archives = a.done.size() + a.error.size();
        if (archives > 0) ++f.archived;
        if (!a.records.empty()) f.repeatedStarts += a.records.size() - 1;
        std::vector<std::string> what;
        if (a.waiting) what.push_back("still waiting");
        if (archives == 0 && !a.waiting) what.push_back("lost: neither archived nor waiting");
        if (archives > 1) what.push_back("archived " + std::to_string(archives) + " times");
        if (!a.error.empty()) what.push_back("archived in error");
        // The archive's work: its start line and that start's record. A job
        // whose start had returned when its worker was killed, before its
        // line, is archived by the next one without a second start, which
        // says so in place of the start's line.
        bool startedBefore = false;
        for (size_t line : a.lines)
            startedBefore = startedBefore || drive.log[line].find(" was started by drosmel on ") != std::string::npos;
        for (const std::string& archive : a.done) {
            const std::string reference = a.job->kind == JobKind::Alarm ? ArchiveName(archive)->reference : "";
            bool lined = startedBefore;
            for (const std::string& r : a.startReferences) lined = lined || r == reference;
            if (!lined) what.push_back("archived with no start line");
            if (!a.records.count(reference)) what.push_back("archived with no record of its start");
        }
        // Every start line, its record; what is recorded beyond the lines
        // is a start whose line a kill cut off.
        std::multiset<std::string> unlined = a.records;
        for (const std::string& reference : a.startReferences) {
            auto record = unlined.find(reference);
            if (record == unlined.end()) what.push_back("a start line with no record" + (reference.empty() ? "" : " (" + reference + ")"));
            else unlined.erase(record);
        }
        f.recordsWithoutLine += unlined.size();
        if (!what.empty()) {
            std::string fault = what[0];
            for (size_t i = 1; i < what.size(); ++i) fault += "; " + what[i];
            f.faults.push_back(fault + " -- " + Evidence(a, drive, kills));
        }
    }
    for (const Kill& kill : kills) {
        std::pair<size_t, size_t>& how = f.killsByHow[kill.how];
        ++how.first;
        if (kill.waited && !kill.seen.empty()) ++how.second;
    }
    AccountForJournals(kills, accounts, f);
    return f;
}

std::string Describe(const Figures& f)
{
    std::ostringstream out;
    out << "jobs " << f.jobs << ", kills " << f.kills << ", archived " << f.archived << ", start lines " << f.startLines
        << ", records " << f.records << ", failed starts " << f.failedStarts << "\n"
        << "repeated starts " << f.repeatedStarts << ", records without their line " << f.recordsWithoutLine
        << ", markers never started " << f.orphanMarkers << ", journals read at kills " << f.journalsRead
        << " (of them saying started " << f.journalStarted << ")\n";
    for (const auto& [how, count] : f.killsByHow)
        out << "  killed " << how << ": " << count.first
            << (count.second ? " (the instant seen " + std::to_string(count.second) + " times)" : "") << "\n";
    out << "jobs that do not add up: " << f.faults.size();
    for (const std::string& fault : f.faults) out << "\n  " << fault;
    return out.str();
}

}  // namespace soak
