// A root folder on a virtual cluster clock, with its own storage and tree builder.
#pragma once

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Organizer/OrganizerStorage.h"
#include "Organizer/PoxOrganizerFolder.h"
#include "OrganizerTestDoubles.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

// Counts the calls only, so a test can tell that the folder reported a change but not which one.
class CountingListener final : public PixOrganizerChangeListener
{
public:
    void onOrganizerFolderChanged() override { ++calls; }
    int calls = 0;
};

// Each test gets a fresh store, storage, builder and root. They receive raw pointers to the clock,
// transition and listener members, which stay valid because TearDown runs before the fixture's
// members are destroyed.
class OrganizerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store = NewHashingEnvironment();
        env = store->environment();
        SetClusterTimeClock(env, &clock);
        env->setVariable(OutZamtaTransitionManagerEnvName, &transition, true);
        storage = NewOrganizerStorage();
        storage->setClock(&clock);
        builder = NewOrganizerFolderTreeBuilder();
        builder->setStorage(storage->storageFace());
        root = newRoot();
    }
    void TearDown() override
    {
        // Users go before what they use: the root was given the builder and storage faces, the
        // builder the storage face. env comes from store, so store goes last.
        if (root != nullptr)
            root->release();
        builder->deleteMe();
        storage->deleteMe();
        store->deleteMe();
    }
    // Tests also call this for a second root to reload into. TearDown releases only `root`, so the
    // test must release such a copy itself. Everything is set before setRunMode, which comes last.
    PixOrganizerFolder* newRoot(PixOrganizerFolderTranslator* translator = nullptr)
    {
        PoxOrganizerFolder* f = NewOrganizerRootFolder();
        f->setEnvironment(env);
        f->setChangeListener(&listener);
        f->setTranslator(translator);
        f->setStorage(storage->storageFace());
        f->setTreeBuilder(builder->builderFace());
        f->setRunMode(RunModeOperating);
        return f->folderFace();
    }
    // The item ids (or "[name ...]" for sub-folders) in display order, hidden items marked "h".
    static std::string Tree(PixOrganizerFolder* folder)
    {
        std::string out;
        PixOrganizerFolderIterator* it = folder->firstChild();
        for (const OrganizerFolderRecord* r = it->record(); r != nullptr; r = it->next()) {
            if (!out.empty())
                out += " ";
            // The subtree is walked once to see whether it is empty and once for its text, so a
            // folder without children prints as "[F]" and one with the hidden item 3 as "[F 3h]".
            if (r->type == OrganizerNodeFolder)
                out += "[" + Narrow(it->subfolder()->name()) + (Tree(it->subfolder()).empty() ? "" : " ") +
                       Tree(it->subfolder()) + "]";
            else
                out += std::to_string(r->id) + (it->isHidden() ? "h" : "");
        }
        it->release();
        return out;
    }

    VirtualClock clock{1000.0};
    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
    RecordingTransition transition;
    OrganizerStorage* storage = nullptr;
    OrganizerFolderTreeBuilder* builder = nullptr;
    CountingListener listener;
    PixOrganizerFolder* root = nullptr;
};
