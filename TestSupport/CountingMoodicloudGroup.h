// A moodicloud group for tests that launches nothing and counts the groups deleted, which go with
// the emotion instance that holds them.
#pragma once

#include "Emotion/PixMoodicloudGroup.h"

class CountingMoodicloudGroup final : public PixMoodicloudGroup
{
public:
    static int& deleted()
    {
        static int count = 0;
        return count;
    }
    static PixMoodicloudGroup* make() { return new CountingMoodicloudGroup; }

    void setRenderRecord(ViewerSubviewableDescNode*) override {}
    void setRenderContext(const RenderSettingsBlock&) override {}
    void setSkeleton(PixSkeletonControlPoints*) override {}
    void setMaxMoodicons(u32) override {}
    void setSparkleTrailSize(u32) override {}
    void setCompass(PixRovivCompass*) override {}
    void setSoundManager(PixSoundManager3*) override {}
    void setUser(PixMoodicloudGroupUser*) override {}
    int launchMoodicloud(const EmotionMoodicloudData&, PixSkeletonControlPoints*) override { return -1; }
    void releaseMoodicloud(int, u64) override {}
    bool moodicloudReleased(int) override { return true; }
    void stopMoodicloud(int) override {}
    void step(u64) override {}
    void deleteMe() override
    {
        ++deleted();
        delete this;
    }
};
