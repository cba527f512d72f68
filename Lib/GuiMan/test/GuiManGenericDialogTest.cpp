// The generic dialog: the items' measures, the groups' placement, the window's place in the view,
// element ids, the choices, closing, the end of the creating domain, and its look.
#include "GuiMan/GuiManGenericDialog.h"

#include "../../AdaPages/test/DialogScene.h"
#include "AppApi/PixGuiManGenericDialog.h"
#include "Gra/Graster.h"
#include "NarrowText.h"
#include "ObjectInOwnDomain.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "../../AdaPages/test/NativeDialogDesktop.h"
#include "Wig/WidgitFont.h"
#include "Zamta/InterfaceStringId.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace {

// The scene's grid font, recording the wrapping width of every bounded measure.
class RecordingFont final : public PiWidgitFont
{
public:
    RecordingFont() : grid_(WidgitSetFont(this)) {}
    ~RecordingFont() { WidgitSetFont(grid_); }
    RecordingFont(const RecordingFont&) = delete;
    RecordingFont& operator=(const RecordingFont&) = delete;

    void stringWidthHeight(const WChar* t, bool a, const char* f, int at, int p, int s, int* w, int* h) override
    {
        grid_->stringWidthHeight(t, a, f, at, p, s, w, h);
    }
    void xmlWidthHeightBounded(const WChar* t, bool a, const char* f, int at, int p, int s, int l, int* w,
                               int* h) override
    {
        grid_->xmlWidthHeightBounded(t, a, f, at, p, s, l, w, h);
    }
    void drawUnAntialiasedString(GrasterDesc* r, int x, int y, int w, int h, const WChar* t, int c, const char* f,
                                 int at, int p, int k, int s) override
    {
        grid_->drawUnAntialiasedString(r, x, y, w, h, t, c, f, at, p, k, s);
    }
    void drawString(GrasterDesc* r, int x, int y, int w, int h, const WChar* t, int c, const char* f, int at, int p,
                    int s) override
    {
        grid_->drawString(r, x, y, w, h, t, c, f, at, p, s);
    }
    void drawXml(GrasterDesc* r, int x, int y, int w, int h, const WChar* t, int c, const char* f, int at, int p,
                 int s) override
    {
        grid_->drawXml(r, x, y, w, h, t, c, f, at, p, s);
    }
    void stringWidthHeightBounded(const WChar* t, bool a, const char* f, int at, int p, int o, int l, WChar* d,
                                  int ds, int* w, int* h) override
    {
        limits.push_back(l);
        points.push_back(p);
        grid_->stringWidthHeightBounded(t, a, f, at, p, o, l, d, ds, w, h);
    }
    void elementWidthHeightBounded(const PoXmlElement* e, bool a, const char* st, const char* f, int at, int p, int o,
                                   int l, int* w, int* h) override
    {
        grid_->elementWidthHeightBounded(e, a, st, f, at, p, o, l, w, h);
    }
    void drawElement(GrasterDesc* r, int x, int y, int w, int h, const PoXmlElement* e, int c, const char* f, int at,
                     int p, int o) override
    {
        grid_->drawElement(r, x, y, w, h, e, c, f, at, p, o);
    }

    std::vector<int> limits;
    std::vector<int> points;

private:
    PiWidgitFont* grid_;
};

struct Choices final : PixGuiManGenericDialogUser
{
    void choiceSelected(PixGuiManGenericDialog* dialog, int choice) override
    {
        from.push_back(dialog);
        seen.push_back(choice);
        if (closeOnChoice)
            dialog->closeDialog();
    }
    std::vector<PixGuiManGenericDialog*> from;
    std::vector<int> seen;
    bool closeOnChoice = false;
};

struct TransitionManager final : PixOutZamtaTransitionManager
{
    u32 outZamtaClientState() override { return state; }
    void requestSetOutZamtaClientState(u32 s) override { requests.push_back(s); }
    bool clientIdle() override { return false; }
    u32 state = OutZamtaClientStateInZamta;
    std::vector<u32> requests;
};

std::u16string Chars(int n)
{
    return std::u16string(static_cast<size_t>(n), u'a');
}

