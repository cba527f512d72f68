#include "ImInventory/FakeInventoryPilot.h"
#include "ImInventory/FakeInventoryPilotStruct.h"

#include "Daspc/PiDaspRecordSink.h"
#include "Editor/EditableObjectFunctions.h"
#include "LogApi/Log.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "Zamta/InterfaceStringId.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Owns one pilot for the length of a scope and ends it with destroy(). Both faces are borrowed
// from p and must not be used after the holder goes. Don't copy a holder: both copies would
// destroy the same pilot.
struct Pilot
{
    FakeInventoryPilot* p = NewFakeInventoryPilot();
    ~Pilot() { p->destroy(); }
    PiWobAvatar* avatar() { return p->wobAvatar(); }
    PixEditableObject* editable() { return p->editableObject(); }
};

StringId Iface(const std::type_info& type)
{
    return InterfaceStringIdFromTypeInfo(type);
}

EdpropValue FilenameValue(const StringId& text)
{
    EdpropValue v;
    v.type = EdpropTypeFilename;
    // Built from the caller's own character pointer; the callers here keep the StringId in a local
    // until the set call has returned.
    v.filename = StringIdLeaky(StringId::Adopt{}, text.chars());
    return v;
}

std::u16string Skeleton(PixEditableObject* e)
{
    EdpropValue v;
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. After a
    // failure the code therefore still runs on to the return, where null characters give an empty
    // string instead of being passed to the string constructor.
    EXPECT_TRUE(e->getEdpropValue(0, &v));
    EXPECT_EQ(v.type, EdpropTypeFilename);
    return v.filename.chars() != nullptr ? std::u16string(v.filename.chars()) : std::u16string();
}

TEST(FakeInventoryPilot, AvatarFaceAnswersNeutralValues)
{
    Pilot pilot;
    PiWobAvatar* a = pilot.avatar();
    EXPECT_EQ(a->doid(), 0u);
    EXPECT_EQ(a->visibleStepNumber(), 0u);
    EXPECT_EQ(a->avatarMainPresence(), nullptr);
    // The setters are called with values that differ from the expected answers: mode 5 is set and
    // 0 is still read. A setter that started to store its argument would fail here.
    a->setPilotMode(5, nullptr);
    EXPECT_EQ(a->pilotMode(), 0);
    EXPECT_EQ(a->pilotHostAddr(), 0u);
    EXPECT_EQ(a->guiWindowManager(), nullptr);
    EXPECT_EQ(a->inventory(), nullptr);
    EXPECT_EQ(a->avCustManager(), nullptr);
    a->setLoginState(false, 7.0);
    // A start value the call must leave alone: loginState answers true without writing a time. The
    // end time of privilegeSuspended is checked in the same way.
    double when = -1.0;
    EXPECT_TRUE(a->loginState(&when));
    EXPECT_EQ(when, -1.0);
    a->setForcefield(true);
    EXPECT_FALSE(a->forcefield());
    EXPECT_FALSE(a->canUseForcefield(1));
    a->setAutoChatGroup(false);
    EXPECT_TRUE(a->autoChatGroup());
    a->setLotPreVis(true, 2.0, 10);
    EXPECT_FALSE(a->lotPreVis());
    a->setLotPreVisFlash(true, 2.0, 10);
    EXPECT_FALSE(a->lotPreVisFlash());
    a->hideForOneStep();
    EXPECT_FALSE(a->hiddenLocally());
    EXPECT_EQ(a->avatarDirectory(), nullptr);
    EXPECT_EQ(a->uiDistributor(), nullptr);
    EXPECT_EQ(a->sinkId(), 0u);
    double end = -1.0;
    EXPECT_TRUE(a->privilegeSuspended(3, &end));
    EXPECT_EQ(end, -1.0);
    EXPECT_EQ(a->avatarDefaultInteractions(), nullptr);
    EXPECT_TRUE(a->locallyAvailable());
    EXPECT_FALSE(a->stepInParkingBrakeRange(10));
    EXPECT_FALSE(a->canControlMusic());
    EXPECT_FALSE(a->canHearMusic());
    EXPECT_FALSE(a->isSpeakingDisplay());
}

