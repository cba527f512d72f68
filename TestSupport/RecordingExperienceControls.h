// Experience controls that record every call as one line ("name arg arg ..."), answering with
// values a test sets.
#pragma once

#include "Experience/PixExperienceController.h"

#include <cstdio>
#include <string>
#include <vector>

// Turns each call on the experience controls into one line of text in calls, so a test can compare
// what was asked for, with which arguments and in what order. Text and Number format strings and
// floating-point values, so the lines stay short and predictable. Setters change nothing but that
// list; queries are listed as well and then answer from the result fields, which a test fills in
// before it runs the code under test. Several queries share one result field, so a test that needs
// different answers has to change the field between the calls.
class RecordingExperienceControls final : public PixExperienceControls
{
public:
    static std::string Text(const WChar* text)
    {
        if (!text)
            return "<none>";
        std::string out;
        for (; *text; ++text)
            out += static_cast<char>(*text < 128 ? *text : '?');
        return out;
    }
    // Formats with %g, which keeps six significant digits and drops trailing zeros: 2.0 gives "2",
    // 0.25 gives "0.25", 3.14159265 gives "3.14159" and 1000000 gives "1e+06". Expected lines must
    // be written in this form, and values that differ only beyond the sixth digit look equal.
    static std::string Number(double value)
    {
        // The longest finite %g result, such as "-1.23457e-308", takes 13 characters and the
        // terminator, so nothing is cut off.
        char b[48];
        std::snprintf(b, sizeof b, "%g", value);
        return b;
    }

    // Slot 2 with the text "Sit here" gives "setJoinText 2 Sit here". Texts are not quoted, so a
    // blank inside one looks just like the blank between two arguments; compare whole lines rather
    // than splitting them.
    void setJoinText(u32 slot, const WChar* text) override
    {
        calls.push_back(std::string("setJoinText") + " " + std::to_string(slot) + " " + Text(text));
    }

    void setTitleText(u32 slot, const WChar* text) override
    {
        calls.push_back(std::string("setTitleText") + " " + std::to_string(slot) + " " + Text(text));
    }

    // Slot 1 with 0.5, 0 and -2 gives "setMoveOnLeave 1 0.5 0 -2". The other calls that take a
    // position write x, y and z in this order too.
    void setMoveOnLeave(u32 slot, double x, double y, double z) override
    {
        calls.push_back(std::string("setMoveOnLeave") + " " + std::to_string(slot) + " " + Number(x) + " " + Number(y) + " " + Number(z));
    }

    void setSlotBalloonVisibility(u32 slot, int value) override
    {
        calls.push_back(std::string("setSlotBalloonVisibility") + " " + std::to_string(slot) + " " + std::to_string(value));
    }

    void setNonmemberBalloonVisibility(int value) override
    {
        calls.push_back(std::string("setNonmemberBalloonVisibility") + " " + std::to_string(value));
    }

    void clearHotspot(u32 id) override
    {
        calls.push_back(std::string("clearHotspot") + " " + std::to_string(id));
    }

    void setHotspotBalloonVisibility(u32 id, int value) override
    {
        calls.push_back(std::string("setHotspotBalloonVisibility") + " " + std::to_string(id) + " " + std::to_string(value));
    }

    void configureHotspot(u32 id, int value, double radius, const WChar* joint, double x, double y, double z) override
    {
        calls.push_back(std::string("configureHotspot") + " " + std::to_string(id) + " " + std::to_string(value) + " " + Number(radius) + " " + Text(joint) + " " + Number(x) + " " + Number(y) + " " + Number(z));
    }

    void addCameraOffset(u64 id, double x, double y, double z) override
    {
        calls.push_back(std::string("addCameraOffset") + " " + std::to_string(id) + " " + Number(x) + " " + Number(y) + " " + Number(z));
    }

    void addCameraLookAtOffset(u64 id, double x, double y, double z) override
    {
        calls.push_back(std::string("addCameraLookAtOffset") + " " + std::to_string(id) + " " + Number(x) + " " + Number(y) + " " + Number(z));
    }

