// The bench's rows, notes and table. The floor is the design's (pauses,
// sleeps, waits) plus the bare program starts the jobs make, measured in
// the same run; the table shows both. A row that compares two figures of
// the run (with and without a standby, memory later against earlier, the
// program against a bare loop) has the earlier or plainer one as its floor.
#include "tools/bench/report.h"

#include <algorithm>
#include <cstdio>

#include "jobs/row_record.h"
#include "tools/bench/bench_jobs.h"
#include "tools/bench/stats.h"

namespace bench {
namespace {

// Puts a comma between groups of three digits, working from the right so that an insertion does
// not shift the positions still to come: 1234567 has 7 digits, gets its first comma at 4 and its
// next at 1, giving 1,234,567. A number of exactly three digits starts at 0 and gets none, so no
// comma can lead.
std::string Thousands(size_t n)
{
    std::string digits = std::to_string(n);
    // The position is a signed int because short numbers take it below zero: one digit gives 1 - 3
    // = -2 and ends the loop at once, where an unsigned size would wrap to a huge index.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
    return digits;
}

// Used in place of std::to_string, which gives a double six decimals whatever the need. Text
// beyond 31 characters would be cut by snprintf, not written past the buffer.
std::string Fixed(double value, int decimals)
{
    char text[32];
    snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A row of samples' figure; with none it is not measured, whatever the
// figure of nothing says.
Row Of(const std::vector<double>& samples, Row row)
{
    // The row's figures were worked out by the caller before this runs, so a median of no samples
    // may already stand in it. The flag makes PrintTable print NOT MEASURED instead of judging
    // that figure.
    row.unmeasured = samples.empty();
    return row;
}

}  // namespace

// Gives the bare start times behind the floors as one note. Median and mean stand side by side
// because the single-job rows take the median into their floor and the burst rows the mean.
std::string StartsNote(const BareStarts& starts)
{
    auto text = [](const char* program, const StartFigures& f) {
        char line[160];
        snprintf(line, sizeof line, "%s median %.1f ms, mean %.1f ms of %zu (10th-90th percentile %.1f-%.1f)",
                 program, f.medianMs, f.meanMs, f.samples, f.lowMs, f.highMs);
        return std::string(line);
    };
    return "bare starts, each 100 ms after the return of the one before (a series of each program before the "
           "latencies, and of its own program before every burst): " +
           text("kbarun.cmd", starts.alarm) + "; " + text("qro.exe", starts.qro);
}

// The least time a burst can take: a pause and a bare start for each job, and one pass sleep for
// the whole burst. With a 100 ms pause, a 300 ms sleep and 50 ms starts, 10 jobs give 10 x 150 +
// 300 = 1800 ms.
double BurstFloorMs(size_t jobs, double startMs)
{
    return static_cast<double>(jobs) * (kPauseMs + startMs) + kPassSleepMs;
}

// Spreads what a burst took beyond its floor over its jobs. 10 jobs in 2000 ms against a floor of
// 1800 ms cost 20 ms each. A burst faster than its floor gives a negative cost, which is kept;
// zero jobs give 0 instead of a division by zero.
double OwnCostPerJobMs(double elapsedMs, size_t jobs, double startMs)
{
    return jobs ? (elapsedMs - BurstFloorMs(jobs, startMs)) / static_cast<double>(jobs) : 0;
}

// The one way into the table, so rows print in the order they are added. The figure also goes to
// stderr at once as progress, which keeps stdout for the table. No verdict is given here: targets
// are judged in PrintTable.
void Report::AddRow(const Row& row)
{
    m_rows.push_back(row);
    fprintf(stderr, "  %s: %.1f %s (floor %.0f, of it starts %.0f)\n", row.figure.c_str(), row.measured,
            row.unit.c_str(), row.floor, row.starts);
    fflush(stderr);
}

void Report::AddStarts(const BareStarts& starts)
{
    m_notes.push_back(StartsNote(starts));
}

// Adds the single-job rows. Their floors differ in what the job has to wait for before its pause
// and start, and they take the median bare start because the measured figure is itself a median of
// single jobs.
void Report::AddLatency(const LatencySamples& s, const BareStarts& starts)
{
    for (int i = 0; i < s.failed; ++i) m_notes.push_back("a latency sample failed and was left out");
    const std::string n = " (median of " + std::to_string(s.writtenArmed.size()) + ")";
    const double a = starts.alarm.medianMs, q = starts.qro.medianMs;
    // The values after the label are measured figure, floor, unit, target, target text,
    // informational flag and the part of the floor that is starts. An armed watcher sees a file
    // written in place without waiting, so its floor is pause and start alone: 150 ms with a 50 ms
    // start. As the floor is above zero, 1.05 is a limit on measured over floor.
    AddRow(Of(s.writtenArmed, {"latency, alarm job written in place, armed" + n, Median(s.writtenArmed),
                               kPauseMs + a, "ms", 1.05, "<= 1.05x", false, a}));
    // A renamed file costs the armed watcher its sleep and the full wait as well: 300 + 2000 + 100
    // + 50 = 2450 ms with a 50 ms start.
    AddRow(Of(s.renamedArmed, {"latency, alarm job renamed in, armed (sleep+timeout+pause)" + n,
                               Median(s.renamedArmed), kPassSleepMs + kWatchTimeoutMs + kPauseMs + a, "ms", 1.05,
                               "<= 1.05x", false, a}));
    // A polling watcher has no armed wait, so both polling alarm rows have the same floor, 300 +
    // 100 + 50 = 450 ms with a 50 ms start, however the file arrives.
    AddRow(Of(s.writtenPolling, {"latency, alarm job written in place, polling" + n, Median(s.writtenPolling),
                                 kPassSleepMs + kPauseMs + a, "ms", 1.05, "<= 1.05x", false, a}));
    AddRow(Of(s.renamedPolling, {"latency, alarm job renamed in, polling" + n, Median(s.renamedPolling),
                                 kPassSleepMs + kPauseMs + a, "ms", 1.05, "<= 1.05x", false, a}));
    // Same floor as the polling alarm rows but with the other program's start, since the two
    // programs do not take equally long to start.
    AddRow(Of(s.qroPolling, {"latency, Qro job (console stand-in) written in place, polling" + n,
                             Median(s.qroPolling), kPassSleepMs + kPauseMs + q, "ms", 1.05, "<= 1.05x", false, q}));
}

// Turns the burst figures into notes and rows: first the raw series as notes, then time against
// the floor, the standby comparison, the window's responsiveness and last what the process still
// holds after many jobs.
void Report::AddBursts(const BurstFigures& b, const BareStarts& starts)
{
    // A slow rename is worth a note because the burst's files then arrive spread out instead of
    // together. Milliseconds are cut to whole ones, so 250.4 is noted as 250.
    for (double ms : b.renameMs)
        if (ms > 250) m_notes.push_back("renaming a burst in took " + std::to_string(static_cast<int>(ms)) + " ms");
    std::string series;
    // Builds one entry for each reading, four counts joined by slashes and the jobs done so far,
    // such as 5120/140/12/9 after 1000. The word jobs is put once after the whole series.
    for (const ObjectsAfter& point : b.objects)
        series += (series.empty() ? "" : ", ") + std::to_string(point.objects.privateBytes / 1024) + "/" +
                  std::to_string(point.objects.handles) + "/" + std::to_string(point.objects.gdiObjects) + "/" +
                  std::to_string(point.objects.userObjects) + " after " + std::to_string(point.jobs);
    m_notes.push_back("private KiB/handles/GDI/USER objects, each after a trim: " + series + " jobs");
    // The words on how the counts were read come from the last reading and stand for the whole
    // series in the note above.
    const ProcessObjects& read = b.last.objects;
    m_notes.push_back(std::string("private bytes are PagefileUsage, which Wine gives as the process's resident "
                                  "anonymous memory (PrivateUsage stays 0); handles from ") +
                      read.handlesFrom + "; GDI objects from " + read.gdiFrom + "; USER objects from " +
                      read.userFrom);
    // Milliseconds become seconds with one decimal, so 12345 shows as 12.3. The single bursts are
    // listed because the table shows only their median.
    auto each = [](const char* kind, const BurstSeries& series) {
        std::string text;
        for (double ms : series.elapsedMs) text += (text.empty() ? "" : ", ") + Fixed(ms / 1000, 1);
        return std::string(kind) + " bursts, each in s: " + text;
    };
    m_notes.push_back(each("alarm", b.alarm));
    m_notes.push_back(each("Qro", b.qro));
    if (b.standbyAlarm.any) m_notes.push_back(each("alarm with a standby", b.standbyAlarm));
    for (int i = 0; i < b.standbyFailed; ++i)
        m_notes.push_back("the peer did not stand by for a standby round; its alarm burst ran alone");

    const std::string size = std::to_string(b.burstJobs);
    // The counts in a burst's label come from the series' worst burst, while the number in
    // brackets is how many bursts the median was taken over. The two therefore need not describe
    // the same burst.
    auto label = [&](const std::string& kind, const BurstSeries& series) {
        const BurstResult& w = series.worst;
        return "burst of " + size + " " + kind + ": " + std::to_string(w.archived) + " archived, " +
               std::to_string(w.rows) + " rows, " + std::to_string(w.logLines) + " lines, " +
               std::to_string(w.started) + " started (median of " + std::to_string(series.elapsedMs.size()) + ")";
    };
    // A burst with a job not archived, not shown, not logged once or not
    // started once misses its target whatever its time.
    auto complete = [&](const BurstSeries& series) {
        // The counts must be equal, not just large enough: of 500 jobs, 501 starts fail as 499 do,
        // so a job run twice shows up too. A series without any burst is not complete either.
        const BurstResult& w = series.worst;
        return series.any && w.archived == b.burstJobs && w.rows == b.burstJobs && w.logLines == b.burstJobs &&
               w.started == b.burstJobs;
    };
    // Builds a row against the calculated floor. An incomplete series gets target 0.0, which a
    // positive ratio cannot meet, so a burst that lost jobs is MISSED even if it was fast; the
    // target text still shows the normal limit.
    auto burstRow = [&](const std::string& kind, const BurstSeries& series, double startMs, double target,
                        const char* targetText, bool informational) {
        const double measured = Median(series.elapsedMs);
        // The last value is the part of the floor that is starts, which lets PrintTable split it:
        // 10 jobs at 50 ms have a floor of 1800 ms, shown as 1300 ms of design and 500 ms of
        // starts.
        Row row{label(kind, series), measured, BurstFloorMs(b.burstJobs, startMs), "ms",
                complete(series) ? target : 0.0, targetText, informational,
                static_cast<double>(b.burstJobs) * startMs};
        row.ownPerJobMs = OwnCostPerJobMs(measured, b.burstJobs, startMs);
        AddRow(row);
    };
    // Bursts take the mean start where the latency rows take the median: a burst adds up its
    // starts, slow ones included.
    burstRow("alarm jobs", b.alarm, starts.alarm.meanMs, 1.05, "<= 1.05x", false);
    burstRow("Qro jobs", b.qro, starts.qro.meanMs, 1.05, "<= 1.05x", false);
    // Needs both series, since the alarm bursts that ran alone are this row's floor.
    if (b.standbyAlarm.any && b.alarm.any) {
        Row row{label("alarm jobs with a standby viewing the rows, vs without", b.standbyAlarm),
                Median(b.standbyAlarm.elapsedMs), Median(b.alarm.elapsedMs), "ms",
                complete(b.standbyAlarm) ? 1.02 : 0.0, "<= 1.02x", false};
        // Marks the floor as a measurement of the same run, not one put together from design and
        // starts, so PrintTable leaves those two columns empty.
        row.versus = true;
        // The own cost is still taken against the calculated floor, not against the bursts without
        // a standby, so it can be set beside the own cost in the plain alarm row.
        row.ownPerJobMs = OwnCostPerJobMs(row.measured, b.burstJobs, starts.alarm.meanMs);
        // Comparing each burst with its neighbour in time keeps a slow drift of the machine out of
        // the ratio. With ratios 1.010, 1.030 and 1.000 the row gets 1.010. Without such pairs the
        // ratio stays unset and PrintTable divides the two medians instead.
        if (!b.standbyVsAlone.empty()) {
            row.ratio = Median(b.standbyVsAlone);
            std::string pairs;
            for (double r : b.standbyVsAlone) pairs += (pairs.empty() ? "" : ", ") + Fixed(r, 3);
            m_notes.push_back("with a standby vs without: the ratio is the median of each standby burst over the "
                              "alarm burst that ran alone in the round before it (" + pairs +
                              "); the two series' medians give " + Fixed(row.measured / row.floor, 3));
        }
        AddRow(row);
    } else {
        m_notes.push_back("no alarm burst ran with a standby: the peer was not ready");
    }
    // The floor of 0 means there is nothing to divide by, so PrintTable holds the target of 16
    // against the measured milliseconds themselves.
    AddRow(Of(b.roundTrips, {"window WM_NULL round trip during the bursts, p99 (" +
                                 std::to_string(b.roundTrips.size()) + " sends)",
                             Percentile(b.roundTrips, 0.99), 0, "ms", 16, "<= 16 ms", false}));
    // The single worst send is shown for information and cannot fail the run; the 99th percentile
    // above is what counts.
    AddRow({"window WM_NULL round trip during the bursts, max", Percentile(b.roundTrips, 1.0), 0, "ms", 0, "-", true});
    AddRow({"window busy in the minute trim of the burst's rows to 500, max", b.trimMs, 0, "ms", 0, "-", true});

    // Both job counts go into the label, because growth between the two readings means little
    // without the number of jobs between them.
    const std::string after = " after " + Thousands(b.last.jobs) + " jobs vs after " + Thousands(b.baseline.jobs);
    // Compares the last reading with the baseline to find what the process fails to give back. At
    // 1.01x a baseline of 200 handles allows 202, and 5000 KiB allows 5050.
    auto objectsRow = [&](const std::string& what, size_t last, size_t baseline, const char* unit) {
        Row row{what + after, static_cast<double>(last), static_cast<double>(baseline), unit, 1.01, "<= 1.01x", false};
        row.versus = true;
        AddRow(row);
    };
    // Bytes are cut to whole KiB before the comparison, so a difference of less than one KiB may
    // not show.
    objectsRow("private KiB", b.last.objects.privateBytes / 1024, b.baseline.objects.privateBytes / 1024, "KiB");
    objectsRow("handles", b.last.objects.handles, b.baseline.objects.handles, "");
    objectsRow("GDI objects", b.last.objects.gdiObjects, b.baseline.objects.gdiObjects, "");
    objectsRow("USER objects", b.last.objects.userObjects, b.baseline.objects.userObjects, "");
}

// Reports what one part of the program costs by setting bursts with it against bursts of a build
// without it. The part brings its own name, target and target text, so the same code serves
// different parts.
void Report::AddBurstPairs(const CostedPart& part, const BurstPairFigures& j, const BareStarts& starts)
{
    const std::string name = part.name;
    // Pairs that did not run leave a note and no row, so they do not enter the summary under the
    // table.
    if (!j.ran) {
        m_notes.push_back(name + "'s cost was not measured: no test build without it, or a program showed no window");
        return;
    }
    // Only the bursts with the part are checked for completeness; the build without it serves as
    // the floor.
    const auto row = [&](const char* kind, const BurstSeries& with, const BurstSeries& without,
                         const std::vector<double>& ratios, double startMs) {
        const BurstResult& w = with.worst;
        const bool complete = with.any && w.archived == j.burstJobs && w.rows == j.burstJobs &&
                              w.logLines == j.burstJobs && w.started == j.burstJobs;
        // The measured and floor columns hold the medians of the two series, while the ratio is
        // set apart below. The table's ratio therefore need not equal one column over the other.
        Row r{"burst of " + std::to_string(j.burstJobs) + " " + kind + " with " + name + " vs a test build without it: " +
                  std::to_string(w.archived) + " archived, " + std::to_string(w.started) + " started (median of " +
                  std::to_string(ratios.size()) + " pairs)",
              Median(with.elapsedMs), Median(without.elapsedMs), "ms", complete ? part.burstTarget : 0.0,
              part.burstTargetText, false};
        r.versus = true;
        r.ownPerJobMs = OwnCostPerJobMs(r.measured, j.burstJobs, startMs);
        // The median of the pairs' ratios, not the ratio of the medians. With 100, 130 and 120
        // against 100, 110 and 125 the pairs give 1.000, 1.182 and 0.960, so 1.000, where the
        // medians 120 and 110 would give 1.091.
        r.ratio = Median(ratios);
        // The verdict rests on the pairs, so it is their number that decides whether the row was
        // measured.
        r.unmeasured = ratios.empty();
        std::string pairs;
        for (double ratio : ratios) pairs += (pairs.empty() ? "" : ", ") + Fixed(ratio, 3);
        m_notes.push_back(name + "'s cost, " + kind + ": each burst with it over its pair without it, run one after "
                          "the other (" + pairs + ")");
        AddRow(r);
    };
    row("alarm jobs", j.alarmWith, j.alarmWithout, j.alarmRatios, starts.alarm.meanMs);
    row("Qro jobs", j.qroWith, j.qroWithout, j.qroRatios, starts.qro.meanMs);
}

// The idle counterpart of AddBurstPairs: CPU time instead of elapsed time, with the same pairing
// of a run with the part and a run without it.
void Report::AddIdlePairs(const CostedPart& part, const IdlePairFigures& p)
{
    const std::string name = part.name;
    if (!p.ran) {
        m_notes.push_back(name + "'s idle cost was not measured: no test build without it");
        return;
    }
    for (int i = 0; i < p.failed; ++i)
        m_notes.push_back(name + "'s cost: an idle pair with a run that did not come back was left out");
    if (p.endedThreads > 0)
        m_notes.push_back(std::to_string(p.endedThreads) + " threads ended during " + name +
                          "'s idle pairs; their time there is not counted");
    // These two counts check that the builds did what their names say: runs with the part are
    // expected to leave its file, runs without it are not. A mismatch is noted and the figures are
    // kept.
    if (p.withNoFile > 0)
        m_notes.push_back(name + "'s cost: " + std::to_string(p.withNoFile) +
                          " idle runs with it left no " + part.leftFile);
    if (p.withoutAFile > 0)
        m_notes.push_back(name + "'s cost: " + std::to_string(p.withoutAFile) +
                          " idle runs of the test build without it left a " + part.leftFile);
    // The duration is cut to whole seconds for the label. There is no own cost for a job here, as
    // an idle run handles none.
    Row row{"idle polling CPU over " + std::to_string(p.durationMs / 1000) + " s with " + name +
                " vs a test build without it (median of " + std::to_string(p.ratios.size()) + " pairs)",
            Median(p.withMs), Median(p.withoutMs), "ms", 1.10, "<= 1.10x", false};
    row.versus = true;
    row.ratio = Median(p.ratios);
    row.unmeasured = p.ratios.empty();
    std::string runs;
    // One index walks both series, so withoutMs needs at least as many entries as withMs, with a
    // pair's two figures at the same place.
    for (size_t i = 0; i < p.withMs.size(); ++i)
        runs += (runs.empty() ? "" : ", ") + Fixed(p.withMs[i], 1) + "/" + Fixed(p.withoutMs[i], 1);
    m_notes.push_back(name + "'s cost, idle: CPU ms of each pair, with it/without it: " + runs +
                      "; each run as the idle row's, run one after the other, the ratio the median of the pairs'");
    AddRow(row);
}

void Report::AddBurstsUnstarted()
{
    m_notes.push_back("drosmel.exe did not show its window for the bursts");
}

// Times a standby taking over from a killed holder. Its floor is a whole pass, sleep and wait
// included, then pause and start: 2450 ms with a 50 ms start, which at 1.10x allows 2695 ms.
void Report::AddTakeover(const TakeoverFigures& t, const BareStarts& starts)
{
    // Failed samples are noted before the check for an empty series, so they are still reported
    // when no sample succeeded and no row follows.
    for (int i = 0; i < t.failed; ++i) m_notes.push_back("a takeover sample failed and was left out");
    if (t.ms.empty()) return;
    const double a = starts.alarm.medianMs;
    AddRow({"takeover, holder killed to the standby's first job archived (median of " + std::to_string(t.ms.size()) +
                ")",
            Median(t.ms), kPassSleepMs + kWatchTimeoutMs + kPauseMs + a, "ms", 1.10, "<= 1.10x", false, a});
}

// Shows what keeping the row journal costs on the writing and on the reading side. The rows are
// informational with a floor of 0, so they have no ratio and cannot fail the run.
void Report::AddRowJournal(const RowJournalFigures& j)
{
    const std::string of = " (" + Thousands(j.rows) + " alarm rows, ShowMaxItems " + std::to_string(j.showMaxItems) + ")";
    // Each well under a millisecond: shown in microseconds.
    auto us = [](std::vector<double> ms) {
        for (double& v : ms) v *= 1000;
        return ms;
    };
    const std::vector<double> append = us(j.appendMs), rewrite = us(j.rewriteMs);
    AddRow(Of(append, {"row journal: the worker's append of a row, median" + of, Median(append), 0, "us", 0, "-",
                       true}));
    AddRow(Of(append, {"row journal: the worker's append of a row, p99", Percentile(append, 0.99), 0, "us", 0, "-",
                       true}));
    // Appends that rewrote the file are kept apart from the ordinary ones and shown by their worst
    // case, as a median over both would hide them.
    AddRow(Of(rewrite, {"row journal: an append that rewrote the file, max (of " + std::to_string(rewrite.size()) +
                            ")",
                        Percentile(rewrite, 1.0), 0, "us", 0, "-", true}));
    AddRow({"row journal: the largest file", static_cast<double>(j.largestFile) / 1024, 0, "KiB", 0, "-", true});
    AddRow({"row journal: a standby's first read of the whole file, its rows decoded", j.firstReadMs * 1000, 0, "us",
            0, "-", true});
    AddRow({"row journal: a standby's read of one added row, median", j.addedReadMs * 1000, 0, "us", 0, "-", true});
    AddRow({"row journal: a standby's look at a file that did not change, median", j.unchangedLookMs * 1000, 0, "us", 0,
            "-", true});
    // The size of a file with one slot of the longest record for each row kept, for comparison
    // with the real file. The conversion to double comes first, so the product is not worked out
    // in integers. Records of at most 1024 bytes and 500 slots would give 500 KiB.
    const double ring = static_cast<double>(kRowRecordMaxSize) * j.showMaxItems;
    m_notes.push_back("row journal: records of " + Fixed(j.recordBytes, 0) + " bytes on average, " +
                      std::to_string(kRowRecordMaxSize) + " at most; a ring of " + std::to_string(j.showMaxItems) +
                      " slots that each hold the longest record would take " + Fixed(ring / 1024, 0) +
                      " KiB and keep its size, so a standby would read a slot or a header on every pass to tell a "
                      "new row; the file rewritten at twice the rows it keeps grows to " +
                      Fixed(static_cast<double>(j.largestFile) / 1024, 0) +
                      " KiB and tells a new row by its size alone, at the cost of one rewrite every " +
                      std::to_string(j.showMaxItems) + " rows");
}

// Covers two costs of a standby that shows the holder's rows: the CPU it takes while idle, and how
// long a row needs to appear there.
void Report::AddStandbyView(const StandbyViewFigures& v)
{
    for (int i = 0; i < v.failed; ++i) m_notes.push_back("a standby view run or sample failed and was left out");
    Row idle{"standby's CPU over " + std::to_string(v.idleMs / 1000) +
                 " s idle, viewing the holder's rows vs reading none (median of " +
                 std::to_string(v.viewingCpuMs.size()) + ")",
             Median(v.viewingCpuMs), Median(v.unreadCpuMs), "ms", 1.10, "<= 1.10x", false};
    idle.versus = true;
    // Either side may be missing after failed runs, and a comparison needs both.
    idle.unmeasured = v.viewingCpuMs.empty() || v.unreadCpuMs.empty();
    AddRow(idle);
    std::string runs;
    // Stops at the shorter series, since the two may differ in length and an entry without its
    // partner cannot be shown as a pair.
    for (size_t i = 0; i < v.viewingCpuMs.size() && i < v.unreadCpuMs.size(); ++i)
        runs += (runs.empty() ? "" : ", ") + Fixed(v.viewingCpuMs[i], 1) + "/" + Fixed(v.unreadCpuMs[i], 1);
    m_notes.push_back("standby idle: CPU ms of each run, viewing/reading none: " + runs +
                      "; the two pass alike, so the ratio of their CPU over the same time is that of a pass");
    const std::string n = " (" + std::to_string(v.latencyMs.size()) + " jobs)";
    AddRow(Of(v.latencyMs, {"holder's row to the standby's row, median" + n, Median(v.latencyMs), 0, "ms", 0, "-",
                            true}));
    // Without a floor the target is a time, not a ratio: the pass sleep of 300 ms plus 300 ms, so
    // 600 ms.
    AddRow(Of(v.latencyMs, {"holder's row to the standby's row, p99", Percentile(v.latencyMs, 0.99), 0, "ms",
                            kPassSleepMs + 300, "<= pass + 300 ms", false}));
    m_notes.push_back("holder's row to the standby's row: each job dropped at a random moment up to the standby's "
                      "longest pass (its wait of WatchTimeout 2 s and its 300 ms sleep); a pass is its sleep once a "
                      "change notification has come (the holder's writes wake it). Timed on the host's one "
                      "performance counter from the holder's list counting the row to the standby's");
}

// Sets the idle program against a plain loop that scans at the same pace, so the ratio shows what
// the program adds to the scanning itself.
void Report::AddIdle(const IdleFigures& idle)
{
    for (int i = 0; i < idle.unfound; ++i) m_notes.push_back("an idle run could not find its processes in /proc");
    if (idle.endedThreads > 0)
        m_notes.push_back(std::to_string(idle.endedThreads) +
                          " threads ended during the idle runs; their time there is not counted");
    Row row{"idle polling CPU over " + std::to_string(idle.durationMs / 1000) +
                " s vs a loop that scans every 300 ms (median of " + std::to_string(idle.programMs.size()) + ")",
            Median(idle.programMs), Median(idle.referenceMs), "ms", 1.10, "<= 1.10x", false};
    row.versus = true;
    // The reference is the floor here, so the row is as unmeasured without it as without the
    // program's own runs.
    row.unmeasured = idle.programMs.empty() || idle.referenceMs.empty();
    AddRow(row);
}

// Measures whether the window keeps answering while a started program is slow to become idle. A
// program that did not start leaves a note; a run that started but did not sync adds neither row
// nor note.
void Report::AddGuiStall(const GuiStallFigures& gui)
{
    if (!gui.started) {
        m_notes.push_back("the GUI stand-in run could not start drosmel.exe");
        return;
    }
    if (!gui.synced) return;
    // The floor has the sleep and the pause but no start time, 400 ms in all, so the ratio is no
    // measure of the program's own cost and the row is informational.
    AddRow({"latency, Qro job whose GUI program idles after 3 s, polling (median of " +
                std::to_string(gui.qroLatency.size()) + ")",
            Median(gui.qroLatency), kPassSleepMs + kPauseMs, "ms", 0, "-", true});
    // The row that counts in this group: the window has to answer within 50 ms, taken as a time
    // because the floor is 0.
    AddRow(Of(gui.qroRoundTrips, {"window WM_NULL round trip meanwhile, p99", Percentile(gui.qroRoundTrips, 0.99), 0,
                                  "ms", 50, "<= 50 ms", false}));
    AddRow({"window WM_NULL round trip, Show Logfile with a Notepad that idles after 3 s, max",
            Percentile(gui.logfileRoundTrips, 1.0), 0, "ms", 0, "-", true});
    AddRow({"window posted-message round trip meanwhile (input, paint)", gui.postedMs, 0, "ms", 0, "-", true});
}

// Tests whether costs grow with the number of files, in four parts: the search alone, idle polling
// in a full folder, a backlog waiting at start, and bursts with full log and done folders. In the
// last two, growth that a bare program shows as well is taken out, so that the platform's part is
// not counted as the program's.
void Report::AddGrowth(const GrowthFigures& g)
{
    // These rows use starts measured around their own bursts instead of the figures the other rows
    // are given, so that their floors match the conditions at that time.
    const BareStarts starts = StartsOf(g.starts);
    char startsText[200];
    snprintf(startsText, sizeof startsText,
             "growth rows' bare kbarun.cmd starts (before each burst, and after the bursts): median %.1f ms, mean "
             "%.1f ms of %zu (10th-90th percentile %.1f-%.1f)",
             starts.alarm.medianMs, starts.alarm.meanMs, starts.alarm.samples, starts.alarm.lowMs, starts.alarm.highMs);
    m_notes.push_back(startsText);
    const double startMedian = starts.alarm.medianMs;
    const std::string jobs = Thousands(g.burstJobs);

    // A listing of no files means that the search comparison has no figures, and both its rows and
    // its note are left out.
    if (g.listing.files > 0) {
        const std::string over = Thousands(g.listing.files) + " names (median of " +
                                 std::to_string(g.listing.basicAllMs.size()) + " rounds)";
        Row all{"the watcher's search (no short names, large fetches) vs FindFirstFileA, to the end of " + over,
                Median(g.listing.basicAllMs), Median(g.listing.plainAllMs), "ms", 1.05, "<= 1.05x", false};
        all.versus = true;
        // The ratio of each round's two searches is taken first and the median after, so a round
        // that was slow for both does not distort the result.
        all.ratio = Median(g.listing.allRatios);
        AddRow(Of(g.listing.basicAllMs, all));
        // With no name matching, the search has to go through the whole folder before it can
        // answer, which shows the cost of filtering without that of returning names.
        Row none{"the same for *.job, which none of the " + over + " matches", Median(g.listing.basicJobMs),
                 Median(g.listing.plainJobMs), "ms", 1.05, "<= 1.05x", false};
        none.versus = true;
        none.ratio = Median(g.listing.jobRatios);
        AddRow(Of(g.listing.basicJobMs, none));
        m_notes.push_back("growth, the two searches: the ratio is the median of each round's pair, the rounds "
                          "beginning with either in turn");
    }
    {
        Row idle{"idle polling CPU over " + std::to_string(g.idle.durationMs / 1000) + " s, a watch folder of " +
                     Thousands(g.idleFiles) + " names that do not match, vs the bare listing loop there (median of " +
                     std::to_string(g.idle.programMs.size()) + ")",
                 Median(g.idle.programMs), Median(g.idle.referenceMs), "ms", 1.10, "<= 1.10x", false};
        idle.versus = true;
        idle.unmeasured = g.idle.programMs.empty() || g.idle.referenceMs.empty();
        AddRow(idle);
    }

    // The backlogs: the first start against one pass, and what the program
    // holds after the first jobs against the smallest backlog's, the growth
    // of a bare search that has read as far taken out.
    const Backlog* base = g.backlogs.empty() ? nullptr : &g.backlogs.front();
    for (const Backlog& b : g.backlogs) {
        const std::string backlog = "backlog of " + Thousands(b.files) + " alarm jobs waiting at start";
        // The floor is one armed pass: wait, pause, the bare search's time to its first entry and
        // a median start. With 40 ms for the entry and 50 ms for the start this is 2000 + 100 + 40
        // + 50 = 2190 ms. The entry time belongs in it because it differs from folder to folder.
        Row first{backlog + ": the first archived, from the window shown (a bare search's first entry " +
                      Fixed(b.bareFirstEntryMs, 0) + " ms)",
                  b.firstArchiveMs, kWatchTimeoutMs + kPauseMs + b.bareFirstEntryMs + startMedian, "ms", 1.10,
                  "<= 1.10x", false, startMedian};
        // A negative time stands for a first archive that was not seen. Left to the comparison, it
        // would come out below the target and count as met.
        first.unmeasured = !b.started || b.firstArchiveMs < 0;
        AddRow(first);
        if (!base) continue;
        const std::string bare = "a bare search read as far " + std::to_string(b.barePrivateBytes / 1024) + " KiB";
        const std::string after = "private KiB after the first " + Thousands(g.backlogJobs) + " jobs of a " + backlog;
        // The memory comparison uses four readings, two from this backlog and two from the
        // smallest. If one is missing the rows are still listed, but as not measured.
        const bool read = b.jobsWhenRead > 0 && base->jobsWhenRead > 0 && b.barePrivateBytes > 0 &&
                          base->barePrivateBytes > 0;
        // Compares addresses, not file counts, to recognise the reference itself. It has nothing
        // to be compared with, so its figure is shown as information.
        if (&b == base) {
            Row row{after + " (" + bare + ")", static_cast<double>(b.privateBytes / 1024), 0, "KiB", 0, "-", true};
            row.unmeasured = !read;
            AddRow(row);
            continue;
        }
        // The conversion comes before the subtraction because the bare search may hold less here
        // than at the smallest backlog, and an unsigned difference would wrap.
        const double platform = (static_cast<double>(b.barePrivateBytes) - static_cast<double>(base->barePrivateBytes));
        // Example in KiB: the program holds 9000 here and 6500 at the smallest backlog, the bare
        // search 3000 and 1000. Its growth of 2000 is taken off, leaving 7000 against 6500, a
        // ratio of 1.077 that meets 1.10.
        Row row{after + ", less the bare search's growth (" + bare + ", " +
                    std::to_string(base->barePrivateBytes / 1024) + " at " + Thousands(base->files) + "), vs " +
                    Thousands(base->files),
                (static_cast<double>(b.privateBytes) - platform) / 1024, static_cast<double>(base->privateBytes / 1024),
                "KiB", 1.10, "<= 1.10x", false};
        row.versus = true;
        row.unmeasured = !read;
        AddRow(row);
    }

    // The full folders: each burst's own cost a job, the growth of the bare
    // loop taken out, against the smallest folders'.
    const FullFolders* smallest = g.full.empty() ? nullptr : &g.full.front();
    const auto complete = [&](const BurstResult& w) {
        return w.archived == g.burstJobs && w.rows == g.burstJobs && w.logLines == g.burstJobs &&
               w.started == g.burstJobs;
    };
    // Uses the starts timed in the same folders, not the median or mean for the whole run, so that
    // a change in start time between folder sizes does not pass for the program's own cost.
    const auto own = [&](const FullFolders& f) {
        return OwnCostPerJobMs(f.burst.elapsedMs, g.burstJobs, f.StartMs());
    };
    std::string bareSeries;
    for (const FullFolders& f : g.full) {
        // Folders whose burst did not run get no row and no place in the note. If that is the
        // smallest, the others still get rows, marked as not measured further down.
        if (!f.ran) continue;
        bareSeries += (bareSeries.empty() ? "" : ", ") + Fixed(f.bareBefore.fileCallsMs, 2) + "/" +
                      Fixed(f.bareAfter.fileCallsMs, 2) + " ms, starts " + Fixed(f.StartMs(), 1) + " ms, at " +
                      Thousands(f.files);
        const std::string burst = "burst of " + jobs + " alarm jobs, " + Thousands(f.files) +
                                  " files already in \\lum\\log and in done: " + std::to_string(f.burst.archived) +
                                  " archived, " + std::to_string(f.burst.rows) + " rows, " +
                                  std::to_string(f.burst.logLines) + " lines, " + std::to_string(f.burst.started) +
                                  " started; own cost a job";
        // The smallest folders give the floor for the rest, so their own cost is shown without a
        // target.
        if (&f == smallest) {
            Row row{burst + " (a bare alarm job's file calls " + Fixed(f.BareMs(), 2) + " ms)", own(f), 0, "ms", 0,
                    "-", true};
            row.ownPerJobMs = own(f);
            row.decimals = 1;
            AddRow(row);
            continue;
        }
        // How much longer a bare job's file calls take here than in the smallest folders, for one
        // job. If they take 12 ms here and 4 ms there, 8 ms come off: an own cost of 29 ms becomes
        // 21, and against 20 ms at the smallest the ratio is 1.05.
        const double platform = f.BareMs() - smallest->BareMs();
        Row row{burst + " less the growth of Wine's part, linear in the folder (a bare alarm job's file calls " +
                    Fixed(f.BareMs(), 2) + " ms, " + Fixed(smallest->BareMs(), 2) + " at " +
                    Thousands(smallest->files) + "), vs " + Thousands(smallest->files),
                own(f) - platform, smallest->ran ? own(*smallest) : 0, "ms", complete(f.burst) ? 1.10 : 0.0,
                "<= 1.10x", false};
        row.versus = true;
        // The own cost column keeps the full figure, before the platform's growth is taken off, so
        // both can be read from the row.
        row.ownPerJobMs = own(f);
        row.unmeasured = !smallest->ran;
        // What is taken out is known no better than the bare loop kept
        // still between its runs, here and in the smallest folders.
        row.platformSpread = f.BareSpreadMs() + smallest->BareSpreadMs();
        // These figures are a few milliseconds for one job, so whole numbers would hide the
        // differences the ratio is about.
        row.decimals = 1;
        AddRow(row);
    }
    if (!bareSeries.empty())
        m_notes.push_back("growth, a bare alarm job's file calls in a full folder (its loop before/after the burst): " +
                          bareSeries +
                          ". Each turn is a bare alarm job in this prefix on the same drive: a new marker and "
                          "message file in \\lum\\log, a bare kbarun.cmd start, a line appended to a log there (its "
                          "name opened and looked at), a file moved into done under a new name, 100 ms after the start before it, so that stand-ins run beside the file calls as in "
                          "a burst. Wine looks every new name up by reading the whole folder (it matches names "
                          "without regard to case), so its own cost grows linearly with the folder; the row takes "
                          "that growth out of drosmel's own cost a job, whose floor takes the loops' starts. A row "
                          "that misses by less than the bare loop moved between its runs (here and at the smallest "
                          "folders) says so: what is taken out is known no better");
    if (!g.backlogs.empty())
        m_notes.push_back("growth, a backlog's floor is one pass: the 2,000 ms wait (the notification armed at "
                          "start, and no change), the watcher's search to its first entry as a bare search in the "
                          "same folder gets it (Wine reads the whole folder at the first call), the 100 ms pause and "
                          "a bare kbarun.cmd start (median), timed to the first archive. Its memory is read after a "
                          "trim; a bare process whose search of the same folder has read as many entries (kept open "
                          "where the folder holds more, as drosmel's is) gives the part Wine holds for an open search");
}

// Adds the explanations that hold for the whole run and the total time. Notes print in the order
// they are added, so this has to be called after the other parts for them to come last.
void Report::AddClosingNotes(double benchMs)
{
    m_notes.push_back("a burst's floor is jobs x (100 ms pause + mean bare start) + one 300 ms pass sleep: the pause "
                      "runs from the return of the job before's start, so no start overlaps a pause and a job's "
                      "cycle is its pause, its reads and its start; what a pause covers is the job before's start "
                      "line, move and row. A burst's time is the sum of its starts, so its floor takes their mean; "
                      "a median would count their slow tail as the jobs' own cost. The latency and takeover rows, "
                      "medians of single jobs, take the median start");
    m_notes.push_back("own cost per job = (burst - jobs x pause - pass sleep - jobs x mean bare start) / jobs: a "
                      "job's probe, reads, marker and message file before its start, any part of its start beyond a "
                      "bare one, and what of its line, move and row outlasts the pause after it; the listing and "
                      "the last job's line and move are shared among the jobs");
    m_notes.push_back("a burst is timed from the sync job's archive to the moment the burst's last file leaves the "
                      "watch directory");
    m_notes.push_back("takeover floor: the standby's 300 ms pass sleep, its 2,000 ms wait (WatchTimeout 2 s; no "
                      "change notification reaches it from the holder's prefix, so the wait runs out), the 100 ms "
                      "pause and a bare kbarun.cmd start; the holder is killed as the standby logs that it stands "
                      "by, just after a claim that failed, so each sample waits out the standby's whole pass; timed "
                      "to the job's archive, which follows the start by its line and the move. The floor's start is "
                      "a bare start in the bench's prefix; the standby makes its own in its prefix");
    m_notes.push_back("each burst's archives and hand-off files are removed after it (with them left in place, "
                      "the alarm bursts slow down as \\lum\\log and the done directory fill up: Wine looks up a "
                      "new name by reading the whole directory)");
    m_notes.push_back("the trim is the window's own WM_TIMER handler, sent by the bench after each burst "
                      "instead of waiting for the minute timer");
    m_notes.push_back("CPU times are read from the host's /proc (schedstat of every thread; Wine gives no other "
                      "process's times)");
    char total[64];
    snprintf(total, sizeof total, "the bench took %.0f s", benchMs / 1000);
    m_notes.push_back(total);
}

// Prints rows and notes and decides the verdicts. A row is judged by its ratio if it has one,
// otherwise by its figure, and the summary line is drawn from the rows that are not informational.
void Report::PrintTable() const
{
    // The figure column as wide as its longest text, within reason.
    int width = 40;
    // Between 40 and 120 characters. A longer figure is not cut by the format; it pushes the rest
    // of its line to the right.
    for (const Row& r : m_rows) width = std::max(width, std::min(120, static_cast<int>(r.figure.size())));
    const char* format = "%-*s %12s %12s %10s %12s %7s %8s %9s %s\n";
    printf("\n");
    printf(format, width, "figure", "measured", "design", "+ starts", "floor", "ratio", "own/job", "target", "result");
    // The columns after the figure take 78 characters up to the result, gaps included; 8 more run
    // the rule under the result.
    const std::string rule(static_cast<size_t>(width) + 86, '-');
    printf("%s\n", rule.c_str());
    // Misses put down to the platform are counted apart from real ones, so they appear in the
    // summary without turning it into a failure.
    bool allMet = true;
    int withinPlatform = 0;
    for (const Row& r : m_rows) {
        char measured[32], design[32], starts[32], floor[32], ratio[16], own[16];
        const char* unit = r.unit.c_str();
        snprintf(measured, sizeof measured, "%.*f %s", r.decimals, r.measured, unit);
        // The optional columns start as a dash and are overwritten below where the row has a value
        // for them.
        snprintf(design, sizeof design, "-");
        snprintf(starts, sizeof starts, "-");
        snprintf(floor, sizeof floor, "-");
        snprintf(ratio, sizeof ratio, "-");
        snprintf(own, sizeof own, "-");
        // A ratio set by the row goes first, as it comes from pairs the two columns can't show.
        // Otherwise it is measured over floor, and only with a floor above zero, so there is no
        // division by zero.
        std::optional<double> rowRatio = r.ratio;
        if (!rowRatio && r.floor > 0) rowRatio = r.measured / r.floor;
        if (r.floor > 0) {
            if (!r.versus) {
                // Takes the starts back out of the floor, so design and starts add up to the floor
                // column again.
                snprintf(design, sizeof design, "%.0f %s", r.floor - r.starts, unit);
                snprintf(starts, sizeof starts, "%.0f %s", r.starts, unit);
            }
            snprintf(floor, sizeof floor, "%.*f %s", r.decimals, r.floor, unit);
        }
        if (rowRatio) snprintf(ratio, sizeof ratio, "%.3f", *rowRatio);
        if (r.ownPerJobMs) snprintf(own, sizeof own, "%.1f ms", *r.ownPerJobMs);
        const char* result = "info";
        // Checked before the comparison, since the figures of such a row mean nothing. A row with
        // a target that was not measured counts as a failure in the summary; an informational one
        // does not.
        if (r.unmeasured) {
            result = "NOT MEASURED";
            allMet = allMet && r.informational;
        } else if (!r.informational) {
            // This choice gives the target its meaning: 1.05 is held against a ratio, while 16 in
            // a row without a floor is held against milliseconds. A value equal to the target
            // meets it.
            const double value = rowRatio ? *rowRatio : r.measured;
            const bool met = value <= r.target;
            // Missed by no more than the platform's part taken out is known.
            const bool platforms = !met && r.target > 0 && r.platformSpread > 0 && rowRatio && r.floor > 0 &&
                                   (value - r.target) * r.floor <= r.platformSpread;
            if (platforms) {
                ++withinPlatform;
                result = "Wine's spread";
            } else {
                allMet = allMet && met;
                result = met ? "met" : "MISSED";
            }
        }
        printf(format, width, r.figure.c_str(), measured, design, starts, floor, ratio, own, r.targetText.c_str(),
               result);
    }
    printf("%s\n", rule.c_str());
    // The text goes through %s and not as the format itself, so a percent sign in a note is
    // printed as it stands.
    for (const std::string& note : m_notes) printf("note: %s\n", note.c_str());
    // Real misses come first: if there is one, the rows excused by the platform's spread are not
    // mentioned in this line.
    if (!allMet)
        printf("some targets missed\n");
    else if (withinPlatform > 0)
        printf("all targets met but %d, which miss by less than Wine's own part moved between its runs\n",
               withinPlatform);
    else
        printf("all targets met\n");
    fflush(stdout);
}

// Flushed at once so that the heading is seen while the bench runs, even where stdout is buffered
// into a pipe or file.
void PrintHeading()
{
    printf("drosmel bench: the real drosmel.exe under Wine, window up; floors from the watcher's design\n");
    fflush(stdout);
}

// Prints one burst directly, without a Report, a target or a verdict. Floor and own cost come from
// the same functions as the table's burst rows, mean start included, so the figures can be
// compared. The pass sleep keeps the floor above zero, so the ratio has a divisor even for no
// jobs.
void PrintLoneBurst(bool alarm, size_t jobs, const BurstResult& r, const BareStarts& starts)
{
    const double startMs = alarm ? starts.alarm.meanMs : starts.qro.meanMs;
    const double floor = BurstFloorMs(jobs, startMs);
    printf("burst of %zu %s jobs: %.0f ms, floor %.0f ms, ratio %.3f, own cost %.1f ms a job; %zu archived, %zu rows, "
           "%zu lines, %zu started\n",
           jobs, alarm ? "alarm" : "Qro", r.elapsedMs, floor, r.elapsedMs / floor,
           OwnCostPerJobMs(r.elapsedMs, jobs, startMs), r.archived, r.rows, r.logLines, r.started);
}

// The counterpart for the window's answers during a lone burst. Both figures come from the same
// samples, the maximum being their 100th percentile.
void PrintLoneRoundTrips(const std::vector<double>& roundTrips)
{
    printf("WM_NULL round trip p99 %.0f ms, max %.0f ms (%zu sends)\n", Percentile(roundTrips, 0.99),
           Percentile(roundTrips, 1.0), roundTrips.size());
}

}  // namespace bench
