// The Flash property table: its bounds and its listeners.
#include "GuiMan/GuiManFlashProps.h"

#include "NarrowText.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct PropListener final : PixGuiManFlashPropListener
{
    void onFlashPropChanged(GuiManFlashPropEntry* entry, const StringId& value) override
    {
        heard.push_back(NarrowText(entry->name.chars()) + "=" + (value.isNull() ? "" : NarrowText(value.chars())));
    }
    std::vector<std::string> heard;
};

StringId Id(const std::string& s)
{
    return StringId(std::u16string(s.begin(), s.end()).c_str());
}

TEST(FlashProps, ListenersHearChangesAndAnExistingValueAtOnce)
{
    GuiManFlashProps props;
    PropListener a, b;
    props.addFlashPropListener(&a, Id("hud"), Id("1"));
    props.setFlashProp(Id("hud"), Id("2"));
    EXPECT_TRUE(props.find(Id("hud"))->pending);
    props.addFlashPropListener(&b, Id("hud"), Id("1"));
    props.setFlashProp(Id("hud"), Id("2"));
    props.setFlashProp(Id("other"), Id("x"));
    EXPECT_EQ(a.heard, (std::vector<std::string>{"hud=2"}));
    EXPECT_EQ(b.heard, (std::vector<std::string>{"hud=2"}));
    props.removeFlashPropListener(&a);
    props.removeFlashPropListener(&b);
    EXPECT_EQ(props.find(Id("hud")), nullptr);
}

TEST(FlashProps, TheTwentyFirstNameAndTheEleventhListenerAreRefused)
{
    GuiManFlashProps props;
    std::vector<PropListener> listeners(11);
    for (int i = 0; i < 20; ++i)
        props.addFlashPropListener(&listeners[0], Id("p" + std::to_string(i)), Id("v"));
    props.addFlashPropListener(&listeners[0], Id("p20"), Id("v"));
    EXPECT_EQ(props.find(Id("p20")), nullptr);
    EXPECT_NE(props.find(Id("p19")), nullptr);
    for (int i = 1; i < 11; ++i)
        props.addFlashPropListener(&listeners[i], Id("p0"), Id("v"));
    props.setFlashProp(Id("p0"), Id("w"));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(listeners[i].heard.size(), 1u) << i;
    EXPECT_TRUE(listeners[10].heard.empty());
    // A freed name makes room for another.
    props.removeFlashPropListener(&listeners[0]);
    props.addFlashPropListener(&listeners[0], Id("p20"), Id("v"));
    EXPECT_NE(props.find(Id("p20")), nullptr);
}

TEST(FlashProps, LongValuesAreCutTo1024UnitsWithALogLine)
{
    GuiManFlashProps props;
    PropListener a;
    props.addFlashPropListener(&a, Id("hud"), Id(""));
    TestLogCapture log(u"GuiMan");
    props.setFlashProp(Id("hud"), Id(std::string(5000, 'x')));
    ASSERT_EQ(a.heard.size(), 1u);
    EXPECT_EQ(a.heard[0], "hud=" + std::string(1024, 'x'));
    EXPECT_TRUE(log.has(u"Flash property value cut to 1024 units\n", 2));
    props.setFlashProp(Id("hud"), Id(std::string(1024, 'y')));
    EXPECT_EQ(a.heard.back(), "hud=" + std::string(1024, 'y'));
    EXPECT_EQ(log.lines.size(), 1u);
}

} // namespace