    void setCameraFov(u64 id, double fov) override
    {
        calls.push_back(std::string("setCameraFov") + " " + std::to_string(id) + " " + Number(fov));
    }

    // The id comes from u64Result and is not counted up, so two cameras made in a row get the same
    // id unless the test changes the field in between. With the default, each camera has id 0.
    u64 newFixedCamera() override
    {
        calls.push_back(std::string("newFixedCamera"));
        return u64Result;
    }

    void setCameraPosOffRoot(u64 id, double x, double y, double z) override
    {
        calls.push_back(std::string("setCameraPosOffRoot") + " " + std::to_string(id) + " " + Number(x) + " " + Number(y) + " " + Number(z));
    }

    void setCameraPosOffModel(u64 id, const WChar* joint, double x, double y, double z) override
    {
        calls.push_back(std::string("setCameraPosOffModel") + " " + std::to_string(id) + " " + Text(joint) + " " + Number(x) + " " + Number(y) + " " + Number(z));
    }

    // The slot stands between the camera id and the joint, unlike in the model variant, which has
    // no slot. Camera 5, slot 1, joint "head" and 0, 1, 2 give "setCameraPosOffAvatar 5 1 head 0 1
    // 2".
    void setCameraPosOffAvatar(u64 id, u32 slot, const WChar* joint, double x, double y, double z) override
    {
        calls.push_back(std::string("setCameraPosOffAvatar") + " " + std::to_string(id) + " " + std::to_string(slot) + " " + Text(joint) + " " + Number(x) + " " + Number(y) + " " + Number(z));
    }

    void setCameraLookAtPosOffRoot(u64 id, double x, double y, double z) override
    {
        calls.push_back(std::string("setCameraLookAtPosOffRoot") + " " + std::to_string(id) + " " + Number(x) + " " + Number(y) + " " + Number(z));
    }

    void setCameraLookAtPosOffModel(u64 id, const WChar* joint, double x, double y, double z) override
    {
        calls.push_back(std::string("setCameraLookAtPosOffModel") + " " + std::to_string(id) + " " + Text(joint) + " " + Number(x) + " " + Number(y) + " " + Number(z));
    }

    void setCameraLookAtPosOffAvatar(u64 id, u32 slot, const WChar* joint, double x, double y, double z) override
    {
        calls.push_back(std::string("setCameraLookAtPosOffAvatar") + " " + std::to_string(id) + " " + std::to_string(slot) + " " + Text(joint) + " " + Number(x) + " " + Number(y) + " " + Number(z));
    }

    void setCameraPositionPullTightness(u64 id, double value) override
    {
        calls.push_back(std::string("setCameraPositionPullTightness") + " " + std::to_string(id) + " " + Number(value));
    }

    void setCameraFocusPullTightness(u64 id, double value) override
    {
        calls.push_back(std::string("setCameraFocusPullTightness") + " " + std::to_string(id) + " " + Number(value));
    }

    void setCameraFovTightness(u64 id, double value) override
    {
        calls.push_back(std::string("setCameraFovTightness") + " " + std::to_string(id) + " " + Number(value));
    }

    void setCameraTightnessTightness(u64 id, double value) override
    {
        calls.push_back(std::string("setCameraTightnessTightness") + " " + std::to_string(id) + " " + Number(value));
    }

    void setCameraMaxVelocity(u64 id, double value) override
    {
        calls.push_back(std::string("setCameraMaxVelocity") + " " + std::to_string(id) + " " + Number(value));
    }

    void setCameraNearClipDistance(u64 id, double distance) override
    {
        calls.push_back(std::string("setCameraNearClipDistance") + " " + std::to_string(id) + " " + Number(distance));
    }

    void setCameraUiType(u64 id, int type) override
    {
        calls.push_back(std::string("setCameraUiType") + " " + std::to_string(id) + " " + std::to_string(type));
    }

    void setCameraName(u64 id, const WChar* name) override
    {
        calls.push_back(std::string("setCameraName") + " " + std::to_string(id) + " " + Text(name));
    }