std::u16string IdOf(u32 key)
{
    WChar id[7];
    GuiManGenericDialogElementId(key, id);
    return std::u16string(id);
}

struct Raster final : PoGraster
{
    Raster(int w, int h) : pixels(static_cast<size_t>(w) * h * 4, 0x80)
    {
        d.width = w;
        d.height = h;
        d.setFormat(GraFormatRgba);
        d.stride = w * 4;
        d.data = pixels.data();
        d.dataSize = static_cast<int>(pixels.size());
    }
    const GrasterDesc& desc() const override { return d; }
    GrasterDesc& desc() override { return d; }
    size_t memorySize() const override { return 0; }
    void deleteMe() override {}
    int kind() const override { return 0; }
    void hook(void*) override {}
    void setFileName(const WChar*) override {}
    const StringId& fileName() const override { return name; }
    std::vector<u8> pixels;
    GrasterDesc d;
    StringId name;
};

// One item alone in the root group: the window's inset is the item's size + 20, and the element,
// when the item has one, sits at (10, 10) with the item's size.
TEST(GuiManGenericDialog, MeasuresEachKindOfItem)
{
    DialogScene scene;
    Raster raster(32, 16);
    const std::u16string longText = Chars(10000);
    const std::u16string sixteen = Chars(16), sixtyFour = Chars(64), twenty = Chars(20);
    const WChar* entries[] = {u"ab", u"abcdef"};
    static const int values[] = {5, 6};
    // The grid font draws every character 4 pixels wide and a line 13 pixels high.
    const struct
    {
        const char* what;
        u32 (*add)(PoxGuiManGenericDialog*, const void*);
        const void* arg;
        int width, height;
        int limit;  // the wrapping width of the first measure; 0: none
        bool element;
    } cases[] = {
        // Automatic width of 16 characters: sqrt(16) * 5 + 180 = 200, one line.
        {"text 16", [](PoxGuiManGenericDialog* d, const void* a) {
             return d->addTextItem(static_cast<const std::u16string*>(a)->c_str());
         }, &sixteen, 68, 17, 200, true},
        // 64 characters wrap at sqrt(64) * 5 + 180 = 220 pixels: 55 a line, two lines.
        {"text 64", [](PoxGuiManGenericDialog* d, const void* a) {
             return d->addTextItem(static_cast<const std::u16string*>(a)->c_str());
         }, &sixtyFour, 224, 30, 220, true},
        // A given width is the wrapping width.
        {"text given", [](PoxGuiManGenericDialog* d, const void* a) {
             return d->addTextItem(static_cast<const std::u16string*>(a)->c_str(), false, 40);
         }, &sixteen, 44, 30, 40, true},
        // A two-letter button is at least 60 wide: floor(sqrt(2) * 5 + 70) = 77 wraps nothing.
        {"button OK", [](PoxGuiManGenericDialog* d, const void*) { return d->addButtonItem(u"OK", 1); },
         nullptr, 60, 19, 77, true},
        // 20 characters wrap at floor(sqrt(20) * 5 + 70) = 92: 23 a line; 80 + 8 wide.
        {"button 20", [](PoxGuiManGenericDialog* d, const void* a) {
             return d->addButtonItem(static_cast<const std::u16string*>(a)->c_str(), 1);
         }, &twenty, 88, 19, 92, true},
        // 0 to 50 is 50 wide; 0 to 500 takes the default 100; a given 30 stays.
        {"progress 50", [](PoxGuiManGenericDialog* d, const void*) { return d->addProgressBarItem(0, 50); },
         nullptr, 50, 15, 0, false},
        {"progress 500", [](PoxGuiManGenericDialog* d, const void*) { return d->addProgressBarItem(0, 500); },
         nullptr, 100, 15, 0, false},
        {"progress given", [](PoxGuiManGenericDialog* d, const void*) { return d->addProgressBarItem(10, 60, 30); },
         nullptr, 30, 15, 0, false},
        // 10000 characters wrap at floor(100 * 5 + 180) = 680: 59 lines, 767 high, kept to 450.
        {"edit long", [](PoxGuiManGenericDialog* d, const void* a) {
             return d->addEditBoxItem(static_cast<const std::u16string*>(a)->c_str(), 5, false);
         }, &longText, 684, 450, 680, true},
        // No text: "X" in 185 pixels, 185 + 4 wide.
        {"edit empty", [](PoxGuiManGenericDialog* d, const void*) { return d->addEditBoxItem(u"", 1, false); },
         nullptr, 189, 17, 185, true},
        {"edit empty given", [](PoxGuiManGenericDialog* d, const void*) { return d->addEditBoxItem(nullptr, 1, true, 50); },
         nullptr, 54, 17, 50, true},
        // The raster's own size, or the one given.
        {"picture own", [](PoxGuiManGenericDialog* d, const void* a) {
             return d->addPictureItem(const_cast<PoGraster*>(static_cast<const PoGraster*>(a)));
         }, &raster, 32, 16, 0, true},
        {"picture given", [](PoxGuiManGenericDialog* d, const void* a) {
             return d->addPictureItem(const_cast<PoGraster*>(static_cast<const PoGraster*>(a)), 10, 20);
         }, &raster, 10, 20, 0, true},
        // The longest entry + 24 wide, a line + 4 high.
        {"combo", [](PoxGuiManGenericDialog* d, const void* a) {
             return d->addComboBoxItem(2, static_cast<const WChar* const*>(a), values, 6);
         }, entries, 48, 17, 0, false},
    };
    for (const auto& c : cases) {
        RecordingFont font;
        PoxGuiManGenericDialog* d = NewGuiManGenericDialog1();
        d->setEnvironment(scene.env());
        const u32 item = c.add(d, c.arg);
        if (c.limit != 0) {
            ASSERT_FALSE(font.limits.empty()) << c.what;
            EXPECT_EQ(c.limit, font.limits.front()) << c.what;
            EXPECT_EQ(13, font.points.front()) << c.what;
        }
        d->showDialog();
        PiGuiWindow* w = scene.last();
        EXPECT_EQ(c.width + 20, DialogScene::basic(w)->insetWidth()) << c.what;
        EXPECT_EQ(c.height + 20, DialogScene::basic(w)->insetHeight()) << c.what;
        if (c.element) {
            EXPECT_EQ((std::vector<int>{10, 10, c.width, c.height}), DialogScene::rect(w, IdOf(item).c_str()))
                << c.what;
        }
        d->closeDialog();
        EXPECT_FALSE(scene.open(w)) << c.what;
    }
}

