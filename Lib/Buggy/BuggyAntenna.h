// The buggy's antenna: a chain of six links hanging from the chassis' antenna joint, stepped and
// drawn with each frame as a grey line strip with a small red-brown ball at its tip.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PixRenderer;
class TorqueChain;

constexpr unsigned BuggyAntennaLinks = 6;

class BuggyAntenna
{
public:
    // Makes the chain.
    BuggyAntenna();
    ~BuggyAntenna();
    BuggyAntenna(const BuggyAntenna&) = delete;
    BuggyAntenna& operator=(const BuggyAntenna&) = delete;

    // Lets the chain go for good: the antenna is no longer animated or drawn.
    void hide();
    bool present() const { return chain_ != nullptr; }
    // One drawn frame: the chain hangs from the anchor along the direction and steps once; its
    // links are drawn relative to origin, where the renderer's transform stands.
    void frame(PixRenderer* renderer, const Triple& anchor, const Triple& direction, const Triple& origin);
    // A link's position; the zero vector without the chain.
    Triple link(unsigned index) const;

private:
    TorqueChain* chain_ = nullptr;
    // The links are laid out at the anchor on the first frame.
    bool laidOut_ = false;
};
