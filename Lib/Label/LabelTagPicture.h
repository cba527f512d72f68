// The pictures of a name tag: the tag (frame in the doid's colour, optional glow, the name in white,
// voice and annotation flags) and the arrow, composed into format-5 rasters from the nametag images.
#pragma once

#include "Gra/Graster.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

enum LabelTagImageRole
{
    LabelTagLeft,
    LabelTagCentre,
    LabelTagRight,
    LabelGlowLeft,
    LabelGlowCentre,
    LabelGlowRight,
    LabelVoiceFlag,
    LabelAnnotationFlag,
    LabelArrow,
    LabelTagImageCount,
};

// The file name of an image of the doid's tag (the frame and arrow in the doid's colour).
std::u16string LabelTagImageName(LabelTagImageRole role, u64 doid);

// The width of a tag text in pixels, in the tag's font.
int LabelTagTextWidth(const WChar* text);
// The pixel sizes a tag picture asks for.
inline int LabelTagRequestedWidth(int textWidth)
{
    return textWidth + 60;
}
constexpr int LabelTagRequestedHeight = 29;
// The share of the requested width a tag shows: room for the flags only when they are on.
inline int LabelTagContentPixels(int textWidth, bool voice, bool annotation)
{
    return LabelTagRequestedWidth(textWidth) - (voice ? 0 : 16) - (annotation ? 0 : 20);
}

struct LabelTagLook
{
    const WChar* text = u"";
    int textWidth = 0;
    bool voice = false;
    bool annotation = false;
    bool glow = false;
};

// Clears the target and composes the tag; false (target cleared) unless all eight images other
// than the arrow are given. The target is at least the requested size.
bool LabelComposeTag(GrasterDesc& target, const GrasterDesc* const images[LabelTagImageCount], const LabelTagLook& look);
// Clears the target and copies the arrow image (when given) to its corner.
void LabelComposeArrow(GrasterDesc& target, const GrasterDesc* arrow);
