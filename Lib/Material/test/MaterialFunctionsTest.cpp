// The text forms of materials: XML elements both ways, script tables, the printed forms, and the
// name tables.
#include "Fid/Fid.h"
#include "Material/MaterialFunctions.h"
#include "Material/PixMaterialFactory.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Script/ScriptValue.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "Env/PoxHashingEnvironment.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes the printed text out of the buffer as a string. The chain handed over by getTbufChain is
// deleted here, so each buffer is read once.
std::u16string Text(PoPrintableTbufChain& out)
{
    PoTbufChain* chain = out.getTbufChain();
    // With no chain there is nothing to copy or delete, and the text is empty.
    if (chain == nullptr)
        return u"";
    // The chain's length is in bytes and a character takes two, so the string gets half that many
    // characters, while the copy below asks for the full byte length.
    std::u16string text(chain->chainLength() / 2, u'\0');
    chain->copyChainData(0, text.data(), chain->chainLength());
    TbufChainDelete(chain, __FILE__, __LINE__);
    return text;
}

// The factory is neither started nor given an environment, file system or queue. Making materials
// and setting their properties works without them, and that is as much as the text forms need.
class MaterialFunctionsTest : public ::testing::Test
{
protected:
    MaterialFunctionsTest()
    {
        FidEnableFidsInThread();
        pox = NewImpMaterialFactory1();
        f = pox->factory();
    }
    ~MaterialFunctionsTest() override { f->destroy(); }
    PoxMaterialFactory* pox;
    PixMaterialFactory* f;
};

TEST_F(MaterialFunctionsTest, XmlReadAndWrite)
{
    PoXmlElement* root = NewXmlElement();
    root->setTag(u"brick");
    AddWcharSubElement_(__FILE__, __LINE__, root, u"colormap", u"walls/brick");
    AddWcharSubElement_(__FILE__, __LINE__, root, u"reflectivitymap", u"env");
    // Bools are written as numbers in the XML: 0 reads as false, and any other number, such as the
    // 2 for fog, should read as true, not just 1.
    AddIntSubElement(root, u"lit", 0);
    AddIntSubElement(root, u"fog", 2);
    AddDoubleSubElement(root, u"alpha", 0.5);
    AddWcharSubElement_(__FILE__, __LINE__, root, u"diffuse", u"#ff8000");
    // A negative filter mode goes through unchanged: reading checks the id of a property, not the
    // range of its value.
    AddIntSubElement(root, u"filtermode", -3);
    PixMaterial* m = f->newMaterial(u"m", StringId());
    WChar error[200] = {};
    EXPECT_EQ(ConfigureMaterialFromXml(root, m, error, 200, GetStringId(u"model")), 0);
    EXPECT_EQ(std::u16string(m->mapProp(MaterialColorMap)), u"walls/brick");
    EXPECT_EQ(std::u16string(m->mapProp(MaterialReflectivityMap)), u"env");
    // Set to true beforehand, so the false below has to come from the material.
    bool b = true;
    EXPECT_EQ(m->getBoolProp(MaterialLit, &b), 0);
    EXPECT_FALSE(b);
    EXPECT_TRUE(m->boolProp(MaterialFog));
    // The XML has no such element, so the property stays unset rather than being stored as false.
    EXPECT_EQ(m->getBoolProp(MaterialZTest, nullptr), 1);
    EXPECT_EQ(m->floatProp(MaterialAlpha), 0.5f);
    // Six hex digits fill the low 24 bits and leave the top byte zero, so '#ff8000' becomes
    // 0x00FF8000.
    EXPECT_EQ(m->colorProp(MaterialDiffuse), 0xFF8000u);
    EXPECT_EQ(m->getColorProp(MaterialAmbient, nullptr), 1);
    EXPECT_EQ(m->intProp(MaterialFilterMode), -3);

    // Written back: the same values; colours as "#%06x" of the low 24 bits.
    m->setColorProp(MaterialAmbient, 0x80123456);
    PoXmlElement* out = NewXmlElement();
    out->setTag(u"copy");
    MaterialToXml(m, out);
    EXPECT_EQ(std::u16string(out->searchTreeForStringValue(u"ambient", -1)), u"#123456");
    // A property set to 0 is still written; being set decides, not the value.
    EXPECT_EQ(std::u16string(out->searchTreeForStringValue(u"lit", -1)), u"0");
    PixMaterial* back = f->newMaterial(u"back", StringId());
    EXPECT_EQ(ConfigureMaterialFromXml(out, back, error, 200, StringId()), 0);
    EXPECT_EQ(back->colorProp(MaterialAmbient), 0x123456u);
    EXPECT_EQ(back->intProp(MaterialFilterMode), -3);
    EXPECT_EQ(std::u16string(back->mapProp(MaterialReflectivityMap)), u"env");

    // Without a colour map: the error text names the element and the model.
    PoXmlElement* bare = NewXmlElement();
    bare->setTag(u"glass");
    AddIntSubElement(bare, u"drawmode", 2);
    PixMaterial* none = f->newMaterial(u"none", StringId());
    // The result is 1 and the reason is in the buffer, whose size is passed along with it. The
    // model id serves the message, as the next call shows: without one the quotes are empty.
    EXPECT_EQ(ConfigureMaterialFromXml(bare, none, error, 200, GetStringId(u"house")), 1);
    EXPECT_EQ(std::u16string(error), u"material description 'glass' for 'house' has no 'colormap' entity");
    EXPECT_EQ(ConfigureMaterialFromXml(bare, none, error, 200, StringId()), 1);
    EXPECT_EQ(std::u16string(error), u"material description 'glass' for '' has no 'colormap' entity");
    // The child elements aren't deleted one by one; the test deletes the three roots it made.
    for (PoXmlElement* e : {root, out, bare})
        e->deleteMe();
    for (PixMaterial* x : {m, back, none})
        x->releaseMaterial();
}

