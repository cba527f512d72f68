// The lab zone script rewritten by model and material overrides: the model line or the settings
// table of one class entry replaced, the rest kept byte for byte, and chosen paths written as
// string literals that cannot end early.
#include "GameKit/GameKitOverrideScript.h"

#include "GameKitPiecesFixture.h"

#include <gtest/gtest.h>

namespace {

// A lab zone script as the override windows find it.
const std::u16string kScript = u"PIECE_CLASSES = {}\n"
                               u"PIECE_CLASSES.lamp = {\n"
                               u"  id = \"lamp\",\n"
                               u"  model = \"old/lamp.model\",\n"
                               u"  layoutClass = \"light\",\n"
                               u"}\n"
                               u"PIECE_CLASSES.sofa = {\n"
                               u"  id = \"sofa\",\n"
                               u"  model = \"old/sofa.model\",\n"
                               u"  modelSettings = {\n"
                               u"      [\"cloth\"] = {\n"
                               u"        matnum = 0,\n"
                               u"      },\n"
                               u"  },\n"
                               u"  layoutClass = \"seat\",\n"
                               u"}\n";

// The expected text is the whole script with one line swapped, so the comparison also catches a
// change elsewhere. The sofa entry has a model line of its own, which must stay as it is.
TEST(GameKitOverrideScript, AModelOverrideReplacesOnlyTheClassEntrysModelLine)
{
    std::u16string out;
    ASSERT_EQ(GameKitRewriteModel(kScript, u"PIECE_CLASSES.lamp", u"new/lamp.model", &out),
              GameKitOverrideRewrite::Rewritten);
    std::u16string expected = kScript;
    const std::u16string oldLine = u"  model = \"old/lamp.model\",\n";
    // The old line must match kScript to the byte: if find returned npos, replace would throw
    // std::out_of_range. Change the two together.
    expected.replace(expected.find(oldLine), oldLine.size(), u"  model = \"new/lamp.model\",\n");
    EXPECT_EQ(out, expected);
}

TEST(GameKitOverrideScript, PathsBecomeLiteralsOrAreRefused)
{
    const struct
    {
        // A pointer is enough for these cases, but it ends at the first NUL, so the path with an
        // embedded NUL is tested after the loop.
        const char16_t* path;
        // A ".." passes only as a single leading step followed by a name:
        // "../Resources/models/a.model" is accepted, while "../", ".." and "../../outside.model"
        // are refused. "models/../../secret" is refused too, although it resolves to "../secret".
        bool ok;
        // The text between the quotes, without the quotes themselves. The tab becomes \009 with
        // three digits because a Lua decimal escape reads up to three, so a digit following it in
        // a path could not be taken into the escape.
        const char16_t* literal;
    } cases[] = {
        {u"models/lamp.model", true, u"models/lamp.model"},
        {u"x\" ) os.exit() --", true, u"x\\\" ) os.exit() --"},
        {u"a\\b.model", true, u"a\\\\b.model"},
        {u"two\nlines", true, u"two\\nlines"},
        {u"tab\there", true, u"tab\\009here"},
        {u"", false, u""},
        {u"/etc/passwd", false, u""},
        {u"C:/models/x.model", false, u""},
        {u"models/../../secret", false, u""},
        {u"../Resources/models/a.model", true, u"../Resources/models/a.model"},  // below the root
        {u"../../outside.model", false, u""},
        {u"../", false, u""},
        {u"..", false, u""},
        {u"caf\u00e9.model", true, u"caf\u00e9.model"},
        {u"\u4e2d.model", false, u""},  // no 8-bit form
    };
    for (const auto& c : cases) {
        std::u16string literal;
        EXPECT_EQ(GameKitLuaPathLiteral(c.path, &literal), c.ok) << Narrow(c.path);
        // For a refused path only the return value is checked; the literal column is a filler
        // there.
        if (c.ok) {
            EXPECT_EQ(literal, c.literal) << Narrow(c.path);
        }
    }
    // The explicit length keeps the NUL and the b. Built from the pointer alone, the string would
    // be just "a" and the refusal would not be tested.
    const std::u16string withNul(u"a\0b", 3);
    std::u16string literal;
    EXPECT_FALSE(GameKitLuaPathLiteral(withNul, &literal));
}

TEST(GameKitOverrideScript, ChosenFilesMustLieBelowTheRootAndAreNeverCut)
{
    const std::u16string root = u"/opt/zamta";
    // The length limit applies to the result, not to the chosen path: "../" plus 122 letters makes
    // 125 characters and passes, though the chosen path has 11 + 122 = 133. One letter more gives
    // 126 and TooLong.
    const std::u16string below = u"/opt/zamta/";
    const struct
    {
        const char* name;
        std::u16string chosen;
        GameKitChosenPath result;
        // Compared only for Ok. For /opt/zamtaX the root matches as a bare string prefix, so the
        // check has to respect the separator after it.
        std::u16string relative;
    } cases[] = {
        {"a model below the root", u"/opt/zamta/Resources/chair.model", GameKitChosenPath::Ok,
         u"../Resources/chair.model"},
        {"doubled separator", u"/opt/zamta//Resources/chair.model", GameKitChosenPath::Ok, u"../Resources/chair.model"},
        {"another folder", u"/home/user/chair.model", GameKitChosenPath::NotBelowRoot, u""},
        {"a sibling with the root's name as prefix", u"/opt/zamtaX/chair.model", GameKitChosenPath::NotBelowRoot, u""},
        {"up and out", u"/opt/zamta/../etc/passwd", GameKitChosenPath::NotBelowRoot, u""},
        {"the root itself", u"/opt/zamta/", GameKitChosenPath::NotBelowRoot, u""},
        {"125 characters", below + std::u16string(122, u'a'), GameKitChosenPath::Ok, u"../" + std::u16string(122, u'a')},
        {"126 characters", below + std::u16string(123, u'a'), GameKitChosenPath::TooLong, u""},
    };
    for (const auto& c : cases) {
        // Set anew for each case, so that a result written by an earlier success cannot hide a
        // write made on failure.
        std::u16string out = u"untouched";
        EXPECT_EQ(GameKitRootRelativePath(c.chosen, root, &out), c.result) << c.name;
        EXPECT_EQ(out, c.result == GameKitChosenPath::Ok ? c.relative : u"untouched") << c.name;
    }
    std::u16string out;
    // An empty root is a prefix of any string, so it needs its own answer instead of falling out
    // of the prefix comparison.
    EXPECT_EQ(GameKitRootRelativePath(u"/opt/zamta/x.model", u"", &out), GameKitChosenPath::NotBelowRoot)
        << "no root: nothing is below it";
}

TEST(GameKitOverrideScript, TheFailuresOfTheRewrite)
{
    // Longer than the limit by the length of kScript, whatever the limit is. The lamp entry is
    // still intact in it, so length is the only reason to fail.
    const std::u16string longScript = kScript + std::u16string(GameKitOverrideScriptLimit, u'-');
    const std::u16string noLayout = u"PIECE_CLASSES.lamp = {\n  model = \"old\",\n}\n";
    // This entry lacks the layout class as well as the model line, yet Malformed2 is expected: the
    // missing model line is the one reported. noLayout has a model line and gives Malformed1.
    const std::u16string noModel = u"PIECE_CLASSES.lamp = {\n  id = \"lamp\",\n}\n";
    const struct
    {
        const char* name;
        std::u16string text;
        const char16_t* classId;
        // A string object, not a pointer, because the last case builds a model name as long as the
        // limit: there the input script fits and only the rewritten text is too long. An empty
        // name gives NoModel, not BadPath.
        std::u16string model;
        GameKitOverrideRewrite result;
    } cases[] = {
        {"text too long", longScript, u"PIECE_CLASSES.lamp", u"new.model", GameKitOverrideRewrite::TooLong},
        {"class not found", kScript, u"PIECE_CLASSES.rug", u"new.model", GameKitOverrideRewrite::ClassNotFound},
        {"no model line", noModel, u"PIECE_CLASSES.lamp", u"new.model", GameKitOverrideRewrite::Malformed2},
        {"no layout class", noLayout, u"PIECE_CLASSES.lamp", u"new.model", GameKitOverrideRewrite::Malformed1},
        {"no model chosen", kScript, u"PIECE_CLASSES.lamp", u"", GameKitOverrideRewrite::NoModel},
        {"absolute path", kScript, u"PIECE_CLASSES.lamp", u"/tmp/x.model", GameKitOverrideRewrite::BadPath},
        {"result too long", kScript, u"PIECE_CLASSES.lamp", std::u16string(GameKitOverrideScriptLimit, u'm'),
         GameKitOverrideRewrite::TooLong},
    };
    for (const auto& c : cases) {
        std::u16string out = u"untouched";
        EXPECT_EQ(GameKitRewriteModel(c.text, c.classId, c.model, &out), c.result) << c.name;
        EXPECT_EQ(out, u"untouched") << c.name;
    }
}

// Sets only the name and number; other fields keep their defaults. The expected texts below rely
// on these: lit is 1, while twosided, drawmode and animtype are 0.
GameKitMaterialSettings Material(const char16_t* name, int matnum)
{
    GameKitMaterialSettings m;
    m.name = name;
    m.matnum = matnum;
    return m;
}

TEST(GameKitOverrideScript, MaterialSettingsReplaceTheTableOrFollowTheModelLine)
{
    GameKitMaterialSettings wood = Material(u"wood", 1);
    wood.colormap = u"tex/oak.jpg";
    wood.opacitymap = u"tex/oak_a.png";
    wood.cutoutmap = u"tex/oak_c.dds";
    wood.twosided = 1;
    wood.drawmode = 2;
    std::u16string out;
    // With false, the sofa's existing table is replaced as a whole: cloth is not in the list
    // passed, so it disappears and is not merged with wood.
    ASSERT_EQ(GameKitRewriteMaterials(kScript, u"PIECE_CLASSES.sofa", {wood}, false, &out),
              GameKitOverrideRewrite::Rewritten);
    const std::u16string block = u"  modelSettings = {\n"
                                 u"      [\"wood\"] = {\n"
                                 u"        colormap = \"tex/oak.jpg\",\n"
                                 u"        opacitymap = \"tex/oak_a.png\",\n"
                                 u"        cutoutmap = \"tex/oak_c.dds\",\n"
                                 u"        matnum = 1,\n"
                                 u"        twosided = 1,\n"
                                 u"        lit = 1,\n"
                                 u"        drawmode = 2,\n"
                                 u"      },\n"
                                 u"  },\n";
    const size_t from = kScript.find(u"  modelSettings = {");
    // The search includes "seat" because the lamp entry comes first and has a layoutClass line
    // too. The replaced range runs up to this line and so takes in the table's closing brace.
    const size_t to = kScript.find(u"  layoutClass = \"seat\"");
    EXPECT_EQ(out, kScript.substr(0, from) + block + kScript.substr(to)) << "animtype 0: no animation lines";

    GameKitMaterialSettings glass = Material(u"glass", 0);
    // A nonzero animtype brings out the full group of animation lines, with unset values written
    // as zero and animspeed 0.5 as 0.500000. Texture maps left unset get no line.
    glass.animtype = 1;
    glass.numframes = 4;
    glass.animspeed = 0.5;
    // With true, a new table is inserted, as the lamp has none. out still holds the sofa result,
    // so the call must overwrite it, not append.
    ASSERT_EQ(GameKitRewriteMaterials(kScript, u"PIECE_CLASSES.lamp", {glass}, true, &out),
              GameKitOverrideRewrite::Rewritten);
    const std::u16string after = u"  model = \"old/lamp.model\",\n";
    // Just past the newline of the model line, so the new table lands between model and
    // layoutClass.
    const size_t split = kScript.find(after) + after.size();
    EXPECT_EQ(out, kScript.substr(0, split) +
                       u"  modelSettings = {\n"
                       u"      [\"glass\"] = {\n"
                       u"        matnum = 0,\n"
                       u"        twosided = 0,\n"
                       u"        lit = 1,\n"
                       u"        drawmode = 0,\n"
                       u"        animtype = 1,\n"
                       u"        animloop = 0,\n"
                       u"        numframes = 4,\n"
                       u"        numstrips = 0,\n"
                       u"        animspeed = 0.500000,\n"
                       u"        animarg = 0.000000,\n"
                       u"        animarg2 = 0.000000,\n"
                       u"      },\n"
                       u"  },\n" +
                       kScript.substr(split));
}

TEST(GameKitOverrideScript, MaterialFailures)
{
    // Complete enough for inserting a new table, so the BadPath and ClassNotFound cases that use
    // it can fail only through the texture path or the class id.
    const std::u16string noSettings = u"PIECE_CLASSES.lamp = {\n  model = \"m\",\n  layoutClass = \"l\",\n}\n";
    const std::u16string noLayout = u"PIECE_CLASSES.lamp = {\n  modelSettings = {\n  },\n}\n";
    // The model value is followed directly by the closing brace; without a comma after it the new
    // table has no place to go, and the result is NotWritten.
    const std::u16string noComma = u"PIECE_CLASSES.lamp = { model = \"m\" }\n";
    GameKitMaterialSettings hostile = Material(u"m", 0);
    hostile.colormap = u"../../x.jpg";
    const struct
    {
        const char* name;
        std::u16string text;
        bool isNew;
        GameKitMaterialSettings material;
        GameKitOverrideRewrite result;
    } cases[] = {
        {"no settings table", noSettings, false, Material(u"m", 0), GameKitOverrideRewrite::Malformed3},
        {"no layout class", noLayout, false, Material(u"m", 0), GameKitOverrideRewrite::Malformed4},
        {"new table, no comma", noComma, true, Material(u"m", 0), GameKitOverrideRewrite::NotWritten},
        {"texture outside the root", noSettings, true, hostile, GameKitOverrideRewrite::BadPath},
        {"class not found", noSettings, true, Material(u"m", 0), GameKitOverrideRewrite::ClassNotFound},
    };
    for (const auto& c : cases) {
        std::u16string out = u"untouched";
        // The case name selects the class id here. If that case is renamed in the table alone, it
        // runs with the lamp and no longer gives ClassNotFound.
        const char16_t* classId = std::string(c.name) == "class not found" ? u"PIECE_CLASSES.rug" : u"PIECE_CLASSES.lamp";
        EXPECT_EQ(GameKitRewriteMaterials(c.text, classId, {c.material}, c.isNew, &out), c.result) << c.name;
        EXPECT_EQ(out, u"untouched") << c.name;
    }
}

// GoogleTest wants one fixture class per suite, and the tests above use plain TEST, so the test
// that needs the script engine gets a suite of its own.
class GameKitOverrideScriptLoad : public GameKitPiecesTest
{
};

TEST_F(GameKitOverrideScriptLoad, AHostilePathLoadsAsTheModelName)
{
    const std::u16string hostile = u"x\" ) os.exit() --";
    std::u16string out;
    ASSERT_EQ(GameKitRewriteModel(kScript, u"PIECE_CLASSES.lamp", hostile, &out), GameKitOverrideRewrite::Rewritten);
    // Runs the rewritten text as a script. A quote left unescaped would end the model string after
    // x and leave the rest of the path to be parsed as code.
    ASSERT_EQ(engine->runBuffer(Narrow(out.c_str()).c_str(), 0, "LabZoneGameKit"), 0);
    const ScriptValue lamp = engine->getTableValue(engine->getGlobal("PIECE_CLASSES"), ScriptValue("lamp"));
    ASSERT_TRUE(lamp.isTable());
    // The engine gives back the path without backslashes, so the escaping is undone on loading and
    // the name arrives exactly as chosen.
    EXPECT_EQ(GameKitText(engine->getTableValue(lamp, ScriptValue("model"))), hostile);
    EXPECT_EQ(GameKitText(engine->getTableValue(lamp, ScriptValue("layoutClass"))), u"light");
}

}  // namespace
