#include "GuiElement/GuiElementNativeElement.h"

#include "Fid/Fid.h"
#include "GuiElement/GuiElementBorderConstructor.h"
#include "LogApi/Log.h"
#include "UiWin32/PixUiWin32Control.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UiWin32/Win32UiWindow.h"
#include "Zamta/InterfaceStringId.h"

#include <cstdio>

namespace {

LogFacilityHandle sLog(u"Gui");

constexpr int PlaceholderSize = 10;

}  // namespace

StringId GuiElementWindowPlacementName()
{
    static const StringIdLeaky name =
        StringIdToStringIdLeaky(InterfaceStringIdFromTypeInfo(typeid(PixGuiElementWindowPlacement)));
    return StringId(name);
}

StringId GuiElementControlPlacementName()
{
    static const StringIdLeaky name =
        StringIdToStringIdLeaky(InterfaceStringIdFromTypeInfo(typeid(PixUiControlPlacement)));
    return StringId(name);
}

GuiElementNativeElement::GuiElementNativeElement(const GuiElementNativeTraits& traits) : traits_(traits)
{
    GuiElementNativeElement::clearConfiguredState();
}

void GuiElementNativeElement::clearConfiguredState()
{
    font_ = GuiElementFontFields();
    font_.attributes = 0;
    font_.pointSize = 11;
    font_.alignment = 1;
    font_.color = 0x000000;
    font_.backgroundColor = traits_.backgroundColor;
    font_.antiAlias = false;
    id_[0] = 0;
    index_ = -1;
    x_ = y_ = 0;
    width_ = traits_.width;
    height_ = traits_.height;
    originX_ = originY_ = 0;
    interactable_ = true;
    elementRunMode_ = RunModeFrozen;
    clearExtras();
}

void GuiElementNativeElement::startOperating()
{
    if (window_ != nullptr)
        constructor_ = window_->uiElementConstructor();
    if (parent_ != nullptr) {
        placeholder_ = NewGraContainerWidgit();
        placeholder_->setName(traits_.label);
        placeholder_->setBackgroundStyle(0, 0);
        placeholder_->setNumChildren(0);
        placeholder_->setUiEventSink(this);
        placeholder_->setWidth(PlaceholderSize);
        placeholder_->setHeight(PlaceholderSize);
        placeholder_->setContainer(parent_->widgitContainer());
        placeholder_->setRunMode(RunModeOperating);
    }
    if (traits_.border) {
        border_ = NewGuiElementBorderConstructor();
        border_->setTargetWidgit(&widgitFace_);
        border_->setRunMode(RunModeOperating);
    }
    control_ = constructor_ != nullptr ? makeControl(constructor_) : nullptr;
    applyStoredGeometry();
}

void GuiElementNativeElement::applyStoredGeometry()
{
    setHeight(height_);
    setWidth(width_);
    setPosition(x_, y_);
}

void GuiElementNativeElement::stopOperating()
{
    releaseExtras();
    if (border_ != nullptr) {
        border_->setRunMode(RunModeReboot);
        border_->deleteMe();
        border_ = nullptr;
    }
    if (placeholder_ != nullptr) {
        placeholder_->deleteMe();
        placeholder_ = nullptr;
    }
    if (control_ != nullptr) {
        releaseControl();
        control_ = nullptr;
    }
}

// --- Geometry -------------------------------------------------------------------------------

bool GuiElementNativeElement::ready() const
{
    return (control_ != nullptr || traits_.controlOptional) && (placeholder_ != nullptr || parent_ == nullptr) &&
           (border_ != nullptr || !traits_.border);
}

int GuiElementNativeElement::insetLeft() const { return border_ != nullptr ? border_->leftThickness() : 0; }
int GuiElementNativeElement::insetTop() const { return border_ != nullptr ? border_->topThickness() : 0; }
int GuiElementNativeElement::insetRight() const { return border_ != nullptr ? border_->rightThickness() : 0; }
int GuiElementNativeElement::insetBottom() const { return border_ != nullptr ? border_->bottomThickness() : 0; }

bool GuiElementNativeElement::computeOrigin()
{
    int x = x_, y = y_;
    if (parent_ != nullptr) {
        x = y = 0;
        if (PiWidgitContainer* c = parent_->widgitContainer())
            c->widgitToRoot(&widgitFace_, 0, 0, &x, &y);
        if (window_ != nullptr) {
            x += window_->horizontalScrollPos();
            y += window_->verticalScrollPos();
        }
    }
    const bool changed = x != originX_ || y != originY_;
    originX_ = x;
    originY_ = y;
    return changed;
}

