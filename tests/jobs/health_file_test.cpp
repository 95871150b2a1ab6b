// The health file's text, read back by a reader of the Prometheus text
// format written for the tests (tests/harness/prometheus_text.h): every
// metric with its type and help, each sample labelled with the session,
// one state of the nine at 1, texts escaped; and the role of each pass.
// The real program writes it under Wine in tests/e2e/events_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "jobs/health_file.h"
#include "tests/harness/prometheus_text.h"

namespace {

using testenv::ParsePromText;
using testenv::PromText;

// Facts fills one HealthFacts with numbers that differ from one another, so two fields swapped on
// their way into the text fail a check. Most tests here pass it through FormatHealthText and
// ParsePromText and compare the parsed samples, changing the role or the watch folder where the
// case needs it. The last two tests need no text: they check the file's path and the choice of
// role directly.
HealthFacts Facts(FolderRole role)
{
    HealthFacts facts;
    facts.version = "1.6";
    facts.session = 3;
    facts.process = 4242;
    facts.watchDir = "\\lum\\start";
    facts.role = role;
    facts.startTime = 1766119200;
    facts.lastPassTime = 1766119260;
    facts.jobsDone = 12;
    facts.jobsError = 2;
    facts.startsFailed = 1;
    facts.jobsWaiting = 4;
    facts.oldestWaitingSeconds = 75;
    // Just Standby gets a silence, 31 seconds; the tests expect 0 for Working and 31 for Standby.
    facts.holderSilentSeconds = role == FolderRole::Standby ? 31 : 0;
    return facts;
}

TEST(HealthFile, IsSoundTextFormatWithEveryMetricTypedAndLabelledWithTheSession)
{
    const std::string text = FormatHealthText(Facts(FolderRole::Working));
    const PromText parsed = ParsePromText(text);
    // Stops the test here on a parse error, with the whole text printed, since the checks below
    // would only repeat the failure.
    ASSERT_TRUE(parsed.ok()) << parsed.error << "\n" << text;
    const struct {
        const char* name;
        const char* type;
        // The Unix times, near 1.8 billion, are held exactly by a double, so comparing with
        // EXPECT_EQ is sound.
        double value;
    } metrics[] = {
        {"drosmel_info", "gauge", 1},
        {"drosmel_start_time_seconds", "gauge", 1766119200},
        {"drosmel_worker", "gauge", 1},
        {"drosmel_last_pass_timestamp_seconds", "gauge", 1766119260},
        {"drosmel_jobs_done_total", "counter", 12},
        {"drosmel_jobs_error_total", "counter", 2},
        {"drosmel_starts_failed_total", "counter", 1},
        {"drosmel_jobs_waiting", "gauge", 4},
        {"drosmel_oldest_job_age_seconds", "gauge", 75},
        {"drosmel_holder_silent_seconds", "gauge", 0},
    };
    for (const auto& m : metrics) {
        SCOPED_TRACE(m.name);
        const testenv::PromFamily* family = parsed.Family(m.name);
        // An ASSERT, because the next lines dereference the pointer.
        ASSERT_NE(family, nullptr);
        EXPECT_EQ(family->type, m.type);
        EXPECT_FALSE(family->help.empty());
        EXPECT_EQ(parsed.Value(m.name, {{"session", "3"}}), m.value);
    }
    // Ten rows and drosmel_state make 11 families, so a metric added to the text needs a row here
    // too.
    EXPECT_EQ(parsed.families.size(), std::size(metrics) + 1) << "drosmel_state besides";
    for (const testenv::PromFamily& family : parsed.families)
        for (const testenv::PromSample& sample : family.samples) EXPECT_EQ(sample.labels.at("session"), "3");
    // The expected folder has single backslashes: the reader has already undone the escaping.
    EXPECT_EQ(parsed.Value("drosmel_info", {{"version", "1.6"}, {"process", "4242"}, {"watch_folder", "\\lum\\start"}}),
              1);
}

TEST(HealthFile, TellsEachRoleAsOneStateOfNineAndWhetherItWorks)
{
    // Indexed by the numeric value of FolderRole, so the order must be that of the enum. The
    // static_assert catches a wrong count, and the loop a wrong order.
    const char* const states[] = {"working",  "lock_unusable", "standby",   "holder_silent", "folder_missing",
                                  "conflict", "lock_waiting",  "lock_lost", "handed_over"};
    static_assert(std::size(states) == static_cast<size_t>(FolderRole::Count), "a state for every role");
    for (size_t r = 0; r < static_cast<size_t>(FolderRole::Count); ++r) {
        const FolderRole role = static_cast<FolderRole>(r);
        SCOPED_TRACE(states[r]);
        const PromText parsed = ParsePromText(FormatHealthText(Facts(role)));
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        // For r = 2, standby must read 1 and the other eight states 0.
        for (size_t s = 0; s < std::size(states); ++s)
            EXPECT_EQ(parsed.Value("drosmel_state", {{"state", states[s]}}), s == r ? 1 : 0) << states[s];
        // Unlocked counts as working too, although the lock is unavailable then.
        EXPECT_EQ(parsed.Value("drosmel_worker"), role == FolderRole::Working || role == FolderRole::Unlocked ? 1 : 0);
    }
    EXPECT_EQ(ParsePromText(FormatHealthText(Facts(FolderRole::Standby))).Value("drosmel_holder_silent_seconds"), 31);
}

TEST(HealthFile, EscapesTheWatchFolderAsALabelValue)
{
    HealthFacts facts = Facts(FolderRole::Working);
    // Holds what a label value makes awkward: a doubled backslash, quotes, and an é as its two
    // UTF-8 bytes.
    facts.watchDir = "\\\\server\\share \"a\"\\caf\xc3\xa9";
    const PromText parsed = ParsePromText(FormatHealthText(facts));
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed.Value("drosmel_info", {{"watch_folder", facts.watchDir}}), 1);
    // Backslash, quote and line feed each become two characters, so 7 characters grow to 10.
    EXPECT_EQ(EscapeLabelValue("a\\b\"c\nd"), "a\\\\b\\\"c\\nd");
}

