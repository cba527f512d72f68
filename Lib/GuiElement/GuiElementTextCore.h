// The part the text-showing elements share: layout of their text in their font, the basic and
// widgit attributes, design mode with typing, resizing and clicks.
#pragma once

#include "Fid/Fid.h"
#include "GuiElement/GuiElementBorderConstructor.h"
#include "GuiElement/GuiElementCommon.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementDesignMode.h"
#include "GuiElement/GuiElementFontAttributes.h"
#include "LogApi/Log.h"

class PoXmlElement;

extern LogFacilityHandle GuiElementLog;

// Layout width used while the element has no width of its own, so that the text sets the size.
constexpr int GuiElementSelfSizeLimit = 65535;
constexpr double GuiElementTooltipDelay = 0.75;

// Setters keep the value in font_ or the size fields and also send it to widgit_; those that can
// change the text's extent finish with layout(). There buffers_ measures and formats the text, and
// the result goes to the widgit. A derived class supplies its log name and main face, and can hook
// into layout, stop and deletion.
class GuiElementTextCore : public GuiElementCommon, public PiGuiElementFontAttributes
{
public:
    explicit GuiElementTextCore(PiGuiElementContainer* container) : GuiElementCommon(container)
    {
        widgit_->setNumStates(1);  // one layer, shown from the start
        widgit_->setName(u"<Gui Text El>");
        widgit_->setUiEventSink(static_cast<PiUiEventSink*>(this));
        // font_ already holds its defaults here, since members are initialised before the
        // constructor body; this brings the widgit in line with them.
        applyFontToWidgit();
        widgit_->setContainer(nullptr);
        widgit_->setAntiAliasText(font_.antiAlias);
        borders_ = NewGuiElementBorderConstructor();
        borders_->setTargetWidgit(widgit_->widgit());
        // The border runs from construction on. changeRunMode() and stop() leave its mode alone,
        // and deleteGuiElement() ends it.
        borders_->setRunMode(RunModeOperating);
    }

    // --- Setup shared by the kinds
    void setFocusDistributor(PiUiFocusDistributor* d) { focus_ = d; }

    // --- PiGuiElementFontAttributes
    void setFont(const char* name) override
    {
        FidInnerScope entry(this);
        // When the name is not stored, the widgit and the layout stay as they are.
        if (!GuiElementStoreFontName(font_, name, GuiElementLog, className()))
            return;
        widgit_->setFontName(font_.name, 0);
        layout();
    }
    void fixmeSetFont(const WChar* name) override
    {
        // Narrowed into a fixed buffer and sent through setFont(), so both forms of the name take
        // the same path.
        char narrow[GuiElementFontNameCapacity];
        GuiElementNarrowFontName(name, narrow);
        setFont(narrow);
    }
    void setFontAttributes(int attributes) override
    {
        FidInnerScope entry(this);
        font_.attributes = attributes;
        widgit_->setFontAttributes(attributes, 0);
        layout();
    }
    void setFontPointSize(int size) override
    {
        FidInnerScope entry(this);
        font_.pointSize = size;
        widgit_->setFontPointSize(size, 0);
        layout();
    }
    void setFontAlignment(int alignment) override
    {
        // Needs no new layout, because layout() measures with top left alignment whatever is set
        // here.
        font_.alignment = alignment;
        widgit_->setTextAlignment(alignment, 0);
    }
    void setFontColor(int rgb) override
    {
        // Colours do not affect the text's extent, so this and the next two setters skip layout().
        font_.color = rgb;
        widgit_->setTextColor(rgb, 0);
    }
    void setFontBackgroundColor(int rgb) override
    {
        font_.backgroundColor = rgb;
        widgit_->setBackgroundColor(rgb, 0);
    }
    void setFontTransparentColor(int rgb) override
    {
        font_.transparentColor = rgb;
        widgit_->setKeyColor(rgb, 0);
    }
    void setFontUseAntiAliasStrings(bool antiAlias) override
    {
        font_.antiAlias = antiAlias;
        widgit_->setAntiAliasText(antiAlias);
    }
    void setFontUnderline(bool underline) override
    {
        FidInnerScope entry(this);
        // Underlining is part of the attributes, so the combined value is stored and a later
        // setFontAttributes() replaces it.
        font_.attributes = GuiElementUnderlined(font_.attributes, underline);
        widgit_->setFontAttributes(font_.attributes, 0);
        layout();
    }
    void setFontStringOffset(int x, int y) override
    {
        FidInnerScope entry(this);
        font_.offsetX = x;
        font_.offsetY = y;
        widgit_->setTextOffset(x, y, 0);
        layout();
    }

