// The peer Basic script of the formula paint benchmark, behind a header free of the script
// headers (they and the grid control's headers do not go into one file).
#pragma once

#include <memory>

class CqVanduGridDoc;

class BenchPeerScript {
public:
    BenchPeerScript();
    ~BenchPeerScript();
    // A running script with the column function Total, bound to the grid as its peer.
    bool Start(CqVanduGridDoc& grid);
    void Stop(CqVanduGridDoc& grid);

private:
    struct Parts;
    std::unique_ptr<Parts> m;
};