TEST(FakeInventoryPilot, PrivilegesLeaveTheCallersSetAlone)
{
    Pilot pilot;
    // Nonzero patterns in both words, so that clearing the set would show as well as filling it.
    u32 words[2] = {0x12345678u, 0x9u};
    pilot.avatar()->privileges(words);
    EXPECT_EQ(words[0], 0x12345678u);
    EXPECT_EQ(words[1], 0x9u);
}

TEST(FakeInventoryPilot, InterfaceQueriesByNameAndVersion)
{
    Pilot pilot;
    struct Case
    {
        const std::type_info* type;
        int version;
        void* expected;
    };
    // Versions 0 and -3 are answered and 1 and 2 refused, so a version above 0 counts as too new.
    // The last row asks for a type the pilot doesn't offer.
    const Case cases[] = {
        {&typeid(PiWobAvatar), 0, static_cast<void*>(pilot.avatar())},
        {&typeid(PiWobAvatar), -3, static_cast<void*>(pilot.avatar())},
        {&typeid(PiWobAvatar), 1, nullptr},
        {&typeid(PixEditableObject), 0, static_cast<void*>(pilot.editable())},
        {&typeid(PixEditableObject), 2, nullptr},
        {&typeid(int), 0, nullptr},
    };
    for (const Case& c : cases) {
        // Each case is asked through both faces and must give the same address, so a caller can
        // get from either face to the other.
        EXPECT_EQ(pilot.avatar()->getInterface(Iface(*c.type), c.version), c.expected) << c.type->name();
        EXPECT_EQ(pilot.editable()->getInterface(Iface(*c.type), c.version), c.expected) << c.type->name();
    }
}

TEST(FakeInventoryPilot, EditableFaceTable)
{
    Pilot pilot;
    PixEditableObject* e = pilot.editable();
    WChar buffer[EditableObjectKindTextSize];
    EXPECT_EQ(e->kindText(buffer), buffer);
    EXPECT_EQ(std::u16string(buffer), u"FakeInventoryPilot");
    EXPECT_EQ(e->doid(), 0u);
    EXPECT_EQ(static_cast<int>(e->runMode()), 3);
    EXPECT_EQ(std::u16string(e->name()), u"FakeInventoryPilot");
    EXPECT_EQ(e->numEdprops(), 1u);
    EXPECT_EQ(e->edpropWord(4), 0u);
    EXPECT_EQ(e->numChildren(), 0u);
    EXPECT_EQ(e->child(0), nullptr);
    EXPECT_EQ(e->editHint(), 0);
    EXPECT_FALSE(e->editCommand(1, 2, nullptr, nullptr));
    EXPECT_EQ(e->objectWord(), 0);
    EXPECT_EQ(std::u16string(e->category(0)), u"Uncategorized");
    EXPECT_EQ(e->categoryWord(0), 0);
    EdpropValue v;
    // There is one property, so 1 is the first index out of range.
    EXPECT_FALSE(e->getEdpropValue(1, &v));
    EXPECT_FALSE(e->defaultEdpropValue(1, &v));
    const StringId x = GetStringId(u"x");
    // The value has the right type and a short text, which leaves the index as the only reason for
    // refusal.
    EXPECT_EQ(e->setEdpropValue(1, FilenameValue(x)), EdpropSetResultUnidentifiableEdprop);
}

