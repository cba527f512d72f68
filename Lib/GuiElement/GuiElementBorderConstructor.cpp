/*
 * Builds one border at a time for a target widget and passes size, colors, thickness and run mode
 * on to it. Each create call removes the old border, stores the new one in the slot of its kind
 * and installs it on the target. One object serves as the constructor and as every border
 * interface it hands out, so a caller's interface pointer outlives the border it was obtained for.
 * A call for a kind that is not installed finds an empty slot and is ignored.
 */
#include "GuiElement/GuiElementBorderConstructor.h"

#include "LogApi/Log.h"
#include "Wig/WidgitBorders.h"
#include "ZamtaCore/Heap.h"

namespace {

LogFacilityHandle sLog(u"Gui");

class GuiElementBorderConstructor final : public PoGuiElementBorderConstructor,
                                          public PixGuiElementBorderConstructor,
                                          public PixGuiElementRaisedBorder,
                                          public PixGuiElementRidgeBorder,
                                          public PixGuiElementSunkenBorder,
                                          public PixGuiElementOutlineBorder
{
public:
    // Safe to call here because the member initializers have already run: face_ is null, so
    // removeBorder() returns at once.
    GuiElementBorderConstructor() { clearConfiguredState(); }

    // --- RunModeMixIn hooks
    void stopOperating() override { removeBorder(); }
    // Restores the size and the redraw flag; the target and the once-only log flag keep their
    // values.
    void clearConfiguredState() override
    {
        removeBorder();
        width_ = 10;
        height_ = 10;
        needsRedraw_ = true;
    }

    // --- PoGuiElementBorderConstructor
    PixGuiElementBorderConstructor* guiElementBorderConstructor() override { return this; }
    void setTargetWidgit(PiWidgit* widgit) override { target_ = widgit; }
    void setSize(int width, int height) override
    {
        // Kept as well as applied, so that a border created later starts with this size.
        width_ = width;
        height_ = height;
        applySize();
    }
    void removeInstalledBorder() override { removeBorder(); }
    // The insets are read through face_, so one line serves all kinds of border; with no border
    // they are 0.
    int leftThickness() override { return face_ != nullptr ? face_->leftInset() : 0; }
    int rightThickness() override { return face_ != nullptr ? face_->rightInset() : 0; }
    int topThickness() override { return face_ != nullptr ? face_->topInset() : 0; }
    int bottomThickness() override { return face_ != nullptr ? face_->bottomInset() : 0; }
    // Set when a border is installed or removed and when the outline's thickness changes; this
    // class does not clear it by itself, so the caller does so through setNeedsRedraw(false).
    bool needsRedraw() override { return needsRedraw_; }
    void setNeedsRedraw(bool needsRedraw) override { needsRedraw_ = needsRedraw; }

    // --- PixGuiElementBorderConstructor
    PixGuiElementRaisedBorder* createNewRaisedBorder() override
    {
        // The old border has to go first: it keeps at most one slot filled, and removing it after
        // install() would take away the new border.
        removeBorder();
        PoWidgitRaisedBorder2* b = NewWidgitRaisedBorder2();
        raised_ = b;
        install(b->widgitBorder());
        return this;
    }
    PixGuiElementRaisedBorder* createNewThinRaisedBorder() override
    {
        removeBorder();
        thinRaised_ = NewWidgitRaisedBorder3();
        install(thinRaised_->widgitBorder());
        return this;
    }
    PixGuiElementRidgeBorder* createNewRidgeBorder() override
    {
        removeBorder();
        ridge_ = NewWidgitRidgeBorder();
        install(ridge_->widgitBorder());
        return this;
    }
    PixGuiElementOutlineBorder* createNewOutlineBorder() override
    {
        removeBorder();
        outline_ = NewOutlineWidgitBorder();
        // The outline starts with all four colors 0 until setColor() is called.
        outline_->setColors(0, 0, 0, 0);
        install(outline_->widgitBorder());
        return this;
    }
    PixGuiElementSunkenBorder* createNewSunkenBorder() override
    {
        removeBorder();
        sunken_ = NewWidgitSunkenBorder();
        install(sunken_->widgitBorder());
        return this;
    }
    void removeBorder() override
    {
        // face_ is set exactly while one slot is filled, so this test covers all five slots.
        if (face_ == nullptr)
            return;
        // Done before the deletion, so that the target is not left with a deleted border. A border
        // that someone else has put on the target since then is left in place.
        if (target_ != nullptr && target_->border() == face_)
            target_->setBorder(nullptr);
        // Goes over the addresses of the slots, because each slot must also be reset to null.
        for (PoWidgitBevelBorder** b : {&raised_, &thinRaised_, &ridge_, &sunken_}) {
            if (*b != nullptr)
                (*b)->deleteMe();
            *b = nullptr;
        }
        if (outline_ != nullptr)
            outline_->deleteMe();
        outline_ = nullptr;
        face_ = nullptr;
        needsRedraw_ = true;
    }

    // --- Bevel faces
    void setGuiElementRaisedBorderRunMode(int mode) override
    {
        // Both raised kinds share this interface. With neither installed, the null thinRaised_ is
        // passed on and setBevelRunMode() logs the call.
        setBevelRunMode(raised_ != nullptr ? raised_ : thinRaised_, mode, u"raised");
    }
    void setGuiElementRidgeBorderRunMode(int mode) override { setBevelRunMode(ridge_, mode, u"ridge"); }
    void setGuiElementSunkenBorderRunMode(int mode) override { setBevelRunMode(sunken_, mode, u"sunken"); }
    void setBorderColors(const int colors[6]) override
    {
        // Ends at sunken_ without a test, so b is null when there is no border or only an outline.
        PoWidgitBevelBorder* b = raised_ != nullptr      ? raised_
                                 : thinRaised_ != nullptr ? thinRaised_
                                 : ridge_ != nullptr      ? ridge_
                                                          : sunken_;
        if (b == nullptr) {
            complain(u"setBorderColors", u"bevel");
            return;
        }
        // A null array leaves the shades as they are and logs nothing.
        if (colors != nullptr)
            b->setShades(colors);
    }

    // --- PixGuiElementOutlineBorder
    void setThickness(int top, int left, int bottom, int right) override
    {
        if (outline_ == nullptr) {
            complain(u"setThickness", u"outline");
            return;
        }
        outline_->setTopThickness(top);
        outline_->setLeftThickness(left);
        outline_->setBottomThickness(bottom);
        outline_->setRightThickness(right);
        needsRedraw_ = true;
    }
    void setColor(int light, int mid, int dark) override
    {
        if (outline_ == nullptr) {
            complain(u"setColor", u"outline");
            return;
        }
        outline_->setColors(light, mid, dark, 0);
    }
    void setGuiElementOutlineBorderRunMode(int mode) override
    {
        if (outline_ == nullptr) {
            complain(u"setGuiElementOutlineBorderRunMode", u"outline");
            return;
        }
        if (validMode(mode))
            outline_->setRunMode(static_cast<RunMode>(mode));
    }

private:
    static bool validMode(int mode)
    {
        // Checked before the cast to RunMode; a refused mode leaves the border in its present one.
        if (mode >= RunModeNull && mode <= RunModeOperating)
            return true;
        ZLOG(sLog, 3, u"GuiElementBorderConstructor: run mode %d refused\n", mode);
        return false;
    }
    void install(PiWidgitBorder* face)
    {
        // The caller must have filled its slot already, since applySize() reaches the border
        // through the slots and not through face_.
        face_ = face;
        // Without a target the border still exists, takes the size and reports its insets.
        if (target_ != nullptr)
            target_->setBorder(face);
        applySize();
        needsRedraw_ = true;
    }
    void applySize()
    {
        for (PoWidgitBevelBorder* b : {raised_, thinRaised_, ridge_, sunken_})
            if (b != nullptr) {
                b->setHeight(height_);
                b->setWidth(width_);
            }
        if (outline_ != nullptr) {
            outline_->setHeight(height_);
            outline_->setWidth(width_);
        }
    }
    void setBevelRunMode(PoWidgitBevelBorder* border, int mode, const WChar* kind)
    {
        if (border == nullptr) {
            complain(u"run mode", kind);
            return;
        }
        if (validMode(mode))
            border->setRunMode(static_cast<RunMode>(mode));
    }
    // A slot of a kind that is not installed does nothing; the first such call is logged.
    void complain(const WChar* operation, const WChar* kind)
    {
        // One flag serves all kinds and operations: after setThickness() has been logged for a
        // missing outline, a later setBorderColors() without a bevel is ignored silently.
        if (complained_)
            return;
        complained_ = true;
        ZLOG(sLog, 3, u"GuiElementBorderConstructor::%ls - no %ls border installed, ignored\n", operation, kind);
    }

    // Not owned: this class sets and clears the widget's border but does not delete the widget.
    PiWidgit* target_ = nullptr;
    int width_ = 10;
    int height_ = 10;
    bool needsRedraw_ = true;
    bool complained_ = false;
    // The installed border as the widget sees it. It belongs to the filled slot below and is
    // deleted through that slot.
    PiWidgitBorder* face_ = nullptr;
    // At most one of these five slots is filled, and this object owns the border in it.
    PoWidgitBevelBorder* raised_ = nullptr;
    PoWidgitBevelBorder* thinRaised_ = nullptr;
    PoWidgitBevelBorder* ridge_ = nullptr;
    PoWidgitBevelBorder* sunken_ = nullptr;
    PoOutlineWidgitBorder* outline_ = nullptr;
};

}  // namespace

PoGuiElementBorderConstructor* NewGuiElementBorderConstructor()
{
    return ZAMTA_NEW(GuiElementBorderConstructor)();
}
