#include "jobs/journal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/bounded_text.h"
#include "jobs/file_edge.h"
#include "jobs/alarm_job.h"
#include "jobs/job_outcome.h"
#include "jobs/job_paths.h"

namespace {

const char kHeader[] = "drosmel journal 1\r\n";
// The check line closes the record: "check " and eight hex digits.
constexpr size_t kCheckLineSize = 16;

unsigned long CheckSum(const char* bytes, size_t size)
{
    // FNV-1a: a torn write or a changed byte shows.
    unsigned long hash = 2166136261ul;
    for (size_t i = 0; i < size; ++i) {
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash = (hash * 16777619ul) & 0xfffffffful;
    }
    return hash;
}

// Texts that are free (a file name, a reference, a host) are written as hex
// digits, so no byte of theirs can end a line or look like another field.
std::string Hex(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out.empty() ? "-" : out;
}

bool Unhex(const std::string& hex, std::string* text)
{
    text->clear();
    if (hex == "-") return true;
    if (hex.size() % 2 != 0) return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        char pair[3] = {hex[i], hex[i + 1], '\0'};
        char* end = nullptr;
        const unsigned long value = strtoul(pair, &end, 16);
        if (*end != '\0' || !isxdigit(static_cast<unsigned char>(pair[0])) ||
            !isxdigit(static_cast<unsigned char>(pair[1])))
            return false;
        *text += static_cast<char>(value);
    }
    return true;
}

const char* StateName(JournalState state)
{
    switch (state) {
    case JournalState::Begun: return "begun";
    case JournalState::Started: return "started";
    case JournalState::Finished: return "finished";
    case JournalState::None: break;
    }
    return "none";
}

// The field of that name in the record's lines, or false.
bool Field(const std::string& body, const char* name, std::string* value)
{
    const std::string key = std::string("\r\n") + name + " ";
    const size_t at = body.find(key);
    if (at == std::string::npos) return false;
    const size_t begin = at + key.size();
    const size_t end = body.find("\r\n", begin);
    if (end == std::string::npos) return false;
    *value = body.substr(begin, end - begin);
    return true;
}

bool Number(const std::string& text, int base, ULONGLONG* value)
{
    if (text.empty() || text.size() > 20) return false;
    char* end = nullptr;
    *value = strtoull(text.c_str(), &end, base);
    return *end == '\0';
}

}  // namespace

bool FormatJournalRecord(const JournalRecord& record, char (&out)[kJournalRecordSize])
{
    const char* start = record.state != JournalState::Started ? "-" : record.startSucceeded ? "ok" : "failed";
    char body[kJournalRecordSize];
    if (!FormatText(body, sizeof body,
                    "%sstate %s\r\njob %s\r\nsize %llu\r\nwritten %016llx\r\nindex %016llx\r\nworker %s\r\n"
                    "session %lu\r\nprocess %lu\r\nreference %s\r\nmarker %d\r\nstart %s %lu\r\n",
                    kHeader, StateName(record.state), Hex(record.job.name).c_str(), record.job.size,
                    record.job.lastWrite, record.job.index, Hex(record.host).c_str(), record.session, record.process,
                    Hex(record.reference).c_str(), record.markerMade ? 1 : 0, start, record.startResult))
        return false;
    const size_t length = strlen(body);
    if (length > kJournalRecordSize - kCheckLineSize) return false;
    memset(out, ' ', sizeof out);
    memcpy(out, body, length);
    char check[kCheckLineSize + 1];
    FormatText(check, sizeof check, "check %08lx\r\n", CheckSum(out, kJournalRecordSize - kCheckLineSize));
    memcpy(out + kJournalRecordSize - kCheckLineSize, check, kCheckLineSize);
    return true;
}