TEST(GuiManGenericDialog, GroupsStackTheirChildrenTenPixelsApart)
{
    DialogScene scene;
    PoxGuiManGenericDialog* d = NewGuiManGenericDialog1();
    d->setEnvironment(scene.env());
    // 100 characters wrap at floor(10 * 5 + 180) = 230: 57 a line, 228 + 4 wide, two lines.
    const std::u16string text = Chars(100);
    const u32 t = d->addTextItem(text.c_str());
    d->beginGroup(GuiManPackHorizontalAdjust);
    const u32 a = d->addButtonItem(u"A", 1);
    const u32 b = d->addButtonItem(u"B", 2);
    const u32 c = d->addButtonItem(u"C", 3);
    d->endGroup();
    d->beginGroup(GuiManPackHorizontalFlushRight);
    const u32 r = d->addButtonItem(u"R", 4);
    d->endGroup();
    d->showDialog();
    PiGuiWindow* w = scene.last();
    // The root: 232 wide, 30 + 10 + 19 + 10 + 19 high.
    EXPECT_EQ(252, DialogScene::basic(w)->insetWidth());
    EXPECT_EQ(108, DialogScene::basic(w)->insetHeight());
    EXPECT_EQ((std::vector<int>{10, 10, 232, 30}), DialogScene::rect(w, IdOf(t).c_str()));
    // The adjust group is 200 wide: dx = 32; the first two sit at dx / 4 = 8, the third at
    // 8 + 16, each behind the one before and 10 pixels.
    EXPECT_EQ((std::vector<int>{10 + 8, 50, 60, 19}), DialogScene::rect(w, IdOf(a).c_str()));
    EXPECT_EQ((std::vector<int>{10 + 8 + 70, 50, 60, 19}), DialogScene::rect(w, IdOf(b).c_str()));
    EXPECT_EQ((std::vector<int>{10 + 24 + 140, 50, 60, 19}), DialogScene::rect(w, IdOf(c).c_str()));
    // Flush right: dx = 172.
    EXPECT_EQ((std::vector<int>{10 + 172, 79, 60, 19}), DialogScene::rect(w, IdOf(r).c_str()));
    d->closeDialog();
}