    // --- PiGuiElementBasicAttributes
    void setHeight(int height) override
    {
        // No layout follows, since lines are broken by width alone.
        FidInnerScope entry(this);
        height_ = height;
        widgit_->setHeight(height);
        borders_->setSize(width_, height_);
    }
    void setWidth(int width) override
    {
        FidInnerScope entry(this);
        width_ = width;
        widgit_->setWidth(width);
        borders_->setSize(width_, height_);
        // Breaks the text again for the new width. A width of 0 makes this layout take the size
        // from the text.
        layout();
    }
    void setRotateAngle(double) override {}
    void setTransparentColor(int rgb) override { setFontTransparentColor(rgb); }
    void redraw() override
    {
        FidInnerScope entry(this);
        // Outside operating mode the request is dropped, not kept for later.
        if (runMode_ != RunModeOperating)
            return;
        // The flag is cleared before the border gets its size again, so one request from the
        // border is served once.
        if (borders_->needsRedraw()) {
            borders_->setNeedsRedraw(false);
            borders_->setSize(width_, height_);
        }
        // The widgit may have no container; then there is nothing to invalidate.
        if (PiWidgitContainer* c = widgit_->widgit()->container())
            c->invalidateWidgit(widgit_->widgit());
    }
    PixGuiElementBorderConstructor* guiElementBorderConstructor() override
    {
        return borders_->guiElementBorderConstructor();
    }
    void* getInterface(StringId name, int version) override
    {
        // The casts pick the exact base parts to hand out, because the result travels as void* and
        // cannot be adjusted afterwards.
        return GuiElementPresenceInterface(name, version, static_cast<PiUiEventSink*>(this),
                                           static_cast<PixTooltipGenerator*>(this), mainFaceName(), mainFace());
    }

    // --- PiGuiElementUiWidgitAttributes
    void setResizable(bool resizable) override
    {
        FidInnerScope entry(this);
        design_.setResizable(resizable, true, focus_);
    }
    void deleteGuiElement() override
    {
        {
            // The inner block ends entry's lifetime before delete this; otherwise its destructor
            // would run after the object is gone. Focus is given up first, then the derived class
            // lets go of its own things while the shared members are still intact, and the border
            // is stopped before it is deleted.
            FidInnerScope entry(this);
            if (GuiElementGiveUpFocus(focus_, this))
                ZLOG(GuiElementLog, 4, u"%ls::onUiEvent - setting mouse focus with (%u).\n", className(),
                     static_cast<unsigned>(reinterpret_cast<uintptr_t>(focus_)));
            beforeDelete();
            releaseOwned();
            borders_->setRunMode(RunModeReboot);
            borders_->deleteMe();
        }
        // The destructor is virtual, so deleting through this base also destroys the derived part.
        delete this;
    }

    // --- PiUiFocusHolder
    void onUiFocusLost() override
    {
        FidInnerScope entry(this);
        design_.onFocusLost();
    }

    // --- PixGuiElementResizeTarget
    void resizeBy(int dx, int dy) override
    {
        FidInnerScope entry(this);
        // Both sides are settled before layout(), which breaks lines by the new width. The
        // container is then redrawn as a whole, as the element may uncover what lay beneath it.
        width_ = GuiElementGrownSide(width_, dx);
        height_ = GuiElementGrownSide(height_, dy);
        widgit_->setWidth(width_);
        widgit_->setHeight(height_);
        borders_->setSize(width_, height_);
        layout();
        if (container_ != nullptr)
            container_->redrawGuiContainer();
    }

    // --- PixTooltipGenerator
    const WChar* tooltipText(void*, int*, double* delay, int, int) override
    {
        // The delay is written even when there is no tooltip and null is returned.
        if (delay != nullptr)
            *delay = GuiElementTooltipDelay;
        return tooltip_.empty() ? nullptr : tooltip_.c_str();
    }

    // --- PiUiEventSink
    void onUiEvent(UiEvent& event) override;

protected:
    // Protected, so outside code cannot delete through this class and has to call
    // deleteGuiElement().
    virtual ~GuiElementTextCore() = default;
    // The kind's class name for log lines, and its main face with the face's interface name.
    virtual const WChar* className() = 0;
    virtual StringId mainFaceName() = 0;
    virtual void* mainFace() = 0;
    // After each layout (the timer asks for a redraw), at stop and before deletion.
    virtual void afterLayout() {}
    virtual void onStop() {}
    virtual void beforeDelete() {}