TEST_F(MaterialFunctionsTest, PrintedForms)
{
    PixMaterial* m = f->newMaterial(u"m", StringId());
    m->setMapProp(MaterialColorMap, u"a");
    m->setBoolProp(MaterialTwoSided, true);
    m->setFloatProp(MaterialAlpha, 0.25f);
    // Colours print as signed numbers: 0xFF000001 is 4278190081, and less 4294967296 that is
    // -16777215.
    m->setColorProp(MaterialDiffuse, 0xFF000001);
    m->setIntProp(MaterialDrawModeProp, 2);
    PoPrintableTbufChain table(__FILE__, __LINE__);
    PrintMaterialTable(m, &table);
    // Just the properties that were set appear, grouped as maps, bools, floats, colours and ints.
    // The table form ends its entries with commas, and the values form below puts the given name
    // in front and ends them with semicolons.
    EXPECT_EQ(Text(table), u"{\n  colormap = \"a\",\n  twosided = 1,\n  alpha = 0.25,\n  diffuse = -16777215,\n"
                           u"  drawmode = 2,\n}\n");
    PoPrintableTbufChain values(__FILE__, __LINE__);
    PrintMaterialValues(m, &values, u"mat");
    EXPECT_EQ(Text(values), u"  mat.colormap = \"a\";\n  mat.twosided = 1;\n  mat.alpha = 0.25;\n"
                            u"  mat.diffuse = -16777215;\n  mat.drawmode = 2;\n");
    PoPrintableTbufChain decl(__FILE__, __LINE__);
    PrintMaterialStruct(&decl, u"MaterialDesc");
    const std::u16string d = Text(decl);
    // rfind with position 0 can match just at the start, so this checks how the text begins.
    // Unlike the other two forms, the struct needs no material and lists properties whether set or
    // not.
    EXPECT_EQ(d.rfind(u"struct MaterialDesc {\n  char const * colormap; /* map 0 */\n", 0), 0u);
    EXPECT_NE(d.find(u"  bool lightmap; /* bool 6 */\n"), std::u16string::npos);
    EXPECT_NE(d.find(u"  unsigned int emissive; /* 0xaarrggbb color 3 */\n"), std::u16string::npos);
    EXPECT_NE(d.find(u"  int filtermode; /* int 5 */\n}\n"), std::u16string::npos);
    size_t lines = 0;
    for (char16_t c : d)
        lines += c == u'\n' ? 1 : 0;
    // Two lines for the opening and the closing brace, then 5 maps, 7 bools, 4 floats, 4 colours
    // and 6 ints: 28 lines. A new property changes its term here.
    EXPECT_EQ(lines, 2u + 5 + 7 + 4 + 4 + 6);
    m->releaseMaterial();
}