TEST(FakeInventoryPilot, SharedDescriptorOfTheSkeletonName)
{
    Pilot one;
    // A second pilot shows that the descriptor is shared between instances and not built for each
    // one.
    Pilot two;
    const EdpropTypeDesc* d = one.editable()->edpropTypeDescs();
    EXPECT_EQ(d, two.editable()->edpropTypeDescs());
    EXPECT_EQ(d->type, EdpropTypeFilename);
    EXPECT_EQ(static_cast<int>(d->type), 8);
    EXPECT_EQ(d->filename.maxLength, 192u);
    EXPECT_EQ(StringId(d->filename.directoryVariable), GetStringId(u"somAssetDirectoryFullPath"));
    EXPECT_EQ(StringId(d->filename.patternVariable), GetStringId(u"somAssetExpectedFilePattern"));
    EXPECT_EQ(d->filename.reserved0, 0u);
    EXPECT_EQ(d->filename.reserved1, 0u);
    EXPECT_EQ(std::u16string(d->editableId), u"skeletonName");
    EXPECT_EQ(std::u16string(d->name), u"skeletonName");
    EXPECT_EQ(std::u16string(d->category), u"Skin Header Related");
    EXPECT_EQ(d->flags, 0u);
}

TEST(FakeInventoryPilot, SkeletonNameLengthLimitAndReset)
{
    Pilot pilot;
    PixEditableObject* e = pilot.editable();
    EXPECT_EQ(Skeleton(e), u"ft0");
    // The two lengths on either side of the limit: 191 characters are taken and 192 refused, one
    // less than the descriptor's maxLength of 192 might suggest. The different letters show that a
    // refused name leaves the earlier one whole.
    std::u16string t191(191, u'a');
    std::u16string t192(192, u'b');
    const StringId s191 = GetStringId(t191.c_str());
    const StringId s192 = GetStringId(t192.c_str());
    const StringId mt0 = GetStringId(u"mt0");
    EXPECT_EQ(e->setEdpropValue(0, FilenameValue(s191)), EdpropSetResultOk);
    EXPECT_EQ(Skeleton(e), t191);
    EXPECT_EQ(e->setEdpropValue(0, FilenameValue(s192)), EdpropSetResultUnusableValue);
    EXPECT_EQ(Skeleton(e), t191);
    EdpropValue wrongType;
    wrongType.type = EdpropTypeString;
    // The text itself would fit, so only the type can cause the refusal.
    wrongType.string = StringIdLeaky(StringId::Adopt{}, mt0.chars());
    EXPECT_EQ(e->setEdpropValue(0, wrongType), EdpropSetResultUnusableValue);
    EXPECT_EQ(Skeleton(e), t191);
    e->resetToDefaults(nullptr);
    EXPECT_EQ(Skeleton(e), u"ft0");
    EdpropValue d;
    ASSERT_TRUE(e->defaultEdpropValue(0, &d));
    EXPECT_EQ(d.type, EdpropTypeFilename);
    EXPECT_EQ(std::u16string(d.filename.chars()), u"ft0");
}

TEST(FakeInventoryPilot, NoWornPoidPathResolves)
{
    Pilot pilot;
    for (const WChar* path : {u"/upperBodyPoid", u"/lowerBodyPoid", u"/hairPoid", u"/contactsPoid", u"/shoesPoid",
                              u"/lipstickPoid", u"/eyebrowPencilPoid", u"/glassesPoid", u"/earringsPoid",
                              u"/facePoid"}) {
        PixEditableObject* owner = nullptr;
        u32 index = 0;
        // The failure message gets the first three characters, narrowed to char: "/upperBodyPoid"
        // shows as "/up". That is enough to tell these paths apart, and a new path needs at least
        // three characters.
        EXPECT_NE(ResolveEdpropPathRecursive(path, pilot.editable(), &owner, &index), Ok) << std::string(path, path + 3);
    }
    PixEditableObject* owner = nullptr;
    // Starts at 9 so that the expected 0 must have been written by the lookup.
    u32 index = 9;
    EXPECT_EQ(ResolveEdpropPathRecursive(u"/skeletonName", pilot.editable(), &owner, &index), Ok);
    EXPECT_EQ(owner, pilot.editable());
    EXPECT_EQ(index, 0u);
}

