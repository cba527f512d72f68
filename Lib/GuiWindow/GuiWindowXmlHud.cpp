/*
 * Lays text and pictures out on a small borderless GUI window, by grid cell or by pixel rectangle,
 * and hands out numbers by which the texts can be changed later. The window is made on first need
 * from the layout, position and native flag set until then, so those come first. Text and picture
 * elements share one count, which serves as the next free index and gives the handles. Visibility
 * is the caller's wish combined with the transition state the window reports back. An owner can be
 * watched, and its end deletes the whole object.
 */
#include "GuiWindow/GuiWindowXmlHud.h"

#include "Client/ClientViewportSize.h"
#include "Fid/Fid.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementFontAttributes.h"
#include "GuiElement/GuiElementPicture1.h"
#include "GuiElement/GuiElementText1.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"

#include <algorithm>
#include <string>

namespace {

LogFacilityHandle sLog(u"Gui");

// Window ground, font ground and the text elements' transparent colour all use this one value;
// they must stay equal for the ground behind the letters to drop out.
constexpr int HudBackground = 0x404040;

class GuiWindowXmlHud final : public PixGuiWindowXmlHud, public FidTerminationWatch::Context
{
public:
    GuiWindowXmlHud() { watch_.setContext(this); }
    // The watch is ended first, so no termination call can reach an object being destroyed.
    ~GuiWindowXmlHud() override { watch_.watch(nullptr); }

    // The window goes before the object does, because it holds this object as its transition
    // listener.
    void deleteMe() override
    {
        releaseAll();
        watch_.watch(nullptr);
        RunModeMixIn::deleteMe();
    }
    // Resets the settings only. The window, its elements and the text template are released by
    // releaseAll.
    void clearConfiguredState() override
    {
        x_ = y_ = 0;
        rows_ = columns_ = 0;
        layoutSet_ = false;
        name_.clear();
        transitionState_ = 1;
        wantVisible_ = false;
        watch_.watch(nullptr);
    }

    // From here on the object may delete itself when the owner ends, so a caller must not keep the
    // pointer beyond the owner's life.
    void setOwner(const void* owner) override
    {
        FidSystemScope system;
        watch_.watch(owner);
    }
    void onWatchedFidTerminated() override { deleteMe(); }

    void setEnvironment(PixEnvironment* env) override
    {
        env_ = env;
        // The manager is looked up once, at this moment, so it must already be published in the
        // environment; one published later is seen only after another call.
        manager_ = GetGuiWindowManager(env);
    }

    // Sizes are copied, so the arrays may go after the call. Counts are held between 0 and
    // GuiWindowXmlHudMaxCells, and a null array gives zero sizes. A window already made keeps its
    // size; a new layout then affects only where later cells are placed.
    void setLayout(int rows, const int* rowHeights, int columns, const int* columnWidths) override
    {
        rows_ = std::clamp(rows, 0, GuiWindowXmlHudMaxCells);
        columns_ = std::clamp(columns, 0, GuiWindowXmlHudMaxCells);
        for (int i = 0; i < rows_; ++i)
            rowHeights_[i] = rowHeights != nullptr ? rowHeights[i] : 0;
        for (int i = 0; i < columns_; ++i)
            columnWidths_[i] = columnWidths != nullptr ? columnWidths[i] : 0;
        layoutSet_ = true;
    }

    // Asking for the size makes the window if it doesn't exist yet; 0 means that it couldn't be
    // made.
    int width() override
    {
        PiGuiWindowStandard* w = window();
        return w != nullptr ? w->guiWindowBasicAttributes()->width() : 0;
    }
    int height() override
    {
        PiGuiWindowStandard* w = window();
        return w != nullptr ? w->guiWindowBasicAttributes()->height() : 0;
    }

