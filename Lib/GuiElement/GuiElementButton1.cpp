/*
 * Implements a push button as a widgit with one image layer per state (up, down, grey), where
 * pressing or disabling just switches the layer shown. Images come from files, from supplied
 * rasters, from a file with text drawn over it, or from a bevel and text drawn here; all of them
 * pass through showImage, which replaces the state's previous image and takes over one reference.
 * Mouse events enter at onUiEvent and go either to design mode, when the button is resizable, or
 * to the press and click logic that tells the button's user. The object counts its references,
 * because a user may delete the button in the middle of a click. Stopping gives back the images
 * and registrations and restores the defaults.
 */
#include "GuiElement/GuiElementButton1.h"

#include "Fid/Fid.h"
#include "Gra/GraAssetManager.h"
#include "Gra/GraColor.h"
#include "GuiElement/GuiElementCommon.h"
#include "GuiElement/GuiElementDesignMode.h"
#include "GuiElement/GuiElementPicture1.h"
#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"
#include "Wig/WidgitBorders.h"
#include "Wig/WidgitFont.h"
#include "ZamtaCore/Heap.h"

#include <cstring>
#include <string>

extern LogFacilityHandle GuiElementLog;

namespace {

// The delay normally reported with the tooltip; the longer one below replaces it for a single
// query after a click.
constexpr double TooltipDelay = 0.75;
constexpr double TooltipDelayAfterClick = 5.75;
constexpr int TooltipAbove = 15;
constexpr int DefaultBackground = 0xC4C4C4;
constexpr int OutlineColor = 0x202020;
constexpr int DesignOutlineColor = 0xFF041E;
constexpr int GreyTextColor = 0x706D70;
constexpr int White = 0xFFFFFF;
constexpr int Black = 0x000000;
constexpr int XmlTextLimit = 191;
// Sizes the per-state arrays, which are indexed directly by the button state, so their entries
// must stay in the order up, down, grey.
constexpr int StateCount = 3;

const WChar* const ProvidedNames[StateCount] = {u"UpButtonProvidedGraster", u"DownButtonProvidedGraster",
                                                u"GreyButtonProvidedGraster"};
const WChar* const GeneratedNames[StateCount] = {u"UpButtonText", u"DownButtonText", u"GreyButtonText"};
// Two entries are enough because the grey file-and-text setter does nothing.
const WChar* const FileAndTextNames[2] = {u"UpButtonFileAndText", u"DownButtonFileAndText"};
const WChar* const XmlFileKeys[StateCount] = {u"ButtonUpFileName", u"ButtonDownFileName", u"ButtonGreyFileName"};

// Half of a difference, rounded down (also below zero).
int FloorHalf(int value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

class GuiElementButton1 final : public GuiElementCommon,
                                public PiGraAssetUser,
                                public PiGuiElementButton,
                                public PiGuiElementFontAttributes,
                                public PoGuiElementButton1
{
public:
    // Prepares the widgit but does not start it; setRunMode does that. The outline is attached
    // here with thickness 0, so no border takes up room until a start applies the stored
    // thickness.
    explicit GuiElementButton1(PiGuiElementContainer* container) : GuiElementCommon(container)
    {
        font_.backgroundColor = DefaultBackground;
        font_.antiAlias = false;
        // Three layers; the shown one is kept when the widgit starts.
        widgit_->setNumStates(StateCount);
        widgit_->widgit()->setState(GuiElementButtonUp);
        for (int s = 0; s < StateCount; ++s)
            widgit_->setBackgroundGraAsset(nullptr, s);
        widgit_->setName(u"<Gui Button element>");
        widgit_->setUiEventSink(static_cast<PiUiEventSink*>(this));
        widgit_->setOwner(this);
        setOutline(0, OutlineColor);
        widgit_->widgit()->setBorder(outline_->widgitBorder());
    }

    // --- PoGuiElementButton1
    void setParentWidgitListener(PoGraContainerWidgit* parent) override { setParent(parent); }
    void setGraAssetManager(PiGraAssetManager* m) override { assets_ = m; }
    void setGraAssetBlockId(const GraAssetBlockDesc* b) override { block_ = b; }
    void setUiFocusDistributor(PiUiFocusDistributor* d) override { focus_ = d; }
    PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() override { return this; }
    PiGuiElementButton* guiElementButton() override { return this; }

    // --- PiGuiElementButton
    void setBorderThickness(int thickness) override { borderThickness_ = thickness; }
    PiGuiElementBasicAttributes* guiElementBasicAttributes() override { return this; }
    PiGuiElementFontAttributes* guiElementFontAttributes() override { return this; }
    void setGuiElementButtonUser(PiGuiElementButtonUser* user) override { buttonUser_ = user; }
    void setButtonUpFile(const WChar* name) override { setFile(GuiElementButtonUp, name); }
    void setButtonDownFile(const WChar* name) override { setFile(GuiElementButtonDown, name); }
    void setButtonGreyFile(const WChar* name) override { setFile(GuiElementButtonGrey, name); }
    // An empty text is ignored, so this cannot be used to clear the label. Any other text redraws
    // the images of all three states.
    void setButtonText(const WChar* text) override
    {
        FidInnerScope entry(this);
        if (text == nullptr || text[0] == 0) {
            ZLOG(GuiElementLog, 4, u"GuiElementButton1::setButtonText - empty or null string.\n");
            return;
        }
        text_.setText(text);
        regenerate();
    }
    void setButtonUpGraster(const GrasterDesc* raster) override { setGraster(GuiElementButtonUp, raster); }
    void setButtonDownGraster(const GrasterDesc* raster) override { setGraster(GuiElementButtonDown, raster); }
    void setButtonGreyGraster(const GrasterDesc* raster) override { setGraster(GuiElementButtonGrey, raster); }
    void setButtonUpFileAndText(const WChar* name, const WChar* text, int color) override
    {
        setFileAndText(GuiElementButtonUp, name, text, color);
    }
    void setButtonDownFileAndText(const WChar* name, const WChar* text, int color) override
    {
        setFileAndText(GuiElementButtonDown, name, text, color);
    }
    // Ignored, since fileText_ has slots for up and down only.
    void setButtonGreyFileAndText(const WChar*, const WChar*, int) override {}
    void setButtonUsability(int usability) override
    {
        FidInnerScope entry(this);
        if (usability == usability_)
            return;
        usability_ = usability;
        // Any value other than 0 counts as unusable, so a change from 1 to 2 still shows grey, and
        // a return to 0 shows the button released.
        show(usability != 0 ? GuiElementButtonGrey : GuiElementButtonUp);
    }
    int buttonUsability() override { return usability_; }
    void setButtonDepressed(bool depressed) override
    {
        FidInnerScope entry(this);
        // A grey button stays grey; only a change of usability brings it back.
        if (shown() != GuiElementButtonGrey)
            show(depressed ? GuiElementButtonDown : GuiElementButtonUp);
    }
    void regenerateButtonImage() override
    {
        FidInnerScope entry(this);
        regenerate();
    }
    void setXmlElement(const PoXmlElement* element) override;
    int runMode() override { return runMode_; }
    void setRunMode(int mode) override
    {
        FidInnerScope entry(this);
        switch (GuiElementRunModeStep(runMode_, mode)) {
        case GuiRunModeStep::Start:
            // Size and outline were perhaps set before the start, so the stored values are applied
            // again before the widgit runs.
            widgit_->setWidth(width_);
            widgit_->setHeight(height_);
            setOutline(borderThickness_, OutlineColor);
            for (int s = GuiElementButtonGrey; s >= GuiElementButtonUp; --s)
                widgit_->setBackgroundColor(0, s);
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

    // --- PiGuiElementFontAttributes: stored for the generated images
    void setFont(const char* name) override
    {
        FidInnerScope entry(this);
        GuiElementStoreFontName(font_, name, GuiElementLog, u"GuiElementButton1");
    }
    // Converts the name into a local buffer of the size the font fields use, then takes the same
    // path as setFont.
    void fixmeSetFont(const WChar* name) override
    {
        char narrow[GuiElementFontNameCapacity];
        GuiElementNarrowFontName(name, narrow);
        setFont(narrow);
    }
    // This and the plain setters below only store their value. The generated images keep their old
    // look until something calls regenerate, such as regenerateButtonImage or a new text.
    void setFontAttributes(int attributes) override { font_.attributes = attributes; }
    void setFontPointSize(int size) override { font_.pointSize = size; }
    void setFontAlignment(int alignment) override { font_.alignment = alignment; }
    void setFontColor(int rgb) override { font_.color = rgb; }
    void setFontBackgroundColor(int rgb) override { font_.backgroundColor = rgb; }
    void setFontTransparentColor(int rgb) override { setTransparentColor(rgb); }
    void setFontUseAntiAliasStrings(bool antiAlias) override { font_.antiAlias = antiAlias; }
    // Unlike the other font setters this one also passes the attributes to the widgit, for state
    // 0.
    void setFontUnderline(bool underline) override
    {
        font_.attributes = GuiElementUnderlined(font_.attributes, underline);
        widgit_->setFontAttributes(font_.attributes, 0);
    }
    void setFontStringOffset(int, int) override {}

    // --- PiGuiElementBasicAttributes
    void setHeight(int height) override
    {
        FidInnerScope entry(this);
        height_ = height;
        widgit_->setHeight(height);
        outline_->setHeight(height);
    }
    void setWidth(int width) override
    {
        FidInnerScope entry(this);
        width_ = width;
        widgit_->setWidth(width);
        outline_->setWidth(width);
    }
    void setRotateAngle(double angle) override { widgit_->setRotateAngle(angle); }
    // Applies to all three layers, so the key colour does not change when the state does.
    void setTransparentColor(int rgb) override
    {
        for (int s = 0; s < StateCount; ++s)
            widgit_->setKeyColor(rgb, s);
    }
    void redraw() override
    {
        FidInnerScope entry(this);
        invalidate();
    }
    PixGuiElementBorderConstructor* guiElementBorderConstructor() override { return nullptr; }

    // --- PiGuiElementUiWidgitAttributes
    void setResizable(bool resizable) override
    {
        FidInnerScope entry(this);
        design_.setResizable(resizable, true, focus_);
    }
    void deleteGuiElement() override
    {
        {
            // The inner block ends the entry before the reference is dropped. Dropping the last
            // one destroys the object, and an entry still open would then end on a destroyed
            // element.
            FidInnerScope entry(this);
            GuiElementGiveUpFocus(focus_, this);
        }
        dropReference();
    }

    // --- PiUiFocusHolder
    void onUiFocusLost() override
    {
        FidInnerScope entry(this);
        // The focus state is read before the change so that followDesignFocus can tell whether
        // anything happened.
        const bool had = design_.designFocus();
        design_.onFocusLost();
        followDesignFocus(had);
    }

    // --- PixGuiElementResizeTarget
    void resizeBy(int dx, int dy) override
    {
        // Grows the button by the dragged distance and, if it has a text, redraws the generated
        // images at the new size. The container is redrawn as well when there is one.
        FidInnerScope entry(this);
        width_ = GuiElementGrownSide(width_, dx);
        height_ = GuiElementGrownSide(height_, dy);
        widgit_->setWidth(width_);
        widgit_->setHeight(height_);
        outline_->setWidth(width_);
        outline_->setHeight(height_);
        if (text_.hasText())
            regenerate();
        if (container_ != nullptr)
            container_->redrawGuiContainer();
    }

    // --- PixTooltipGenerator
    const WChar* tooltipText(void*, int* top, double* delay, int, int) override
    {
        // The tooltip is placed 15 above the button's top: a button at y 100 reports 85. Either
        // output pointer may be null.
        if (top != nullptr)
            *top = y_ - TooltipAbove;
        if (delay != nullptr)
            *delay = tooltipDelay_;
        // The longer delay set by a click is used up by this one query, whether or not the caller
        // asked for the delay.
        tooltipDelay_ = TooltipDelay;
        return tooltip_.empty() ? nullptr : tooltip_.c_str();
    }

    // --- PiGraAssetUser: the image files of the file-and-text setters
    void onGraAssetPurged(PiGraAsset*) override {}
    void onGraAssetChanged(PiGraAsset*) override {}
    // Completes a setFileAndText whose image had not loaded yet. Both slots are checked because up
    // and down may be waiting for the same asset; an asset found in neither is ignored.
    void onGraAssetReady(PiGraAsset* asset) override
    {
        FidInnerScope entry(this);
        for (int s = 0; s < 2; ++s)
            if (asset != nullptr && asset == fileText_[s].asset)
                composeFileAndText(s);
    }

    // --- PiUiEventSink
    void onUiEvent(UiEvent& event) override
    {
        // A user may delete the button while it is told of a click: the last reference goes only
        // once the entry has ended.
        ++references_;
        {
            FidInnerScope entry(this);
            handle(event);
        }
        dropReference();
    }

private:
    // The reference and the registration are acquired together in setFileAndText and given back
    // together by forget.
    struct FileAndText
    {
        PiGraAsset* asset = nullptr;
        GraAssetUserRecord* registration = nullptr;
    };

    // Private, so the object ends only through dropReference. stop first returns the images and
    // registrations, and the outline, which the button owns, is deleted last.
    ~GuiElementButton1()
    {
        stop();
        outline_->setRunMode(RunModeReboot);
        outline_->deleteMe();
    }

    // The object may be gone when this returns, so a caller must not touch any member afterwards.
    void dropReference()
    {
        if (--references_ == 0)
            delete this;
    }

    int shown() { return widgit_->widgit()->state(); }
    void show(int state) { widgit_->widgit()->setState(state); }

    // Without a container, or with a format outside the range from GraFormatRgba to GraFormat1555,
    // images are made as GraFormatRgba.
    int rasterFormat()
    {
        const int format = container_ != nullptr ? container_->grasterFormat() : 0;
        return format >= GraFormatRgba && format <= GraFormat1555 ? format : GraFormatRgba;
    }

    // Gives the four sides one thickness and the three states one colour, and brings the outline
    // to the button's current size.
    void setOutline(int thickness, int color)
    {
        outline_->setTopThickness(thickness);
        outline_->setLeftThickness(thickness);
        outline_->setBottomThickness(thickness);
        outline_->setRightThickness(thickness);
        for (int s = 0; s < StateCount; ++s)
            outline_->setColors(color, color, color, s);
        outline_->setWidth(width_);
        outline_->setHeight(height_);
    }
    // Takes the design focus as it was before an operation and acts only on a change: gaining it
    // shows an outline 1 thick in the design colour, losing it restores the stored thickness and
    // normal colour.
    void followDesignFocus(bool had)
    {
        if (had == design_.designFocus())
            return;
        if (design_.designFocus())
            setOutline(1, DesignOutlineColor);
        else
            setOutline(borderThickness_, OutlineColor);
        redraw();
    }

    // --- State images. The widgit holds the reference of each image it shows; its letting go
    // releases every reference of this domain, so an asset is never shown by two layers.
    // The widgit lets go of its reference, then the state of its own: other states, the
    // file-and-text images and other buttons of this domain keep theirs.
    void releaseImage(int state)
    {
        PiGraAsset* image = images_[state];
        if (image == nullptr)
            return;
        images_[state] = nullptr;
        widgit_->setBackgroundGraAsset(nullptr, state);
        image->releaseRef();
    }
    // Takes over the reference the asset came with.
    void showImage(int state, PiGraAsset* asset)
    {
        // The old image goes even if the new asset is null, so a state whose image could not be
        // made ends up with none.
        releaseImage(state);
        if (asset == nullptr)
            return;
        images_[state] = asset;
        widgit_->setBackgroundGraAsset(asset, state);
    }
    // A started asset of the element's own holding a copy of the raster.
    PiGraAsset* provided(const WChar* name, const GrasterDesc& raster)
    {
        if (assets_ == nullptr)
            return nullptr;
        PiGraAsset* asset = assets_->newAsset(0, StringIdNull);
        if (asset == nullptr)
            return nullptr;
        asset->setName(GetStringId(name));
        asset->setTargetFormat(raster.format);
        asset->setSourceKind(GraAssetFromPixels);
        asset->setGraster(&raster);
        asset->setRunMode(RunModeOperating);
        return asset;
    }
    // The asset is started here but may not have finished loading on return. Code that reads its
    // pixels must check the status first, as composeFileAndText does.
    PiGraAsset* fileAsset(const std::u16string& name)
    {
        if (assets_ == nullptr)
            return nullptr;
        PiGraAsset* asset = assets_->getAsset(GetStringId(name.c_str()), rasterFormat(), 0, StringIdNull);
        if (asset != nullptr)
            asset->setRunMode(RunModeOperating);
        return asset;
    }

    void setFile(int state, const WChar* name)
    {
        FidInnerScope entry(this);
        if (name == nullptr || name[0] == 0)
            return;
        std::u16string resource;
        if (!GuiElementResourceName(name, resource)) {
            ZLOG(GuiElementLog, 3, u"GuiElementButton1: image file name refused\n");
            return;
        }
        fileNames_[state] = resource;
        // Looks at all the states, not just the one named: any state with a stored file name and
        // no image gets one, for example a state whose image was released by setGraster with null.
        // A state that already shows an image keeps it.
        for (int s = 0; s < StateCount; ++s)
            if (!fileNames_[s].empty() && images_[s] == nullptr)
                showImage(s, fileAsset(fileNames_[s]));
    }
    void setGraster(int state, const GrasterDesc* raster)
    {
        FidInnerScope entry(this);
        // Released before the null test, so a null raster simply clears the state's image.
        releaseImage(state);
        if (raster != nullptr)
            showImage(state, provided(ProvidedNames[state], *raster));
    }

    void setFileAndText(int state, const WChar* name, const WChar* text, int color);
    void composeFileAndText(int state);
    void forget(FileAndText& f)
    {
        if (f.asset == nullptr)
            return;
        // The user is removed while the reference is still held, because giving up the last
        // reference could end the asset that keeps the registration.
        f.asset->removeUser(f.registration);
        f.asset->releaseRef();
        f.asset = nullptr;
        f.registration = nullptr;
    }

    // --- Text
    void measure(int attributes, int* w, int* h)
    {
        *w = *h = 0;
        if (PiWidgitFont* f = WidgitFont())
            f->stringWidthHeight(text_.text(), font_.antiAlias, font_.name, attributes, font_.pointSize, FontAlignmentTopLeft,
                                 w, h);
    }
    // The drawing area runs from the start point to the raster's right and bottom edges. A
    // negative start widens it: x of -2 on a raster 100 wide gives 102, which still ends at the
    // right edge.
    void drawText(GrasterDesc& raster, int x, int y, int color, bool antiAlias, int attributes)
    {
        PiWidgitFont* f = WidgitFont();
        if (f == nullptr)
            return;
        const int w = raster.width - x, h = raster.height - y;
        if (antiAlias)
            f->drawString(&raster, x, y, w, h, text_.text(), color, font_.name, attributes, font_.pointSize,
                          FontAlignmentTopLeft);
        else
            f->drawUnAntialiasedString(&raster, x, y, w, h, text_.text(), color, font_.name, attributes,
                                       font_.pointSize, -1, FontAlignmentTopLeft);
    }
    void regenerate();

    // --- Events
    void handle(UiEvent& event);
    void handleDesign(UiEvent& event);
    void type(WChar c);
    // Does nothing without a button user. The pointer is copied first, so the guarded call and the
    // callback use the same user even if the callback registers another.
    template <class F>
    void tellButtonUser(F&& call)
    {
        if (PiGuiElementButtonUser* user = buttonUser_)
            FidGuardedCall(user, [&] { call(user); });
    }
    template <class F>
    void tellElementUser(F&& call)
    {
        if (PiGuiElementUser* user = user_)
            FidGuardedCall(user, [&] { call(user); });
    }

    // Returns the button to its defaults; setRunMode and the destructor both come here. It can run
    // repeatedly, since forget and releaseImage skip slots that are already empty.
    void stop()
    {
        FidInnerScope entry(this);
        for (FileAndText& f : fileText_)
            forget(f);
        for (int s = 0; s < StateCount; ++s) {
            releaseImage(s);
            fileNames_[s].clear();
        }
        design_.reset();
        text_.clear();
        resetCommon();
        tooltipDelay_ = TooltipDelay;
        // Default fields replace all font settings, and then the two values that differ for a
        // button are set again, as in the constructor.
        font_ = GuiElementFontFields();
        font_.backgroundColor = DefaultBackground;
        font_.antiAlias = false;
        borderThickness_ = 0;
        usability_ = 0;
    }

    // Starts with the creator's reference, which deleteGuiElement gives up. Event handling adds
    // temporary ones so that the object survives its own callbacks.
    int references_ = 1;
    PiGraAssetManager* assets_ = nullptr;
    const GraAssetBlockDesc* block_ = nullptr;
    PiGuiElementButtonUser* buttonUser_ = nullptr;
    // Owned by the button; made before the constructor body, which already attaches it to the
    // widgit.
    PoOutlineWidgitBorder* outline_ = NewOutlineWidgitBorder();
    GuiElementDesignMode design_{widgit_, this, this, this};
    GuiElementFontFields font_;
    GuiElementTextBuffers text_;
    // Each entry that is not null accounts for one reference, taken over in showImage and given
    // back in releaseImage.
    PiGraAsset* images_[StateCount] = {};
    FileAndText fileText_[2];
    // Names outlive the images: releasing an image leaves its name here, which lets setFile fetch
    // the image again. Only stop clears them.
    std::u16string fileNames_[StateCount];
    double tooltipDelay_ = TooltipDelay;
    int borderThickness_ = 0;
    int usability_ = 0;
};

// Draws the label on three bevelled backgrounds in one work raster, one state after another, and
// hands each result to its own asset. Without a text it leaves the current images alone.
void GuiElementButton1::regenerate()
{
    if (!text_.hasText())
        return;
    // The old images go first, so the early returns below, for an unusable size or a failed
    // raster, leave the button without images.
    for (int s = 0; s < StateCount; ++s)
        releaseImage(s);
    int tw = 0, th = 0;
    measure(font_.attributes, &tw, &th);
    const bool centred = font_.alignment == FontAlignmentTopCenter;
    // Only a side of 0 is derived from the text. A text of 50 by 12 gives 64 by 20 when the
    // alignment is top centre and 62 by 16 otherwise. The derived size is then stored, so a longer
    // text later does not widen the button.
    if (width_ == 0)
        setWidth(tw + (centred ? 14 : 12));
    if (height_ == 0)
        setHeight(th + (centred ? 8 : 4));
    const int w = width_, h = height_;
    int ox = 4, oy = 2;
    // For a button 100 wide and a text 60 wide, full centring starts the text at 20 and top right
    // at 38. Other alignments start at 4, 2.
    if (font_.alignment == FontAlignmentCenterCenter) {
        ox = (w - tw) / 2;
        oy = (h - th) / 2;
    } else if (font_.alignment == FontAlignmentTopRight) {
        ox = w - tw - 2;
    }
    if (w <= 0 || h <= 0)
        return;
    PoGraster* work = NewGraster(w, h, rasterFormat(), StringIdNull);
    if (work == nullptr)
        return;
    GrasterDesc& r = work->desc();
    const u32 background = static_cast<u32>(font_.backgroundColor) & 0xFFFFFF;
    // The shade is the background at half strength, so the bevel follows the chosen background
    // colour.
    const u32 shade = GraScaleRgb(background, 0.5) & 0xFFFFFF;
    const bool aa = font_.antiAlias;
    // The raised look: white along the top and left edges, black along the bottom and right, and
    // the shade one pixel inside the black. It is used for both the up and the grey image.
    auto upBevel = [&] {
        GraFillRect(r, 0, 0, w, h, background);
        GraDrawLine(r, 0, 0, w - 1, 0, White);
        GraDrawLine(r, 0, 0, 0, h - 1, White);
        GraDrawLine(r, 1, h - 1, w - 1, h - 1, Black);
        GraDrawLine(r, w - 1, 1, w - 1, h - 2, Black);
        GraDrawLine(r, 1, h - 2, w - 2, h - 2, shade);
        GraDrawLine(r, w - 2, 1, w - 2, h - 3, shade);
    };

    upBevel();
    drawText(r, ox, oy, font_.color, aa, font_.attributes);
    // The asset takes its pixels here, before the same raster is painted over for the next state.
    showImage(GuiElementButtonUp, provided(GeneratedNames[GuiElementButtonUp], r));

    // The pressed look swaps the light: black and shade now lie along the top and left, white
    // along the bottom and right.
    GraFillRect(r, 0, 0, w, h, background);
    GraDrawLine(r, 0, 0, w - 1, 0, Black);
    GraDrawLine(r, 0, 0, 0, h - 1, Black);
    GraDrawLine(r, 1, 1, w - 1, 1, shade);
    GraDrawLine(r, 1, 1, 1, h - 1, shade);
    GraDrawLine(r, 2, h - 1, w - 1, h - 1, White);
    GraDrawLine(r, w - 1, 2, w - 1, h - 1, White);
    // Anti-aliased text moves one pixel right and down with the press; other text stays where it
    // was.
    drawText(r, aa ? ox + 1 : ox, aa ? oy + 1 : oy, font_.color, aa, font_.attributes);
    showImage(GuiElementButtonDown, provided(GeneratedNames[GuiElementButtonDown], r));

    upBevel();
    // Only text without anti-aliasing turns grey here; anti-aliased text keeps the font colour.
    drawText(r, ox, oy, aa ? font_.color : GreyTextColor, aa, font_.attributes);
    showImage(GuiElementButtonGrey, provided(GeneratedNames[GuiElementButtonGrey], r));

    work->deleteMe();
}

// Has two paths. With an image name, the picture is fetched and the text is drawn over it once it
// is loaded; without one, the button becomes just the underlined text and takes its size.
void GuiElementButton1::setFileAndText(int state, const WChar* name, const WChar* text, int color)
{
    FidInnerScope entry(this);
    if (text == nullptr || text[0] == 0)
        return;
    // Drops the earlier asset of this state first, so that its late ready notice can no longer
    // replace the new image.
    forget(fileText_[state]);
    // The text is taken only when the button has none, so up and down share the first one given.
    if (!text_.hasText())
        text_.setText(text);
    if (name != nullptr && name[0] != 0) {
        std::u16string resource;
        if (!GuiElementResourceName(name, resource)) {
            ZLOG(GuiElementLog, 3, u"GuiElementButton1: image file name refused\n");
            return;
        }
        PiGraAsset* asset = fileAsset(resource);
        if (asset == nullptr)
            return;
        // Stored before the button registers as a user, so a ready notice arriving from then on
        // finds its slot.
        fileText_[state].asset = asset;
        fileText_[state].registration = asset->addUser(this);
        // An asset that is already loaded is composed at once; otherwise onGraAssetReady does it
        // later.
        if (asset->status() == 1)
            composeFileAndText(state);
        return;
    }
    const int attributes = font_.attributes | FontAttributesUnderline;
    int tw = 0, th = 0;
    measure(attributes, &tw, &th);
    // The button shrinks or grows to the bare text with no margin, replacing any size set before.
    setWidth(tw);
    setHeight(th);
    // With nothing to measure there can be no raster, so the state's image is removed instead.
    if (tw <= 0 || th <= 0) {
        releaseImage(state);
        return;
    }
    PoGraster* work = NewGraster(tw, th, rasterFormat(), StringIdNull);
    if (work == nullptr)
        return;
    GraFillRect(work->desc(), 0, 0, tw, th, White);
    drawText(work->desc(), 0, 0, color, false, attributes);
    showImage(state, provided(FileAndTextNames[GuiElementButtonUp], work->desc()));
    work->deleteMe();
}

// Runs either directly from setFileAndText or from the ready notice, and tests the status itself
// because it reads the asset's pixels.
void GuiElementButton1::composeFileAndText(int state)
{
    PiGraAsset* source = fileText_[state].asset;
    if (source == nullptr || source->status() != 1)
        return;
    // The text is drawn on a copy because the source asset was fetched by name and may be in use
    // elsewhere.
    PoGraster* copy = NewGrasterCopy(source->grasterDesc(), StringIdNull);
    if (copy == nullptr)
        return;
    GrasterDesc& r = copy->desc();
    int tw = 0, th = 0;
    measure(font_.attributes, &tw, &th);
    const int shift = state == GuiElementButtonDown ? 1 : 0;
    // Centres the text on the picture, one pixel further right and down when pressed. A text 103
    // wide on a picture 100 wide starts at -2, because FloorHalf rounds -1.5 down where plain
    // division would give -1; pressed, it starts at -1.
    drawText(r, FloorHalf(r.width - tw) + shift, FloorHalf(r.height - th) + shift, font_.color, font_.antiAlias,
             font_.attributes);
    showImage(state, provided(FileAndTextNames[state], r));
    copy->deleteMe();
}

void GuiElementButton1::setXmlElement(const PoXmlElement* element)
{
    FidInnerScope entry(this);
    if (element == nullptr)
        return;
    // The text is only collected in the loop and applied at the end, so that the images are drawn
    // with the font read from the same element, wherever the text stands among the children.
    std::u16string text;
    PoXmlIterator* it = NewXmlIterator(element, nullptr);
    for (PoXmlElement* child = it->next(); child != nullptr; child = it->next()) {
        const WChar* tag = child->tag();
        for (int s = 0; s < StateCount; ++s)
            if (GuiElementIdEquals(tag, XmlFileKeys[s]))
                setFile(s, child->stringValue());
        if (GuiElementIdEquals(tag, u"ButtonText")) {
            const WChar* value = child->stringValue();
            text.clear();
            // Keeps at most the first 191 units; if several children carry a text, the last one
            // counts.
            for (int i = 0; value != nullptr && value[i] != 0 && i < XmlTextLimit; ++i)
                text.push_back(value[i]);
        }
    }
    it->deleteMe();
    // Must come before setButtonText, which draws the images straight away with the current font.
    // Those generated images then take the place of the ones loaded from files above.
    GuiElementApplyFontXml(element, this, true);
    if (!text.empty())
        setButtonText(text.c_str());
}

void GuiElementButton1::handle(UiEvent& event)
{
    const s32 t = event.type;
    // Events other than characters and the listed mouse kinds are not the button's business and
    // are passed on.
    if (t != UiEventTypeCharacter && t != UiEventTypeMousePositionChange && t != UiEventTypeLeftMouseButton &&
        t != UiEventTypeRightMouseButton && t != UiEventTypeMouseDelta) {
        GuiElementPassOn(focus_, event);
        return;
    }
    // While the button is resizable, events go to design mode and cause no clicks.
    if (design_.resizable()) {
        handleDesign(event);
        return;
    }
    if (shown() == GuiElementButtonGrey) {
        // A button greyed while it is held down would otherwise keep the mouse focus, since the
        // release is not handled further.
        if (focus_ != nullptr && focus_->mouseFocus() == this)
            focus_->setMouseFocus(nullptr);
        return;
    }
    const bool inside = WidgitHitByUiEvent(widgit_->widgit(), event);
    PiGuiElementButton* self = this;
    if (t == UiEventTypeLeftMouseButton && event.value0 == UiButtonStateDown) {
        ZLOG(GuiElementLog, 4, u"GuiElementButton1::onUiEvent (2) - setting mouse focus with (%u).\n",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(focus_)));
        if (focus_ != nullptr)
            focus_->setMouseFocus(this);
        show(GuiElementButtonDown);
        tellButtonUser([&](PiGuiElementButtonUser* u) { u->onButtonDown(self, container_, 1); });
    } else if (t == UiEventTypeLeftMouseButton && event.value0 == UiButtonStateUp) {
        if (focus_ != nullptr && focus_->mouseFocus() == this)
            focus_->setMouseFocus(nullptr);
        // A release counts only if the button is still shown pressed, which also filters out a
        // release with no press before it.
        if (shown() != GuiElementButtonDown)
            return;
        show(GuiElementButtonUp);
        // Letting go outside the button restores the up image but makes no click.
        if (!inside)
            return;
        tooltipDelay_ = TooltipDelayAfterClick;
        // The click may delete the button: the reference onUiEvent holds keeps it until the end.
        ++references_;
        // The element's general user is told only when no button user is set, so a click is not
        // reported twice.
        if (buttonUser_ != nullptr)
            tellButtonUser([&](PiGuiElementButtonUser* u) { u->onButtonLeftClick(self); });
        else
            tellElementUser([&](PiGuiElementUser* u) { u->onElementLeftClick(id_, container_); });
        // Normally the count goes from 1 to 2 in onUiEvent and to 3 here, then back to 2, and
        // handling continues. If the user deleted the button it was already down to 2, this makes
        // it 1, and no further member may be used for callbacks.
        if (--references_ == 1)
            return;  // deleted by its user: only the entry's reference is left
        tellButtonUser([&](PiGuiElementButtonUser* u) { u->onButtonUp(self, container_, 1); });
    } else if (t == UiEventTypeLeftMouseButton && event.value0 == UiButtonStateDoubleClick && inside) {
        tooltipDelay_ = TooltipDelayAfterClick;
        if (buttonUser_ != nullptr)
            tellButtonUser([&](PiGuiElementButtonUser* u) { u->onButtonDoubleClick(self); });
        else
            tellElementUser([&](PiGuiElementUser* u) { u->onElementDoubleClick(id_, container_); });
    } else if (t == UiEventTypeRightMouseButton && event.value0 == UiButtonStateUp && inside &&
               shown() == GuiElementButtonDown) {
        tooltipDelay_ = TooltipDelayAfterClick;
        if (buttonUser_ != nullptr)
            tellButtonUser([&](PiGuiElementButtonUser* u) { u->onButtonRightClick(self); });
        else
            tellElementUser([&](PiGuiElementUser* u) { u->onElementRightClick(id_, container_); });
    } else if (t == UiEventTypeMousePositionChange && shown() == GuiElementButtonDown) {
        tellButtonUser([&](PiGuiElementButtonUser* u) { u->onButtonDrag(self, event.value0, event.value1); });
    }
}

void GuiElementButton1::handleDesign(UiEvent& event)
{
    // Read before design mode handles the event, since that may gain or lose the focus the outline
    // has to follow.
    const bool had = design_.designFocus();
    if (event.type == UiEventTypeLeftMouseButton && event.value0 == UiButtonStateDown && !had &&
        WidgitHitByUiEvent(widgit_->widgit(), event))
        ZLOG(GuiElementLog, 4, u"GuiElementButton1::onUiEvent (1)- setting mouse focus with (%u).\n",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(focus_)));
    // Design mode deals with the event itself and hands back only typed characters, which then
    // edit the label.
    if (design_.handle(event, focus_, container_, x_, y_) == GuiDesignResult::Character)
        type(event.character());
    followDesignFocus(had);
}

// Accepts backspace (8), carriage return (13) and anything from 32 up. Other control characters
// return early and cause no redraw.
void GuiElementButton1::type(WChar c)
{
    if (c == 8) {
        if (!text_.hasText())
            return;
        text_.backspace();
    } else if (c >= 32 || c == 13) {
        text_.append(c);
    } else {
        return;
    }
    regenerate();
    redraw();
}

// Goes through the factory function and the setup interface. The focus distributor, parent and
// asset manager are set before the button is handed out, since its setters depend on them.
bool MakeButton(const GuiElementServices& services, GuiElementMade& made)
{
    PoGuiElementButton1* setup = NewGuiElementButton1(services.container);
    setup->setUiFocusDistributor(services.focus);
    setup->setParentWidgitListener(services.parent);
    setup->setGraAssetManager(services.assetManager);
    setup->setGraAssetBlockId(services.assetBlock);
    return GuiElementMadeFrom(setup, setup->guiElementButton(), made);
}

// Registers the maker during static initialization; the constant exists only to give that call a
// place to run.
const bool sButtonMaker = (GuiElementSetMaker(GuiElementMakerSlot::Button, MakeButton), true);

}  // namespace

// The class is local to this file, so outside code creates buttons through this function. The
// caller receives the first reference and returns it with deleteGuiElement.
PoGuiElementButton1* NewGuiElementButton1(PiGuiElementContainer* container)
{
    return ZAMTA_NEW(GuiElementButton1)(container);
}