    // Flags are written as the words true and false, here and in the other calls that take a bool,
    // so they can't be mistaken for a numeric argument in the same line.
    void setCameraEnsureVisibility(bool on) override
    {
        calls.push_back(std::string("setCameraEnsureVisibility") + " " + std::string(on ? "true" : "false"));
    }

    void setCameraMaxFov(double fov) override
    {
        calls.push_back(std::string("setCameraMaxFov") + " " + Number(fov));
    }

    // Shares u64Result with newFixedCamera, so the id alone does not tell the two kinds of camera
    // apart; the recorded name and kind do.
    u64 newProceduralCamera(const WChar* kind) override
    {
        calls.push_back(std::string("newProceduralCamera") + " " + Text(kind));
        return u64Result;
    }

    // String and number arguments are recorded under different call names, so index 0 set to the
    // text "2" and index 0 set to the number 2 remain distinguishable.
    void setProceduralCameraStringArg(u64 id, int index, const WChar* text) override
    {
        calls.push_back(std::string("setProceduralCameraStringArg") + " " + std::to_string(id) + " " + std::to_string(index) + " " + Text(text));
    }

    void setProceduralCameraNumberArg(u64 id, int index, double value) override
    {
        calls.push_back(std::string("setProceduralCameraNumberArg") + " " + std::to_string(id) + " " + std::to_string(index) + " " + Number(value));
    }

    // Keeps no list of live cameras: an id that was never handed out, or was released before, is
    // recorded like any other. A test checks the pairing of creation and release from the lines.
    void releaseCamera(u64 id) override
    {
        calls.push_back(std::string("releaseCamera") + " " + std::to_string(id));
    }

    // Returns at once; the step count is only written down. The place of this line among the
    // camera moves shows where the pause was asked for.
    void delay(s64 steps) override
    {
        calls.push_back(std::string("delay") + " " + std::to_string(steps));
    }

    void cutTo(u64 id) override
    {
        calls.push_back(std::string("cutTo") + " " + std::to_string(id));
    }

    void dollyTo(u64 id) override
    {
        calls.push_back(std::string("dollyTo") + " " + std::to_string(id));
    }

    void winkOutAvatarInSlot(u32 slot, bool out) override
    {
        calls.push_back(std::string("winkOutAvatarInSlot") + " " + std::to_string(slot) + " " + std::string(out ? "true" : "false"));
    }

    // Opening, ending or clearing a sequence keeps no state, so nesting and order are visible only
    // in the lines, and cameraSequencePlaying does not follow from these calls.
    void beginCameraSequence() override
    {
        calls.push_back(std::string("beginCameraSequence"));
    }

    void beginTempCameraSequence() override
    {
        calls.push_back(std::string("beginTempCameraSequence"));
    }

    void endCameraSequence() override
    {
        calls.push_back(std::string("endCameraSequence"));
    }

    void clearCameraSequence() override
    {
        calls.push_back(std::string("clearCameraSequence"));
    }

    // Answers with u64Result, not with the camera last passed to cutTo or dollyTo. A test that
    // expects the active camera to follow a cut has to set the field itself.
    u64 activeCamera() override
    {
        calls.push_back(std::string("activeCamera"));
        return u64Result;
    }

    u64 baseCamera() override
    {
        calls.push_back(std::string("baseCamera"));
        return u64Result;
    }

    // Does not feed baseCamera: after setBaseCamera(9) that query still returns u64Result, which
    // is 0 by default.
    void setBaseCamera(u64 id) override
    {
        calls.push_back(std::string("setBaseCamera") + " " + std::to_string(id));
    }

    // Code that waits for a sequence to end sees the same answer until the test changes
    // boolResult, so a loop around this query would not finish by itself while the field is true.
    bool cameraSequencePlaying() override
    {
        calls.push_back(std::string("cameraSequencePlaying"));
        return boolResult;
    }

    // Has a field of its own, so the slot count stays at 4 while a test changes u32Result for
    // other queries. The count is not enforced: calls with a slot of 4 or more are recorded too.
    u32 numSlots() override
    {
        calls.push_back(std::string("numSlots"));
        return slots;
    }