bool ParseJournalRecord(const char* bytes, size_t size, JournalRecord* record)
{
    if (size < kJournalRecordSize || strncmp(bytes, kHeader, sizeof kHeader - 1) != 0) return false;
    char check[kCheckLineSize + 1];
    FormatText(check, sizeof check, "check %08lx\r\n", CheckSum(bytes, kJournalRecordSize - kCheckLineSize));
    if (memcmp(bytes + kJournalRecordSize - kCheckLineSize, check, kCheckLineSize) != 0) return false;
    // The header's own line end begins the first field's key.
    const std::string body(bytes + sizeof kHeader - 3, kJournalRecordSize - kCheckLineSize - (sizeof kHeader - 3));
    std::string state, job, size_, written, index, host, session, process, reference, marker, start;
    if (!Field(body, "state", &state) || !Field(body, "job", &job) || !Field(body, "size", &size_) ||
        !Field(body, "written", &written) || !Field(body, "index", &index) || !Field(body, "worker", &host) ||
        !Field(body, "session", &session) || !Field(body, "process", &process) ||
        !Field(body, "reference", &reference) || !Field(body, "marker", &marker) || !Field(body, "start", &start))
        return false;
    JournalRecord parsed;
    if (state == "begun") parsed.state = JournalState::Begun;
    else if (state == "started") parsed.state = JournalState::Started;
    else if (state == "finished") parsed.state = JournalState::Finished;
    else if (state == "none") parsed.state = JournalState::None;
    else return false;
    ULONGLONG number = 0;
    if (!Unhex(job, &parsed.job.name) || !Unhex(host, &parsed.host) || !Unhex(reference, &parsed.reference))
        return false;
    if (!Number(size_, 10, &parsed.job.size) || !Number(written, 16, &parsed.job.lastWrite) ||
        !Number(index, 16, &parsed.job.index))
        return false;
    if (!Number(session, 10, &number)) return false;
    parsed.session = static_cast<unsigned long>(number);
    if (!Number(process, 10, &number)) return false;
    parsed.process = static_cast<unsigned long>(number);
    if (marker != "0" && marker != "1") return false;
    parsed.markerMade = marker == "1";
    const size_t blank = start.find(' ');
    if (blank == std::string::npos || !Number(start.substr(blank + 1), 10, &number)) return false;
    const std::string how = start.substr(0, blank);
    if (how != "ok" && how != "failed" && how != "-") return false;
    parsed.startSucceeded = how == "ok";
    parsed.startResult = static_cast<unsigned long>(number);
    *record = parsed;
    return true;
}

RecoveryDecision DecideRecovery(const JournalRecord& record, IdentityMatch match, bool markerExists)
{
    RecoveryDecision decision;
    if (record.state != JournalState::Begun && record.state != JournalState::Started) return decision;
    if (match == IdentityMatch::Gone) {
        decision.recovery = Recovery::Clear;
        return decision;
    }
    if (match == IdentityMatch::Changed) {
        decision.recovery = Recovery::WorkAsNew;
        return decision;
    }
    if (record.state == JournalState::Started) {
        decision.recovery = Recovery::ArchiveWithoutStart;
        decision.reference = record.reference;
        decision.startFailed = !record.startSucceeded;
        return decision;
    }
    decision.recovery = Recovery::WorkAgain;
    // A marker the record says was made is this job's; one only tried is
    // this job's only while no file of its name is there.
    if (record.markerMade || !markerExists) decision.reference = record.reference;
    return decision;
}

std::string StartedBeforeLine(const char* jobPath, const JournalRecord& record)
{
    char line[kJobPathCapacity + 160];
    FormatText(line, sizeof line,
               "Jobfile %s was started by drosmel on %s before it ended; it is archived without a second start",
               jobPath, record.host.c_str());
    return line;
}

std::string WorkedAgainLine(const char* jobPath, const JournalRecord& record)
{
    char line[kJobPathCapacity + 160];
    FormatText(line, sizeof line,
               "Jobfile %s is worked again after drosmel on %s ended while working it; its program may have been "
               "started once before",
               jobPath, record.host.c_str());
    return line;
}

void ApplyRecovery(const RecoveryDecision& decision, JobOutcome* outcome)
{
    if (decision.recovery == Recovery::ArchiveWithoutStart) {
        outcome->effects.clear();
        outcome->effects.push_back({JobEffect::Kind::Log, {}, decision.line, {}, {}, {}, {}});
        outcome->command.clear();
        outcome->afterStartLine.clear();
        outcome->madeMarker.clear();
        if (decision.startFailed) outcome->row.status = JobStatus::Error;
    } else if (decision.recovery == Recovery::WorkAgain && outcome->starts()) {
        outcome->effects.insert(outcome->effects.begin(), {JobEffect::Kind::Log, {}, decision.line, {}, {}, {}, {}});
    }
}

