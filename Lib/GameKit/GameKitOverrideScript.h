// The rewrite of the lab zone's piece class script by a model or material override: the class
// entry's model line or its modelSettings table is replaced; the rest of the text is kept.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

// The longest script text that is read and rewritten; a longer rewrite is refused so that the
// file always reads back whole.
constexpr size_t GameKitOverrideScriptLimit = 9000;

enum class GameKitOverrideRewrite
{
    Rewritten,
    TooLong,        // the text, or the text it would become, is longer than the limit
    ClassNotFound,  // the class id is not in the text
    Malformed1,     // no "layoutClass" after the model line
    Malformed2,     // no "model" after the class id
    Malformed3,     // no "modelSettings = {" after the class id
    Malformed4,     // no "layoutClass" after the settings
    NoModel,        // no model path was chosen
    BadPath,        // a path that cannot stand in the script as a plain file name
    NotWritten,     // a new settings table without a model line: nothing is written or applied
};

// One material entry of a class's modelSettings table.
struct GameKitMaterialSettings
{
    std::u16string name;  // the model's name of the material
    std::u16string colormap, opacitymap, cutoutmap;
    int matnum = 0, twosided = 0, lit = 1, drawmode = 0;
    int animtype = 0, animloop = 0, numframes = 0, numstrips = 0;
    double animspeed = 0.0, animarg = 0.0, animarg2 = 0.0;
};

// The longest path an override window takes.
constexpr size_t GameKitOverridePathLimit = 125;

enum class GameKitChosenPath
{
    Ok,
    NotBelowRoot,  // outside the program's root folder (or naming the root itself)
    TooLong,       // the script's form of the path is longer than the limit; it is never cut
};

// A file chosen in the browser, as the scripts name files: relative to the folder one below the
// program's root ("../" and the path below the root).
GameKitChosenPath GameKitRootRelativePath(const std::u16string& chosen, const std::u16string& root, std::u16string* out);

// The body of a Lua string literal ("..." without the quotes) naming the path: backslash, quote,
// newline and other control characters are escaped. False for a path that is not a plain relative
// file name (empty, NUL, a unit above 255, absolute, or with a ".." component other than one
// leading "../").
bool GameKitLuaPathLiteral(const std::u16string& path, std::u16string* literal);

// The class entry's model line replaced by the path.
GameKitOverrideRewrite GameKitRewriteModel(const std::u16string& text, const std::u16string& classId,
                                           const std::u16string& model, std::u16string* out);

// The class entry's modelSettings table replaced (isNew: the entry had none; it goes after the
// model line).
GameKitOverrideRewrite GameKitRewriteMaterials(const std::u16string& text, const std::u16string& classId,
                                               const std::vector<GameKitMaterialSettings>& settings, bool isNew,
                                               std::u16string* out);