    // Returns the new element's handle, or 0 when the cell lies outside the layout or the element
    // can't be made. Handles start at 1, so 0 is free to mean failure.
    int addTextCell(int row, int column, const WChar* text) override
    {
        int x0, y0, x1, y1;
        return cell(row, column, x0, y0, x1, y1) ? addText(x0, y0, x1, y1, text) : 0;
    }
    int addPictureCell(int row, int column, const WChar* file) override
    {
        int x0, y0, x1, y1;
        return cell(row, column, x0, y0, x1, y1) ? addPicture(x0, y0, x1, y1, file) : 0;
    }

    // The rectangle is given by two corners, and the element's size is their difference: x from
    // 150 to 230 gives a width of 80.
    int addText(int x0, int y0, int x1, int y1, const WChar* text) override
    {
        PiGuiElementConstructor* constructor = nextSlot();
        if (constructor == nullptr)
            return 0;
        PiGuiElementText* element = constructor->createNewTextElement();
        if (element == nullptr)
            return 0;
        // Stored at the current count, which goes up only at the end: the third element sits at
        // index 2 and gets handle 3.
        texts_[count_] = element;
        PiGuiElementBasicAttributes* basic = element->guiElementBasicAttributes();
        basic->setWidth(x1 - x0);
        basic->setHeight(y1 - y0);
        basic->setPosition(x0, y0);
        basic->setTransparentColor(HudBackground);
        if (PiGuiElementFontAttributes* font = element->guiElementFontAttributes()) {
            font->setFontBackgroundColor(HudBackground);
            font->setFontColor(0xC0FFC0);
            font->setFontPointSize(13);
            font->setFontAttributes(0);
            font->setFontAlignment(1);
        }
        element->setTextValue(text);
        element->setInteractable(false);
        // The template reaches only elements added while it is set; setCellXmlElement changes a
        // single one afterwards.
        if (template_ != nullptr)
            element->setXmlElement(template_);
        int w = 0;
        int h = 0;
        element->getRenderedDimensionsOfText(&w, &h);
        // Made elements draw only once they run.
        element->setRunMode(3);
        return ++count_;
    }

    // Pictures use the same counter as texts. After a text, a picture and a text, the handles are
    // 1, 2 and 3, and texts_[1] is null because that slot belongs to the picture.
    int addPicture(int x0, int y0, int x1, int y1, const WChar* file) override
    {
        PiGuiElementConstructor* constructor = nextSlot();
        if (constructor == nullptr)
            return 0;
        PiGuiElementPicture* element = constructor->createNewPictureElement();
        if (element == nullptr)
            return 0;
        pictures_[count_] = element;
        PiGuiElementBasicAttributes* basic = element->guiElementBasicAttributes();
        basic->setWidth(x1 - x0);
        basic->setHeight(y1 - y0);
        basic->setPosition(x0, y0);
        element->setPictureFile(file);
        element->setInteractable(false);
        basic->setVisible(true);
        element->setRunMode(3);
        return ++count_;
    }

    // Before the window exists the position is just kept, and makeWindow applies it.
    void setPosition(int x, int y, const WChar* name) override
    {
        x_ = x;
        y_ = y;
        name_ = name != nullptr ? std::u16string(name) : std::u16string();
        if (window_ != nullptr)
            applyPosition();
    }

    // Hiding takes effect at once, showing only in transition state 2. Otherwise the wish is kept,
    // and onOutZamtaTransition shows the window when state 2 arrives. The call also makes the
    // window if needed.
    void setVisible(bool visible) override
    {
        wantVisible_ = visible;
        PiGuiWindowStandard* w = window();
        if (w != nullptr && (!visible || transitionState_ == 2))
            w->guiWindowBasicAttributes()->setGuiWindowVisible(visible);
    }

    // Handles out of range and those of pictures are ignored.
    void setText(int handle, const WChar* text) override
    {
        if (handle < 1 || handle > count_ || texts_[handle - 1] == nullptr)
            return;
        PiGuiElementText* element = texts_[handle - 1];
        const WChar* current = element->textValue();
        const std::u16string wanted = text != nullptr ? std::u16string(text) : std::u16string();
        // Unchanged text returns early, which saves a redraw when a caller sets the same value
        // over and over. Null counts as empty in this comparison.
        if (current != nullptr && wanted == current)
            return;
        element->setTextValue(text);
        if (window_ != nullptr)
            window_->guiWindowBasicAttributes()->redrawGuiWindow();
    }

