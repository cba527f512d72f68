/*
 * Lays out the settings window button by button and reacts to its clicks. make places a grid of
 * resolution buttons, the message line, a row of renderer buttons and Close, working downwards
 * with a running y. A click arrives with an element pointer and press takes a name, and both end
 * in onPressed. That method changes the screen or the renderer choice, sets the message and moves
 * the highlights. The records in buttons_ link it all: lookup, clicks and highlighting work from
 * them.
 */
#include "ClientScreen/ClientSettingsWindow.h"

#include "Client/ClientViewportSize.h"
#include "Fid/Fid.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementFontAttributes.h"
#include "GuiElement/GuiElementText1.h"
#include "GuiWindow/GuiWindowFaces.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "UiWin32/Win32DisplayModes.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int MinimumWidth = 800;
constexpr int MinimumHeight = 600;
constexpr int Margin = 10;
constexpr int ButtonWidth = 80;
constexpr int ButtonHeight = 20;
constexpr int RowStep = 25;
constexpr int ColumnStep = 90;
constexpr int RowsPerColumn = 8;
constexpr int MessageHeight = 45;
// Room for the three renderer buttons, 3 * 90 = 270, so the window is wide enough for them even
// when the resolutions fill fewer than three columns.
constexpr int MinimumInset = 3 * ColumnStep;
constexpr int TextPoints = 10;

// Widens char by char, so it is right only for ASCII text, such as the digits and letters
// formatted in make.
std::u16string Ascii(const char* text)
{
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

struct Mode
{
    int width;
    int height;
};

// The modes of the monitor from 800 x 600 up, one per width and height, in the monitor's order.
std::vector<Mode> ResolutionModes(PiUiWindow* window)
{
    std::vector<Mode> modes;
    int width = 0, height = 0, bits = 0, rate = 0;
    for (int i = 0; PlatformIthDisplayResolution(i, &width, &height, &bits, &rate, window); ++i) {
        if (width < MinimumWidth || height < MinimumHeight)
            continue;
        // A monitor can list one size several times with other colour depths or refresh rates;
        // 1024 x 768 at 60 and at 75 Hz gives one entry here.
        const bool seen = std::any_of(modes.begin(), modes.end(),
                                      [&](const Mode& m) { return m.width == width && m.height == height; });
        if (!seen)
            modes.push_back({width, height});
    }
    return modes;
}

}  // namespace

ClientSettingsWindow::ClientSettingsWindow(PiGuiWindowManager* manager, PixClientSettingsScreen* screen,
                                           SettingsManager* settings)
    : manager_(manager), screen_(screen), settings_(settings)
{
}

ClientSettingsWindow::~ClientSettingsWindow()
{
    if (standard_ != nullptr)
        standard_->releaseGuiWindowStandard();
}

const ClientSettingsWindow::Button* ClientSettingsWindow::button(const std::u16string& name) const
{
    for (const Button& b : buttons_)
        if (b.name == name)
            return &b;
    return nullptr;
}

bool ClientSettingsWindow::shown() const
{
    return standard_ != nullptr && standard_->myGuiWindow()->guiWindowBasicAttributes()->guiWindowVisible();
}

void ClientSettingsWindow::showSettingsDialog(bool show)
{
    if (!show) {
        if (standard_ != nullptr)
            standard_->myGuiWindow()->guiWindowBasicAttributes()->setGuiWindowVisible(false);
        return;
    }
    if (standard_ == nullptr)
        make();
    // make leaves standard_ null when there is no manager, so the request to show then does
    // nothing.
    if (standard_ != nullptr)
        standard_->myGuiWindow()->guiWindowBasicAttributes()->setGuiWindowVisible(true);
}

