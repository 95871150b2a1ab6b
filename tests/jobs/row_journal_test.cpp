// The row journal: its records and what a reader makes of a file's bytes,
// as tables; then in one process a worker and standbys on one folder, each
// a real watcher with its own lock, the rows they show told apart by which
// watcher is in its pass: a thousand jobs through several rewrites, a
// standby come late, a takeover, a record cut by a kill, a record being
// written, and a journal file spoilt under them.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/bounded_text.h"
#include "base/unique_handle.h"
#include "jobs/job_list_window.h"
#include "jobs/job_paths.h"
#include "jobs/row_journal.h"
#include "jobs/row_record.h"
#include "jobs/watch_lock.h"
#include "jobs/watcher.h"
#include "tests/harness/job_drive.h"
#include "tests/harness/job_list_window.h"
#include "tests/harness/settings_in_force.h"
#include "tests/harness/test_env.h"
#include "tests/harness/window_probe.h"

namespace {

using testenv::kLum;
using testenv::LogMessages;

JobRow MakeRow(uint64_t n, JobStatus status = JobStatus::Done)
{
    JobRow row = {};
    FormatText(row.dateTime, sizeof row.dateTime, "19.12.2026 05:%02u:%02u", static_cast<unsigned>(n / 60 % 60),
               static_cast<unsigned>(n % 60));
    FormatText(row.jobFile, sizeof row.jobFile, "job%llu.job", static_cast<unsigned long long>(n));
    CopyText(row.type, "Alarm");
    CopyText(row.keyOrModule, "7001");
    FormatText(row.message, sizeof row.message, "Fire alarm building %llu", static_cast<unsigned long long>(n));
    CopyText(row.voiceFile, "fire.wav");
    FormatText(row.reference, sizeof row.reference, "%08llx", static_cast<unsigned long long>(n));
    row.status = status;
    FormatText(row.archivePath, sizeof row.archivePath, "done\\%08llx_job%llu.job", static_cast<unsigned long long>(n),
               static_cast<unsigned long long>(n));
    return row;
}

std::string Record(uint64_t sequence, uint32_t generation = 0, const JobRow* row = nullptr)
{
    const JobRow made = MakeRow(sequence);
    char bytes[kRowRecordMaxSize];
    const size_t size = EncodeRowRecord(row ? *row : made, true, sequence, generation, bytes, sizeof bytes);
    return std::string(bytes, size);
}

std::string Records(uint64_t first, uint64_t last, uint32_t generation = 0)
{
    std::string bytes;
    for (uint64_t n = first; n <= last; ++n) bytes += Record(n, generation);
    return bytes;
}

// What a scan found, in one line: "R<sequence>" for a record, "D" for a
// damaged run, then "| <bytes left unread at the end>".
std::string Describe(const RowScan& scan, size_t size)
{
    std::string text;
    for (const RowSpan& span : scan.spans)
        text += span.kind == RowSpan::Kind::Record ? "R" + std::to_string(span.sequence) + " " : std::string("D ");
    return text + "| " + std::to_string(size - scan.end);
}

TEST(RowRecord, ReadsBackWholeRecordsAndNeverAHalfOne)
{
    const std::string one = Record(1), two = Record(2), three = Record(3);
    std::string flipped = two;
    flipped[flipped.size() / 2] ^= 0x20;
    std::string longer = two;   // a text's length one more than its record holds
    longer[kRowRecordHeadSize] = static_cast<char>(longer[kRowRecordHeadSize] + 1);
    JobRow outside = MakeRow(2);
    CopyText(outside.archivePath, "done\\..\\..\\secret.txt");
    const std::string escaping = Record(2, 0, &outside);
    const struct {
        const char* what;
        std::string bytes;
        std::string found;
    } cases[] = {
        {"whole records", one + two + three, "R1 R2 R3 | 0"},
        {"nothing", "", "| 0"},
        {"the last record cut after its mark's first byte", one + two + three.substr(0, 1), "R1 R2 | 1"},
        {"the last record cut after its mark", one + two + three.substr(0, 4), "R1 R2 | 4"},
        {"the last record cut in its texts", one + two + three.substr(0, 60), "R1 R2 | 60"},
        {"the last record short of its CRC's last byte", one + two + three.substr(0, three.size() - 1),
         "R1 R2 | " + std::to_string(three.size() - 1)},
        {"a record with one byte changed", one + flipped + three, "R1 D R3 | 0"},
        {"a text longer than its record", one + longer + three, "R1 D R3 | 0"},
        {"a relative path that leaves the folder", one + escaping + three, "R1 D R3 | 0"},
        {"a record cut by a kill, then the next one written", one + two.substr(0, 70) + three, "R1 D R3 | 0"},
        {"a long record cut by a kill, then short ones", one + [] {
             JobRow big = MakeRow(2);
             std::string message(sizeof big.message - 1, 'm');
             CopyText(big.message, message.c_str());
             return Record(2, 0, &big).substr(0, 1500);
         }() + three,
         "R1 D R3 | 0"},
        {"garbage before the records", std::string(300, '\x5a') + one + two, "D R1 R2 | 0"},
        {"garbage behind them", one + std::string(50, '\x1e') + "x", "R1 D | 0"},
        {"a mark's first byte at the end, which may yet begin a record", one + std::string(50, '\x1e'), "R1 D | 1"},
        {"the mark alone, then garbage", one + std::string("\x1e" "DRW") + std::string(40, 'x') + two,
         "R1 D R2 | 0"},
    };
    for (const auto& c : cases) {
        const RowScan scan = ScanRowRecords(c.bytes.data(), c.bytes.size(), 0);
        EXPECT_EQ(Describe(scan, c.bytes.size()), c.found) << c.what;
    }
    RowRecord record;
    ASSERT_TRUE(DecodeRowRecord(two.data(), two.size(), &record));
    EXPECT_EQ(record.sequence, 2u);
    EXPECT_TRUE(record.relativePath);
    EXPECT_STREQ(record.row.message, "Fire alarm building 2");
    EXPECT_STREQ(record.row.archivePath, "done\\00000002_job2.job");
    EXPECT_FALSE(DecodeRowRecord(flipped.data(), flipped.size(), &record));
}

TEST(RowRecord, HoldsEveryTextAtItsCapacity)
{
    JobRow row = {};
    for (const auto& [text, capacity] : std::vector<std::pair<char*, size_t>>{
             {row.dateTime, sizeof row.dateTime},
             {row.jobFile, sizeof row.jobFile},
             {row.type, sizeof row.type},
             {row.keyOrModule, sizeof row.keyOrModule},
             {row.message, sizeof row.message},
             {row.voiceFile, sizeof row.voiceFile},
             {row.reference, sizeof row.reference},
             {row.archivePath, sizeof row.archivePath}}) {
        for (size_t i = 0; i + 1 < capacity; ++i) text[i] = static_cast<char>('a' + i % 26);
        text[capacity - 1] = '\0';
    }
    row.status = JobStatus::Error;
    char bytes[kRowRecordMaxSize];
    EXPECT_EQ(EncodeRowRecord(row, false, 7, 3, bytes, sizeof bytes - 1), 0u) << "a short buffer gets nothing";
    const size_t size = EncodeRowRecord(row, false, 7, 3, bytes, sizeof bytes);
    ASSERT_EQ(size, kRowRecordMaxSize);
    RowRecord record;
    ASSERT_TRUE(DecodeRowRecord(bytes, size, &record));
    EXPECT_EQ(record.sequence, 7u);
    EXPECT_EQ(record.generation, 3u);
    EXPECT_FALSE(record.relativePath);
    EXPECT_EQ(record.row.status, JobStatus::Error);
    for (size_t i = 0; i < kJobRowColumns; ++i) EXPECT_STREQ(ColumnTexts(record.row)[i], ColumnTexts(row)[i]);
    EXPECT_STREQ(record.row.archivePath, row.archivePath);
    SetRowRecordGeneration(bytes, size, 4);
    ASSERT_TRUE(DecodeRowRecord(bytes, size, &record));
    EXPECT_EQ(record.generation, 4u);
}

// A reader's steps on one file as it changes, as the journal makes them:
// what was added when that follows on, else the whole file.
struct ReadStep {
    const char* what;
    std::string file;
    const char* shown;   // the sequence numbers of the rows shown, in order
    size_t damagedLines;
    uint64_t fileIndex = 1;   // the file's identity
};

std::string Shown(const RowRead& read)
{
    std::string text;
    for (const RowSpan& span : read.rows) text += (text.empty() ? "" : " ") + std::to_string(span.sequence);
    return text;
}

TEST(RowJournalReader, ShowsEachRowOnceWhateverBecameOfTheFile)
{
    const std::string six = Records(1, 6);
    const std::string rewritten = Records(4, 7, 1);
    const std::string halfFour = Record(4).substr(0, 90);
    const struct {
        const char* what;
        std::vector<ReadStep> steps;
    } scenarios[] = {
        {"rows appended", {{"the first read", Records(1, 3), "1 2 3", 0},
                           {"two added", Records(1, 5), "4 5", 0},
                           {"nothing added", Records(1, 5), "", 0}}},
        {"a rewrite", {{"the first read", six, "1 2 3 4 5 6", 0},
                       {"rewritten with the next row", rewritten, "7", 0},
                       {"one added after it", rewritten + Record(8, 1), "8", 0}}},
        {"a rewrite read after more rows were added", {{"the first read", Records(1, 3), "1 2 3", 0},
                                                       {"rewritten", rewritten + Record(8, 1), "4 5 6 7 8", 0}}},
        // The file keeps its size: the reader, which compares sizes, reads it
        // with the next row.
        {"a rewrite cut short before the file's end was set",
         {{"the first read", six, "1 2 3 4 5 6", 0},
          {"the old rows behind the new", rewritten + six.substr(rewritten.size()), "", 0},
          {"the next row behind them", rewritten + six.substr(rewritten.size()) + Record(8, 1), "7 8", 0}}},
        {"a rewrite cut short in an old row",
         {{"the first read", six, "1 2 3 4 5 6", 0},
          {"the old rows' rest behind the new, and the next row",
           rewritten + six.substr(rewritten.size() + 30) + Record(8, 1), "7 8", 1}}},
        {"the last record cut by a kill", {{"the first read", Records(1, 3) + halfFour, "1 2 3", 0},
                                           {"the next one written behind it", Records(1, 3) + halfFour + Record(5),
                                            "5", 1},
                                           {"and one more", Records(1, 3) + halfFour + Records(5, 6), "6", 0}}},
        {"a damaged record", {{"the first read", Record(1) + std::string(80, 'x') + Record(3), "1 3", 1},
                              {"one added", Record(1) + std::string(80, 'x') + Records(3, 4), "4", 0}}},
        {"garbage", {{"the first read", std::string(5000, '\x33'), "", 1},
                     {"a row behind it", std::string(5000, '\x33') + Record(1), "1", 0}}},
        {"the file removed and begun anew", {{"the first read", Records(1, 5), "1 2 3 4 5", 0},
                                             {"made again, empty", "", "", 0, 2},
                                             {"its first rows", Records(1, 2), "1 2", 0, 2}}},
        {"the file removed and made again by the worker, its rows numbered on",
         {{"the first read", Records(1, 5), "1 2 3 4 5", 0}, {"made again", Records(6, 6), "6", 0, 2}}},
        {"a file begun anew by a worker that knew nothing of the last",
         {{"the first read", Records(1, 5), "1 2 3 4 5", 0}, {"another file", Records(1, 7), "1 2 3 4 5 6 7", 0, 2}}},
        {"the file cut short", {{"the first read", Records(1, 5), "1 2 3 4 5", 0},
                                {"cut in its last record", Records(1, 5).substr(0, Records(1, 5).size() - 30), "", 0},
                                {"the next row behind the cut", Records(1, 5).substr(0, Records(1, 5).size() - 30) +
                                                                    Record(6), "6", 1}}},
        {"the file replaced by garbage, then written on",
         {{"the first read", Records(1, 5), "1 2 3 4 5", 0},
          {"garbage longer than it was", std::string(20000, 'g'), "", 1},
          {"the worker's next row", std::string(20000, 'g') + Record(6), "6", 0}}},
    };
    for (const auto& scenario : scenarios) {
        RowJournalPlace place;
        for (const ReadStep& step : scenario.steps) {
            const std::string& file = step.file;
            bool whole = ReadsWholeFile(place, file.size(), kRowJournalLimit);
            RowRead read;
            for (int turn = 0; turn < 2; ++turn) {
                const uint64_t from = whole ? 0 : place.end;
                read = ReadRowJournal(place, file.size(), step.fileIndex, file.data() + from, file.size() - from,
                                      from, whole);
                if (!read.needsWholeFile) break;
                whole = true;
            }
            ASSERT_FALSE(read.needsWholeFile) << scenario.what << ", " << step.what;
            EXPECT_EQ(Shown(read), step.shown) << scenario.what << ", " << step.what;
            EXPECT_EQ(read.damaged.size(), step.damagedLines) << scenario.what << ", " << step.what;
            place = read.place;
        }
    }
}

TEST(RowJournalPaths, KeepsAPathInsideTheWatchFolderRelativeToIt)
{
    const struct {
        const char* path;
        const char* folder;
        const char* relative;   // null: not inside
    } cases[] = {
        {"X:\\lum\\start\\done\\ab_x.job", "X:\\lum\\start", "done\\ab_x.job"},
        {"X:\\LUM\\Start\\done\\ab_x.job", "X:\\lum\\start", "done\\ab_x.job"},
        {"X:\\lum\\start\\x.job", "X:\\lum\\start\\", "x.job"},
        {"X:\\lum\\x.job", "X:\\", "lum\\x.job"},
        {"\\\\server\\share\\start\\error\\x.job", "\\\\server\\share\\start", "error\\x.job"},
        {"\\\\?\\X:\\lum\\start\\done\\x.job", "\\\\?\\X:\\lum\\start", "done\\x.job"},
        {"X:\\lum\\startle\\x.job", "X:\\lum\\start", nullptr},
        {"X:\\lum\\done\\x.job", "X:\\lum\\start", nullptr},
        {"X:\\lum\\start", "X:\\lum\\start", nullptr},
        {"Y:\\lum\\start\\done\\x.job", "X:\\lum\\start", nullptr},
    };
    for (const auto& c : cases) {
        char out[kArchivePathCapacity] = "unchanged";
        const bool inside = RelativeToFolder(c.path, c.folder, out, sizeof out);
        EXPECT_EQ(inside, c.relative != nullptr) << c.path;
        if (c.relative) {
            EXPECT_STREQ(out, c.relative) << c.path;
        }
    }
    for (const char* stays : {"done\\x.job", "x.job", "done\\a..b.job", "done\\.x"})
        EXPECT_TRUE(StaysInsideFolder(stays)) << stays;
    for (const char* leaves : {"", "\\x.job", "..\\x.job", "done\\..\\..\\x", "done\\. .\\x", "C:x.job",
                               "done\\\\x.job", "done/../x", "done\\"})
        EXPECT_FALSE(StaysInsideFolder(leaves)) << leaves;
    EXPECT_TRUE(LiesInside("X:\\lum\\done\\x.job", "X:\\lum\\done"));
    EXPECT_TRUE(LiesInside("x:\\lum\\done", "X:\\LUM\\DONE\\"));
    EXPECT_FALSE(LiesInside("X:\\lum\\doner\\x.job", "X:\\lum\\done"));
}

// A share's client may answer a path's size from its cache for seconds; an
// open is answered by the server. So on a share the size is looked at
// through an open, on a local disk by the path.
TEST(RowJournalLook, OpensTheFileOnAShareOnly)
{
    const struct {
        const char* folder;
        UINT driveType;
        bool opens;
    } cases[] = {
        {"C:\\lum\\start", DRIVE_FIXED, false},
        {"S:\\lum\\start", DRIVE_REMOTE, true},
        {"\\\\server\\share\\lum\\start", DRIVE_UNKNOWN, true},
        {"\\\\?\\UNC\\server\\share\\start", DRIVE_UNKNOWN, true},
        {"\\\\?\\C:\\lum\\start", DRIVE_FIXED, false},
        {"\\\\?\\S:\\lum\\start", DRIVE_REMOTE, true},
        {"R:\\start", DRIVE_REMOVABLE, false},
    };
    for (const auto& c : cases) EXPECT_EQ(SizeLookOpensTheFile(c.folder, c.driveType), c.opens) << c.folder;
}

TEST(RowJournalBound, RewritesAtTwiceTheRowsItKeepsOrBeforeItsLimit)
{
    EXPECT_EQ(RowsKeptFor(500), 500u);
    EXPECT_EQ(RowsKeptFor(1), 1u);
    EXPECT_EQ(RowsKeptFor(0), 1u);
    EXPECT_EQ(RowsKeptFor(-5), 1u);
    const struct {
        uint64_t records, size;
        size_t record, keep;
        bool rewrites;
    } cases[] = {
        {999, 200000, 200, 500, false},
        {1000, 200000, 200, 500, true},
        {10, kRowJournalLimit - 200, 200, 500, false},
        {10, kRowJournalLimit - 199, 200, 500, true},
        {0, 0, 200, 1, false},
        {2, 400, 200, 1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RewritesBeforeAppend(c.records, c.size, c.record, c.keep), c.rewrites)
            << c.records << " records, " << c.size << " bytes";
}

// ---------------------------------------------------------------------------
// In process: real watchers on one folder, each with its own lock.

// A row as a window got it.
struct ShownRow {
    std::vector<std::string> texts;
    JobStatus status;
    std::string archivePath;
};

std::string FullPath(const std::string& path)
{
    char full[MAX_PATH] = {};
    GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return testenv::Lower(full);
}

// Whether two lists hold the same rows in the same order: the same texts
// and status, and archive paths that name the same file.
::testing::AssertionResult SameRows(const std::vector<ShownRow>& a, const std::vector<ShownRow>& b)
{
    if (a.size() != b.size()) return ::testing::AssertionFailure() << a.size() << " rows against " << b.size();
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].texts != b[i].texts || a[i].status != b[i].status)
            return ::testing::AssertionFailure() << "row " << i << ": " << a[i].texts[1] << " against " << b[i].texts[1];
        if (FullPath(a[i].archivePath) != FullPath(b[i].archivePath))
            return ::testing::AssertionFailure()
                   << "row " << i << ": " << a[i].archivePath << " against " << b[i].archivePath;
    }
    return ::testing::AssertionSuccess();
}