    // Keeps a copy of its own, so the caller's element may go away afterwards. Null just removes
    // the template.
    void setTextXmlElement(PoXmlElement* element) override
    {
        releaseTemplate();
        if (element != nullptr) {
            template_ = NewXmlElement();
            template_->copyElement(__FILE__, __LINE__, element);
        }
    }

    void setCellXmlElement(int handle, PoXmlElement* element) override
    {
        if (handle >= 1 && handle <= count_ && texts_[handle - 1] != nullptr)
            texts_[handle - 1]->setXmlElement(element);
    }

    // Null for a bad handle and also for a picture's handle, so the result tells the two kinds
    // apart.
    PiGuiElementText* textElement(int handle) override
    {
        return handle >= 1 && handle <= count_ ? texts_[handle - 1] : nullptr;
    }
    PiGuiElementPicture* pictureElement(int handle) override
    {
        return handle >= 1 && handle <= count_ ? pictures_[handle - 1] : nullptr;
    }

    // Every call tries again while there is no window, so a call made before the manager or layout
    // is set does no lasting harm.
    PiGuiWindowStandard* window() override
    {
        if (window_ == nullptr)
            makeWindow();
        return window_;
    }
    // Read only while the window is being made; set it before the first call that needs one.
    void setNative(bool native) override { native_ = native; }
    bool hasWindow() override { return window_ != nullptr; }

    void releaseAll() override
    {
        releaseTemplate();
        // The element pointers are just forgotten, not released one by one. Handles given out
        // earlier are invalid from here on, and numbering starts again at 1.
        std::fill(std::begin(texts_), std::end(texts_), nullptr);
        std::fill(std::begin(pictures_), std::end(pictures_), nullptr);
        count_ = 0;
        if (window_ != nullptr) {
            PiGuiWindowStandard* w = window_;
            // Cleared before the release, so a transition call arriving during it finds no window
            // to touch.
            window_ = nullptr;
            w->releaseGuiWindowStandard();
        }
    }

    // Going from 1 to 2 shows the window if it is wanted, and going from 2 to 1 hides it without
    // changing the wish. After setVisible(true) in state 1, the window appears at 2, disappears at
    // 1 and comes back at the next 2.
    void onOutZamtaTransition(int state) override
    {
        if (window_ != nullptr) {
            PiGuiWindowBasicAttributes* basic = window_->guiWindowBasicAttributes();
            if (transitionState_ == 1 && state == 2 && wantVisible_)
                basic->setGuiWindowVisible(true);
            else if (transitionState_ == 2 && state == 1)
                basic->setGuiWindowVisible(false);
        }
        // Updated only after the comparisons above, which need the state being left.
        transitionState_ = state;
        if (window_ != nullptr)
            window_->guiWindowBasicAttributes()->redrawGuiWindow();
    }

private:
    // Adds up the sizes before the cell to find its corner. With column widths 100, 50 and 80,
    // column 2 runs from x 150 to 230. On false the four outputs are left unset.
    bool cell(int row, int column, int& x0, int& y0, int& x1, int& y1)
    {
        if (row < 0 || column < 0 || row >= rows_ || column >= columns_)
            return false;
        x0 = 0;
        for (int c = 0; c < column; ++c)
            x0 += columnWidths_[c];
        y0 = 0;
        for (int r = 0; r < row; ++r)
            y0 += rowHeights_[r];
        x1 = x0 + columnWidths_[column];
        y1 = y0 + rowHeights_[row];
        return true;
    }

    // The constructor for the next element, or null (no window, or no room left).
    PiGuiElementConstructor* nextSlot()
    {
        PiGuiWindowStandard* w = window();
        if (w == nullptr)
            return nullptr;
        // One limit covers texts and pictures together and keeps count_ inside both arrays.
        if (count_ >= GuiWindowXmlHudMaxCells) {
            ZLOG(sLog, 3, u"GuiWindowXmlHud unable to add any more elements.");
            return nullptr;
        }
        return w->myGuiWindow()->guiElementConstructor();
    }

