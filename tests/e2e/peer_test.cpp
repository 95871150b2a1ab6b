// The harness's peer: a second drosmel.exe in a second Wine prefix on this
// test's drive, as on a second machine watching the same share. It runs
// beside a drosmel of this prefix, its job list and frame are read from
// here, and it is ended by force and started again in quick succession.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/drosmel_process.h"
#include "tests/harness/job_drive.h"
#include "tests/harness/peer_drosmel.h"
#include "tests/harness/test_env.h"

using namespace testenv;

namespace {

// The frame's caption in the dialog template.
constexpr char kFrameCaption[] = "Received alarm jobfiles for starting an alarm";
constexpr int kRestarts = 5;

TEST(Peer, RunsBesideALocalDrosmelIsReadAndSurvivesQuickKills)
{
    ResetJobDrive();
    WriteFileBytes(SettingsFilePath(), CrLf("[Config]\nWatchTimeout=1\n"));
    PeerDrosmel peer;
    ASSERT_TRUE(peer.Ready());
    ASSERT_TRUE(peer.WriteSettings(CrLf("[Config]\nWatchTimeout=1\n")));
    ASSERT_TRUE(peer.Start());
    EXPECT_TRUE(peer.Running());
    EXPECT_EQ(peer.FrameCaption(), kFrameCaption);

    // Alone on the drive, the peer works a job: its program is found on the
    // drive's \bin, its stand-in records where this test reads, and its row
    // is read back from here.
    DropJob("peer.job", CrLf("[Qro]\nProgram=frompeer\n"));
    ASSERT_TRUE(WaitForCommand("qro.exe frompeer 1 "));
    ASSERT_TRUE(peer.WaitForRowCount(1));
    const std::vector<ListRow> rows = peer.Rows();
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].columns.size(), 7u);
    EXPECT_EQ(rows[0].columns[1], "peer.job");
    EXPECT_EQ(rows[0].image, 0);

    DrosmelProcess local;
    ASSERT_NE(local.StartAndWait(), nullptr);
    EXPECT_FALSE(local.FrameCaption().empty());
    EXPECT_TRUE(peer.Running());
    EXPECT_FALSE(peer.FrameCaption().empty());

    for (int i = 0; i < kRestarts; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(peer.Kill());
        EXPECT_FALSE(peer.Running());
        ASSERT_TRUE(peer.Start());
        EXPECT_FALSE(peer.FrameCaption().empty());
    }
    EXPECT_TRUE(local.Running());

    EXPECT_TRUE(peer.Exit());
    EXPECT_FALSE(peer.Running());
    EXPECT_TRUE(local.Exit());
}

}  // namespace