class RowJournalWatchers : public testing::Test {
protected:
    void SetUp() override
    {
        testenv::ResetDriveAndLoadSettings();
        testenv::UseSettings({kLum.watch, "*.job", kLum.done, kLum.error, 1, 100});
        RecordJobListWindow(m_window.window());
        // Each row the window gets belongs to the watcher in its pass.
        m_window.OnRow([this](const JobRow& row) {
            std::vector<ShownRow>* list = m_current.load();
            if (!list) return;
            ShownRow shown;
            for (const char* text : ColumnTexts(row)) shown.texts.push_back(text);
            shown.status = row.status;
            shown.archivePath = row.archivePath;
            list->push_back(shown);
        });
    }
    void TearDown() override { RecordJobListWindow(nullptr); }

    // One pass of `watcher`, its rows going to `rows`, on a thread of its
    // own while this one serves the window.
    void Pass(JobWatcher& watcher, std::vector<ShownRow>& rows)
    {
        m_current = &rows;
        testenv::RunOnWorkerWhilePumping([&] { watcher.RunPass(); });
        m_current = nullptr;
    }

    static std::string Job(int n)
    {
        if (n % 4 == 0)
            return "[Alarm]\r\nAlarmKey=7001\r\nMsg=alarm " + std::to_string(n) + "\r\nVoiceFile=v" +
                   std::to_string(n % 7) + ".wav\r\n";
        return "[Nothing]\r\nkey=" + std::to_string(n) + "\r\n";
    }
    static std::string JobName(int n) { return "j" + std::to_string(100000 + n) + ".job"; }
    void DropJobs(int count)
    {
        for (int i = 0; i < count; ++i, ++m_dropped) testenv::DropJob(JobName(m_dropped), Job(m_dropped));
    }
    static std::string JournalPath() { return kLum.watch + "\\" + kRowJournalFileName; }
    static size_t DamageLines()
    {
        size_t lines = 0;
        for (const std::string& line : LogMessages())
            if (line.rfind("Row journal ", 0) == 0 && line.find("hold no whole row") != std::string::npos) ++lines;
        return lines;
    }

