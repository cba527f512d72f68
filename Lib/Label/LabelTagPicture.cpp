/*
 * Names the images of a tag, measures its text and paints the tag and arrow rasters. The width
 * from LabelTagTextWidth comes back to LabelComposeTag in the look, and the frame, glow and flags
 * are placed from it. Measuring and drawing share one set of font constants, so a change to them
 * moves both together.
 */
#include "Label/LabelTagPicture.h"

#include "Font/FontFunctions.h"
#include "Gra/GraPixels.h"

namespace {

constexpr const char* kFace = "Tahoma";
constexpr int kFontAttributes = 1;
constexpr int kFontSize = 17;
constexpr int kFontAlignment = 1;

std::u16string Coloured(const char16_t* stem, u64 doid)
{
    return std::u16string(stem) + GraColorNameForDoid(doid) + u".png";
}

}  // namespace

std::u16string LabelTagImageName(LabelTagImageRole role, u64 doid)
{
    switch (role) {
    case LabelTagLeft:
        return Coloured(u"Nametag/nametag_left_", doid);
    case LabelTagCentre:
        return Coloured(u"Nametag/nametag_center_", doid);
    case LabelTagRight:
        return Coloured(u"Nametag/nametag_right_", doid);
    case LabelArrow:
        return Coloured(u"Nametag/nametag_arrow_", doid);
    // From here on the name does not depend on the doid, so one loaded image can serve tags of
    // different colours.
    case LabelGlowLeft:
        return u"nametag/nametag_left_glow.png";
    case LabelGlowCentre:
        return u"nametag/nametag_center_glow.png";
    case LabelGlowRight:
        return u"nametag/nametag_right_glow.png";
    case LabelVoiceFlag:
        return u"nametag/voice_flag.png";
    case LabelAnnotationFlag:
        return u"nametag/annotation_flag.png";
    case LabelTagImageCount:
        break;
    }
    return {};
}

int LabelTagTextWidth(const WChar* text)
{
    int width = 0, height = 0;
    FontStringWidthHeight(text, false, kFace, kFontAttributes, kFontSize, kFontAlignment, &width, &height);
    return width;
}

bool LabelComposeTag(GrasterDesc& target, const GrasterDesc* const images[LabelTagImageCount], const LabelTagLook& look)
{
    GraFillRectRaw(target, 0, 0, target.width, target.height, 0);
    // The loop relies on LabelArrow following the eight tag images in the enum. Glow and flag
    // images are required even when the look leaves them off.
    for (int role = 0; role < LabelArrow; ++role)
        if (images[role] == nullptr)
            return false;
    // A text 100 pixels wide gives 124 without flags, 140 with voice only and 160 with both.
    const int a = LabelTagContentPixels(look.textWidth, look.voice, look.annotation);
    const int h = LabelTagRequestedHeight;
    const GrasterDesc& left = *images[LabelTagLeft];
    const GrasterDesc& right = *images[LabelTagRight];
    const int e = right.width;

    // Painting runs from back to front: the glow fills the full height from row 0, and the frame
    // then goes 3 pixels in and 1 down, leaving a glowing rim.
    if (look.glow) {
        const GrasterDesc& glowLeft = *images[LabelGlowLeft];
        const GrasterDesc& glowRight = *images[LabelGlowRight];
        GraBlitTransparent(glowLeft, target, 0, 0);
        GraBlitTransparent(glowRight, target, a - glowRight.width, 0);
        GraTile(*images[LabelGlowCentre], target, glowLeft.width, 0, a - glowRight.width - glowLeft.width, h);
    }
    GraBlitTransparent(left, target, 3, 1);
    GraBlitTransparent(right, target, a - e - 3, 1);
    // The centre fills the gap exactly: it starts at left.width + 3 and ends at a - e - 3, where
    // the right piece begins.
    GraTile(*images[LabelTagCentre], target, left.width + 3, 1, a - e - left.width - 6, h - 3);
    // Alone, the voice flag takes the place at a - e - 19; with an annotation flag it moves 20
    // pixels left to make room.
    if (look.voice)
        GraBlitAlphaBlend(*images[LabelVoiceFlag], target, a - e - 39 + (look.annotation ? 0 : 20), 4);
    if (look.annotation)
        GraBlitAlphaBlend(*images[LabelAnnotationFlag], target, a - e - 19, 4);
    FontDrawUnAntialiasedString(&target, look.text, 12, 6, a - 12, h - 6, 0xFFFFFF, 0, kFace, kFontAttributes, kFontSize,
                                kFontAlignment);
    return true;
}

void LabelComposeArrow(GrasterDesc& target, const GrasterDesc* arrow)
{
    GraFillRectRaw(target, 0, 0, target.width, target.height, 0);
    if (arrow != nullptr)
        GraBlit(*arrow, target, 0, 0);
}
