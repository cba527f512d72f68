// The labelled-object tracker: objects and users held through fault-isolation watches, so that one
// whose domain ends leaves the tracker (an object with an announcement, a user silently).
#pragma once

#include "Label/PixLabeledObjectTracker.h"
#include "ZamtaCore/RunMode.h"

class LabeledObjectTracker1 final : public RunModeMixIn, public PixLabeledObjectTracker
{
public:
    LabeledObjectTracker1();

    PixLabeledObjectTracker* labeledObjectTracker() { return this; }

    // Both empty both lists without telling anybody.
    void stopOperating() override;
    void clearConfiguredState() override;

    LabelTrackerNode* addLabeledObjectTrackerUser(PixLabeledObjectTrackerUser* user) override;
    void removeLabeledObjectTrackerUser(LabelTrackerNode* node) override;
    LabelTrackerNode* addLabeledObject(PixLabeledObject* object) override;
    void removeLabeledObject(LabelTrackerNode* node) override;

    // The node's watched party's domain ended.
    void watchedEnded(LabelTrackerNode* node);

private:
    ~LabeledObjectTracker1() override;
    void forgetObject(LabelTrackerNode* node);
    void forgetUser(LabelTrackerNode* node);

    // Newest first.
    LabelTrackerNode* objects_ = nullptr;
    LabelTrackerNode* users_ = nullptr;
};

// Both lists empty, two references (the creator's and the environment's).
LabeledObjectTracker1* NewLabeledObjectTracker1();