    testenv::TestJobListWindow m_window;
    std::atomic<std::vector<ShownRow>*> m_current{nullptr};
    int m_dropped = 0;
};

// A thousand jobs in passes of 1 to 40, the standby reading after some of
// the worker's passes only, so that one read may span a rewrite (every 100
// rows, ShowMaxItems being 100); a second standby comes after 700 jobs.
TEST_F(RowJournalWatchers, AStandbyShowsTheWorkersRowsInOrderThroughEveryRewrite)
{
    JobWatcher worker;
    std::vector<ShownRow> workerRows, standbyRows, lateRows;
    Pass(worker, workerRows);   // holds the folder
    JobWatcher standby;
    Pass(standby, standbyRows);
    std::unique_ptr<JobWatcher> late;
    constexpr int kJobs = 1000;
    int group = 0;
    uint64_t largest = 0;
    while (m_dropped < kJobs) {
        int count = std::min(kJobs - m_dropped, 1 + (group * 17) % 40);
        if (m_dropped < 700) count = std::min(count, 700 - m_dropped);
        DropJobs(count);
        Pass(worker, workerRows);
        ASSERT_EQ(workerRows.size(), static_cast<size_t>(m_dropped)) << "the worker worked every job of the pass";
        if (group % 3 != 1) Pass(standby, standbyRows);
        if (!late && m_dropped >= 700) {
            late = std::make_unique<JobWatcher>();
            Pass(*late, lateRows);
            ASSERT_EQ(lateRows.size(), 100u) << "a standby that comes shows the last ShowMaxItems rows";
            EXPECT_TRUE(SameRows(lateRows, std::vector<ShownRow>(workerRows.end() - 100, workerRows.end())));
        } else if (late && group % 2 == 0) {
            Pass(*late, lateRows);
        }
        largest = std::max<uint64_t>(largest, testenv::ReadFileBytes(JournalPath()).value_or("").size());
        ++group;
    }
    Pass(standby, standbyRows);
    Pass(*late, lateRows);

    EXPECT_TRUE(SameRows(standbyRows, workerRows));
    const size_t lateFrom = workerRows.size() - lateRows.size();
    EXPECT_EQ(lateFrom, 600u);
    EXPECT_TRUE(SameRows(lateRows, std::vector<ShownRow>(workerRows.begin() + static_cast<long>(lateFrom),
                                                          workerRows.end())));
    // The file stays bounded: at most twice the rows it keeps, and one more.
    const std::string journal = testenv::ReadFileBytes(JournalPath()).value_or("");
    const RowScan scan = ScanRowRecords(journal.data(), journal.size(), 0);
    EXPECT_LE(scan.spans.size(), 201u);
    EXPECT_GE(scan.spans.size(), 100u);
    EXPECT_LE(largest, 201u * kRowRecordMaxSize);
    for (const RowSpan& span : scan.spans) EXPECT_EQ(span.kind, RowSpan::Kind::Record);
    EXPECT_EQ(scan.spans.back().sequence, static_cast<uint64_t>(kJobs));
    EXPECT_GE(scan.spans.back().generation, 8u) << "rewritten every 100 rows";
    EXPECT_EQ(DamageLines(), 0u);
    // The journal, which "*.job" does not list, is never a job; under "*.*" neither.
    EXPECT_FALSE(testenv::Exists(kLum.done + "\\_" + kRowJournalFileName));
}

