#include "GuiElement/GuiElementListBoxTextEntry.h"

#include "Fid/Fid.h"
#include "Wig/GraContainerWidgit.h"
#include "Wig/WidgitBorders.h"
#include "Wig/WidgitFont.h"
#include "ZamtaCore/Heap.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t FontNameCapacity = 32;
constexpr int SeparatorColor = 0x202020;
constexpr int WrapMargin = 3;
constexpr int ExtraHeight = 3;
constexpr int WrapBufferExtra = 30;

struct EntryStyle
{
    char fontName[FontNameCapacity] = "Tahoma";
    int attributes = 0;
    int pointSize = 15;
    int alignment = 1;
    int fontColor = 0;
    int background = static_cast<int>(0xFFFFFFFFu);
    int backgroundStyle = 1;
    bool antiAlias = false;
};

int Rgba8FromRgb(int rgb)
{
    return WidgitPixelFromRgb(rgb);
}

class GuiElementListBoxTextEntry final : public PoGuiElementListBoxTextEntry,
                                         public PiGuiElementListBoxEntry,
                                         public PiUiPresence,
                                         public PiUiEventSink
{
public:
    GuiElementListBoxTextEntry()
    {
        surface_->setOwner(static_cast<PiGuiElementListBoxEntry*>(this));
        reset();
    }
    ~GuiElementListBoxTextEntry()
    {
        surface_->widgit()->setBorder(nullptr);
        surface_->deleteMe();
        outline_->deleteMe();
    }

    // --- PoGuiElementListBoxTextEntry
    void setUnselectedFont(const char* name) override { setFont(styles_[0], name, false); }
    void setUnselectedFontAttributes(int v) override { set(styles_[0].attributes, v, false); }
    void setUnselectedFontPointSize(int v) override { set(styles_[0].pointSize, v, false); }
    void setUnselectedFontAlignment(int v) override { set(styles_[0].alignment, v, false); }
    void setUnselectedFontColor(int v) override { set(styles_[0].fontColor, v, false); }
    void setUnselectedBackgroundColor(int rgb) override { setUnselectedBackgroundColorRgba8(Rgba8FromRgb(rgb)); }
    void setUnselectedBackgroundColorRgba8(int v) override { set(styles_[0].background, v, false); }
    void setUnselectedFontAntiAlias(bool v) override
    {
        measureStale_ = true;
        styles_[0].antiAlias = v;
        if (!selected_)
            surface_->setAntiAliasText(v);
    }
    void setUnselectedBackgroundStyle(int v) override { set(styles_[0].backgroundStyle, v, false); }
    void setSelectedFont(const char* name) override { setFont(styles_[1], name, true); }
    void setSelectedFontAttributes(int v) override { set(styles_[1].attributes, v, true); }
    void setSelectedFontPointSize(int v) override { set(styles_[1].pointSize, v, true); }
    void setSelectedFontAlignment(int v) override { set(styles_[1].alignment, v, true); }
    void setSelectedFontColor(int v) override { set(styles_[1].fontColor, v, true); }
    void setSelectedBackgroundColor(int rgb) override { setSelectedBackgroundColorRgba8(Rgba8FromRgb(rgb)); }
    void setSelectedBackgroundColorRgba8(int v) override { set(styles_[1].background, v, true); }
    void setSelectedFontAntiAlias(bool v) override
    {
        measureStale_ = true;
        styles_[1].antiAlias = v;
        if (selected_)
            surface_->setAntiAliasText(v);
    }
    void setSelectedBackgroundStyle(int v) override { set(styles_[1].backgroundStyle, v, true); }
    void setTextValue(const WChar* text) override
    {
        FidInnerScope entry(this);
        text_ = text != nullptr ? text : u"";
        measureStale_ = true;
        hasText_ = true;
        hasXml_ = false;
        xml_.clear();
        if (runMode_ == RunModeOperating)
            render();
    }
    const WChar* textValue() override { return hasText_ ? text_.c_str() : nullptr; }
    void setXmlFormattedValue(const WChar* text) override
    {
        hasText_ = false;
        text_.clear();
        xml_ = text != nullptr ? text : u"";
        measureStale_ = true;
        hasXml_ = true;
    }
    const WChar* xmlFormattedValue() override { return hasXml_ ? xml_.c_str() : nullptr; }
    void setXmlElement(const PoXmlElement*) override {}
    PoOutlineWidgitBorder* outlineWidgitBorder() override { return outline_; }
    PiGuiElementListBoxEntry* myGuiElementListBoxEntry() override { return this; }
    void setRunMode(int mode) override
    {
        FidInnerScope entry(this);
        switch (GuiContainerRunModeStep(runMode_, mode)) {
        case GuiRunModeStep::Start:
            if (!hasText_ && !hasXml_) {
                text_.clear();
                hasText_ = true;
            }
            render();
            surface_->setUiEventSink(this);
            surface_->setRunMode(RunModeOperating);
            runMode_ = RunModeOperating;
            return;
        case GuiRunModeStep::StopAndReset:
            surface_->setRunMode(RunModeReboot);
            [[fallthrough]];
        case GuiRunModeStep::Reset: {
            const int references = references_;
            reset();
            references_ = references;  // the holders' references stay theirs
            return;
        }
        case GuiRunModeStep::None:
            return;
        }
    }
    int runMode() override { return runMode_; }
    // Drops the creator's reference: an entry a list box still holds lives on until it is released.
    void deleteMe() override { releaseGuiElementListBoxEntry(); }

    // --- PiGuiElementListBoxEntry
    void setGuiElementListBox(PiGuiElementListBox* listBox) override
    {
        listBox_ = listBox;
        if (listBox == nullptr)
            return;
        surface_->setContainer(listBox->myWidgitContainer());
        width_ = listBox->widthForListBoxEntry();
        surface_->setWidth(width_);
        surface_->setHeight(height_);
        outline_->setWidth(width_);
        outline_->setHeight(height_);
    }
    PiGuiElementListBox* guiElementListBox() override { return listBox_; }
    void setGuiElementListBoxEntryUser(PiGuiElementListBoxEntryUser* user) override { user_ = user; }
    PiWidgit* myWidgit() override { return surface_->widgit(); }
    void removeWidgit(PiWidgit*) override {}
    // The wrapping depends on the row's width, the text, the style in use and the font: a size
    // notice that changes none of them leaves the row as it is.
    void notifyListBoxSizeChanged() override
    {
        FidInnerScope entry(this);
        if (!measureStale_ && listBox_ != nullptr && listBox_->widthForListBoxEntry() == measuredWidth_ &&
            measuredFont_ == WidgitFont())
            return;
        setGuiElementListBox(listBox_);
        render();
    }
    bool selected() override { return selected_; }
    void setSelected(bool selected) override
    {
        FidInnerScope entry(this);
        if (selected == selected_)
            return;
        selected_ = selected;
        const EntryStyle& s = styles_[selected ? 1 : 0];
        surface_->setTextAlignment(s.alignment, 0);
        surface_->setTextColor(s.fontColor, 0);
        surface_->setBackgroundPixel(s.background, 0);
        surface_->setFontPointSize(s.pointSize, 0);
        surface_->setFontAttributes(s.attributes, 0);
        surface_->setFontName(s.fontName, 0);
        render();
        if (listBox_ != nullptr)
            listBox_->guiElementBasicAttributes()->redraw();
    }
    int width() override { return width_; }
    int height() override { return height_; }
    void setAppData(void* data) override { appData_ = data; }
    void* appData() override { return appData_; }
    PiUiPresence* nearestUiPresence(int, int) override { return this; }
    void addRef() override { ++references_; }
    void releaseGuiElementListBoxEntry() override
    {
        if (--references_ > 0)
            return;
        setRunMode(RunModeReboot);
        delete this;
    }

    // --- PiUiPresence
    void* getInterface(StringId name, int version) override
    {
        return GuiElementPresenceInterface(name, version, static_cast<PiUiEventSink*>(this), nullptr);
    }

    // --- PiUiEventSink
    void onUiEvent(UiEvent& event) override;

private:
    void reset()
    {
        styles_[0] = styles_[1] = EntryStyle();
        measureStale_ = true;
        selected_ = false;
        width_ = height_ = 0;
        listBox_ = nullptr;
        appData_ = nullptr;
        user_ = nullptr;
        text_.clear();
        xml_.clear();
        hasText_ = hasXml_ = false;
        references_ = 1;
        runMode_ = RunModeReboot;
        surface_->setNumStates(1);
        surface_->setName(u"<Client message item>");
        surface_->setFontName("Tahoma", 0);
        surface_->setFontAttributes(0, 0);
        surface_->setFontPointSize(15, 0);
        surface_->setTextAlignment(1, 0);
        surface_->setTextOffset(2, 0, 0);
        surface_->setTextColor(0, 0);
        surface_->setBackgroundPixel(static_cast<int>(0xFFFFFFFFu), 0);
        surface_->setText(nullptr, 0);
        surface_->setXmlText(nullptr, 0);
        surface_->setNumChildren(0);
        outline_->setTopThickness(0);
        outline_->setLeftThickness(0);
        outline_->setRightThickness(0);
        outline_->setBottomThickness(1);
        outline_->setWidth(width_);
        outline_->setHeight(height_);
        outline_->setColors(SeparatorColor, SeparatorColor, SeparatorColor, 0);
        outline_->setRunMode(RunModeOperating);
        surface_->widgit()->setBorder(outline_->widgitBorder());
    }
    void setFont(EntryStyle& style, const char* name, bool forSelected)
    {
        if (name == nullptr || std::strlen(name) >= FontNameCapacity)
            return;
        std::strcpy(style.fontName, name);
        measureStale_ = true;
        if (selected_ == forSelected)
            surface_->setFontName(style.fontName, 0);
    }
    void set(int& field, int value, bool forSelected)
    {
        field = value;
        measureStale_ = true;
        if (selected_ != forSelected)
            return;
        const EntryStyle& s = styles_[forSelected ? 1 : 0];
        surface_->setFontAttributes(s.attributes, 0);
        surface_->setFontPointSize(s.pointSize, 0);
        surface_->setTextAlignment(s.alignment, 0);
        surface_->setTextColor(s.fontColor, 0);
        surface_->setBackgroundPixel(s.background, 0);
        if (s.backgroundStyle == 1 || s.backgroundStyle == 2)
            surface_->setBackgroundStyle(s.backgroundStyle, 0);
    }
    // Wraps the text (or lays out the marked-up value) to the surface's width less 3 and takes
    // its height plus 3.
    void render()
    {
        const EntryStyle& s = styles_[selected_ ? 1 : 0];
        const int limit = surface_->widgit()->width() - WrapMargin;
        int w = 0, h = 0;
        PiWidgitFont* font = WidgitFont();
        if (hasXml_) {
            if (font != nullptr)
                font->xmlWidthHeightBounded(xml_.c_str(), s.antiAlias, s.fontName, s.attributes, s.pointSize, 1, limit,
                                            &w, &h);
            surface_->setText(nullptr, 0);
            surface_->setXmlText(xml_.c_str(), 0);
        } else {
            std::vector<WChar> wrapped(text_.size() + WrapBufferExtra, 0);
            if (font != nullptr)
                font->stringWidthHeightBounded(text_.c_str(), s.antiAlias, s.fontName, s.attributes, s.pointSize, 0,
                                               limit, wrapped.data(), static_cast<int>(wrapped.size()), &w, &h);
            else
                std::copy(text_.begin(), text_.end(), wrapped.begin());
            surface_->setXmlText(nullptr, 0);
            surface_->setText(wrapped.data(), 0);
        }
        height_ = h + ExtraHeight;
        surface_->setHeight(height_);
        outline_->setHeight(height_);
        measureStale_ = false;
        measuredWidth_ = surface_->widgit()->width();
        measuredFont_ = font;
    }

    PoGraContainerWidgit* surface_ = NewGraContainerWidgit();
    PoOutlineWidgitBorder* outline_ = NewOutlineWidgitBorder();
    EntryStyle styles_[2];
    bool selected_ = false;
    int width_ = 0, height_ = 0;
    PiGuiElementListBox* listBox_ = nullptr;
    void* appData_ = nullptr;
    PiGuiElementListBoxEntryUser* user_ = nullptr;
    std::u16string text_, xml_;
    bool hasText_ = false, hasXml_ = false;
    int references_ = 1;
    int runMode_ = RunModeReboot;
    // What the last wrapping was made for.
    bool measureStale_ = true;
    int measuredWidth_ = -1;
    PiWidgitFont* measuredFont_ = nullptr;
};

