// Avatar looks for the messenger's chat scene as a participant's edprops carry them: the outfit
// last put on, or a whole look (colour scheme, skeleton, every skin, an accoutrement and the
// forcefield, each named by the avatar's own edprop table); and a bare skeleton that draws as
// lines, for worlds that hold no skins.
#pragma once

#include "Av3/Avatar3Dasp.h"
#include "Av3/Avatar3Edprops.h"
#include "Edprop/EdpropValue.h"

#include "SomWrittenModel.h"

#include <string>
#include <vector>

// The look that only names the outfit last put on.
inline std::u16string ChatSceneOutfitLook(u64 outfit)
{
    std::u16string number;
    for (char c : std::to_string(outfit))
        number.push_back(static_cast<char16_t>(c));
    return u"<edprops><WAVP><WA>/lastAppliedOutfit</WA><WAT>EdpropTypeDoid</WAT><WV>" + number +
           u"</WV></WAVP></edprops>";
}

// A whole look on the skeleton named.
inline std::u16string ChatSceneWholeLook(u64 outfit, const std::u16string& skeleton = u"mt0")
{
    const EdpropTypeDesc* table = Avatar3EdpropDescriptors();
    const auto wavp = [&](u32 index, const std::u16string& value) {
        return u"<WAVP><WA>/" + std::u16string(table[index].editableId) + u"</WA><WAT>" +
               std::u16string(EdpropTypeNames[table[index].type]) + u"</WAT><WV>" + value + u"</WV></WAVP>";
    };
    std::u16string text = u"<edprops>";
    text += wavp(Avatar3EdpropColorSchemeEyes, u"eyes01.png");
    text += wavp(Avatar3EdpropSkeletonName, skeleton);
    for (u32 skin = 0; skin < 8; ++skin)
        text += Avatar3EdpropSkute[skin] >= 0 ? wavp(static_cast<u32>(Avatar3EdpropSkute[skin]), u"kmt0sk0" + std::u16string(1, u'0' + skin))
                                              : wavp(static_cast<u32>(Avatar3EdpropTexture[skin]), u"tmt0sk07.png");
    text += wavp(Avatar3EdpropAccoutrementFirst, u"501");
    text += wavp(Avatar3EdpropForcefield, u"0");
    const std::u16string tail = ChatSceneOutfitLook(outfit).substr(std::u16string(u"<edprops>").size());
    return text + tail;
}

// Where the bare skeleton lies among the resources, and its file: the avatar's 32 joints, the
// first at its hips, the rest hanging from it: the head above, two hands and two feet, the others
// at the hips.
constexpr const WChar* ChatSceneBareSkeletonPath = u"/Resources/av/skeleton.skeleton";
constexpr const WChar* ChatSceneBareSkeletonName = u"skeleton";
inline std::string ChatSceneBareSkeleton()
{
    static const std::vector<std::u16string> names = [] {
        std::vector<std::u16string> n;
        for (int j = 0; j < 32; ++j)
            n.push_back(u"bone" + std::u16string(1, char16_t(u'A' + j)));
        return n;
    }();
    std::vector<const WChar*> joints;
    std::vector<Triple> at(32, Triple(0, 0, 0));
    std::vector<int> parents(32, 0);
    parents[0] = -1;
    for (const std::u16string& n : names)
        joints.push_back(n.c_str());
    at[1] = Triple(0, 0.8, 0);
    at[2] = Triple(-0.4, 0.3, 0);
    at[3] = Triple(0.4, 0.3, 0);
    at[4] = Triple(-0.15, -0.9, 0);
    at[5] = Triple(0.15, -0.9, 0);
    return SomWrittenJointModel(joints, at, parents);
}
