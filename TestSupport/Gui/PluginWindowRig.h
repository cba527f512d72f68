// A running GUI window manager whose plug-in windows play recording movies of the viewport: the
// environment with the interface textures, the event queue (a virtual one), the viewport and the
// client-login manager, a
// window screen that knows the viewport's size, and the 2-D drawing face the windows' quads reach.
#pragma once

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Gui/FakeFocusDistributor.h"
#include "Gui/RecordingGuiWindowScreen.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "GuiWindow/GuiWindowPlugin.h"
#include "RecordingClientLoginManager.h"
#include "RecordingFlashMovies.h"
#include "RecordingTextureFactory.h"
#include "TestTextures.h"
#include "VirtualQueue.h"
#include "ZamtaCore/StringId.h"

#include <vector>

struct PluginWindowRig : PixGuiWindowExistenceListener
{
    PluginWindowRig()
    {
        FidEnableFidsInThread();
        store = NewHashingEnvironment();
        env()->setVariable(StringId(u"interfaceTexAssetManager"), textures.manager(), true);
        env()->setVariable(EventQueueEnvName, vq.queue(), true);
        SetViewportWindow(env(), &viewport);
        SetClientLoginManager(env(), &logins);
        screen.viewportWidth = viewport.width;
        screen.viewportHeight = viewport.height;
        setup = NewGuiWindowManager1();
        setup->setUiFocusDistributor(&focus);
        setup->setTexAssetManager(textures.manager());
        setup->set2dRenderer(&renderer);
        setup->setWindowScreen(&screen);
        setup->setEventQueue(vq.queue());
        setup->setEnvironment(env());
        setup->setRunMode(3);
        manager()->addWindowExistenceListener(this);
    }
    ~PluginWindowRig()
    {
        // Closed windows go with the queue's next events.
        vq.advance(1.0);
        setup->setRunMode(1);
        setup->deleteMe();
        store->deleteMe();
    }
    PluginWindowRig(const PluginWindowRig&) = delete;
    PluginWindowRig& operator=(const PluginWindowRig&) = delete;

    PixEnvironment* env() { return store->environment(); }
    PiGuiWindowManager* manager() { return setup->guiWindowManager(); }
    RecordingMovie& movie(size_t index = 0) { return *viewport.movies.made.at(index); }
    // The listed window's place and size: x, y, width, height.
    static std::vector<int> Place(PiGuiWindow* window)
    {
        int x = 0, y = 0;
        PiGuiWindowBasicAttributes* b = window->guiWindowBasicAttributes();
        b->windowPositionWrtParent(x, y);
        return {x, y, b->width(), b->height()};
    }

    void onGuiWindowAdded(PiGuiWindow* w) override { listed.push_back(w); }
    void onGuiWindowRemoved(PiGuiWindow* w) override { std::erase(listed, w); }

    RecordingTextureFactory factory;
    TestTextures textures{&factory};
    VirtualQueue vq{1000.0, 256};
    PoxHashingEnvironment* store = nullptr;
    MovieViewport viewport;
    RecordingClientLoginManager logins;
    FakeFocusDistributor focus;
    RecordingGui2dRenderer renderer;
    RecordingGuiWindowScreen screen;
    PoxGuiWindowManager* setup = nullptr;
    // The windows the manager lists.
    std::vector<PiGuiWindow*> listed;
};
