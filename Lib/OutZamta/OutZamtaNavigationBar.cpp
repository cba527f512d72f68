/*
 * Builds the row of browser buttons and the optional address box out of elements from the window's
 * constructor, and works out where each part goes for a given width. The window, browser, address
 * and user are stored first; startOperating turns them into elements and stopOperating lets those
 * go. The start places nothing, so layout has to follow it, and again whenever the width changes.
 * While a part does not exist its pointer is null, which the methods test before using it. A click
 * comes back as the button's index and becomes a call on the stored browser.
 */
#include "OutZamta/OutZamtaNavigationBar.h"

#include "Gra/GraImageFile.h"
#include "Gra/GraPixels.h"
#include "Os/OsFile.h"
#include "UiWin32/Win32UiBrowserControl.h"
#include "UiWin32/Win32UiButton.h"
#include "UiWin32/Win32UiEditBox.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UiWin32/Win32UiWindow.h"
#include "UnicodeApi/StdlibU.h"
#include "UnicodeApi/UnicodeFunctions.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The widths run from left to right and add up to 146. The index here, as in the picture and
// tooltip tables, is a Button value, so an entry can move only together with the enum and the
// other tables.
constexpr int kButtonWidths[5] = {50, 24, 24, 24, 24};
// The pictures of each button: "<name>_up.png" and, greyed, "<name>_grey.png".
constexpr const char* kButtonPictures[5] = {"back", "forward", "stop", "refresh", "home"};
constexpr const WChar* kButtonToolTips[5] = {u"Back", u"Forward", u"Stop", u"Refresh", u"Home"};
constexpr const char* kPictureFolder = "GuiTray/BrowserButtons";
constexpr u32 kTransparentColour = 0xFF00FF;
// The bar's colours: the panel's face, and the border record (dark, face, light pairs) that its
// thin raised border and the address box's sunken one are drawn in.
constexpr u32 kPanelColour = 0xD4D0C8;
constexpr u32 kBorderDark = 0x999999;
constexpr u32 kBorderLight = 0xFFFFFF;
constexpr int kButtonHeight = 22;
constexpr int kPictureWidth = 48;
constexpr int kMinimumEditWidth = 100;

enum Button { Back, Forward, Stop, Refresh, Home };

// A picture of the installation's resources with its transparent colour turned into the panel's;
// null when the file is missing or does not decode.
PoGraster* LoadBarPicture(const std::string& file)
{
    // The root's length without its terminator sizes the buffer, and the count returned by the
    // conversion trims it, so no stray zero ends up in front of the appended folder.
    const WChar* root = ZamtaRootPath();
    const u32 units = static_cast<u32>(WcslenU(root));
    std::string path(WcharToUtf8Length(root, units), '\0');
    path.resize(ConvertWcharToUtf8(path.data(), static_cast<u32>(path.size()), root, units));
    path += std::string("/resources/") + kPictureFolder + "/" + file;
    FILE* in = OsFileOpen(path.c_str(), "rb");
    if (in == nullptr)
        return nullptr;
    std::vector<u8> bytes;
    u8 chunk[4096];
    // fread returns 0 both at the end and on an error, so the loop ends either way and whatever
    // was read goes to the decoder, whose null result is handled below.
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, in)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(in);
    PoGraster* raster = GraDecodePng(bytes.data(), bytes.size(), StringIdNull);
    if (raster == nullptr)
        return nullptr;
    GrasterDesc& desc = raster->desc();
    // The mask drops the top byte: 0xFFFF00FF and 0x00FF00FF both match 0xFF00FF. Matching pixels
    // take the colour PaintLikePanel gives the button's face, so the two must stay the same for
    // the picture to blend in.
    for (int y = 0; y < desc.height; ++y)
        for (int x = 0; x < desc.width; ++x)
            if ((GraGetPixel(desc, x, y) & 0xFFFFFF) == kTransparentColour)
                GraSetPixel(desc, x, y, kPanelColour);
    return raster;
}

// An owner-drawn face in the panel's colour: raised (the panel, the buttons) or sunken (the
// address box's frame) by one pixel of the border colours.
void PaintLikePanel(PixUiButton* button, bool sunken)
{
    button->setButtonFaceColour(kPanelColour);
    if (sunken)
        button->setButtonColours(kBorderDark, kPanelColour, kPanelColour, kBorderLight);
    else
        button->setButtonColours(kBorderLight, kPanelColour, kPanelColour, kBorderDark);
}

// Null stands for a part that was not made, such as the address picture when its file is missing,
// so layout can pass it without a test.
void Place(PixUiButton* button, const OutZamtaRect& rect)
{
    if (button == nullptr)
        return;
    button->setPosition(rect.x, rect.y);
    button->setWidth(rect.width);
    button->setHeight(rect.height);
}