    void makeWindow()
    {
        // The window's size is the sum of the layout's rows and columns, so without a layout
        // nothing is made.
        if (manager_ == nullptr || !layoutSet_)
            return;
        window_ = manager_->createNewGuiWindowStandard();
        if (window_ == nullptr)
            return;
        int width = 0;
        int height = 0;
        for (int c = 0; c < columns_; ++c)
            width += columnWidths_[c];
        for (int r = 0; r < rows_; ++r)
            height += rowHeights_[r];
        PiGuiWindowBasicAttributes* basic = window_->guiWindowBasicAttributes();
        PixGuiWindowOutZamtaAttributes* outside = window_->guiWindowOutZamtaAttributes();
        if (outside != nullptr) {
            outside->setOutZamtaWindowType(2);
            // From now on the window reports its transitions to onOutZamtaTransition.
            outside->setOutZamtaTransitionNotify(this);
        }
        basic->setWidth(width);
        basic->setHeight(height);
        // Must follow the width and height, since a negative position is worked out from the
        // window's size.
        applyPosition();
        basic->setBorder(false);
        basic->setTitleBar(false);
        basic->setTitleBarText(u"");
        window_->setDraggable(true);
        window_->setUiPresenceSuppressed(true);
        if (!native_) {
            basic->setGuiWindowStyle(1);
            basic->setGuiWindowTranslucency(192);
        }
        basic->setGuiWindowBackgroundColor(HudBackground);
        // Starts hidden, and is set running last, once everything is configured. setVisible or a
        // change to state 2 brings it up.
        basic->setGuiWindowVisible(false);
        window_->setGuiWindowStandardRunMode(3);
    }

    // A negative coordinate counts from the right or bottom edge. In a viewport 1024 wide, x -10
    // with a window 200 wide gives 1024 - 10 - 200 = 814, which leaves 10 pixels free on the
    // right. Zero is the left or top edge. window_ must not be null.
    void applyPosition()
    {
        PiGuiWindowBasicAttributes* basic = window_->guiWindowBasicAttributes();
        int x = x_;
        int y = y_;
        if (x < 0)
            x = static_cast<int>(ViewportClientAreaWidth()) + x - basic->width();
        if (y < 0)
            y = static_cast<int>(ViewportClientAreaHeight()) + y - basic->height();
        window_->setWindowPositionWrtParent(x, y);
    }

    void releaseTemplate()
    {
        if (template_ != nullptr)
            template_->deleteMe();
        // Cleared so that a second release, as in setTextXmlElement followed by releaseAll, does
        // nothing.
        template_ = nullptr;
    }

    FidTerminationWatch watch_;
    PixEnvironment* env_ = nullptr;
    PiGuiWindowManager* manager_ = nullptr;
    PiGuiWindowStandard* window_ = nullptr;
    bool native_ = false;
    int rows_ = 0;
    int columns_ = 0;
    int rowHeights_[GuiWindowXmlHudMaxCells] = {};
    int columnWidths_[GuiWindowXmlHudMaxCells] = {};
    bool layoutSet_ = false;
    // Elements added so far, also the next free index in both arrays and the highest valid handle.
    int count_ = 0;
    // Parallel to pictures_: for each handle given out, one of the two arrays has the element and
    // the other null.
    PiGuiElementText* texts_[GuiWindowXmlHudMaxCells] = {};
    PiGuiElementPicture* pictures_[GuiWindowXmlHudMaxCells] = {};
    int x_ = 0;
    int y_ = 0;
    std::u16string name_;
    int transitionState_ = 1;
    // What the caller last asked for, which may differ from what is on screen outside state 2.
    bool wantVisible_ = false;
    PoXmlElement* template_ = nullptr;
};

}  // namespace

// End it with deleteMe, unless a watched owner ends first and does so.
PixGuiWindowXmlHud* NewGuiWindowXmlHud() { return new GuiWindowXmlHud(); }