    // The slot goes into the line but does not affect the answer: with u64Result at 0 each slot
    // gives 0, and with it at 42 each slot gives 42.
    u64 avInSlot(u32 slot) override
    {
        calls.push_back(std::string("avInSlot") + " " + std::to_string(slot));
        return u64Result;
    }

    // Shares u32Result with the generic data, mood, interest and model queries, among others.
    // Setting it to 1 makes the pilot's slot 1, and also makes avMood and numModels answer 1.
    u32 pilotSlot() override
    {
        calls.push_back(std::string("pilotSlot"));
        return u32Result;
    }

    // Shares boolResult with mouseIdle and the playing queries, so code that asks for more than
    // one of them in a single step gets the same answer from each.
    bool isServer() override
    {
        calls.push_back(std::string("isServer"));
        return boolResult;
    }

    void setMouseIdleTime(s64 time) override
    {
        calls.push_back(std::string("setMouseIdleTime") + " " + std::to_string(time));
    }

    bool mouseIdle() override
    {
        calls.push_back(std::string("mouseIdle"));
        return boolResult;
    }

    // The value is recorded but not stored, so avatarGenericData will not read it back. Code that
    // writes a value and then reads it needs u32Result set to match.
    void setPilotAvatarGenericData(u32 index, u32 value) override
    {
        calls.push_back(std::string("setPilotAvatarGenericData") + " " + std::to_string(index) + " " + std::to_string(value));
    }

    void setExperienceGenericData(u32 index, u32 value) override
    {
        calls.push_back(std::string("setExperienceGenericData") + " " + std::to_string(index) + " " + std::to_string(value));
    }

    u32 avatarGenericData(u32 slot, u32 index) override
    {
        calls.push_back(std::string("avatarGenericData") + " " + std::to_string(slot) + " " + std::to_string(index));
        return u32Result;
    }

    u32 experienceGenericData(u32 index) override
    {
        calls.push_back(std::string("experienceGenericData") + " " + std::to_string(index));
        return u32Result;
    }

    u32 avMood(u32 slot) override
    {
        calls.push_back(std::string("avMood") + " " + std::to_string(slot));
        return u32Result;
    }

    u32 avInterest(u32 slot) override
    {
        calls.push_back(std::string("avInterest") + " " + std::to_string(slot));
        return u32Result;
    }

    void setGazeOverride(u32 slot, bool on, int value) override
    {
        calls.push_back(std::string("setGazeOverride") + " " + std::to_string(slot) + " " + std::string(on ? "true" : "false") + " " + std::to_string(value));
    }

    // The returned bank number is u32Result, so two banks added in a row share a number unless the
    // test changes the field between them. The setNthBankEmotion lines show which number the
    // caller went on to use.
    u32 addEmotionsBank(const WChar* name, bool flag) override
    {
        calls.push_back(std::string("addEmotionsBank") + " " + Text(name) + " " + std::string(flag ? "true" : "false"));
        return u32Result;
    }

    void setNthBankEmotion(u32 bank, u32 n, const WChar* emotion) override
    {
        calls.push_back(std::string("setNthBankEmotion") + " " + std::to_string(bank) + " " + std::to_string(n) + " " + Text(emotion));
    }

    void setNthBankEmotionEnabled(u32 bank, u32 n, bool enabled) override
    {
        calls.push_back(std::string("setNthBankEmotionEnabled") + " " + std::to_string(bank) + " " + std::to_string(n) + " " + std::string(enabled ? "true" : "false"));
    }

    // The last two arguments are floats widened to double. The six digits of Number hide the
    // widening: 0.1f becomes about 0.100000001 and is still written as "0.1".
    void setBaseEmotion(u32 slot, const WChar* emotion, int startSteps, s64 a, s64 b, float c, float d) override
    {
        calls.push_back(std::string("setBaseEmotion") + " " + std::to_string(slot) + " " + Text(emotion) + " " + std::to_string(startSteps) + " " + std::to_string(a) + " " + std::to_string(b) + " " + Number(c) + " " + Number(d));
    }

    void sendChatText(u32 slot, const WChar* text) override
    {
        calls.push_back(std::string("sendChatText") + " " + std::to_string(slot) + " " + Text(text));
    }