// The worker goes with rows its standby has not read yet: the standby that
// takes over shows them first, then its own, with no gap and no row twice;
// a drosmel that takes the lock at its start shows no row but its own.
TEST_F(RowJournalWatchers, ATakeoverGoesOnWithNoGapAndNoRowTwice)
{
    testenv::UseSettings({kLum.watch, "*.*", kLum.done, kLum.error, 1, 100});
    auto worker = std::make_unique<JobWatcher>();
    std::vector<ShownRow> workerRows, standbyRows, freshRows;
    Pass(*worker, workerRows);
    auto standby = std::make_unique<JobWatcher>();
    Pass(*standby, standbyRows);
    DropJobs(5);
    Pass(*worker, workerRows);
    Pass(*standby, standbyRows);
    ASSERT_EQ(standbyRows.size(), 5u);
    DropJobs(3);
    Pass(*worker, workerRows);
    ASSERT_EQ(workerRows.size(), 8u);
    worker.reset();   // its lock goes with it, three rows unread by the standby
    DropJobs(2);
    Pass(*standby, standbyRows);
    ASSERT_EQ(standbyRows.size(), 10u);
    EXPECT_TRUE(SameRows(std::vector<ShownRow>(standbyRows.begin(), standbyRows.begin() + 8), workerRows));
    for (size_t i = 8; i < 10; ++i) EXPECT_EQ(standbyRows[i].texts[1], JobName(static_cast<int>(i)));
    // "*.*" lists the journal and the lock file: neither is a job.
    EXPECT_EQ(testenv::ListDir(kLum.watch),
              (std::vector<std::string>{"done", "drosmel.lock", "drosmel.rows", "error"}));

    standby.reset();
    JobWatcher fresh;
    Pass(fresh, freshRows);
    EXPECT_TRUE(freshRows.empty()) << "a drosmel that takes the lock at its start shows no row of the file";
    DropJobs(1);
    Pass(fresh, freshRows);
    ASSERT_EQ(freshRows.size(), 1u);
    EXPECT_EQ(freshRows[0].texts[1], JobName(10));
    const std::string journal = testenv::ReadFileBytes(JournalPath()).value_or("");
    const RowScan scan = ScanRowRecords(journal.data(), journal.size(), 0);
    ASSERT_EQ(scan.spans.size(), 11u);
    for (size_t i = 0; i < scan.spans.size(); ++i) EXPECT_EQ(scan.spans[i].sequence, i + 1);
}

