// The entry of every test executable. Refuses to run with the current
// directory on drive Z: (the host's root), where "\lum" would be the host's /lum.
// Started with --peer-agent it serves a test's peer drosmel instead
// (peer_drosmel.h).
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/harness/peer_drosmel.h"

int main(int argc, char** argv)
{
    char dir[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof dir, dir);
    if ((dir[0] == 'Z' || dir[0] == 'z') && dir[1] == ':') {
        fprintf(stderr, "refusing to run with the current directory %s on drive Z:\n", dir);
        return 2;
    }
    if (std::optional<int> code = testenv::RunPeerAgentIfAsked(argc, argv)) return *code;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
