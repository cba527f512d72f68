/*
 * Hands kits their heads-up and form windows and passes guide arrow calls on to the client's
 * arrow. Each window is owned by one of the panel's two vectors, and the kit gets a raw pointer
 * that is good until it releases the window or the panel goes. A release runs back into the panel,
 * which finds the object by address and erases it. When a holder's domain ends, only what lies
 * behind the wrapper is closed and the wrapper keeps its place, so the kit's pointer still points
 * at a live object.
 */
#include "ControlPanel/ControlPanelGameKitPanel.h"

#include "ControlPanel/ControlPanelGameKitForm.h"
#include "ControlPanel/ControlPanelGuideArrow.h"
#include "Client/ClientViewportSize.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "GuiWindow/GuiWindowXmlHud.h"
#include "GuiWindow/GuiWindowFaces.h"

#include <algorithm>

// One XML heads-up window as a kit lays it out. The window is the client's: the kit's own
// environment is not used, and the window lives until the kit releases it or the panel goes.
// Kits call from their own domains; what the window makes is kept in the system's.
// A window made for a holder closes when the holder's domain ends; it stays a closed shell, which
// ignores what it is asked, until the holder releases it.
class ControlPanelGameKitPanel::Window final : public PixGameKitHudWindow, private FidTerminationWatch::Context
{
public:
    Window(ControlPanelGameKitPanel* panel, PixGuiWindowXmlHud* hud, const void* holder) : panel_(panel), hud_(hud)
    {
        watch_.setContext(this);
        watch_.watch(holder);
    }
    ~Window()
    {
        watch_.watch(nullptr);
        closeHud();
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Null marks a closed shell. openHudWindows counts by this.
    PixGuiWindowXmlHud* hud() const { return hud_; }

    void setEnvironment(PixEnvironment*) override {}
    void setGrid(int rows, const int* rowHeights, int columns, const int* columnWidths) override
    {
        FidSystemScope system;
        if (!hud_)
            return;
        hud_->setLayout(rows, rowHeights, columns, columnWidths);
        // A translucency asked for before the layout found no window and was only stored, so it is
        // applied here.
        applyTranslucency();
    }
    void setPositionAndName(int x, int y, const WChar* name) override
    {
        FidSystemScope system;
        if (hud_)
            hud_->setPosition(x, y, name);
    }
    void setNextTextFont(PoXmlElement* font) override
    {
        FidSystemScope system;
        if (hud_)
            hud_->setTextXmlElement(font);
    }
    int addTextCell(int row, int column, const WChar* text) override
    {
        FidSystemScope system;
        return hud_ ? Index(hud_->addTextCell(row, column, text)) : -1;
    }
    int addTextRect(int left, int top, int right, int bottom, const WChar* text) override
    {
        FidSystemScope system;
        return hud_ ? Index(hud_->addText(left, top, right, bottom, text)) : -1;
    }
    int addPictureCell(int row, int column, const WChar* file) override
    {
        FidSystemScope system;
        return hud_ ? Index(hud_->addPictureCell(row, column, file)) : -1;
    }
    int addPictureRect(int left, int top, int right, int bottom, const WChar* file) override
    {
        FidSystemScope system;
        return hud_ ? Index(hud_->addPicture(left, top, right, bottom, file)) : -1;
    }
    // The adding methods return -1 when they fail, and the test for a positive element lets a kit
    // pass that result on unchecked.
    void setElementText(int element, const WChar* text) override
    {
        FidSystemScope system;
        if (hud_ && element > 0)
            hud_->setText(element, text);
    }
    void setVisible(bool visible) override
    {
        FidSystemScope system;
        if (hud_)
            hud_->setVisible(visible);
    }
    void setTranslucency(int translucency) override
    {
        FidSystemScope system;
        // Clamped before it is narrowed: 300 becomes 255, where a bare cast to u8 would wrap it to
        // 44.
        translucency_ = static_cast<u8>(std::clamp(translucency, 0, 255));
        applyTranslucency();
    }
    // Only the style is switched. The level is kept, so turning translucency off and on again
    // returns to the same value.
    void enableTranslucency(bool on) override
    {
        FidSystemScope system;
        translucent_ = on;
        applyTranslucency();
    }
    void release() override
    {
        FidSystemScope system;
        // Erasing the wrapper from the panel's list destroys this object, so this must stay the
        // last use of it.
        panel_->close(this);
    }

private:
    // The window's handles count from 1; 0 is a refusal.
    static int Index(int handle) { return handle > 0 ? handle : -1; }
    // The window exists once laid out; what was asked before applies then.
    void applyTranslucency()
    {
        // There is nothing to set once hud_ is closed or while no window exists yet. Level and
        // style are both sent each time, so the kit may set them in either order.
        if (PiGuiWindowStandard* w = hud_ ? hud_->window() : nullptr) {
            w->guiWindowBasicAttributes()->setGuiWindowTranslucency(translucency_);
            w->guiWindowBasicAttributes()->setGuiWindowStyle(translucent_ ? 1 : 0);
        }
    }

    // The wrapper does not take itself off the panel's list here, since the kit still holds its
    // address and will call release on it.
    void onWatchedFidTerminated() override
    {
        FidSystemScope system;
        closeHud();
    }
    void closeHud()
    {
        // hud_ is cleared before the delete, so the destructor, or a call that comes in meanwhile,
        // does not delete it twice.
        if (PixGuiWindowXmlHud* hud = hud_) {
            hud_ = nullptr;
            hud->deleteMe();
        }
    }

    // Not owned. The panel owns the wrapper, so it is there for as long as the wrapper is.
    ControlPanelGameKitPanel* panel_;
    PixGuiWindowXmlHud* hud_;
    FidTerminationWatch watch_;
    u8 translucency_ = 0;
    bool translucent_ = false;
};

ControlPanelGameKitPanel::ControlPanelGameKitPanel(PixEnvironment* environment, PixControlPanelGuideArrow* arrow)
    : environment_(environment), arrow_(arrow)
{
}

// Defaulted here because the vectors' unique_ptrs need the full Window and form types, which the
// header only declares. Neither destructor calls back to erase itself, so the vectors are not
// changed while they are being torn down.
ControlPanelGameKitPanel::~ControlPanelGameKitPanel() = default;

// The pointer is only compared, never followed, so one that this panel did not make simply finds
// no match.
PixGuiWindowXmlHud* ControlPanelGameKitPanel::xmlHud(PixGameKitHudWindow* window) const
{
    for (const auto& w : windows_)
        if (w.get() == window)
            return w->hud();
    return nullptr;
}

// Closed shells stay in windows_ until released, so its size would count too many: of three
// windows with one holder gone, this gives 2.
size_t ControlPanelGameKitPanel::openHudWindows() const
{
    return static_cast<size_t>(
        std::count_if(windows_.begin(), windows_.end(), [](const auto& w) { return w->hud() != nullptr; }));
}

PixGameKitHudWindow* ControlPanelGameKitPanel::newHudWindow()
{
    return newHudWindowFor(nullptr);
}

PixGameKitHudWindow* ControlPanelGameKitPanel::newHudWindowFor(const void* holder)
{
    FidSystemScope system;
    if (!arrow_ || !environment_)
        return nullptr;
    // The XML window has no owner of its own: the panel's wrapper watches the holder, so that the
    // window never goes behind the wrapper's back.
    PixGuiWindowXmlHud* hud = arrow_->newGuiWindowXmlHud(nullptr);
    if (!hud)
        return nullptr;
    hud->setEnvironment(environment_);
    // The wrapper lives on the heap, so the address returned stays good when the vector grows or
    // other windows are erased.
    windows_.push_back(std::make_unique<Window>(this, hud, holder));
    return windows_.back().get();
}

// A result that is not null means that the form object exists. Its window may still have been
// refused, and the form then ignores what it is asked.
PixGameKitFormWindow* ControlPanelGameKitPanel::newFormWindowFor(const void* holder, PixGameKitFormWindowUser* user)
{
    FidSystemScope system;
    PiGuiWindowManager* manager = environment_ ? GetGuiWindowManager(environment_) : nullptr;
    if (!manager)
        return nullptr;
    // Runs from the form's release. The erase destroys the form and with it this lambda, so
    // nothing may follow it here.
    forms_.push_back(std::make_unique<ControlPanelGameKitForm>(manager, holder, user, [this](ControlPanelGameKitForm* f) {
        auto it = std::find_if(forms_.begin(), forms_.end(), [f](const auto& w) { return w.get() == f; });
        if (it != forms_.end())
            forms_.erase(it);
    }));
    return forms_.back().get();
}

void ControlPanelGameKitPanel::viewportSize(int* width, int* height)
{
    *width = static_cast<int>(ViewportClientAreaWidth());
    *height = static_cast<int>(ViewportClientAreaHeight());
}

// Erasing the wrapper runs its destructor, which closes the XML window if it is still open. An
// address that is not in the list is ignored.
void ControlPanelGameKitPanel::close(Window* window)
{
    auto it = std::find_if(windows_.begin(), windows_.end(), [window](const auto& w) { return w.get() == window; });
    if (it != windows_.end())
        windows_.erase(it);
}

void ControlPanelGameKitPanel::claimGuideArrow(const void* user)
{
    FidSystemScope system;
    // A claim needs a user to watch, so a null one is dropped here.
    if (arrow_ && user)
        arrow_->watchArrowOwner(user);
}

void ControlPanelGameKitPanel::releaseGuideArrow(const void* user)
{
    FidSystemScope system;
    if (arrow_)
        arrow_->releaseArrowOwner(user);
}

// Without an arrow the call does nothing, as in the other arrow methods, so a kit need not ask
// whether there is one.
void ControlPanelGameKitPanel::setGuideArrowTarget(const Triple& position)
{
    FidSystemScope system;
    if (arrow_)
        arrow_->setTargetPosition(position);
}

void ControlPanelGameKitPanel::setGuideArrowSubject(u64 doid)
{
    FidSystemScope system;
    if (arrow_)
        arrow_->setTrackedAvatar(doid);
}

void ControlPanelGameKitPanel::showGuideArrow(bool visible)
{
    FidSystemScope system;
    if (arrow_)
        arrow_->setArrowVisible(visible);
}