TEST(GuiManGenericDialog, PacksAlongAndAcrossTheGroup)
{
    DialogScene scene;
    // A horizontal group of a 60 x 19 button and a 68 x 43 picture: 138 x 43.
    const struct
    {
        int packing;
        std::vector<int> button;  // x, y, width, height
    } cases[] = {
        {GuiManPackHorizontalFlushLeft, {10, 10 + 12, 60, 19}},
        // Across the group the button is centred: (43 - 19) / 2 = 12; with the resize flag it is
        // stretched to the group's height.
        {GuiManPackHorizontalFlushLeft | GuiManPackFlagResizeItems, {10, 10, 60, 43}},
        // A vertical group: 68 wide, 19 + 10 + 43 high; the button centred across, (68 - 60) / 2.
        {GuiManPackVerticalFlushTop, {10 + 4, 10, 60, 19}},
        {GuiManPackVerticalFlushTop | GuiManPackFlagResizeItems, {10, 10, 68, 19}},
        // An adjust group without free space keeps its children together.
        {GuiManPackVerticalAdjust, {10 + 4, 10, 60, 19}},
    };
    Raster raster(68, 43);
    for (const auto& c : cases) {
        PoxGuiManGenericDialog* d = NewGuiManGenericDialog1();
        d->setEnvironment(scene.env());
        d->beginGroup(c.packing);
        const u32 button = d->addButtonItem(u"Go", 1);
        d->addPictureItem(&raster);
        d->endGroup();
        d->showDialog();
        EXPECT_EQ(c.button, DialogScene::rect(scene.last(), IdOf(button).c_str())) << c.packing;
        d->closeDialog();
    }
}

TEST(GuiManGenericDialog, SitsWhereItsRelativePositionsSay)
{
    DialogScene scene;
    // A lone two-letter button: a client area of 80 x 39 on the 800 x 600 view.
    const struct
    {
        int horizontal, vertical, x, y;
    } cases[] = {
        {GuiManRelativeHorizontalCenter, GuiManRelativeVerticalCenter, 360, 187},
        {GuiManRelativeHorizontalFlushLeft, GuiManRelativeVerticalFlushTop, 10, 10},
        {GuiManRelativeHorizontalFlushRight, GuiManRelativeVerticalFlushBottom, 710, 531},
    };
    for (const auto& c : cases) {
        PoxGuiManGenericDialog* d = NewGuiManGenericDialog1();
        d->setEnvironment(scene.env());
        d->setRelativeHorizontalDialogPosition(c.horizontal);
        d->setRelativeVerticalDialogPosition(c.vertical);
        d->addButtonItem(u"OK", 1);
        d->showDialog();
        EXPECT_EQ((std::vector<int>{c.x, c.y}), DialogScene::position(scene.last())) << c.horizontal;
        d->closeDialog();
    }
}

