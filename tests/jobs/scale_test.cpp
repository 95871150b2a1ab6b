// The watcher in full folders, by what it holds and what it asks the file
// system, not by the time it takes (that is the bench's): the names it
// remembers stay bounded by the files remembered over many passes of a
// folder of 20,000 names, the free archive number in a full done folder is
// found by a bounded number of calls, and an alarm job asks done and
// \lum\log about the names it makes alone.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "jobs/job_list_window.h"
#include "jobs/job_paths.h"
#include "jobs/listed_files.h"
#include "jobs/watcher.h"
#include "tests/harness/file_calls.h"
#include "tests/harness/job_drive.h"
#include "tests/harness/settings_in_force.h"
#include "tests/harness/test_env.h"

// The bytes this program holds through operator new, and the most it held
// since the last look: what the watcher keeps in memory, the platform's own
// heap (a search's buffers) apart.
namespace {

std::atomic<size_t> g_heldBytes{0};
std::atomic<size_t> g_peakBytes{0};

struct alignas(16) BlockHeader {
    size_t size;
};

void* Allocate(size_t size)
{
    auto* header = static_cast<BlockHeader*>(std::malloc(size + sizeof(BlockHeader)));
    if (!header) return nullptr;
    header->size = size;
    const size_t held = g_heldBytes += size;
    for (size_t peak = g_peakBytes; held > peak && !g_peakBytes.compare_exchange_weak(peak, held);) {
    }
    return header + 1;
}

void Free(void* block)
{
    if (!block) return;
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    g_heldBytes -= header->size;
    std::free(header);
}

// The most held above what was held at the start of the measure.
class HeapPeak {
public:
    HeapPeak() : m_start(g_heldBytes) { g_peakBytes = m_start; }
    size_t Above() const { return g_peakBytes > m_start ? g_peakBytes - m_start : 0; }

private:
    size_t m_start;
};

}  // namespace

void* operator new(size_t size)
{
    if (void* block = Allocate(size)) return block;
    throw std::bad_alloc();
}
void* operator new[](size_t size)
{
    if (void* block = Allocate(size)) return block;
    throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, size_t) noexcept { Free(block); }
void operator delete[](void* block, size_t) noexcept { Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Free(block); }

// What the watcher keeps in mind of listed files, for a test to read and
// to fill as its passes would.
struct WatcherTestAccess {
    static ListedFiles& Listed(JobWatcher& watcher) { return watcher.m_listed; }
};