void ClientSettingsWindow::make()
{
    if (manager_ == nullptr)
        return;
    FidSystemScope system;
    standard_ = manager_->createNewGuiWindowStandard();
    PiGuiWindow* window = standard_->myGuiWindow();
    PiGuiWindowBasicAttributes* basic = window->guiWindowBasicAttributes();
    basic->setTitleBar(true);
    basic->setTitleBarText(u"Settings Manager");
    basic->setGuiWindowBackgroundColor(ClientSettingsWindowColour);
    basic->setGuiWindowVisible(false);

    PiUiWindow* viewport = screen_ != nullptr ? screen_->settingsViewport() : nullptr;
    const std::vector<Mode> modes = ResolutionModes(viewport);
    const int currentWidth = static_cast<int>(ViewportClientAreaWidth());
    const int currentHeight = static_cast<int>(ViewportClientAreaHeight());
    int index = 0;
    for (const Mode& mode : modes) {
        char text[32];
        Button b;
        std::snprintf(text, sizeof text, "b%dx%d", mode.width, mode.height);
        b.name = Ascii(text);
        std::snprintf(text, sizeof text, "%dx%d", mode.width, mode.height);
        b.label = Ascii(text);
        b.width = mode.width;
        b.height = mode.height;
        // Only an exact match of both sides starts out depressed; while the viewport has a size
        // that is not in the list, no resolution button is.
        b.highlighted = mode.width == currentWidth && mode.height == currentHeight;
        // Fills columns downwards, eight to a column: index 9 falls in column 1, row 1, at x = 10
        // + 90 = 100 and y = 10 + 25 = 35.
        addButton(std::move(b), Margin + (index / RowsPerColumn) * ColumnStep, Margin + (index % RowsPerColumn) * RowStep);
        ++index;
    }
    // Ten modes give 8 rows and (10 + 7) / 8 = 2 columns; two columns need 180, so inset becomes
    // 270, and the message starts at y = 10 + 8 * 25 = 210. Without modes, rows is 0 and the
    // message starts at the top margin.
    const int rows = std::min<int>(static_cast<int>(modes.size()), RowsPerColumn);
    const int columns = (static_cast<int>(modes.size()) + RowsPerColumn - 1) / RowsPerColumn;
    const int inset = std::max(columns * ColumnStep, MinimumInset);
    int y = Margin + rows * RowStep;

    PiGuiElementConstructor* constructor = window->guiElementConstructor();
    messageText_ = constructor->createNewTextElement();
    PiGuiElementBasicAttributes* text = messageText_->guiElementBasicAttributes();
    text->setElementId(u"message");
    text->setPosition(Margin, y);
    text->setWidth(inset - Margin);
    text->setHeight(MessageHeight);
    PiGuiElementFontAttributes* font = messageText_->guiElementFontAttributes();
    font->setFontPointSize(TextPoints);
    font->setFontBackgroundColor(static_cast<int>(ClientSettingsWindowColour));
    messageText_->setInteractable(false);
    messageText_->setRunMode(RunModeOperating);
    y += MessageHeight + Margin;

    const int choice = screen_ != nullptr ? screen_->rendererChoice() : 0;
    const struct
    {
        const WChar* name;
        const WChar* label;
        int choice;
    } renderers[] = {{u"bDirectX", u"DirectX", 2}, {u"bOpenGL", u"OpenGL", 1}, {u"bDefault", u"Default", 0}};
    int x = Margin;
    for (const auto& r : renderers) {
        Button b;
        b.name = r.name;
        b.label = r.label;
        b.choice = r.choice;
        // Default also takes any choice other than 1 and 2, so exactly one renderer button starts
        // out highlighted.
        b.highlighted = r.choice == 0 ? (choice != 1 && choice != 2) : choice == r.choice;
        addButton(std::move(b), x, y);
        x += ColumnStep;
    }
    y += RowStep;
    Button close;
    close.name = u"bClose";
    close.label = u"Close";
    addButton(std::move(close), Margin, y);
    y += RowStep;

    basic->setWidth(basic->windowWidthForInsetWidth(inset + Margin));
    basic->setHeight(basic->windowHeightForInsetHeight(y + Margin));
    standard_->setGuiWindowStandardRunMode(RunModeOperating);
}