    // kind is written as a number from 0 to 255, not as a character: 'A' gives 65. Going through
    // unsigned char keeps the result the same whether plain char is signed or not, so a byte of
    // 0xFF gives 255 and not -1. stopEmotion, finishEmotion and emotionPlaying write their char
    // the same way.
    void playEmotion(u32 slot, char kind, const WChar* emotion, s64 a, int startSteps, s64 b, s64 c, s64 d, float e, float f, bool flag) override
    {
        calls.push_back(std::string("playEmotion") + " " + std::to_string(slot) + " " + std::to_string(static_cast<int>(static_cast<unsigned char>(kind))) + " " + Text(emotion) + " " + std::to_string(a) + " " + std::to_string(startSteps) + " " + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(d) + " " + Number(e) + " " + Number(f) + " " + std::string(flag ? "true" : "false"));
    }

    void stopEmotion(u32 slot, char emotion) override
    {
        calls.push_back(std::string("stopEmotion") + " " + std::to_string(slot) + " " + std::to_string(static_cast<int>(static_cast<unsigned char>(emotion))));
    }

    void finishEmotion(u32 slot, char emotion) override
    {
        calls.push_back(std::string("finishEmotion") + " " + std::to_string(slot) + " " + std::to_string(static_cast<int>(static_cast<unsigned char>(emotion))));
    }

    void clearAllEmotions(u32 slot, bool a, bool b) override
    {
        calls.push_back(std::string("clearAllEmotions") + " " + std::to_string(slot) + " " + std::string(a ? "true" : "false") + " " + std::string(b ? "true" : "false"));
    }

    // Does not look at earlier playEmotion or stopEmotion lines; the answer is boolResult for any
    // slot and emotion.
    bool emotionPlaying(u32 slot, char emotion) override
    {
        calls.push_back(std::string("emotionPlaying") + " " + std::to_string(slot) + " " + std::to_string(static_cast<int>(static_cast<unsigned char>(emotion))));
        return boolResult;
    }

    bool smileyPlaying(u32 slot, const WChar* smiley) override
    {
        calls.push_back(std::string("smileyPlaying") + " " + std::to_string(slot) + " " + Text(smiley));
        return boolResult;
    }

    void requestPilotLookAt(u64 doid) override
    {
        calls.push_back(std::string("requestPilotLookAt") + " " + std::to_string(doid));
    }

    void requestPilotLookAtAngle(double heading, double distance) override
    {
        calls.push_back(std::string("requestPilotLookAtAngle") + " " + Number(heading) + " " + Number(distance));
    }

    void requestPilotLookAtPosOffModel(const WChar* joint, double x, double y, double z) override
    {
        calls.push_back(std::string("requestPilotLookAtPosOffModel") + " " + Text(joint) + " " + Number(x) + " " + Number(y) + " " + Number(z));
    }

    void requestPilotLookAtPosOffAvatar(u32 slot, const WChar* joint, double x, double y, double z) override
    {
        calls.push_back(std::string("requestPilotLookAtPosOffAvatar") + " " + std::to_string(slot) + " " + Text(joint) + " " + Number(x) + " " + Number(y) + " " + Number(z));
    }

    // The line keeps the parameter order, with the heading last, after both step counts. Slot 0,
    // direction 1, eased, 10 steps, start 0 and heading 1.5 give "beginAvatarTurnToAngle 0 1 true
    // 10 0 1.5".
    void beginAvatarTurnToAngle(u32 slot, int direction, bool eased, int steps, int startSteps, double heading) override
    {
        calls.push_back(std::string("beginAvatarTurnToAngle") + " " + std::to_string(slot) + " " + std::to_string(direction) + " " + std::string(eased ? "true" : "false") + " " + std::to_string(steps) + " " + std::to_string(startSteps) + " " + Number(heading));
    }