// The journal's end as a writer killed in its write leaves it: half a
// record. The standby shows nothing of it and says nothing while it is the
// file's end; once the next row is written behind it, one line tells it and
// the next row shows.
TEST_F(RowJournalWatchers, ARecordCutByAKillIsSkippedWithOneLine)
{
    JobWatcher worker;
    std::vector<ShownRow> workerRows, standbyRows;
    Pass(worker, workerRows);
    JobWatcher standby;
    DropJobs(2);
    Pass(worker, workerRows);
    Pass(standby, standbyRows);
    ASSERT_EQ(standbyRows.size(), 2u);

    const std::string torn = Record(3).substr(0, 50);
    {
        UniqueFileHandle file(CreateFileA(JournalPath().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(file.valid());
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file.get(), torn.data(), static_cast<DWORD>(torn.size()), &written, nullptr));
    }
    Pass(standby, standbyRows);
    EXPECT_EQ(standbyRows.size(), 2u);
    EXPECT_EQ(DamageLines(), 0u);

    DropJobs(2);
    Pass(worker, workerRows);
    Pass(standby, standbyRows);
    EXPECT_TRUE(SameRows(standbyRows, workerRows));
    EXPECT_EQ(DamageLines(), 1u);
    Pass(standby, standbyRows);
    DropJobs(1);
    Pass(worker, workerRows);
    Pass(standby, standbyRows);
    EXPECT_TRUE(SameRows(standbyRows, workerRows));
    EXPECT_EQ(DamageLines(), 1u) << "told once";
}

