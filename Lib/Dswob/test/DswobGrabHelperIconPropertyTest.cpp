// The grab helper's icon property: its descriptor and default, accepted and refused values, the
// change sent once by the source of truth under the helper's code, received records, and the
// notice or dirty flag a set gives depending on whether the helper operates.
#include "Dswob/DswobGrabHelperIconProperty.h"

#include <gtest/gtest.h>

#include <string>

namespace {

EdpropValue File(const char16_t* name)
{
    EdpropValue value{};
    value.type = EdpropTypeFilename;
    value.filename = StringIdToStringIdLeaky(GetStringId(name));
    return value;
}

std::u16string Text(const StringIdLeaky& s)
{
    return s.isNull() ? std::u16string() : std::u16string(s.chars());
}

TEST(DswobGrabHelperIconProperty, DescriptorAndDefault)
{
    DswobGrabHelperIconProperty icon;
    EXPECT_EQ(std::u16string(icon.name()), u"DswobGrabHelper");
    EXPECT_EQ(icon.numEdprops(), 1u);
    const EdpropTypeDesc* desc = icon.edpropTypeDescs();
    EXPECT_EQ(desc->type, EdpropTypeFilename);
    EXPECT_EQ(std::u16string(desc->editableId), u"icon");
    EXPECT_EQ(desc->filename.maxLength, 192u);
    EXPECT_EQ(std::u16string(icon.category(0)), u"Uncategorized");
    EdpropValue value{};
    ASSERT_TRUE(icon.defaultEdpropValue(0, &value));
    EXPECT_EQ(value.type, EdpropTypeFilename);
    EXPECT_EQ(Text(value.filename), u"Icon/ico_blank.png");
    EXPECT_FALSE(icon.defaultEdpropValue(1, &value));
    EXPECT_FALSE(icon.getEdpropValue(1, &value));

    icon.resetToDefaults(nullptr);
    ASSERT_TRUE(icon.getEdpropValue(0, &value));
    EXPECT_EQ(Text(value.filename), u"Icon/ico_blank.png");
}

TEST(DswobGrabHelperIconProperty, SetAnswers)
{
    DswobGrabHelperIconProperty icon;
    EdpropValue number{};
    number.type = EdpropTypeIntegerRange;
    const std::u16string tooLong(192, u'x');
    struct Case
    {
        const char* what;
        u32 index;
        EdpropValue value;
        EdpropSetResult result;
    };
    const Case cases[] = {
        {"a file", 0, File(u"Icon/ball.png"), EdpropSetResultOk},
        {"another index", 1, File(u"Icon/ball.png"), EdpropSetResultUnidentifiableEdprop},
        {"another type", 0, number, EdpropSetResultUnusableValue},
        {"192 characters", 0, File(tooLong.c_str()), EdpropSetResultUnusableValue},
    };
    for (const Case& c : cases)
        EXPECT_EQ(icon.setEdpropValue(c.index, c.value), c.result) << c.what;
    EdpropValue value{};
    ASSERT_TRUE(icon.getEdpropValue(0, &value));
    EXPECT_EQ(Text(value.filename), u"Icon/ball.png");
}

TEST(DswobGrabHelperIconProperty, ChangeIsSentOnceUnderTheHelpersCode)
{
    DswobGrabHelperIconProperty icon;
    int notices = 0;
    icon.setChangeNotice([&] { ++notices; });
    // Not operating: the record is flagged dirty until the next step.
    ASSERT_EQ(icon.setEdpropValue(0, File(u"Icon/a.png")), EdpropSetResultOk);
    EXPECT_TRUE(icon.dirty());
    EXPECT_EQ(notices, 0);
    icon.step();
    EXPECT_FALSE(icon.dirty());
    // Operating: the host is told at once.
    icon.setOperating(true);
    ASSERT_EQ(icon.setEdpropValue(0, File(u"Icon/b.png")), EdpropSetResultOk);
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(icon.dirty());

    DswobGrabHelperDasp record{};
    ASSERT_TRUE(icon.takeChange(128, &record));
    EXPECT_EQ(record.code, 128u * 256u + 32u);
    EXPECT_EQ(Text(record.icon.filename), u"Icon/b.png");
    EXPECT_FALSE(icon.takeChange(128, &record));
}

TEST(DswobGrabHelperIconProperty, ReceivedRecords)
{
    DswobGrabHelperIconProperty icon;
    DswobGrabHelperDasp record{};
    record.code = 32;
    record.icon.filename = StringIdToStringIdLeaky(GetStringId(u"Icon/c.png"));
    icon.receiveDasp(record);
    EXPECT_TRUE(icon.dirty());
    EXPECT_EQ(Text(icon.filename()), u"Icon/c.png");
    EXPECT_FALSE(icon.changed());  // a received icon is not sent again
    // Another arm leaves the icon.
    record.code = 33;
    record.icon.filename = StringIdToStringIdLeaky(GetStringId(u"Icon/d.png"));
    icon.receiveDasp(record);
    EXPECT_EQ(Text(icon.filename()), u"Icon/c.png");
}

}  // namespace
