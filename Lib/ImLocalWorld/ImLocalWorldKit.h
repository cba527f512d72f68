// The local world's real components: the world, viewer, object host, chat system and the asset
// managers a conversation's simulation makes, configures, runs and releases through the kit.
#pragma once

#include "ImLocalWorld/SimInABox.h"

class HostMan;

class PoImLocalWorldKit : public PixSimInABoxKit
{
public:
    // Releases whatever is still made, in the simulation's release order.
    virtual void deleteMe() = 0;
    // The object host while it is made, else null.
    virtual HostMan* objectHost() = 0;

protected:
    ~PoImLocalWorldKit() = default;
};

// What the setup's untyped collaborators are taken as:
//   renderSystem    PixRenderSystem (its texture and vertex-buffer factories; none: no graphics)
//   dobCluster      PoxDobCluster (none: the host runs without a cluster)
//   perfKnobManager unused (the light manager keeps its own light count)
//   accTransport    PixAccMessageTransportConfiguration (none: chat stays local)
//   viewerListener, soundAdaptor, avMan: not taken by these components
// The chat system's file system is the setup's local file system.
PoImLocalWorldKit* NewImLocalWorldKit();