RecoveryDecision JobJournal::RecoveryFor(const JobIdentity& job, const char* jobPath)
{
    if (m_left.state != JournalState::Begun && m_left.state != JournalState::Started) return {};
    if (m_left.job.name != job.name) return {};
    bool markerExists = false;
    char marker[kHandOffPathCapacity];
    if (!m_left.reference.empty() && FormatHandOffPath(marker, HandOffFile::Marker, m_left.reference.c_str()))
        markerExists = fileedge::Exists(marker);
    RecoveryDecision decision =
        DecideRecovery(m_left, m_left.job == job ? IdentityMatch::Same : IdentityMatch::Changed, markerExists);
    if (decision.recovery == Recovery::ArchiveWithoutStart) decision.line = StartedBeforeLine(jobPath, m_left);
    if (decision.recovery == Recovery::WorkAgain) decision.line = WorkedAgainLine(jobPath, m_left);
    // The job it names is now in hand: what it left is used up.
    if (decision.recovery == Recovery::ArchiveWithoutStart) {
        const JournalRecord worker = m_now;
        m_now = m_left;
        m_now.host = worker.host;
        m_now.session = worker.session;
        m_now.process = worker.process;
    }
    m_left = {};
    return decision;
}

void JobJournal::Open(HANDLE lockFile, const char* lockPath, const char* watchDir)
{
    if (IsOpenOn(lockFile) && m_dir == watchDir) return;
    Close();
    m_file.reset(fileedge::OpenJournalOf(lockPath));
    ULONGLONG held = 0, opened = 0;
    if (!m_file || !fileedge::IndexOf(lockFile, &held) || !fileedge::IndexOf(m_file.get(), &opened) ||
        held != opened) {
        m_file.reset();
        return;
    }
    m_lockFile = lockFile;
    m_dir = watchDir;
    char bytes[kJournalRecordSize];
    DWORD read = 0;
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(kJournalOffset);
    if (!ReadFile(m_file.get(), bytes, sizeof bytes, &read, &at) || !ParseJournalRecord(bytes, read, &m_left))
        m_left = {};
    m_now = {};
    m_begunUnwritten = false;
    char host[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof host;
    if (!GetComputerNameA(host, &size)) CopyText(host, "?");
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    m_now.host = host;
    m_now.session = session;
    m_now.process = GetCurrentProcessId();
    // A job file that left the folder since (its archive made, or taken
    // away) needs nothing more: its record is cleared.
    if (m_left.state == JournalState::Begun || m_left.state == JournalState::Started) {
        char jobPath[kJobPathCapacity];
        if (FormatJoinedPath(jobPath, sizeof jobPath, watchDir, m_left.job.name.c_str()) &&
            fileedge::Gone(jobPath)) {
            m_left = {};
            Write();
        }
    }
}

void JobJournal::Close()
{
    m_file.reset();
    m_lockFile = INVALID_HANDLE_VALUE;
    m_dir.clear();
    m_left = {};
    m_begunUnwritten = false;
}

void JobJournal::Begin(const JobIdentity& job)
{
    m_now.state = JournalState::Begun;
    m_now.job = job;
    m_now.reference.clear();
    m_now.markerMade = false;
    m_now.startSucceeded = false;
    m_now.startResult = 0;
    m_begunUnwritten = true;
}

void JobJournal::TryReference(const char* reference)
{
    m_now.reference = reference;
    m_now.markerMade = false;
    Write();
}

void JobJournal::EffectsBegin()
{
    if (m_begunUnwritten) Write();
}

void JobJournal::MarkerMade()
{
    m_now.markerMade = true;
    Write();
}

void JobJournal::Started(bool succeeded, unsigned long result)
{
    m_now.state = JournalState::Started;
    m_now.startSucceeded = succeeded;
    m_now.startResult = result;
    Write();
}

void JobJournal::Finish()
{
    m_now.state = JournalState::Finished;
    Write();
}

// One write of the whole record at the file's start. A write that fails
// is not told: the journal then knows less, and the job in hand is worked
// at least once, as without it.
void JobJournal::Write()
{
    m_begunUnwritten = false;
    if (!m_file) return;
    char record[kJournalRecordSize];
    if (!FormatJournalRecord(m_now, record)) return;
    DWORD written = 0;
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(kJournalOffset);
    WriteFile(m_file.get(), record, sizeof record, &written, &at);
}