class NavigationBar final : public PoxOutZamtaNavigationBar, private PixUiButtonUser
{
public:
    void setAddressBox(bool hasAddressBox, const WChar* url) override
    {
        hasAddressBox_ = hasAddressBox;
        // A null url leaves the stored text as it was. The text is read only when the start makes
        // the box.
        if (hasAddressBox && url != nullptr)
            url_.assign(url, std::min<size_t>(WcslenU(url), OutZamtaNavigationBarUrlLength - 1));
    }
    void setBrowserElement(PixUiBrowser* browser) override { browser_ = browser; }
    void setGuiWindow(Win32UiWindow* window) override { window_ = window; }
    void setAddressBoxUser(PixUiEditBoxUser* user) override
    {
        // Kept for a box made later and also given to one that exists, so the user can be set
        // before or after the start.
        addressUser_ = user;
        if (edit_ != nullptr)
            edit_->setEditBoxUser(user);
    }
    void layout(int width) override;
    void setAddressText(const WChar* url) override
    {
        // The text goes straight to the box and is not stored in url_; a box made by a later start
        // begins with the text from setAddressBox.
        if (edit_ != nullptr && url != nullptr)
            edit_->setTextValue(url);
    }
    const char* addressBoxElementId() override { return hasAddressBox_ ? OutZamtaAddressBoxElementId : nullptr; }
    void setForwardState(bool available) override
    {
        // The state is remembered as well as applied, because the browser may report it before the
        // buttons exist; startOperating then uses the stored value. The same holds for
        // setBackState.
        forward_ = available;
        if (buttons_[Forward] != nullptr)
            buttons_[Forward]->setEnabled(available);
    }
    void setBackState(bool available) override
    {
        back_ = available;
        if (buttons_[Back] != nullptr)
            buttons_[Back]->setEnabled(available);
    }
    const WChar* addressText() override { return edit_ != nullptr ? edit_->textValue() : nullptr; }
    // The 2 gives back what layout took off for the frame: a frame 602 wide holds a box of 600,
    // and 602 is returned.
    int addressBoxWidth() override { return edit_ != nullptr ? edit_->width() + 2 : -1; }
    bool backUsable() override { return buttons_[Back] != nullptr && buttons_[Back]->enabled(); }
    bool forwardUsable() override { return buttons_[Forward] != nullptr && buttons_[Forward]->enabled(); }

    void startOperating() override;
    void stopOperating() override;

private:
    // PixUiButtonUser: the buttons by their index.
    void onButtonClicked(int id) override
    {
        // The browser is looked up at the click, so it can be replaced while the bar operates;
        // without one the click does nothing.
        if (browser_ == nullptr)
            return;
        switch (id) {
        case Back: browser_->goBack(); break;
        case Forward: browser_->goForward(); break;
        case Stop: browser_->stop(); break;
        case Refresh: browser_->refresh(); break;
        case Home: browser_->goHome(); break;
        default: break;
        }
    }
    void onButtonFocus(int, bool) override {}

    bool hasAddressBox_ = false;
    std::u16string url_;
    PixUiBrowser* browser_ = nullptr;
    Win32UiWindow* window_ = nullptr;
    PixUiEditBoxUser* addressUser_ = nullptr;
    PixUiButton* panel_ = nullptr;
    PixUiButton* buttons_[5] = {};
    PixUiButton* picture_ = nullptr;
    PixUiButton* editFrame_ = nullptr;
    PixUiEditBox* edit_ = nullptr;
    bool forward_ = false;
    bool back_ = false;
};

