// Marshalled state records shown as editable objects.
#include "Marshal/MarshalEdpropHelper.h"

#include "Marshal/FormatStringMarshaller.h"
#include "Math/Triple.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Keeps the child numbers in call order, so a test can compare whole vectors and catch a missing
// or doubled notification. Change notices are expected to carry a null name.
struct Heard final : PixMarshalEdpropListener
{
    void edpropChanged(u32 child, const StringId& name) override
    {
        changed.push_back(child);
        EXPECT_TRUE(name.isNull());
    }
    void edpropWillBeRead(u32 child, const StringId&) override { read.push_back(child); }
    std::vector<u32> changed, read;
};

// Holds one helper with a single state slot, already added but without a record until a test calls
// setState(). The test owns the record, and it has to outlive the reads and writes made through
// child().
struct Fixture
{
    explicit Fixture(const WChar* format)
        : marshaller(NewFormatStringMarshaller(format)), helper(NewMarshalEdpropHelper())
    {
        helper->setListener(&heard);
        helper->setEdpropFlagging(false);
        index = helper->addState(GetStringId(u"persistentSimulatorState"));
    }
    ~Fixture()
    {
        // The helper goes first, while the marshaller given to its states still exists. The
        // listener is a member, so it is destroyed only after this body has run.
        helper->deleteMe();
        marshaller->deleteMe();
    }
    // Looks the slot up on each call.
    PixEditableObject* child() { return helper->editableObject()->child(index); }

    PixMarshaller* marshaller;
    PixMarshalEdpropHelper* helper;
    Heard heard;
    u32 index = 0;
};

std::u16string nameOf(const EdpropTypeDesc& d)
{
    return d.name;
}

TEST(MarshalEdpropHelper, NamedFieldsBecomeEdprops)
{
    struct
    {
        const WChar* format;
        std::vector<std::u16string> names;
        std::vector<EdpropType> types;
        // Byte positions follow natural alignment: in "%B%{x}0,10u" the unnamed bool takes byte 0
        // and the u32 starts at 4, and in the third case the double after a u32 starts at 8.
        // Unnamed fields and the L field give no edprop but still take up room, which is why
        // "after" sits at 4.
        std::vector<u32> offsets;  // checked through reads
    } const cases[] = {
        {u"%{numSips}0,255u", {u"numSips"}, {EdpropTypeIntegerRange}, {0}},
        {u"%B%{x}0,10u", {u"x"}, {EdpropTypeIntegerRange}, {4}},
        {u"%{a}0,10u%{b}-1,1,0.1f", {u"a", u"b"}, {EdpropTypeIntegerRange, EdpropTypeFloatRange}, {0, 8}},
        {u"%0.0,10.0,0.01f%-5.0,5.0,0.01f", {}, {}, {}},
        {u"%{wait}L%{after}0,9u", {u"after"}, {EdpropTypeIntegerRange}, {4}},
    };
    for (const auto& c : cases) {
        Fixture f(c.format);
        u8 record[64] = {};
        // Sets only the lowest byte of each field, which a little-endian u32 reads back as 10 + i.
        // For a double the same byte makes no useful number, so the loop below compares values for
        // integer fields only.
        for (size_t i = 0; i < c.offsets.size(); ++i)
            record[c.offsets[i]] = static_cast<u8>(10 + i);
        f.helper->setState(f.index, f.marshaller, record);
        PixEditableObject* child = f.child();
        ASSERT_EQ(child->numEdprops(), c.names.size());
        WChar kind[EditableObjectKindTextSize];
        EXPECT_EQ(std::u16string(child->kindText(kind)), u"EDSObjectTramp");
        for (u32 i = 0; i < child->numEdprops(); ++i) {
            const EdpropTypeDesc& d = child->edpropTypeDescs()[i];
            EXPECT_EQ(nameOf(d), c.names[i]);
            EXPECT_EQ(d.type, c.types[i]);
            EXPECT_EQ(std::u16string(d.category), u"Uncategorized");
            EdpropValue v;
            ASSERT_TRUE(child->getEdpropValue(i, &v));
            if (d.type == EdpropTypeIntegerRange) {
                EXPECT_EQ(v.integerRange, static_cast<s32>(10 + i));
            }
        }
        // One notification per getEdpropValue(); asking for counts, descriptions or kind text adds
        // none.
        EXPECT_EQ(f.heard.read.size(), c.names.size());
    }
    Fixture f(u"%{numSips}0,255u");
    u8 record[8] = {};
    f.helper->setState(f.index, f.marshaller, record);
    const EdpropTypeDesc& d = f.child()->edpropTypeDescs()[0];
    EXPECT_EQ(d.integerRange.minimum, 0);
    EXPECT_EQ(d.integerRange.maximum, 255);
    EXPECT_EQ(d.flags, 0u);
}

