// The avatar's editable properties: the 211 values the editor, scripts and the dressing code read
// and set by index, where each lives in the avatar's state members, what a set checks, stores and
// posts, and each default.
#pragma once

#include "Editor/PixEditableObject.h"

class Avatar3;

// Indices of the table's groups.
enum Avatar3Edprop : u32
{
    Avatar3EdpropObjectName = 0,
    Avatar3EdpropPosOrDel = 1,
    Avatar3EdpropAngle = 2,
    Avatar3EdpropUiFirst = 3,         // 17 tuning values of the controls
    Avatar3EdpropOriFirst = 20,       // 7 orientation-advisor tuning values
    Avatar3EdpropColorSchemeFirst = 27,
    Avatar3EdpropColorSchemeEyes = 43,
    Avatar3EdpropColorSchemeHair = 44,
    Avatar3EdpropVersion = 45,
    Avatar3EdpropSkeletonName = 46,
    Avatar3EdpropSiblingFirst = 47,
    Avatar3EdpropFeatureColorFirst = 49,
    Avatar3EdpropIntrinsicHairSkute = 106,
    Avatar3EdpropIntrinsicHairTexture = 107,
    Avatar3EdpropIntrinsicHeadSkute = 108,
    Avatar3EdpropIntrinsicHeadTexture = 109,
    Avatar3EdpropTeleportingState = 126,
    Avatar3EdpropAccoutrementFirst = 127,  // upperBodyPoid ... lastAppliedOutfit
    Avatar3EdpropShoesPoid = 131,
    Avatar3EdpropPrivileges = 139,
    Avatar3EdpropOptions = 140,
    Avatar3EdpropSuspensionFirst = 141,
    Avatar3EdpropForcefield = 205,
    Avatar3EdpropAutoChatGroup = 206,
    Avatar3EdpropVisClass = 207,
    Avatar3EdpropRetrieveStep = 208,
    Avatar3EdpropRetainOldStep = 209,
    Avatar3EdpropDroppedStep = 210,
    Avatar3EdpropCount = 211,
};

// The skute and first texture edprops of skins 0 to 7 (-1: the skin has none) and the first
// phenomorph weight edprop of skins 0 to 3 with its count.
constexpr int Avatar3EdpropSkute[8] = {65, 98, 110, 115, 119, 121, 123, -1};
constexpr int Avatar3EdpropTexture[8] = {66, 99, 111, 116, 120, 122, 124, 125};
constexpr int Avatar3EdpropPhenoFirst[4] = {67, 100, 112, 117};
constexpr int Avatar3EdpropPhenoCount[4] = {31, 6, 3, 2};

class Avatar3Edprops final : public PixEditableObject
{
public:
    explicit Avatar3Edprops(Avatar3& avatar) : a_(avatar) {}

    WChar* kindText(WChar* buffer) override;
    u64 doid() override;
    void* getInterface(const StringId& name, int index) override;
    RunMode runMode() override;
    const WChar* name() override { return u"Avatar3"; }
    u32 numEdprops() override { return Avatar3EdpropCount; }
    const EdpropTypeDesc* edpropTypeDescs() override;
    bool getEdpropValue(u32 index, EdpropValue* out) override;
    EdpropSetResult setEdpropValue(u32 index, const EdpropValue& value) override;
    u32 numChildren() override { return 0; }
    PixEditableObject* child(u32) override { return nullptr; }
    const WChar* childDescription(u32) override { return nullptr; }
    const WChar* childEditableName(u32) override { return nullptr; }
    void resetToDefaults(EdpropPosOrDel* position) override;
    bool defaultEdpropValue(u32 index, EdpropValue* out) override;
    int editHint() override { return 1; }
    // The editor's box: the 0.5 x 2 x 0.5 box about the avatar's place at its physics step.
    bool editCommand(u32, u32, const void*, void*) override { return false; }
    bool editorBox(double* matrix16, Triple* position, FastOri* orientation);
    int objectWord() override { return 0; }

    bool defaultsApplied() const { return defaultsApplied_; }
    u8 editedLayer() const { return editedLayer_; }

private:
    EdpropSetResult set(u32 index, const EdpropValue& value);

    Avatar3& a_;
    bool defaultsApplied_ = false;
    u8 editedLayer_ = 0;
};