// In the race: the standby's pass comes while a writer holds the journal's
// lock with half its record written. It reads nothing then, and the whole
// record at its next pass.
TEST_F(RowJournalWatchers, ARecordBeingWrittenIsReadOnlyWhole)
{
    JobWatcher worker;
    std::vector<ShownRow> workerRows, standbyRows;
    Pass(worker, workerRows);
    JobWatcher standby;
    DropJobs(1);
    Pass(worker, workerRows);
    Pass(standby, standbyRows);
    ASSERT_EQ(standbyRows.size(), 1u);

    JobRow row = MakeRow(2);
    CopyText(row.jobFile, "written.job");
    char bytes[kRowRecordMaxSize];
    const size_t size = EncodeRowRecord(row, true, 2, 0, bytes, sizeof bytes);
    UniqueFileHandle file(CreateFileA(JournalPath().c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file.valid());
    OVERLAPPED lockAt = {};
    lockAt.OffsetHigh = kRowJournalLockOffsetHigh;
    ASSERT_TRUE(LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &lockAt));
    LARGE_INTEGER end = {};
    ASSERT_TRUE(GetFileSizeEx(file.get(), &end));
    OVERLAPPED at = {};
    at.Offset = end.LowPart;
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.get(), bytes, static_cast<DWORD>(size / 2), &written, &at));
    Pass(standby, standbyRows);
    EXPECT_EQ(standbyRows.size(), 1u) << "nothing read while the writer holds the lock";
    at.Offset = end.LowPart + static_cast<DWORD>(size / 2);
    ASSERT_TRUE(WriteFile(file.get(), bytes + size / 2, static_cast<DWORD>(size - size / 2), &written, &at));
    ASSERT_TRUE(UnlockFileEx(file.get(), 0, 1, 0, &lockAt));
    Pass(standby, standbyRows);
    ASSERT_EQ(standbyRows.size(), 2u);
    EXPECT_EQ(standbyRows[1].texts[1], "written.job");
    EXPECT_EQ(standbyRows[1].texts[4], "Fire alarm building 2");
    EXPECT_EQ(FullPath(standbyRows[1].archivePath), FullPath(kLum.watch + "\\done\\00000002_job2.job"));
    EXPECT_EQ(DamageLines(), 0u);
    file.reset();
    // The worker numbers its next row on from the one written beside it.
    DropJobs(1);
    Pass(worker, workerRows);
    Pass(standby, standbyRows);
    ASSERT_EQ(standbyRows.size(), 3u);
    EXPECT_EQ(standbyRows[2].texts[1], JobName(1));
}