TEST(MarshalEdpropHelper, WritesGoIntoTheRecordAndTheListenerHearsThem)
{
    Fixture f(u"%{a}0,10u%{b}-1,1,0.1f%{t}4s%{p}Q%{id}D");
    // Has to match the format field by field, since the helper writes by offset: a at 0, b at 8, t
    // at 16, p at 24 with its doubles from 32, and id at 56.
    struct
    {
        u32 a;
        double b;
        WChar t[4];
        struct
        {
            u8 present;
            double x, y, z;
        } p;
        u64 id;
    } record{};
    f.helper->setState(f.index, f.marshaller, &record);
    PixEditableObject* child = f.child();
    ASSERT_EQ(child->numEdprops(), 5u);
    EdpropValue wrongType;
    wrongType.type = EdpropTypeIntegerRange;
    wrongType.integerRange = 3;
    // A value of the wrong type is refused before anything happens: the record keeps its 0.0 and
    // the listener hears nothing.
    EXPECT_EQ(child->setEdpropValue(1, wrongType), EdpropSetResultUnusableValue);
    EXPECT_EQ(record.b, 0.0);
    EXPECT_TRUE(f.heard.changed.empty());
    EdpropValue half;
    half.type = EdpropTypeFloatRange;
    half.floatRange = 0.5f;
    EXPECT_EQ(child->setEdpropValue(1, half), EdpropSetResultOk);
    EXPECT_EQ(record.b, 0.5);
    // The listener gets the slot number, not the index of the edprop written, which was 1.
    EXPECT_EQ(f.heard.changed, std::vector<u32>{f.index});
    EdpropValue text;
    text.type = EdpropTypeString;
    // A 4s field holds three characters and the terminator, so "abcdef" is cut to "abc".
    text.string = StringIdToStringIdLeaky(GetStringId(u"abcdef"));
    EXPECT_EQ(child->setEdpropValue(2, text), EdpropSetResultOk);
    EXPECT_EQ(std::u16string(record.t), u"abc");
    EdpropValue pos;
    pos.type = EdpropTypeCartesianPos;
    pos.cartesianPos = Triple(1, 2, 3);
    EXPECT_EQ(child->setEdpropValue(3, pos), EdpropSetResultOk);
    // Writing a position also sets its presence byte, which was 0.
    EXPECT_EQ(record.p.present, 1);
    EXPECT_EQ(record.p.z, 3.0);
    EdpropValue id;
    id.type = EdpropTypeDoid;
    id.doid = 1000001;
    EXPECT_EQ(child->setEdpropValue(4, id), EdpropSetResultOk);
    EXPECT_EQ(record.id, 1000001u);
    // Five edprops have indexes 0 to 4, so 5 is the first one out of range.
    EXPECT_EQ(child->setEdpropValue(5, id), EdpropSetResultUnidentifiableEdprop);
    EdpropValue back;
    ASSERT_TRUE(child->getEdpropValue(3, &back));
    EXPECT_EQ(back.cartesianPos.y(), 2.0);
    EXPECT_FALSE(child->getEdpropValue(9, &back));
}

TEST(MarshalEdpropHelper, ChildSlotsAndSharedSets)
{
    Fixture f(u"%{a}0,10u");
    u32 r1 = 1, r2 = 2;
    const u32 second = f.helper->addState(GetStringId(u"other"));
    EXPECT_EQ(second, 1u);
    f.helper->setState(f.index, f.marshaller, &r1);
    f.helper->setState(second, f.marshaller, &r2);
    PixEditableObject* root = f.helper->editableObject();
    EXPECT_EQ(root->edpropTypeDescs(), nullptr);
    EXPECT_EQ(root->child(0)->edpropTypeDescs(), root->child(1)->edpropTypeDescs());  // one set
    // Removal empties the slot instead of closing the gap: the count stays 2, child 1 keeps its
    // number, and the next addState() gets 0 again.
    f.helper->removeState(0);
    EXPECT_EQ(root->numChildren(), 2u);
    EXPECT_EQ(std::u16string(root->childEditableName(0)), u"empty");
    EXPECT_EQ(root->child(0)->numEdprops(), 0u);
    EXPECT_EQ(f.helper->addState(GetStringId(u"again")), 0u);
    EXPECT_EQ(std::u16string(root->childEditableName(0)), u"again");
    EXPECT_EQ(root->child(0)->numEdprops(), 0u);  // no state yet
    EXPECT_EQ(f.helper->dynamicChildren()->numChildren(), 2u);
    // The id set on the helper shows on the root and on its children alike.
    f.helper->setEditableId(42);
    EXPECT_EQ(root->doid(), 42u);
    EXPECT_EQ(root->child(1)->doid(), 42u);
    WChar kind[EditableObjectKindTextSize];
    EXPECT_EQ(std::u16string(root->kindText(kind)), u"EDSEdpropHelper");
}

}  // namespace