void GuiElementNativeElement::placeControl()
{
    if (control_ == nullptr)
        return;
    if (!traits_.origin) {
        control_->setPosition(x_, y_);
        return;
    }
    computeOrigin();
    control_->setPosition(originX_ + insetLeft(), originY_ + insetTop());
}

void GuiElementNativeElement::setPosition(int x, int y)
{
    FidInnerScope entry(this);
    x_ = x;
    y_ = y;
    if (!ready() || (parent_ != nullptr && index_ == -1))
        return;
    if (parent_ != nullptr)
        parent_->setChildPosition(x, y, index_);
    placeControl();
}

void GuiElementNativeElement::setHeight(int height)
{
    FidInnerScope entry(this);
    height_ = height;
    if (!ready())
        return;
    if (placeholder_ != nullptr)
        placeholder_->setHeight(height);
    if (control_ != nullptr)
        control_->setHeight(controlHeight(height - insetTop() - insetBottom()));
    if (border_ != nullptr)
        border_->setSize(width_, height_);
}

void GuiElementNativeElement::setWidth(int width)
{
    FidInnerScope entry(this);
    width_ = width;
    if (!ready())
        return;
    if (placeholder_ != nullptr)
        placeholder_->setWidth(width);
    if (control_ != nullptr)
        control_->setWidth(width - insetLeft() - insetRight());
    if (border_ != nullptr)
        border_->setSize(width_, height_);
}

void GuiElementNativeElement::setUiFocus(bool focus)
{
    if (control_ != nullptr)
        focusControl(focus);
}

bool GuiElementNativeElement::visible() { return control_ != nullptr && control_->shown(); }

void GuiElementNativeElement::setVisible(bool visible)
{
    if (control_ != nullptr)
        control_->setShown(visible);
    if (placeholder_ != nullptr)
        placeholder_->widgit()->setVisible(visible);
}

void GuiElementNativeElement::redraw()
{
    if (runMode() != RunModeOperating)
        return;
    if (!traits_.origin) {
        originX_ = originY_ = 0;
    } else {
        bool borderChanged = false;
        if (border_ != nullptr && border_->needsRedraw()) {
            border_->setNeedsRedraw(false);
            borderChanged = true;
            setHeight(height_);
            setWidth(width_);
        }
        if (computeOrigin() || borderChanged)
            setPosition(x_, y_);
    }
    if (parent_ != nullptr)
        if (PiWidgitContainer* c = parent_->widgitContainer())
            c->invalidateWidgit(&widgitFace_);
    if (control_ != nullptr)
        control_->repaint();
}

PixGuiElementBorderConstructor* GuiElementNativeElement::guiElementBorderConstructor()
{
    return border_ != nullptr ? border_->guiElementBorderConstructor() : nullptr;
}

void* GuiElementNativeElement::getInterface(StringId name, int version)
{
    if (!traits_.placement || name.isNull())
        return nullptr;
    if (name == GuiElementWindowPlacementName())
        return version < 1 ? static_cast<PixGuiElementWindowPlacement*>(this) : nullptr;
    if (name == GuiElementControlPlacementName())
        return control_ != nullptr ? controlPlacement() : nullptr;
    return nullptr;
}

// --- Window placement ------------------------------------------------------------------------

void GuiElementNativeElement::moveToTop()
{
    if (auto* p = static_cast<PixUiControlPlacement*>(getInterface(GuiElementControlPlacementName(), -1)))
        p->placeOnTop();
}

void GuiElementNativeElement::moveToBottom()
{
    if (auto* p = static_cast<PixUiControlPlacement*>(getInterface(GuiElementControlPlacementName(), -1)))
        p->placeAtBottom();
}

void GuiElementNativeElement::placeBehind(PixGuiElementWindowPlacement* other)
{
    if (other == nullptr)
        return;
    PiGuiElementBasicAttributes* basic = other->guiElementBasicAttributes();
    auto* theirs = basic != nullptr
                       ? static_cast<PixUiControlPlacement*>(basic->getInterface(GuiElementControlPlacementName(), -1))
                       : nullptr;
    auto* mine = static_cast<PixUiControlPlacement*>(getInterface(GuiElementControlPlacementName(), -1));
    if (mine != nullptr && theirs != nullptr)
        mine->placeAfter(theirs);
}

// --- Fonts -------------------------------------------------------------------------------------

void GuiElementNativeElement::setFont(const char* name)
{
    FidInnerScope entry(this);
    if (GuiElementStoreFontName(font_, name, sLog, traits_.className) && control_ != nullptr)
        applyFont(GuiElementFontField::Name);
}

void GuiElementNativeElement::fixmeSetFont(const WChar* name)
{
    FidInnerScope entry(this);
    char narrow[GuiElementFontNameCapacity];
    GuiElementNarrowFontName(name, narrow);
    setFont(narrow);
}