// Needs standard_, so make calls it only after creating the window. The record gets its element
// pointer before it is stored, because onButtonLeftClick finds a button by that pointer.
void ClientSettingsWindow::addButton(Button button, int x, int y)
{
    PiGuiElementButton* element = standard_->myGuiWindow()->guiElementConstructor()->createNewButtonElement();
    PiGuiElementBasicAttributes* basic = element->guiElementBasicAttributes();
    basic->setElementId(button.name.c_str());
    basic->setPosition(x, y);
    basic->setWidth(ButtonWidth);
    basic->setHeight(ButtonHeight);
    PiGuiElementFontAttributes* font = element->guiElementFontAttributes();
    font->setFontPointSize(TextPoints);
    font->setFontBackgroundColor(static_cast<int>(ClientSettingsButtonColour));
    element->setButtonText(button.label.c_str());
    element->setGuiElementButtonUser(this);
    element->setRunMode(RunModeOperating);
    button.element = element;
    buttons_.push_back(std::move(button));
    // button has been moved from by now, so the stored record is the one to highlight.
    highlight(buttons_.back(), buttons_.back().highlighted);
}

void ClientSettingsWindow::highlight(Button& button, bool on)
{
    button.highlighted = on;
    if (button.element != nullptr)
        button.element->setButtonDepressed(on);
}

void ClientSettingsWindow::setMessage(const std::u16string& text)
{
    message_ = text;
    if (messageText_ != nullptr)
        messageText_->setTextValue(text.c_str());
}

bool ClientSettingsWindow::press(const std::u16string& name)
{
    for (Button& b : buttons_)
        if (b.name == name) {
            onPressed(b);
            return true;
        }
    return false;
}

void ClientSettingsWindow::onButtonLeftClick(PiGuiElementButton* element)
{
    for (Button& b : buttons_)
        if (b.element == element) {
            onPressed(b);
            return;
        }
}

// The record's fields tell the kind: the name for Close, width above 0 for a resolution, choice
// from 0 up for a renderer. Close returns early, so it leaves the message and the highlights as
// they were.
void ClientSettingsWindow::onPressed(Button& pressed)
{
    if (pressed.name == u"bClose") {
        showSettingsDialog(false);
        return;
    }
    if (pressed.width > 0) {
        // If the call does not fill these in, they stay 0 and the resolution is refused as too
        // large.
        int width = 0, height = 0, bits = 0, rate = 0;
        PlatformCurrentDisplayResolution(&width, &height, &bits, &rate,
                                         screen_ != nullptr ? screen_->settingsViewport() : nullptr);
        const bool fullscreen = settings_ != nullptr && settings_->fullscreenFlag();
        // On a 1920 x 1080 desktop outside full screen, 1600 x 1200 is too large by its height,
        // 1920 x 1080 and 1280 x 1080 need full screen, and 1280 x 1024 is taken.
        if (pressed.width > width || pressed.height > height) {
            setMessage(ClientSettingsTooLargeText);
        } else if (!fullscreen && (pressed.width >= width || pressed.height >= height)) {
            setMessage(ClientSettingsFullscreenOnlyText);
        } else {
            SetViewportClientAreaWidth(static_cast<unsigned>(pressed.width));
            SetViewportClientAreaHeight(static_cast<unsigned>(pressed.height));
            if (screen_ != nullptr)
                screen_->resizeClientArea(pressed.width, pressed.height);
            setMessage(std::u16string());
        }
        // Reads message_, so it must follow the branches above: an accepted size leaves the
        // message empty and its button depressed, while a refusal leaves no resolution button
        // depressed.
        for (Button& b : buttons_)
            if (b.width > 0)
                highlight(b, &b == &pressed && message_.empty());
    } else if (pressed.choice >= 0) {
        if (screen_ != nullptr)
            screen_->setRendererChoice(pressed.choice);
        for (Button& b : buttons_)
            if (b.choice >= 0)
                highlight(b, &b == &pressed);
        setMessage(ClientSettingsRestartText);
    }
    if (standard_ != nullptr)
        standard_->myGuiWindow()->guiWindowBasicAttributes()->redrawGuiWindow();
}