    void beginAvatarTurnToJoint(u32 slot, int direction, bool eased, int steps, int startSteps, const WChar* joint, double x, double y, double z) override
    {
        calls.push_back(std::string("beginAvatarTurnToJoint") + " " + std::to_string(slot) + " " + std::to_string(direction) + " " + std::string(eased ? "true" : "false") + " " + std::to_string(steps) + " " + std::to_string(startSteps) + " " + Text(joint) + " " + Number(x) + " " + Number(y) + " " + Number(z));
    }

    u64 lookAtAv(u32 slot) override
    {
        calls.push_back(std::string("lookAtAv") + " " + std::to_string(slot));
        return u64Result;
    }

    u32 lookAtSlot(u32 slot) override
    {
        calls.push_back(std::string("lookAtSlot") + " " + std::to_string(slot));
        return u32Result;
    }

    void setSpaTreatmentsEnabled(u32 slot, bool on) override
    {
        calls.push_back(std::string("setSpaTreatmentsEnabled") + " " + std::to_string(slot) + " " + std::string(on ? "true" : "false"));
    }

    void setSlotJoinAnimName(u32 slot, const WChar* prefix, const WChar* name) override
    {
        calls.push_back(std::string("setSlotJoinAnimName") + " " + std::to_string(slot) + " " + Text(prefix) + " " + Text(name));
    }

    void setSlotLeaveAnimName(u32 slot, const WChar* prefix, const WChar* name) override
    {
        calls.push_back(std::string("setSlotLeaveAnimName") + " " + std::to_string(slot) + " " + Text(prefix) + " " + Text(name));
    }

    void setSlotEmoticonFileName(u32 slot, const WChar* category, const WChar* file) override
    {
        calls.push_back(std::string("setSlotEmoticonFileName") + " " + std::to_string(slot) + " " + Text(category) + " " + Text(file));
    }

    void playSmiley(u32 slot, const WChar* text) override
    {
        calls.push_back(std::string("playSmiley") + " " + std::to_string(slot) + " " + Text(text));
    }

    void stopSmiley(u32 slot, const WChar* name) override
    {
        calls.push_back(std::string("stopSmiley") + " " + std::to_string(slot) + " " + Text(name));
    }

    void finishSmiley(u32 slot, const WChar* name) override
    {
        calls.push_back(std::string("finishSmiley") + " " + std::to_string(slot) + " " + Text(name));
    }

    void suppressSmileyGestures(u32 slot, bool on) override
    {
        calls.push_back(std::string("suppressSmileyGestures") + " " + std::to_string(slot) + " " + std::string(on ? "true" : "false"));
    }

    // Returns the same fixed id for any slot, so the slot the caller meant can be read only from
    // the recorded line.
    StringId skeletonIdFromSlotId(u32 slot) override
    {
        calls.push_back(std::string("skeletonIdFromSlotId") + " " + std::to_string(slot));
        return StringId(u"skel7");
    }

    u32 modelIndexFromSlotId(u32 slot) override
    {
        calls.push_back(std::string("modelIndexFromSlotId") + " " + std::to_string(slot));
        return u32Result;
    }

    // Unlike numSlots this answers from u32Result, so the default reports no model in use, as does
    // numModels. A test of code that loops over models has to raise the field first.
    u32 modelIndexesInUse() override
    {
        calls.push_back(std::string("modelIndexesInUse"));
        return u32Result;
    }

    u32 slotIdFromModelIndex(u32 index) override
    {
        calls.push_back(std::string("slotIdFromModelIndex") + " " + std::to_string(index));
        return u32Result;
    }

    u32 numModels() override
    {
        calls.push_back(std::string("numModels"));
        return u32Result;
    }

    // name is both input and output: the caller's name is recorded, then replaced with "renamed",
    // so a test can tell whether the caller picks up the changed name. The pointer must not be
    // null, since it is dereferenced without a check. The name is replaced even when
    // materialResult is null.
    PixMaterial* modelMaterial(u32 model, StringId* name) override
    {
        // Must run before the assignment below, or the line would hold the new name instead of the
        // one the caller asked for.
        calls.push_back(std::string("modelMaterial") + " " + std::to_string(model) + " " + Text(name->chars()));
        *name = StringId(u"renamed");
        return materialResult;
    }