void GuiElementNativeElement::setFontAttributes(int attributes)
{
    FidInnerScope entry(this);
    font_.attributes = attributes;
    if (control_ != nullptr)
        applyFont(GuiElementFontField::Attributes);
}

void GuiElementNativeElement::setFontPointSize(int size)
{
    FidInnerScope entry(this);
    font_.pointSize = size;
    if (control_ != nullptr)
        applyFont(GuiElementFontField::PointSize);
}

void GuiElementNativeElement::setFontAlignment(int alignment)
{
    font_.alignment = alignment;
    if (control_ != nullptr)
        applyFont(GuiElementFontField::Alignment);
}

void GuiElementNativeElement::setFontColor(int rgb)
{
    FidInnerScope entry(this);
    font_.color = rgb;
    if (control_ != nullptr)
        applyFont(GuiElementFontField::Color);
}

void GuiElementNativeElement::setFontBackgroundColor(int rgb)
{
    FidInnerScope entry(this);
    font_.backgroundColor = rgb;
    if (control_ != nullptr)
        applyFont(GuiElementFontField::BackgroundColor);
}

void GuiElementNativeElement::setFontUseAntiAliasStrings(bool antiAlias)
{
    FidInnerScope entry(this);
    font_.antiAlias = antiAlias;
    if (control_ != nullptr)
        applyFont(GuiElementFontField::AntiAlias);
}

void GuiElementNativeElement::setFontUnderline(bool underline)
{
    FidInnerScope entry(this);
    font_.attributes = GuiElementUnderlined(font_.attributes, underline);
    if (control_ != nullptr)
        applyFont(GuiElementFontField::Attributes);
}

void GuiElementNativeElement::applyFontSetButSize()
{
    for (GuiElementFontField f : {GuiElementFontField::Name, GuiElementFontField::Attributes,
                                  GuiElementFontField::Alignment, GuiElementFontField::Color,
                                  GuiElementFontField::BackgroundColor, GuiElementFontField::AntiAlias})
        applyFont(f);
}

void GuiElementNativeElement::tellTab()
{
    if (user_ != nullptr)
        user_->onElementTab(id_, container_);
}

// --- The widgit face ---------------------------------------------------------------------------

PiWidgit* GuiElementNativeElement::WidgitFace::inner() const
{
    return owner_->placeholder_ != nullptr ? owner_->placeholder_->widgit() : nullptr;
}

void GuiElementNativeElement::WidgitFace::render(GrasterDesc* raster, WidgitRect* clip, int flag)
{
    if (PiWidgit* w = inner())
        w->render(raster, clip, flag);
}
int GuiElementNativeElement::WidgitFace::width() { return inner() != nullptr ? inner()->width() : 0; }
int GuiElementNativeElement::WidgitFace::height() { return inner() != nullptr ? inner()->height() : 0; }
int GuiElementNativeElement::WidgitFace::numStates() { return inner() != nullptr ? inner()->numStates() : 0; }
void GuiElementNativeElement::WidgitFace::setState(int state)
{
    if (PiWidgit* w = inner())
        w->setState(state);
}
int GuiElementNativeElement::WidgitFace::state() { return inner() != nullptr ? inner()->state() : 0; }
int GuiElementNativeElement::WidgitFace::numChildren() { return inner() != nullptr ? inner()->numChildren() : 0; }
PiWidgit* GuiElementNativeElement::WidgitFace::child(int index)
{
    return inner() != nullptr ? inner()->child(index) : nullptr;
}
void GuiElementNativeElement::WidgitFace::childPosition(int index, int* x, int* y)
{
    if (PiWidgit* w = inner())
        w->childPosition(index, x, y);
}
PiWidgitContainer* GuiElementNativeElement::WidgitFace::container()
{
    return inner() != nullptr ? inner()->container() : nullptr;
}
PiUiEventSink* GuiElementNativeElement::WidgitFace::uiEventSink()
{
    return inner() != nullptr ? inner()->uiEventSink() : nullptr;
}
void GuiElementNativeElement::WidgitFace::setBorder(PiWidgitBorder* border)
{
    if (PiWidgit* w = inner())
        w->setBorder(border);
}
PiWidgitBorder* GuiElementNativeElement::WidgitFace::border() { return inner() != nullptr ? inner()->border() : nullptr; }
void GuiElementNativeElement::WidgitFace::onAncestorMoved()
{
    if (PiWidgit* w = inner())
        w->onAncestorMoved();
    if (owner_->traits_.widgitFollows)
        owner_->setPosition(owner_->x_, owner_->y_);
}