TEST_F(MaterialFunctionsTest, NameTables)
{
    EXPECT_EQ(MaterialBoolPropName(0), GetStringId(u"AffectedByAmbientLight"));
    // 7 is the first id past the last bool. Ids outside the table give the null id, as does -1 for
    // a colour below.
    EXPECT_EQ(MaterialBoolPropName(7), StringIdNull);
    EXPECT_EQ(MaterialMapPropName(4), GetStringId(u"Reflectivity"));
    EXPECT_EQ(MaterialIntPropName(5), GetStringId(u"TextureFilterMode"));
    EXPECT_EQ(MaterialColorPropName(-1), StringIdNull);
    // Map 4 has two names: 'Reflectivity' in the name table and the lower-case key
    // 'reflectivitymap' that the XML uses.
    EXPECT_EQ(std::u16string(MaterialMapKey(4)), u"reflectivitymap");
    PixMaterial* m = f->newMaterial(u"m", StringId());
    // The names of the two animation arguments depend on the material's current type, frames and
    // strips; a null text stands for an argument without a name.
    struct Case
    {
        int type, frames, strips;
        const char16_t* arg1;
        const char16_t* arg2;
    };
    // The counts matter as well as the type: type 5 names its first argument with one frame but
    // not with two, and type 6 names its second with 1 frame and 4 strips but not with 2 and 2.
    // Type 9 gets the same general names as type 0.
    const Case cases[] = {
        {0, 1, 1, u"AnimationArg", u"AnimationArg2"},  {1, 1, 1, u"AnimationAngle", u"AnimationInset"},
        {2, 1, 1, u"AnimationWhich", nullptr},         {3, 1, 1, nullptr, nullptr},
        {5, 1, 1, u"AnimationSpeedAdjust", nullptr},   {5, 2, 1, nullptr, nullptr},
        {6, 1, 4, nullptr, u"AnimationInset"},         {6, 2, 2, nullptr, nullptr},
        {7, 1, 1, u"AnimationAngle", u"AnimationAmplitude"}, {9, 1, 1, u"AnimationArg", u"AnimationArg2"},
    };
    // One material serves for the whole table, so each row sets all three properties; otherwise
    // values of the row before would decide the names.
    for (const Case& c : cases) {
        m->setIntProp(MaterialAnimType, c.type);
        m->setIntProp(MaterialNumFrames, c.frames);
        m->setIntProp(MaterialNumStrips, c.strips);
        EXPECT_EQ(MaterialFloatPropName(m, 2), c.arg1 != nullptr ? GetStringId(c.arg1) : StringIdNull) << c.type;
        EXPECT_EQ(MaterialFloatPropName(m, 3), c.arg2 != nullptr ? GetStringId(c.arg2) : StringIdNull) << c.type;
    }
    EXPECT_EQ(MaterialFloatPropName(m, 0), GetStringId(u"Alpha"));
    // Floats end at 3, so 4 has no name whatever the animation type is.
    EXPECT_EQ(MaterialFloatPropName(m, 4), StringIdNull);
    m->releaseMaterial();
}

} // namespace
