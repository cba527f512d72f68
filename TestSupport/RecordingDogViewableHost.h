// The dog viewable's own host services for tests: the tuning and the supporting contact are set by
// the test; stops of all attachments are counted.
#pragma once

#include "Dog/DogTuning.h"
#include "Dog/PixDogViewableHost.h"

#include <vector>

class RecordingDogViewableHost final : public PixDogViewableHost
{
public:
    const DogTuning* productConfig() override { return &tuning; }
    const RovivContactSlot* supportContact() override { return contact; }
    void stopAllAttachments() override { ++stopsOfAll; }
    PixAv3Gaze* gazeOf(u64 doid) override
    {
        askedGazes.push_back(doid);
        return gaze;
    }

    DogTuning tuning;
    const RovivContactSlot* contact = nullptr;
    int stopsOfAll = 0;
    PixAv3Gaze* gaze = nullptr;
    std::vector<u64> askedGazes;
};