void NavigationBar::startOperating()
{
    // Without a window nothing can be made. The part pointers stay null, and a later layout
    // returns at once.
    if (window_ == nullptr)
        return;
    PixUiElementConstructor* maker = window_->uiElementConstructor();
    // The panel first, so that the bar's parts lie above it; it takes no clicks.
    panel_ = maker->newUiButton();
    PaintLikePanel(panel_, false);
    panel_->setEnabled(false);
    panel_->setButtonRunMode(RunModeOperating);
    panel_->setShown(true);
    for (int i = 0; i < 5; ++i) {
        buttons_[i] = maker->newUiButton();
        // The index is the id that onButtonClicked switches on.
        buttons_[i]->setButtonUser(this, i);
        buttons_[i]->setToolTipText(kButtonToolTips[i]);
        PaintLikePanel(buttons_[i], false);
        PoGraster* normal = LoadBarPicture(std::string(kButtonPictures[i]) + "_up.png");
        PoGraster* greyed = LoadBarPicture(std::string(kButtonPictures[i]) + "_grey.png");
        // Either picture may be missing and is then passed as null; with both missing the button
        // is left without a call for images. The rasters belong to this loop, which drops them
        // once the button has been given their descriptions.
        if (normal != nullptr || greyed != nullptr)
            buttons_[i]->setButtonImages(normal != nullptr ? &normal->desc() : nullptr,
                                         greyed != nullptr ? &greyed->desc() : nullptr);
        if (normal != nullptr)
            normal->deleteMe();
        if (greyed != nullptr)
            greyed->deleteMe();
        buttons_[i]->setButtonRunMode(RunModeOperating);
        buttons_[i]->setShown(true);
    }
    // Applies what was reported before the buttons existed. Both flags start false, so Back and
    // Forward are disabled until the browser reports otherwise.
    buttons_[Back]->setEnabled(back_);
    buttons_[Forward]->setEnabled(forward_);
    if (!hasAddressBox_)
        return;
    PoGraster* address = LoadBarPicture("address.png");
    // The picture is optional: without it picture_ stays null, but the layout still keeps its 48
    // units free and the box does not move.
    if (address != nullptr) {
        picture_ = maker->newUiButton();
        PaintLikePanel(picture_, false);
        picture_->setButtonImages(&address->desc(), &address->desc());
        address->deleteMe();
        picture_->setStaticLabel(true);
        picture_->setEnabled(false);
        picture_->setButtonRunMode(RunModeOperating);
        picture_->setShown(true);
    }
    // Made before the edit box, which layout puts inside it. It is disabled because it only draws
    // the border.
    editFrame_ = maker->newUiButton();
    PaintLikePanel(editFrame_, true);
    editFrame_->setEnabled(false);
    editFrame_->setButtonRunMode(RunModeOperating);
    editFrame_->setShown(true);
    edit_ = maker->newUiEditBox();
    edit_->setEditBoxUser(addressUser_);
    edit_->setFontName("Tahoma");
    edit_->setBackgroundColour(0xFFFFFF);
    edit_->setEditBoxRunMode(RunModeOperating);
    if (!url_.empty())
        edit_->setTextValue(url_.c_str());
    edit_->setShown(true);
}

void NavigationBar::stopOperating()
{
    // The user is taken away before the release, so an element that lives on for a while cannot
    // call a bar that is gone. Nulling the pointers lets a second stop pass harmlessly and a new
    // start make fresh parts.
    for (PixUiButton** button : {&buttons_[0], &buttons_[1], &buttons_[2], &buttons_[3], &buttons_[4], &picture_,
                                 &editFrame_, &panel_}) {
        if (*button != nullptr) {
            (*button)->setButtonUser(nullptr, 0);
            (*button)->releaseButton();
        }
        *button = nullptr;
    }
    if (edit_ != nullptr) {
        edit_->setEditBoxUser(nullptr);
        edit_->releaseEditBox();
    }
    edit_ = nullptr;
}

void NavigationBar::layout(int width)
{
    // The start makes all five buttons or none, so the first one tells whether there is anything
    // to place.
    if (buttons_[0] == nullptr)
        return;
    const OutZamtaNavigationBarLayout bar = OutZamtaLayOutNavigationBar(width, edit_ != nullptr);
    Place(panel_, bar.panel);
    for (int i = 0; i < 5; ++i)
        Place(buttons_[i], bar.buttons[i]);
    Place(picture_, bar.picture);
    if (edit_ != nullptr) {
        // The box lies inside its one-pixel sunken frame.
        Place(editFrame_, bar.editBox);
        edit_->setPosition(bar.editBox.x + 1, bar.editBox.y + 1);
        edit_->setWidth(bar.editBox.width - 2);
        edit_->setHeight(bar.editBox.height - 2);
    }
}

} // namespace

// Pure arithmetic, without any element. At width 800 with an address box, the buttons end at 146,
// the picture covers 146 to 194, and the edit box starts at 194 with a width of 800 - 194 - 4 =
// 602. Without an address box the last two rectangles stay all zero.
OutZamtaNavigationBarLayout OutZamtaLayOutNavigationBar(int width, bool addressBox)
{
    OutZamtaNavigationBarLayout layout;
    layout.panel = {0, 0, width, OutZamtaNavigationBarHeight};
    int x = 0;
    for (int i = 0; i < 5; ++i) {
        layout.buttons[i] = {x, 0, kButtonWidths[i], kButtonHeight};
        x += kButtonWidths[i];
    }
    if (addressBox) {
        layout.picture = {x, 0, kPictureWidth, kButtonHeight};
        x += kPictureWidth;
        // Leaves 4 units free at the right edge. Below a width of 298 the minimum takes over: at
        // 250 the sum gives 52, the box gets 100 and ends at 294, beyond the panel.
        layout.editBox = {x, 0, std::max(width - x - 4, kMinimumEditWidth), kButtonHeight};
    }
    return layout;
}

PoxOutZamtaNavigationBar* NewOutZamtaNavigationBar()
{
    auto* bar = new NavigationBar();
    bar->setRunMode(RunModeFrozen);
    return bar;
}