// The state record has no fields: its packed form is empty, its text form the bare braces.
TEST(FakeInventoryPilotStruct, PacksIntoOneEmptyBlockOf256Bytes)
{
    const FakeInventoryPilotStruct r{};
    PoTbuf* tbuf = FakeInventoryPilotStructMarshal(r);
    ASSERT_NE(tbuf, nullptr);
    EXPECT_EQ(tbuf->length(), 0u);
    ASSERT_EQ(tbuf->blocks(), 1);
    EXPECT_EQ(tbuf->block(0)->length(), 0u);
    EXPECT_EQ(tbuf->block(0)->maxLength(), 256u);
    tbuf->deleteMe(__FILE__, __LINE__);
    // The fill shows that packing into a caller's buffer writes nothing at its start. Likewise
    // consumed starts at 7, so the 0 below must come from the demarshal call.
    unsigned char bytes[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(FakeInventoryPilotStructMarshal(r, bytes, sizeof bytes), 0u);
    EXPECT_EQ(bytes[0], 0xAA);
    FakeInventoryPilotStruct back;
    unsigned consumed = 7;
    EXPECT_EQ(FakeInventoryPilotStructDemarshal(bytes, 0, &back, &consumed), Ok);
    EXPECT_EQ(consumed, 0u);
}

TEST(FakeInventoryPilotStruct, TextForm)
{
    const FakeInventoryPilotStruct r{};
    char text[64];
    // 24 characters of name, 3 for "={}" and the newline make 28; the terminator isn't counted.
    EXPECT_EQ(FakeInventoryPilotStructPrettyPrintToBuffer(text, sizeof text, &r), 28);
    EXPECT_STREQ(text, "FakeInventoryPilotStruct={}\n");
    // A buffer the text fills: the last byte becomes the terminator.
    char small[10];
    // Returns the 9 characters stored, not the 28 that the full text would need.
    EXPECT_EQ(FakeInventoryPilotStructPrettyPrintToBuffer(small, sizeof small, &r), 9);
    EXPECT_STREQ(small, "FakeInven");
}

// Collects log messages while it lives. It puts the earlier capture back at the end, so nested
// instances must end in reverse order.
class LogLines final : public PixLogCapture
{
public:
    LogLines() { previous_ = LogSetCapture(this); }
    ~LogLines() { LogSetCapture(previous_); }
    void onLogLine(const WChar*, int, const WChar* message) override { lines.emplace_back(message); }
    std::vector<std::u16string> lines;

private:
    PixLogCapture* previous_;
};

TEST(FakeInventoryPilotStruct, ParsesItsTextAndRefusesOthers)
{
    struct Case
    {
        const char* text;
        unsigned result;
    };
    // The result is the number of characters read, and 0 means refused. The unknown field x=4 is
    // accepted and counted: 24 for the name and 6 for "={x=4}" give 30.
    const Case cases[] = {
        {"FakeInventoryPilotStruct={}", 27},
        {"FakeInventoryPilotStruct={x=4}", 30},
        {"SomethingElse={}", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        FakeInventoryPilotStruct out;
        EXPECT_EQ(FakeInventoryPilotStructPrettyParse(c.text, static_cast<unsigned>(std::strlen(c.text)), &out), c.result)
            << c.text;
    }
    PoTbuf* parsed = nullptr;
    const char* good = "FakeInventoryPilotStruct={}";
    EXPECT_EQ(FakeInventoryPilotStruct::daspPrettyParse(&parsed, good, 27), 27u);
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(parsed->length(), 0u);
    parsed->deleteMe(__FILE__, __LINE__);

    // Created only now, so the lines searched below come from the refused parse and not from the
    // good one.
    LogLines log;
    PoTbuf* none = nullptr;
    const char* bad = "NotThePilot={}";
    EXPECT_EQ(FakeInventoryPilotStruct::daspPrettyParse(&none, bad, 14), 0u);
    // A refused parse leaves the pointer null, so there is no buffer to delete.
    EXPECT_EQ(none, nullptr);
    bool logged = false;
    for (const std::u16string& line : log.lines)
        logged = logged || line.find(u"FakeInventoryPilotStruct::daspPrettyParse: cannot parse my state") == 0;
    EXPECT_TRUE(logged);
}

}  // namespace