    // No clock runs behind this: the timer does not fire, and cancelTimer does not check that one
    // was set. A test triggers the timeout itself if it needs one.
    void setTimer(u32 slot, double seconds) override
    {
        calls.push_back(std::string("setTimer") + " " + std::to_string(slot) + " " + Number(seconds));
    }

    void cancelTimer(u32 slot) override
    {
        calls.push_back(std::string("cancelTimer") + " " + std::to_string(slot));
    }

    // Hands out the test's own pointer, null by default. The same object is returned for each
    // joint and kind, so a change the caller makes through it is seen by later calls.
    Triple* nodeOffsetFromOrigin(const WChar* joint, int kind) override
    {
        calls.push_back(std::string("nodeOffsetFromOrigin") + " " + Text(joint) + " " + std::to_string(kind));
        return tripleResult;
    }

    void setExclusionMode(int mode) override
    {
        calls.push_back(std::string("setExclusionMode") + " " + std::to_string(mode));
    }

    // Three flags in a row are easy to mix up: the line holds them as standing, stand, revert.
    // Slot 2 with true, false, true gives "setStanding 2 true false true".
    void setStanding(u32 slot, bool standing, bool stand, bool revert) override
    {
        calls.push_back(std::string("setStanding") + " " + std::to_string(slot) + " " + std::string(standing ? "true" : "false") + " " + std::string(stand ? "true" : "false") + " " + std::string(revert ? "true" : "false"));
    }

    // The heading goes through Number but steps is an integer, so a heading of 90 and 90 steps
    // look alike; their places, second to last and last, tell them apart.
    void moveAvatarToNode(u32 slot, const WChar* node, double x, double y, double z, double heading, s64 steps) override
    {
        calls.push_back(std::string("moveAvatarToNode") + " " + std::to_string(slot) + " " + Text(node) + " " + Number(x) + " " + Number(y) + " " + Number(z) + " " + Number(heading) + " " + std::to_string(steps));
    }

    void returnAvatarToHomeNode(u32 slot, s64 steps) override
    {
        calls.push_back(std::string("returnAvatarToHomeNode") + " " + std::to_string(slot) + " " + std::to_string(steps));
    }

    // The three axis queries all return doubleResult, so a test that sets it to 1.5 sees the
    // offset 1.5, 1.5, 1.5. Only the recorded names show which axis was read.
    double nodeOffsetX(u32 slot) override
    {
        calls.push_back(std::string("nodeOffsetX") + " " + std::to_string(slot));
        return doubleResult;
    }

    double nodeOffsetY(u32 slot) override
    {
        calls.push_back(std::string("nodeOffsetY") + " " + std::to_string(slot));
        return doubleResult;
    }

    double nodeOffsetZ(u32 slot) override
    {
        calls.push_back(std::string("nodeOffsetZ") + " " + std::to_string(slot));
        return doubleResult;
    }

    void setExperienceIsHosted(bool hosted) override
    {
        calls.push_back(std::string("setExperienceIsHosted") + " " + std::string(hosted ? "true" : "false"));
    }

    void setExperienceRecordsMembershipInOidprops(bool on) override
    {
        calls.push_back(std::string("setExperienceRecordsMembershipInOidprops") + " " + std::string(on ? "true" : "false"));
    }

    void setMenuHidden(bool hidden) override
    {
        calls.push_back(std::string("setMenuHidden") + " " + std::string(hidden ? "true" : "false"));
    }

    // Oldest first, and nothing in this class empties it: a test that checks several steps clears
    // it between them. Since queries are listed too, an additional question from the code under
    // test changes the expected list.
    std::vector<std::string> calls;
    u32 slots = 4;
    // Answers the queries for cameras and avatars alike, so a single value can serve as a camera
    // id in one call and as an avatar in the next.
    u64 u64Result = 0;
    u32 u32Result = 0;
    bool boolResult = false;
    double doubleResult = 0.0;
    // Belongs to the test: it is only handed out and never deleted here, so it must outlive the
    // code that uses it. The same holds for tripleResult.
    PixMaterial* materialResult = nullptr;
    Triple* tripleResult = nullptr;
};