    void applyXml(const PoXmlElement* element)
    {
        FidInnerScope entry(this);
        GuiElementApplyFontXml(element, this, false);
    }
    void setText(const WChar* text)
    {
        FidInnerScope entry(this);
        buffers_.setText(text);
        layout();
    }
    void renderedDimensions(int* width, int* height)
    {
        // Measures with the alignment that is set and reports to the caller alone; width_ and
        // height_ stay untouched. Without text, or when the layout fails, the answer is 0 wide and
        // one point size high, so a font of size 12 gives 0 by 12.
        FidInnerScope entry(this);
        if (buffers_.text() == nullptr || buffers_.formatted() == nullptr ||
            !buffers_.layout(font_, font_.alignment, innerWidth(), width, height)) {
            *width = 0;
            *height = font_.pointSize;
        }
    }
    void changeRunMode(int mode)
    {
        FidInnerScope entry(this);
        // GuiElementRunModeStep() turns the current and the requested mode into one step, and None
        // leaves everything as it is.
        switch (GuiElementRunModeStep(runMode_, mode)) {
        case GuiRunModeStep::Start:
            // Size and position reach the widgit before it starts to run. runMode_ changes last,
            // and from then on redraw() has an effect.
            widgit_->setWidth(width_);
            widgit_->setHeight(height_);
            if (parent_ != nullptr)
                parent_->setChildPosition(x_, y_, index_);
            widgit_->setRunMode(RunModeOperating);
            runMode_ = RunModeOperating;
            return;
        case GuiRunModeStep::StopAndReset:
        case GuiRunModeStep::Reset:
            stop();
            return;
        case GuiRunModeStep::None:
            return;
        }
    }

    // Width left for the text between the borders: 100 with borders of 2 and 3 leaves 95.
    int innerWidth() { return width_ - borders_->leftThickness() - borders_->rightThickness(); }

    // Sets the text offset to 0 and leaves anti-aliasing out, so both callers send that
    // separately.
    void applyFontToWidgit()
    {
        widgit_->setFontName(font_.name, 0);
        widgit_->setFontAttributes(font_.attributes, 0);
        widgit_->setFontPointSize(font_.pointSize, 0);
        widgit_->setTextAlignment(font_.alignment, 0);
        widgit_->setTextOffset(0, 0, 0);
        widgit_->setTextColor(font_.color, 0);
        widgit_->setBackgroundColor(font_.backgroundColor, 0);
    }

    void layout()
    {
        int w = 0, h = 0;
        // Width 0 means the text decides. Text measuring 120 by 16 makes the element 120 by 16 if
        // the height is 0 too, while a height of 40 set earlier stays 40. The measured width is
        // stored, so later layouts break lines within it until width_ is 0 again.
        if (width_ == 0) {
            // On failure the sizes stay as they were and afterLayout() is not called, so the next
            // layout tries to measure again.
            if (!buffers_.layout(font_, FontAlignmentTopLeft, GuiElementSelfSizeLimit, &w, &h)) {
                widgit_->setText(buffers_.formatted(), 0);
                return;
            }
            width_ = w;
            widgit_->setWidth(w);
            if (height_ == 0) {
                height_ = h;
                widgit_->setHeight(h);
            }
            borders_->setSize(width_, height_);
        } else {
            // With a width set, the measured size is not used; the call is made for the formatted
            // text.
            buffers_.layout(font_, FontAlignmentTopLeft, innerWidth(), &w, &h);
        }
        widgit_->setText(buffers_.formatted(), 0);
        afterLayout();
    }

    void releaseOwned()
    {
        // Shared by stop() and deleteGuiElement(). The widgit and the border are not touched here.
        design_.reset();
        buffers_.clear();
        tooltip_.clear();
    }

    void stop()
    {
        releaseOwned();
        // font_ has to be back at its defaults before it is sent to the widgit.
        font_ = GuiElementFontFields();
        applyFontToWidgit();
        widgit_->setAntiAliasText(font_.antiAlias);
        widgit_->setText(nullptr, 0);
        resetCommon();
        // Comes last so that a derived class can replace the defaults just applied, as the timer
        // does with its text offset.
        onStop();
    }

    void type(WChar c);
    // Widgit drawing the text; the design mode and border work on it.

    GuiElementDesignMode design_{widgit_, this, this, this};
    // Created in the constructor and released by deleteMe() in deleteGuiElement(); the destructor
    // does not free it.
    PoGuiElementBorderConstructor* borders_ = nullptr;
    GuiElementFontFields font_;
    // Holds the text as set and its formatted form; the widgit is given the formatted one.
    GuiElementTextBuffers buffers_;
};