// Whoever may write the watch folder may put a link there under the
// journal's name: the worker writes no other file through it, says so once,
// and works on.
TEST_F(RowJournalWatchers, AJournalThatIsALinkIsNeverWritten)
{
    const std::string precious = "\\precious.txt";
    testenv::WriteFileBytes(precious, "keep me");
    ASSERT_EQ(testenv::HostShell("ln -s '" + testenv::HostPath(precious) + "' '" + testenv::HostPath(JournalPath()) +
                                 "'"),
              0);
    JobWatcher worker;
    std::vector<ShownRow> workerRows;
    Pass(worker, workerRows);
    DropJobs(2);
    Pass(worker, workerRows);
    EXPECT_EQ(workerRows.size(), 2u);
    EXPECT_EQ(testenv::ReadFileBytes(precious), std::string("keep me"));
    size_t told = 0;
    for (const std::string& line : LogMessages())
        if (line.rfind("Row journal ", 0) == 0 && line.find("is a link or has more than one name") != std::string::npos)
            ++told;
    EXPECT_EQ(told, 1u);
    EXPECT_EQ(testenv::HostShell("rm -f '" + testenv::HostPath(JournalPath()) + "'"), 0);
}

// A standby that reaches the folder by a share (\\\\rowsrv\\lum\\start, its
// client Wine's dosdevices\\unc, linked to this drive's \\lum) while the
// worker writes it as \\lum\\start: its rows open the archived files by the
// standby's own path; a path the worker wrote whole opens only inside the
// standby's own folders.
TEST_F(RowJournalWatchers, AStandbyOnAShareOpensTheArchivedFilesByItsOwnPath)
{
    char prefix[MAX_PATH] = {};
    ASSERT_GT(GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix), 0u);
    const std::string unc = std::string(prefix) + "/dosdevices/unc/rowsrv";
    ASSERT_EQ(testenv::HostShell("mkdir -p '" + unc + "' && ln -sfn '" + testenv::HostPath("\\lum") + "' '" + unc +
                                 "/lum'"),
              0);
    const std::string share = "\\\\rowsrv\\lum\\start";
    ASSERT_TRUE(testenv::IsDirectory(share));
    testenv::UseSettings({share, "*.job", share + "\\done", share + "\\error", 1, 100});

    // The worker: its lock, and its rows as its watcher adds them.
    WatchFolderLock workersLock;
    ASSERT_EQ(workersLock.Claim(kLum.watch.c_str(), (kLum.watch + "\\" + kLockFileName).c_str()), LockState::Held);
    RowJournal workersJournal;
    const struct {
        const char* name;
        const char* archiveDir;   // as the worker's settings name it
        bool opensOnTheStandby;
    } rows[] = {
        {"done.job", "\\lum\\start\\done", true},
        {"error.job", "\\lum\\start\\error", true},
        {"elsewhere.job", "\\lum\\elsewhere", false},
    };
    for (const auto& r : rows) {
        JobRow row = MakeRow(1);
        CopyText(row.jobFile, r.name);
        ASSERT_TRUE(FormatArchivePath(row.archivePath, sizeof row.archivePath, r.archiveDir, row.reference, r.name, 1));
        testenv::MakeDirs(r.archiveDir);
        testenv::WriteFileBytes(row.archivePath, r.name);
        workersJournal.Add(row, kLum.watch.c_str());
    }

    JobWatcher standby;
    std::vector<ShownRow> standbyRows;
    Pass(standby, standbyRows);
    ASSERT_EQ(standbyRows.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(standbyRows[i].texts[1], rows[i].name);
        if (!rows[i].opensOnTheStandby) {
            EXPECT_EQ(standbyRows[i].archivePath, "");
            continue;
        }
        const std::string relative = std::string(i == 0 ? "done" : "error") + "\\" + standbyRows[i].texts[6] + "_" +
                                     rows[i].name;
        char own[kArchivePathCapacity];
        ASSERT_TRUE(FormatJoinedPath(own, sizeof own, share.c_str(), relative.c_str()));
        EXPECT_EQ(standbyRows[i].archivePath, own);
        EXPECT_EQ(standbyRows[i].archivePath.rfind(share, 0), 0u);
        EXPECT_EQ(testenv::ReadFileBytes(standbyRows[i].archivePath), std::string(rows[i].name));
    }
    EXPECT_EQ(testenv::HostShell("rm -f '" + unc + "/lum'"), 0);
}