TEST(GuiManGenericDialog, ElementIdsNameTheirItems)
{
    // "~" and five characters (v mod 85) + 33, least significant first.
    const struct
    {
        u32 key;
        std::u16string id;
    } cases[] = {
        {1, u"~\"!!!!"},
        {85, u"~!\"!!!"},
        {84 + 85 * 2, u"~u#!!!"},
        {0xFFFFFFFFu, u"~!-W8s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.id, IdOf(c.key)) << c.key;
        u32 key = 0;
        EXPECT_TRUE(GuiManGenericDialogKeyOfId(c.id.c_str(), &key)) << c.key;
        EXPECT_EQ(c.key, key);
    }
    u32 key = 7;
    for (const WChar* other : {u"Button1", u"~\"!!!", u"~\"!!!!!", u"~v!!!!", u"~ !!!!", u"~uuuuu", u""})
        EXPECT_FALSE(GuiManGenericDialogKeyOfId(other, &key)) << NarrowText(other);
    EXPECT_FALSE(GuiManGenericDialogKeyOfId(nullptr, &key));
    EXPECT_EQ(7u, key);
}

TEST(GuiManGenericDialog, ButtonsReportTheirIdsAndTheFrameReportsZero)
{
    DialogScene scene;
    Choices user;
    PoxGuiManGenericDialog* d = NewGuiManGenericDialog1();
    d->setEnvironment(scene.env());
    d->setUser(&user);
    const u32 text = d->addTextItem(u"Pick one");
    const u32 yes = d->addButtonItem(u"Yes", 7);
    const u32 no = d->addButtonItem(u"No", 9);
    d->showDialog();
    PiGuiWindow* w = scene.last();
    PiGuiWindowUser* u = DialogScene::user(w);
    ASSERT_NE(nullptr, u);
    u->onLeftClick(IdOf(no).c_str(), w);
    u->onLeftClick(IdOf(yes).c_str(), w);
    u->onLeftClick(IdOf(text).c_str(), w);   // a text chooses nothing
    u->onLeftClick(IdOf(99).c_str(), w);     // no such item
    u->onLeftClick(u"Button1", w);
    u->onGuiWindowRequestDestroy(w);
    EXPECT_EQ((std::vector<int>{9, 7, 0}), user.seen);
    EXPECT_EQ(d->genericDialogFace(), user.from.front());
    EXPECT_EQ(d, GuiManGenericDialogOfFace(user.from.front()));
    // With a user the dialog stays until it is closed.
    EXPECT_TRUE(scene.open(w));
    // The elements answer by kind.
    EXPECT_NE(nullptr, d->getText(text));
    EXPECT_EQ(nullptr, d->getText(yes));
    EXPECT_EQ(nullptr, d->getEditBox(text));
    // A user closing the dialog from its choice.
    user.closeOnChoice = true;
    u->onLeftClick(IdOf(yes).c_str(), w);
    EXPECT_FALSE(scene.open(w));
}

TEST(GuiManGenericDialog, ClosingTheFrameWithoutAUserDeletesTheDialog)
{
    DialogScene scene;
    PoxGuiManGenericDialog* d = NewGuiManGenericDialog1();
    d->setEnvironment(scene.env());
    d->setTitle(u"Notice");
    d->addTextItem(u"Done.");
    d->showDialog();
    PiGuiWindow* w = scene.last();
    EXPECT_TRUE(DialogScene::basic(w)->titleBar());
    EXPECT_FALSE(DialogScene::basic(w)->closeButton());
    // The client area is the text's size + 20 under the title bar too.
    EXPECT_EQ(5 * 4 + 4 + 20, DialogScene::basic(w)->insetWidth());
    EXPECT_EQ(13 + 4 + 20, DialogScene::basic(w)->insetHeight());
    DialogScene::user(w)->onGuiWindowRequestDestroy(w);
    EXPECT_FALSE(scene.open(w));
    // Deleted: the sanitizer build reports a leak otherwise.
}

TEST(GuiManGenericDialog, AsksForItsClientStateWhenShown)
{
    DialogScene scene;
    TransitionManager transitions;
    scene.env()->setVariable(OutZamtaTransitionManagerEnvName, static_cast<PixOutZamtaTransitionManager*>(&transitions),
                             true);
    PoxGuiManGenericDialog* d = NewGuiManGenericDialog1();
    d->setEnvironment(scene.env());
    d->addTextItem(u"Out");
    d->setOutZamtaClientState(1);
    d->showDialog();
    // Once when made and again when shown.
    EXPECT_EQ((std::vector<u32>{1, 1}), transitions.requests);
    d->closeDialog();

    // 0 keeps the current state: nothing to ask.
    transitions.requests.clear();
    d = NewGuiManGenericDialog1();
    d->setEnvironment(scene.env());
    d->addTextItem(u"In");
    d->showDialog();
    EXPECT_TRUE(transitions.requests.empty());
    d->closeDialog();
    scene.env()->setVariable(OutZamtaTransitionManagerEnvName, nullptr, true);
}

struct Marker
{
    int value = 0;
};

TEST(GuiManGenericDialog, TheCreatingDomainEndingClosesTheDialog)
{
    DialogScene scene;
    ObjectInOwnDomain<Marker> creator;
    PoxGuiManGenericDialog* d = nullptr;
    {
        FidObjectScope inCreator(creator.object);
        d = NewGuiManGenericDialog1();
    }
    // The dialog itself is the system's.
    EXPECT_EQ(FidIdSystem, FidManagerFidIdFromAddress(d));
    Choices user;
    d->setEnvironment(scene.env());
    d->setUser(&user);
    d->addButtonItem(u"OK", 1);
    d->showDialog();
    PiGuiWindow* w = scene.last();
    EXPECT_TRUE(scene.open(w));
    creator.end();
    EXPECT_FALSE(scene.open(w));
    EXPECT_TRUE(user.seen.empty());
}

struct DomainChoices final : PixGuiManGenericDialogUser
{
    void choiceSelected(PixGuiManGenericDialog*, int) override { ++calls; }
    int calls = 0;
};

TEST(GuiManGenericDialog, AUserWhoseDomainEndedIsForgotten)
{
    DialogScene scene;
    ObjectInOwnDomain<DomainChoices> user;
    PoxGuiManGenericDialog* d = NewGuiManGenericDialog1();
    d->setEnvironment(scene.env());
    d->setUser(user.object);
    const u32 ok = d->addButtonItem(u"OK", 1);
    d->showDialog();
    PiGuiWindow* w = scene.last();
    user.end();
    // Nobody is told; the dialog stays, and the frame's close now deletes it.
    DialogScene::user(w)->onLeftClick(IdOf(ok).c_str(), w);
    EXPECT_TRUE(scene.open(w));
    DialogScene::user(w)->onGuiWindowRequestDestroy(w);
    EXPECT_FALSE(scene.open(w));
}

TEST(GuiManGenericDialog, TheMakerGivesTheFaceOthersUse)
{
    DialogScene scene;
    Choices user;
    PixGuiManGenericDialog* face = GuiManGenericDialogMaker()->newGenericDialog();
    ASSERT_NE(nullptr, face);
    face->setEnvironment(scene.env());
    face->setUser(&user);
    face->setTitle(u"Delete?");
    face->beginGroup(GuiManPackHorizontalCenter);
    face->addButtonItem(u"Yes", 1, 0);
    const int no = face->addButtonItem(u"No", 2, 0);
    face->endGroup();
    face->setDefaultItem(no);
    face->showDialog();
    PiGuiWindow* w = scene.last();
    DialogScene::user(w)->onLeftClick(IdOf(static_cast<u32>(no)).c_str(), w);
    EXPECT_EQ((std::vector<int>{2}), user.seen);
    EXPECT_EQ(face, user.from.front());
    face->closeDialog();
    EXPECT_FALSE(scene.open(w));
}

// Where the window manager makes the platform's windows, the dialog opens in one of its own, a
// child of the frame or an external one, whose progress bars and combo boxes are controls.
TEST(GuiManGenericDialog, OpensInAPlatformWindowWithItsControls)
{
    DialogScene scene;
    NativeDialogDesktop platform(scene);
    RecordingDesktop& desktop = platform.desktop;
    for (bool external : {false, true}) {
        platform.made();
        const size_t bars = desktop.progressBars.size();
        const size_t lists = desktop.lists.size();
        Choices user;
        PoxGuiManGenericDialog* d = NewGuiManGenericDialog1();
        d->setEnvironment(scene.env());
        d->setUser(&user);
        d->setExternal(external);
        d->setTitle(u"Upload");
        d->addTextItem(u"Sending");
        const u32 bar = d->addProgressBarItem(0, 50);
        const WChar* entries[] = {u"Fast", u"Slow"};
        const int values[] = {1, 2};
        const u32 combo = d->addComboBoxItem(2, entries, values, 0, 0);
        const u32 stop = d->addButtonItem(u"Stop", 4);
        d->showDialog();
        EXPECT_EQ(external ? "ZamtaTopLevelWindowClass" : "ZamtaSubWindowClass", platform.made()) << external;
        EXPECT_NE(nullptr, d->getProgressBar(bar)) << external;
        EXPECT_NE(nullptr, d->getComboBox(combo)) << external;
        EXPECT_EQ(bars + 1, desktop.progressBars.size()) << external;
        EXPECT_EQ(lists + 1, desktop.lists.size()) << external;
        PiGuiWindow* w = scene.last();
        EXPECT_EQ(std::u16string(u"Upload"), std::u16string(DialogScene::basic(w)->titleBarText()));
        DialogScene::user(w)->onLeftClick(IdOf(stop).c_str(), w);
        EXPECT_EQ((std::vector<int>{4}), user.seen) << external;
        d->closeDialog();
        EXPECT_FALSE(scene.open(w)) << external;
    }
}

// Shown, the dialog's window takes the keyboard focus from the window that held it, an external one
// as much as a child of the frame: in the world (client state 2) for the world's keys, and in any
// state as the topmost window.
TEST(GuiManGenericDialog, ShownItsWindowTakesTheKeyboardFocus)
{
    DialogScene scene;
    NativeDialogDesktop platform(scene);
    TransitionManager transitions;
    scene.env()->setVariable(OutZamtaTransitionManagerEnvName, static_cast<PixOutZamtaTransitionManager*>(&transitions),
                             true);
    // The window that holds the focus before the dialog is shown.
    Win32UiWindow* world = platform.ui.newUiWindow();
    world->setUiWindowType(UiWindowTypeTopLevelWindow);
    world->setRunMode(RunModeOperating);
    for (bool external : {false, true})
        for (u32 state : {OutZamtaClientStateInZamta, OutZamtaClientStateOutZamta}) {
            transitions.state = state;
            platform.made();
            PoxGuiManGenericDialog* d = NewGuiManGenericDialog1();
            d->setEnvironment(scene.env());
            d->setExternal(external);
            d->addTextItem(u"Ready?");
            d->addButtonItem(u"Go", 1);
            d->setRunMode(RunModeOperating);
            ASSERT_EQ(external ? "ZamtaTopLevelWindowClass" : "ZamtaSubWindowClass", platform.made()) << external;
            world->setKeyboardFocus(true);
            ASSERT_EQ(world->nativeWindow(), platform.desktop.focusWindow());
            d->showDialog();
            auto* own = static_cast<Win32UiWindow*>(
                scene.last()->getInterface(InterfaceStringIdFromTypeInfo(typeid(PiUiWindow)), 0));
            ASSERT_NE(nullptr, own) << external;
            EXPECT_EQ(own->nativeWindow(), platform.desktop.focusWindow()) << external << " state " << state;
            d->closeDialog();
        }
    world->releaseUiWindow();
    scene.env()->setVariable(OutZamtaTransitionManagerEnvName, nullptr, true);
}

// A title, a bordered notice over an edit box, and two buttons centred under them.
TEST(GuiManGenericDialog, LooksAsDrawn)
{
    DialogScene scene;
    PoxGuiManGenericDialog* d = NewGuiManGenericDialog1();
    d->setEnvironment(scene.env());
    d->setTitle(u"Rename");
    d->addTextItem(u"Type the new name of the place:", true);
    const u32 edit = d->addEditBoxItem(u"Old name", 1, false, 150);
    d->beginGroup(GuiManPackHorizontalCenter);
    d->addButtonItem(u"OK", 1);
    const u32 cancel = d->addButtonItem(u"Cancel", 2);
    d->endGroup();
    d->showDialog();
    PiGuiWindow* w = scene.last();
    int width = 400, height = 300;
    const std::vector<u8> page = DialogScene::page(w, width, height);
    EXPECT_EQ("", CompareWithGolden(page, width, height, "generic_dialog"));
    EXPECT_NE(nullptr, d->getEditBox(edit));
    // A white Cancel button is another picture.
    PiGuiElementButton* button = w->guiElementContainer()->getButtonElement(IdOf(cancel).c_str());
    ASSERT_NE(nullptr, button);
    button->guiElementFontAttributes()->setFontBackgroundColor(0xFFFFFF);
    button->regenerateButtonImage();
    button->guiElementBasicAttributes()->redraw();
    {
        const std::vector<u8> picture = DialogScene::page(w, width, height);
        EXPECT_NE("", DialogScene::DiffersFromGolden(picture, width, height, "generic_dialog"));
    }
    d->closeDialog();
}

}  // namespace