namespace {

using testenv::kLum;

class Scale : public testing::Test {
protected:
    void SetUp() override
    {
        testenv::ResetDriveAndLoadSettings();
        // A time-out of 0: no pass waits for a change.
        testenv::UseSettings({kLum.watch, "*.job", kLum.done, kLum.error, 0});
        RecordJobListWindow(nullptr);
    }
    void TearDown() override
    {
        // Removed on the host: thousands of deletes under Wine take long.
        testenv::HostShell("rm -rf '" + testenv::HostPath("\\lum") + "'", std::chrono::seconds(60));
    }
    // `count` empty files named by the printf format `name` with the
    // numbers from `first`, made on the host in a moment.
    static void MakeFiles(const std::string& folder, const std::string& name, int first, int count)
    {
        ASSERT_EQ(testenv::HostShell("cd '" + testenv::HostPath(folder) + "' && seq -f '" + name + "' " +
                                         std::to_string(first) + " " + std::to_string(first + count - 1) +
                                         " | xargs touch",
                                     std::chrono::seconds(60)),
                  0);
    }
    static void RemoveFiles(const std::string& folder, const std::string& name, int first, int count)
    {
        ASSERT_EQ(testenv::HostShell("cd '" + testenv::HostPath(folder) + "' && seq -f '" + name + "' " +
                                         std::to_string(first) + " " + std::to_string(first + count - 1) +
                                         " | xargs rm -f",
                                     std::chrono::seconds(60)),
                  0);
    }
};

// A folder of 20,000 names, 1,000 of them jobs that were worked and could
// not leave (remembered as such, as the passes that worked them leave them)
// and 19,000 that the search lists for *.job by their short names alone.
// Over many passes, with stuck files removed and more names coming, the
// watcher holds no more than the files it remembers: no list of the
// listing, and nothing at all for a name it does not remember.
TEST_F(Scale, TheRememberedNamesStayBoundedByTheFilesRememberedOverManyPasses)
{
    MakeFiles(kLum.watch, "s%05g.job", 1, 1000);
    MakeFiles(kLum.watch, "n%05g.jobtmp", 1, 19000);
    JobWatcher watcher;
    ListedFiles& listed = WatcherTestAccess::Listed(watcher);
    size_t shown = 0;
    {
        WIN32_FIND_DATAA entry;
        HANDLE search = FindFirstFileA((kLum.watch + ".\\*.job").c_str(), &entry);
        ASSERT_NE(search, INVALID_HANDLE_VALUE);
        do {
            ++shown;
            if (entry.cFileName[0] == 's') listed.Stuck(KeyOf(entry, kLum.watch.c_str()), StampOf(entry));
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    ASSERT_EQ(shown, 20000u) << "this Wine lists no short names that match";
    ASSERT_EQ(listed.Count(), 1000u);

    const struct {
        const char* label;
        int removeStuck;    // stuck files removed before the pass, from the first left
        int moreNames;      // names the search lists that came before the pass
        size_t remembered;  // after the pass
    } passes[] = {
        {"the full folder", 0, 0, 1000},
        {"again", 0, 0, 1000},
        {"with 2,000 more names", 0, 2000, 1000},
        {"with 250 stuck files gone", 250, 0, 750},
        {"with all stuck files gone", 750, 0, 0},
        {"remembering nothing", 0, 0, 0},
    };
    int removed = 0, more = 0;
    for (const auto& pass : passes) {
        SCOPED_TRACE(pass.label);
        if (pass.removeStuck > 0) RemoveFiles(kLum.watch, "s%05g.job", removed + 1, pass.removeStuck);
        removed += pass.removeStuck;
        if (pass.moreNames > 0) MakeFiles(kLum.watch, "m%05g.jobtmp", more + 1, pass.moreNames);
        more += pass.moreNames;
        const HeapPeak peak;
        watcher.RunPass();
        EXPECT_EQ(listed.Count(), pass.remembered);
        // A list of the listing would hold a key (three texts and a time)
        // for each of the 20,000 names: megabytes.
        EXPECT_LT(peak.Above(), 64u * 1024) << "bytes held above the start of the pass";
    }
    // No job was worked, none logged: each stuck file stayed as it was.
    EXPECT_TRUE(testenv::LogMessages().empty());
    EXPECT_TRUE(testenv::ListDir(kLum.done).empty());
}

// A done folder full of one job's archive names, 9,999 of them with one
// number free among them (a name of the same form that is not quite the
// numbered name stands in its place): the job's archive name is found by
// one try of its own name, one search of its numbered names and the move,
// wherever the free number lies.
TEST_F(Scale, TheFreeArchiveNumberOfAFullFolderIsFoundByABoundedNumberOfCalls)
{
    for (int free : {2, 5000, kMaxArchiveNumber}) {
        SCOPED_TRACE("free number " + std::to_string(free));
        testenv::ResetDir(kLum.done);
        MakeFiles(kLum.done, "_full(%g).job", 2, kMaxArchiveNumber - 1);
        testenv::WriteFileBytes(kLum.done + "\\_full.job", "first");
        const std::string freeName = kLum.done + "\\_full(" + std::to_string(free) + ").job";
        ASSERT_TRUE(DeleteFileA(freeName.c_str()));
        testenv::WriteFileBytes(freeName + ".tmp", "not the numbered name");
        ASSERT_EQ(testenv::ListDir(kLum.done).size(), static_cast<size_t>(kMaxArchiveNumber));

        {
            const testenv::FileCallCounter calls(kLum.done);
            ASSERT_TRUE(calls.Hooked());
            EXPECT_EQ(LowestFreeArchiveNumber(kLum.done.c_str(), "", "full.job", 2), free);
            EXPECT_EQ(calls.Searches(), 1u);
            EXPECT_EQ(calls.Calls(), 1u);
        }

        testenv::WriteJobInPlace("full.job", "[Qro]\r\nProgram=qmod\r\n");
        JobWatcher watcher;
        {
            const testenv::FileCallCounter calls(kLum.done);
            watcher.RunPass();
            // The move to "_full.job", the search of "_full(*).job", the move.
            EXPECT_EQ(calls.Searches(), 1u);
            EXPECT_EQ(calls.Calls(), 3u);
        }
        EXPECT_EQ(testenv::ReadFileBytes(freeName).value_or(""), "[Qro]\r\nProgram=qmod\r\n");
        EXPECT_FALSE(testenv::Exists(kLum.watch + "\\full.job"));
        testenv::HostShell("rm -rf '" + testenv::HostPath(kLum.done) + "'", std::chrono::seconds(60));
    }
}

// An alarm job in done and \lum\log that hold thousands of files asks the
// file system there only about the names it makes: in \lum\log its marker
// and message file (and the log it writes its line to), in done its
// archive name; no search of either, and no look at another name.
TEST_F(Scale, AnAlarmJobInFullFoldersAsksOnlyAboutTheNamesItMakes)
{
    MakeFiles(kLum.log, "F%07g.l1", 1, 5000);
    MakeFiles(kLum.done, "F%07g_f.job", 1, 5000);
    JobWatcher watcher;
    watcher.RunPass();   // takes the folder's lock
    const struct {
        std::string folder;
        size_t calls;   // at most
    } folders[] = {
        // The marker, the message file, and the log's open and look at
        // its name for each of the alarm's line.
        {kLum.log, 4},
        {kLum.done, 1},   // the move
    };
    int job = 0;
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.folder);
        const std::string reference = "R000000" + std::to_string(++job);
        testenv::WriteJobInPlace("a" + std::to_string(job) + ".job",
                                 "[Alarm]\r\nAlarmKey=7001\r\nRefNbr=" + reference + "\r\nMsg=full\r\n");
        {
            const testenv::FileCallCounter calls(folder.folder);
            ASSERT_TRUE(calls.Hooked());
            watcher.RunPass();
            EXPECT_EQ(calls.Searches(), 0u);
            EXPECT_LE(calls.Calls(), folder.calls);
        }
        EXPECT_TRUE(testenv::Exists(kLum.done + "\\" + reference + "_a" + std::to_string(job) + ".job"));
        EXPECT_TRUE(testenv::Exists(kLum.log + "\\" + reference + ".msg"));
    }
}

}  // namespace
