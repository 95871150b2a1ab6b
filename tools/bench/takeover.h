// Takeover: how soon a standby drosmel works the folder once its holder is
// gone. The holder, this prefix's drosmel, holds the folder's lock; the
// peer (a drosmel in a second prefix, tests/harness/peer_drosmel.h)
// stands by. The holder is killed the moment the peer's standby line is
// logged, which the peer writes right after a claim that failed, and a job
// is renamed in: the peer's next claim then comes after its whole pass
// sleep and wait (no change notification reaches across prefixes, so the
// wait runs out), and it works the job after its pause. Timed from the kill
// to the job's archive, which follows its start by the start's line and the
// move.
#pragma once
#include <vector>

namespace testenv {
class PeerDrosmel;
}

namespace bench {

struct TakeoverFigures {
    std::vector<double> ms;   // kill to archive, one a sample
    int failed = 0;           // samples left out, each told on stderr
};

TakeoverFigures MeasureTakeover(testenv::PeerDrosmel& peer, int samples);

}  // namespace bench
