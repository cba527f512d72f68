// The evdev calls of the force-feedback device for tests: each call recorded as text; the device
// opens as descriptor 7 unless openResult says otherwise, and uploads get the ids 0, 1, 2, ...
#pragma once

#include "ForceFeedback/EvdevImmDevice.h"

#include <string>
#include <vector>

// Each override leaves one text line in calls, in call order, and take() empties that list so a
// test can check one step at a time. openResult and uploadResult steer the calls that can fail,
// while nextId carries the next free effect id from one upload to the next.
class RecordingEvdevCalls final : public PixEvdevCalls
{
public:
    int open() override
    {
        calls.push_back("open");
        return openResult;
    }
    bool upload(int fd, OsFfEffect* e) override
    {
        // Indexed by the numeric value of the effect's type, so the names must stay in the order
        // of OsFfType, and a type added there needs a name here.
        static const char* const types[] = {"spring", "damper", "constant", "ramp", "sine"};
        std::string text = "upload " + std::to_string(fd) + " " + types[static_cast<int>(e->type)] + " id " +
                           std::to_string(e->id) + " dir " + std::to_string(e->direction) + " len " +
                           std::to_string(e->length);
        switch (e->type) {
        case OsFfType::Spring:
        case OsFfType::Damper:
            text += " coeff " + std::to_string(e->coefficient) + " sat " + std::to_string(e->saturation) + " dead " +
                    std::to_string(e->deadband) + " center " + std::to_string(e->center);
            break;
        case OsFfType::Constant: text += " level " + std::to_string(e->level); break;
        case OsFfType::Ramp: text += " from " + std::to_string(e->level) + " to " + std::to_string(e->endLevel); break;
        case OsFfType::Sine:
            text += " magnitude " + std::to_string(e->level) + " offset " + std::to_string(e->endLevel) + " period " +
                    std::to_string(e->period) + " phase " + std::to_string(e->phase);
            break;
        }
        // Stored before the outcome is decided, so a refused upload is listed too. The line holds
        // the id as it came in: a new effect passed with -1 reads "id -1", though the caller gets
        // 0 back.
        calls.push_back(text);
        if (!uploadResult)
            return false;
        // Only a negative id is replaced; an effect that already has one keeps it and uses up no
        // number.
        if (e->id < 0)
            e->id = static_cast<s16>(nextId++);
        return true;
    }
    bool play(int fd, s16 id, s32 count) override
    {
        calls.push_back("play " + std::to_string(fd) + " " + std::to_string(id) + " " + std::to_string(count));
        return true;
    }
    bool remove(int fd, s16 id) override
    {
        calls.push_back("remove " + std::to_string(fd) + " " + std::to_string(id));
        return true;
    }
    void close(int fd) override { calls.push_back("close " + std::to_string(fd)); }

    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        // The swap leaves calls empty, so the next take() returns only later lines.
        out.swap(calls);
        return out;
    }

    int openResult = 7;
    bool uploadResult = true;
    int nextId = 0;
    std::vector<std::string> calls;
};