TEST(HealthFile, LiesBesideTheLogNamedByItsSession)
{
    char path[MAX_PATH];
    ASSERT_TRUE(FormatHealthFilePath(path, sizeof path, "\\lum\\log\\drosmel.log", 1));
    EXPECT_STREQ(path, "\\lum\\log\\drosmel-session1.prom");
    ASSERT_TRUE(FormatHealthFilePath(path, sizeof path, "drosmel.log", 12));
    EXPECT_STREQ(path, "drosmel-session12.prom");
    // The path needs 30 characters and a NUL, so a capacity of 10 makes the call fail.
    EXPECT_FALSE(FormatHealthFilePath(path, 10, "\\lum\\log\\drosmel.log", 1));
}

TEST(HealthFile, ThePassesRoleComesFromTheConflictTheLockAndTheWorkersSilence)
{
    // A conflict outranks the lock, even one that is held. The silence limit is inclusive: one
    // millisecond below it is still Standby. Silence matters to Standby alone here, as Waiting
    // stays Waiting at the limit.
    const struct {
        bool conflict;
        LockState lock;
        ULONGLONG silentMs;
        FolderRole role;
    } cases[] = {
        {false, LockState::Held, 0, FolderRole::Working},
        {false, LockState::Unavailable, 0, FolderRole::Unlocked},
        {false, LockState::Standby, kHolderSilentLimitMs - 1, FolderRole::Standby},
        {false, LockState::Standby, kHolderSilentLimitMs, FolderRole::HolderSilent},
        {false, LockState::NoFolder, 0, FolderRole::Missing},
        {true, LockState::NoFolder, 0, FolderRole::Conflict},
        {true, LockState::Held, 0, FolderRole::Conflict},
        {false, LockState::Waiting, kHolderSilentLimitMs, FolderRole::Waiting},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoleOfPass(c.conflict, c.lock, c.silentMs), c.role) << RoleFacts(c.role).state;
}

}  // namespace
