// The avatar's looks members completed with the defaults of its skeleton: the skin header, the
// colour scheme, the intrinsic head and hair and the eight skins, with the default clothing of each
// skeleton that fills the names a skin lacks.
#pragma once

#include "Av3/Avatar3Dasp.h"

// Skins: 0 head, 1 hair, 2 upper body, 3 lower body, 4 shoes, 5 glasses, 6 earrings, 7 face.
constexpr int Avatar3Skins = 8;
constexpr int Avatar3FeatureColors = 16;

// The default clothing of a skeleton: set 0 (A) the clothes, set 1 (B) the undergarments; each
// with a skute name and a first texture name per skin (skins 5 to 7 and second textures empty).
struct Avatar3DefaultClothing
{
    const char16_t* skeleton;
    const char16_t* skute[2][Avatar3Skins];
    const char16_t* texture[2][Avatar3Skins];
};

// The default feature colours (0xRRGGBB) of every skeleton.
extern const u32 Avatar3DefaultFeatureColors[Avatar3FeatureColors];
// The number of phenomorph weights a completed skin s carries.
int Avatar3PhenomorphWeightCount(int skin);

// The entry of the skeleton; an unknown or missing name gets "ft0"'s, logged when doid is not 0.
const Avatar3DefaultClothing& Avatar3DefaultClothingFor(const WChar* skeleton, u64 doid);

// The default names of skin s in set (0 A, 1 B): the intrinsic head (skin 0) or hair (skin 1)
// when it names one, else the set's. Texture j of a skin: the intrinsic's first texture for j 0 of
// skins 0 and 1 when not empty, else the set's (empty beyond the first of a pair).
const WChar* Avatar3DefaultSkute(const Avatar3DefaultClothing& clothing, int set, int skin,
                                 const Avatar3DaspSkin* intrinsicHead, const Avatar3DaspSkin* intrinsicHair);
const WChar* Avatar3DefaultTexture(const Avatar3DefaultClothing& clothing, int set, int skin, int texture,
                                   const Avatar3DaspSkin* intrinsicHead, const Avatar3DaspSkin* intrinsicHair);

// True for a null or empty name.
bool Avatar3NameEmpty(const Avatar3DaspFile& file);
void Avatar3SetName(Avatar3DaspFile& file, const WChar* name);

// The skin header: unused sibling weights cleared, missing feature colours from the defaults (all
// when every colour is 0), then 16 colours, two sibling weights and eight skins; a feature 0 or 1
// colour darker than R + G + B = 96 becomes white, copied to 14 and 15 (logged).
void Avatar3CompleteSkinHeader(Avatar3DaspSkinHeader& header, u64 doid);
// The colour scheme: missing colours from the worn feature colours (all when every colour is 0),
// 16 colours, no eyes or hair file, and the dark-colour check of the header.
void Avatar3CompleteColorScheme(Avatar3DaspColorScheme& scheme, const Avatar3DaspSkinHeader& worn, u64 doid);
// The intrinsic head or hair: an empty skute name and at least one (empty) texture name.
void Avatar3CompleteIntrinsic(Avatar3DaspSkin& intrinsic);
// Skin s: unused texture names emptied, unused weights cleared, its weight count and one texture.
void Avatar3CompleteSkin(Avatar3DaspSkin& skin, int index);
// Fills an empty skute name and the empty texture names of skin s with set A's defaults; true when
// a name was filled (the skin is to be sent).
bool Avatar3FillMissingNames(Avatar3DaspSkin& skin, int index, const Avatar3DefaultClothing& clothing,
                             const Avatar3DaspSkin* intrinsicHead, const Avatar3DaspSkin* intrinsicHair);