void GuiElementListBoxTextEntry::onUiEvent(UiEvent& event)
{
    FidInnerScope entry(this);
    if (user_ == nullptr) {
        if (listBox_ == nullptr)
            return;
        if (event.type == UiEventTypeMousePositionChange || event.type == UiEventTypeMouseDelta)
            listBox_->onListBoxElementHover(this);
        else if (event.type == UiEventTypeLeftMouseButton && event.value0 == UiButtonStateDown)
            listBox_->onListBoxElementClick(this);
        return;
    }
    int x = 0, y = 0;
    WidgitUiEventPosition(event, &x, &y);
    if (event.type == UiEventTypeLeftMouseButton && event.value0 == UiButtonStateUp)
        user_->onEntryLeftClick(this, 0, x, y);
    else if (event.type == UiEventTypeLeftMouseButton && event.value0 == UiButtonStateDoubleClick)
        user_->onEntryDoubleClick(this, 0, x, y);
    else if (event.type == UiEventTypeRightMouseButton && event.value0 == UiButtonStateUp)
        user_->onEntryRightClick(this, 0, x, y, event.value3);
}

}  // namespace

PoGuiElementListBoxTextEntry* NewGuiElementListBoxTextEntry()
{
    return ZAMTA_NEW(GuiElementListBoxTextEntry)();
}