// The journal spoilt under both: filled with garbage, cut in a record,
// removed. Neither stops; the worker works on and the standby shows the
// rows written after, each once.
TEST_F(RowJournalWatchers, AJournalSpoiltUnderThemStopsNeither)
{
    const struct {
        const char* what;
        std::function<void(const std::string& path)> spoil;
        size_t damageLines;
    } ways[] = {
        // The worker and the standby each tell the garbage once.
        {"filled with garbage",
         [](const std::string& path) {
             std::string garbage(70000, '\0');
             for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919u) >> 3);
             testenv::WriteFileBytes(path, garbage);
         },
         2},
        {"cut in a record",
         [](const std::string& path) {
             const std::string bytes = testenv::ReadFileBytes(path).value_or("");
             testenv::WriteFileBytes(path, bytes.substr(0, bytes.size() - 30));
         },
         1},
        {"removed", [](const std::string& path) { DeleteFileA(path.c_str()); }, 0},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        testenv::ResetDriveAndLoadSettings();
        testenv::UseSettings({kLum.watch, "*.job", kLum.done, kLum.error, 1, 100});
        m_dropped = 0;
        JobWatcher worker;
        std::vector<ShownRow> workerRows, standbyRows;
        Pass(worker, workerRows);
        JobWatcher standby;
        DropJobs(3);
        Pass(worker, workerRows);
        Pass(standby, standbyRows);
        ASSERT_EQ(standbyRows.size(), 3u);
        way.spoil(JournalPath());
        Pass(standby, standbyRows);
        DropJobs(2);
        Pass(worker, workerRows);
        ASSERT_EQ(workerRows.size(), 5u) << "the worker works on";
        Pass(standby, standbyRows);
        EXPECT_TRUE(SameRows(standbyRows, workerRows));
        EXPECT_EQ(DamageLines(), way.damageLines);
    }
}

}  // namespace
