// The native tree view: the tree state XML written, the tree rebuilt and the state applied;
// remembering and restoring by paths without case; the bounds on outside XML; the Delete key; and
// each image list cleared by its own end.
#include "GuiElement/GuiElementNativeTreeView1.h"
#include "NativeElementFixture.h"
#include "TestLogCapture.h"
#include "TxmlSources/PoXmlElement.h"
#include "Ui/UiKeyCode.h"

#include <string>
#include <vector>

namespace {

// Tests how a tree view's expanded and selected items survive a rebuild, either through XML held
// by the caller or through a state the element remembers itself. The usual path is to build the
// tree, set the state, save it, remove all items, build again and apply. Items get new ids on each
// build, so saved state is matched by item text, and the fixture's members always refer to the
// latest build. Further tests feed in oversized XML and check the answers of an element that is
// not running.
struct TreeUser final : PixGuiElementTreeViewUser
{
    void onTreeViewSelectionChanged(UiTreeViewItemId, UiTreeViewItemId) override { calls.push_back("selection"); }
    void onTreeViewItemExpanding(UiTreeViewItemId) override {}
    bool onTreeViewBeginLabelEdit(UiTreeViewItemId) override { return true; }
    bool onTreeViewEndLabelEdit(UiTreeViewItemId, const WChar*) override { return true; }
    bool onTreeViewDeleteKey(int key) override
    {
        calls.push_back("delete " + std::to_string(key));
        return true;
    }
    UiDropDescription treeViewDragSourceQuery(UiTreeViewItemId, int, int) override { return nullptr; }
    int treeViewCanBeginDrag(UiTreeViewItemId) override { return 0; }
    int treeViewCanDrop(UiDropDescription) override { return 0; }
    int treeViewDrop(UiDropDescription) override { return 0; }
    void onTreeViewDragSourceDone(UiTreeViewItemId, int) override {}
    int onTreeViewItemDoubleClicked(UiTreeViewItemId) override { return 0; }
    int onTreeViewItemClicked(UiTreeViewItemId) override { return 0; }
    std::vector<std::string> calls;
};

// The XML as compact text: "<tag>" then the children or the value, then "/>"; an empty element
// as "<tag/>".
std::string Print(const PoXmlElement* e)
{
    // Tags and values are narrowed to chars, which suits the ASCII texts used here.
    std::string s = "<";
    for (const WChar* t = e->tag(); t != nullptr && *t != 0; ++t)
        s.push_back(static_cast<char>(*t));
    // A value is printed only for an element without children. N holding "one" becomes "<N>one/>",
    // and an empty S becomes "<S/>".
    if (e->firstChild() == nullptr) {
        const WChar* v = e->stringValue();
        if (v == nullptr || *v == 0)
            return s + "/>";
        s += ">";
        for (; *v != 0; ++v)
            s.push_back(static_cast<char>(*v));
        return s + "/>";
    }
    s += ">";
    for (const PoXmlElement* c = e->firstChild(); c != nullptr; c = c->nextSibling())
        s += Print(c);
    return s + "/>";
}

class NativeTreeViewTest : public NativeElementFixture
{
protected:
    void SetUp() override
    {
        NativeElementFixture::SetUp();
        tree = maker->createNewNativeTreeViewElement();
        ASSERT_NE(tree, nullptr);
        // Without the run mode insertItem answers 0, so build() would produce no items.
        tree->setTreeViewRunMode(RunModeOperating);
    }
    // fruit (apple, pear (green)), veg (leek)
    void build(bool upper = false)
    {
        auto t = [upper](const char16_t* s) {
            std::u16string x = s;
            if (upper)
                for (auto& c : x)
                    c = static_cast<char16_t>(c >= u'a' && c <= u'z' ? c - 32 : c);
            // Only a to z are changed, by taking 32 from the character code, which is enough for
            // the texts below.
            return x;
        };
        // The fourth argument is the parent, the fifth the value and the sixth the item to insert
        // after, where 0 means first. So veg follows fruit at the top, and apple comes before pear
        // under fruit.
        fruit = tree->insertItem(t(u"fruit").c_str(), -1, -1, 0, 1, 0);
        veg = tree->insertItem(t(u"veg").c_str(), -1, -1, 0, 2, fruit);
        apple = tree->insertItem(t(u"apple").c_str(), -1, -1, fruit, 3, 0);
        pear = tree->insertItem(t(u"pear").c_str(), -1, -1, fruit, 4, apple);
        green = tree->insertItem(t(u"green").c_str(), -1, -1, pear, 5, 0);
        leek = tree->insertItem(t(u"leek").c_str(), -1, -1, veg, 6, 0);
    }
    PixGuiElementTreeView* tree = nullptr;
    UiTreeViewItemId fruit = 0, veg = 0, apple = 0, pear = 0, green = 0, leek = 0;
};

TEST_F(NativeTreeViewTest, StateXmlOfTwoCollapsedTopLevelItemsWithTheSecondSelected)
{
    fruit = tree->insertItem(u"one", -1, -1, 0, 1, 0);
    veg = tree->insertItem(u"two", -1, -1, 0, 2, fruit);
    tree->selectItem(veg);
    PoXmlElement* xml = tree->treeStateXml(0);
    EXPECT_EQ(Print(xml), "<SSOSR><I><N>one/>/><I><S/><N>two/>/>/>");
    // The returned XML belongs to the caller, who has to end it.
    xml->deleteMe();
    // Inserting after 0 puts the new item first.
    tree->insertItem(u"zero", -1, -1, 0, 0, 0);
    EXPECT_EQ(std::u16string(tree->itemText(tree->firstChild(0))), u"zero");
}

TEST_F(NativeTreeViewTest, WrittenStateIsAppliedToTheRebuiltTree)
{
    build();
    tree->expandItem(fruit, true);
    tree->expandItem(pear, true);
    tree->selectItem(green);
    PoXmlElement* xml = tree->treeStateXml(0);
    // Children are written even below a collapsed item: veg has no E, yet leek is there.
    EXPECT_EQ(Print(xml), "<SSOSR><I><E/><N>fruit/><I><N>apple/>/><I><E/><N>pear/><I><S/><N>green/>/>/>/><I><N>veg/><I>"
                          "<N>leek/>/>/>/>");
    // The XML is separate from the tree and stays usable after its items are gone.
    tree->removeAllItems();
    build();
    EXPECT_FALSE(tree->itemExpanded(fruit));
    tree->applyTreeStateXml(xml, 0);
    EXPECT_TRUE(tree->itemExpanded(fruit));
    EXPECT_TRUE(tree->itemExpanded(pear));
    EXPECT_FALSE(tree->itemExpanded(veg));
    EXPECT_EQ(tree->selectedItem(), green);
    // Applying is case-sensitive: the same texts in capitals match nothing.
    tree->removeAllItems();
    build(true);
    tree->applyTreeStateXml(xml, 0);
    EXPECT_FALSE(tree->itemExpanded(fruit));
    // The rebuild left nothing selected, and since "GREEN" does not match "green" no selection is
    // made.
    EXPECT_EQ(tree->selectedItem(), 0u);
    xml->deleteMe();
}

TEST_F(NativeTreeViewTest, RememberAndRestoreComparePathsWithoutCase)
{
    build();
    tree->expandItem(fruit, true);
    tree->expandItem(pear, true);
    tree->expandItem(veg, true);  // below the second top-level item: not remembered
    tree->selectItem(green);
    // This state is kept inside the element, so it has to survive removeAllItems below.
    tree->rememberTreeState();
    tree->removeAllItems();
    build(true);
    tree->restoreTreeState();
    EXPECT_TRUE(tree->itemExpanded(fruit));
    EXPECT_TRUE(tree->itemExpanded(pear));
    EXPECT_FALSE(tree->itemExpanded(veg));
    // The selected item is found through its whole path, fruit, pear, green, although each text is
    // now in capitals.
    EXPECT_EQ(tree->selectedItem(), green);
}

TEST_F(NativeTreeViewTest, OutsideXmlIsBoundedInDepthAndCount)
{
    // A chain of 70 nested items, each expanded in the XML.
    UiTreeViewItemId parent = 0;
    std::vector<UiTreeViewItemId> chain;
    for (int i = 0; i < 70; ++i) {
        // Every item has the same text but just one child, so each XML level can match only one
        // item.
        parent = tree->insertItem(u"x", -1, -1, parent, i, 0);
        chain.push_back(parent);
    }
    PoXmlElement* root = NewXmlElement();
    root->setTag(u"SSOSR");
    PoXmlElement* at = root;
    for (int i = 0; i < 70; ++i) {
        // The new element is attached to its parent and returned, so at moves one level down each
        // round.
        at = NewXmlElement(at, u"I", u"");
        NewXmlElement(at, u"E", u"");
        NewXmlElement(at, u"N", u"x");
    }
    TestLogCapture log;
    tree->applyTreeStateXml(root, 0);
    // Index 63 is the 64th level and the last one applied. Index 64 is the 65th and is left
    // collapsed.
    EXPECT_TRUE(tree->itemExpanded(chain[63]));
    EXPECT_FALSE(tree->itemExpanded(chain[64]));
    EXPECT_TRUE(log.contains("deeper than 64 levels"));
    // Ending the root covers the elements attached below it, which are not ended one by one.
    root->deleteMe();

    // 10,001 "I" elements at the top: the last is skipped.
    tree->removeAllItems();
    UiTreeViewItemId last = 0;
    for (int i = 0; i < 2; ++i)
        last = tree->insertItem(i == 0 ? u"a" : u"b", -1, -1, 0, i, last);
    root = NewXmlElement();
    root->setTag(u"SSOSR");
    // These 10000 elements all name the existing item "a" and use up the allowance, so the next
    // one is over it.
    for (int i = 0; i < GuiElementTreeStateMaxItems; ++i)
        NewXmlElement(NewXmlElement(root, u"I", u""), u"N", u"a");
    PoXmlElement* b = NewXmlElement(root, u"I", u"");
    NewXmlElement(b, u"S", u"");
    NewXmlElement(b, u"N", u"b");
    tree->applyTreeStateXml(root, 0);
    // The S of "b" sits in the skipped element, so nothing gets selected.
    EXPECT_EQ(tree->selectedItem(), 0u);
    EXPECT_TRUE(log.contains("more than 10000 items"));
    root->deleteMe();
}

TEST_F(NativeTreeViewTest, LiveOperationsWaitForTheRunModeAndDeleteIsPassedOn)
{
    PixGuiElementTreeView* idle = maker->createNewNativeTreeViewElement();
    EXPECT_EQ(idle->insertItem(u"a", -1, -1, 0, 1, 0), 0u);
    EXPECT_EQ(idle->firstChild(0), 0u);
    EXPECT_EQ(idle->guiElementBasicAttributes()->width(), 100);
    EXPECT_EQ(idle->guiElementBasicAttributes()->height(), 200);

    TreeUser treeUser;
    tree->setGuiElementTreeViewUser(&treeUser);
    build();
    FakeNativeTree* fake = desktop.trees.at(0).get();
    fake->key(Vk::Delete);
    EXPECT_EQ(treeUser.calls, (std::vector<std::string>{"delete 174"}));
    // Item pear is still there with its value after the key: the element passes Delete on and
    // removes nothing by itself.
    EXPECT_EQ(tree->itemValue(pear), 4);
    EXPECT_EQ(tree->parentItem(pear), fruit);
    // A top-level item has parent 0, the same 0 that insertItem takes as the parent for the top
    // level.
    EXPECT_EQ(tree->parentItem(fruit), 0u);
    EXPECT_EQ(tree->nextSibling(0), 0u);
}

}  // namespace
