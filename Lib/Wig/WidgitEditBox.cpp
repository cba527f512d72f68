/*
 * A single text field takes typed characters, wraps and measures the text, and draws it with an
 * underscore as a blinking caret. Edits change text_, then relayout adds the caret for a moment,
 * measures into display_ or an element built by the formatter, and asks the container to redraw;
 * render paints from those results. The edit state drives keyboard focus and the caret timer. The
 * event queue and the focus distributor must be set before editing starts in operating mode.
 * Deletion waits until no caret event is left in the queue.
 */
#include "Wig/WidgitEditBox.h"

#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Gra/GraPixels.h"
#include "TimeApi/PiTimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "Ui/PiUiFocusDistributor.h"
#include "Wig/WidgitFont.h"
#include "ZamtaCore/Heap.h"

#include <string>

namespace {

// Longest text kept: the buffer leaves room for the caret and the terminator.
constexpr int MaxTextLength = EditBoxMaxStringLen - 1;
// One more than the longest formatted string, for the terminator.
constexpr int DisplaySize = EditBoxMaxFormattedStringLen + 1;
constexpr int UnantialiasedKey = 0xFE00;
// Time between two toggles on the queue's clock, so a full blink takes two periods.
constexpr double CaretPeriod = 1.0;

class WidgitEditBox final : public PiWidgitEditBox,
                            public PiWidgit,
                            public PiUiEventSink,
                            public PiUiFocusHolder,
                            public PiEventHandler
{
public:
    WidgitEditBox()
    {
        // The trailing parentheses zero both buffers, so they start as empty strings. With a limit
        // of N the longest text fills indexes 0 to N - 2, the caret goes to N - 1 and the
        // terminator to N, the last slot.
        text_ = ZAMTA_NEW_TAG("wchar_t[ EditBoxMaxStringLen + 1 ]", SystemNew, false) WChar[EditBoxMaxStringLen + 1]();
        display_ = ZAMTA_NEW_TAG("wchar_t[ EditBoxMaxFormattedStringLen + 1 ]", SystemNew, false) WChar[DisplaySize]();
    }
    ~WidgitEditBox()
    {
        dropElement();
        delete[] text_;
        delete[] display_;
    }

    // --- PiWidgitEditBox
    PiWidgit* widgit() override { return this; }
    void setUiFocusDistributor(PiUiFocusDistributor* d) override { focus_ = d; }
    PiUiFocusDistributor* uiFocusDistributor() override { return focus_; }
    void setFirstBackgroundColor(int rgb) override { firstBackground_ = rgb; }
    int firstBackgroundColor() override { return firstBackground_; }
    void setSecondBackgroundColor(int rgb) override { secondBackground_ = rgb; }
    int secondBackgroundColor() override { return secondBackground_; }
    void setKeyColor(int rgb) override { key_ = rgb; }
    int keyColor() override { return key_; }
    void setTextFormatter(PiWidgitTextFormatter* formatter) override { formatter_ = formatter; }
    PiWidgitTextFormatter* textFormatter() override { return formatter_; }
    PiWidgitEditBoxUser* user() override { return user_; }
    void setUser(PiWidgitEditBoxUser* user) override { user_ = user; }
    void setText(const WChar* text) override
    {
        // Null gives an empty text, and anything beyond MaxTextLength is cut off.
        int n = 0;
        for (; text != nullptr && text[n] != 0 && n < MaxTextLength; ++n)
            text_[n] = text[n];
        // A surrogate pair cut at the limit loses its lone first half.
        if (n == MaxTextLength && text_[n - 1] >= 0xD800 && text_[n - 1] < 0xDC00)
            --n;
        text_[n] = 0;
        // length_ must be right before relayout, which writes the caret at that index.
        length_ = n;
        reformat();
        if (runMode_ == RunModeOperating && editState_ == EditBoxStateEditing)
            caretVisible_ = true;
        relayout();
    }
    void setFontName(const char* name) override
    {
        // Null is remembered separately from the copied string, so fontName() can hand null on to
        // the font calls.
        hasFontName_ = name != nullptr;
        fontName_ = name != nullptr ? name : "";
    }
    // This setter, like those for font, size, width and height, only stores its value. It takes
    // effect at the next measure, on a text change or on entering operating mode.
    void setFontAttributes(int attributes) override { attributes_ = attributes; }
    void setFontPointSize(int size) override { pointSize_ = size; }
    void setFontOption(int option) override { option_ = option; }
    void setTextColor(int color) override { textColor_ = color; }
    // The argument is ignored and antiAlias_ stays false, so plain strings are drawn through
    // drawUnAntialiasedString.
    void setAntiAliasText(bool) override { antiAlias_ = false; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setEditState(int s) override
    {
        if (s == editState_)
            return;
        editState_ = s;
        // Before operating mode the state is only stored; setRunMode acts on it later through
        // updateFocus.
        if (runMode_ != RunModeOperating)
            return;
        if (s == EditBoxStateEditing)
            startCaretTimer();
        updateFocus();
        invalidate();
    }
    int editState() override { return editState_; }
    void setWidth(int width) override { width_ = width; }
    void setHeight(int height) override { height_ = height; }
    void setContainer(PiWidgitContainer* container) override { container_ = container; }
    const WChar* text() override { return text_; }
    PoXmlElement* formattedTextWithEnd() override
    {
        if (formatter_ == nullptr)
            return nullptr;
        // The result is a separate element, not element_, and is not released here, so that falls
        // to the caller. text_ holds no caret at this point because relayout removes it again
        // before returning.
        PoXmlElement* element = formatter_->format(text_);
        // The end marker is added only when formatting produced exactly one child.
        if (element != nullptr && element->numChildren() == 1)
            NewXmlElement(element, u"ENDCHATSEQUENCE", u"...");
        return element;
    }
    void setOwner(void* owner) override { owner_ = owner; }
    void deleteMe() override
    {
        // The queue still refers to this object, so deleting now would leave it with a dangling
        // handler. onEvent calls deleteMe again once the last event has arrived.
        if (pendingCaretEvents_ > 0) {
            deletionPending_ = true;
            return;
        }
        if (runMode_ == RunModeOperating) {
            // Leaving operating mode first makes onUiFocusLost return early if giving up the focus
            // triggers it.
            runMode_ = RunModeReboot;
            giveUpFocus();
        }
        delete this;
    }
    void setRunMode(RunMode mode) override
    {
        if (mode == runMode_)
            return;
        if (runMode_ == RunModeReboot) {
            // relayout does nothing before operating mode, so the first measurement is made
            // directly. updateFocus does not lay out in every state and cannot be relied on for
            // it.
            measure();
            runMode_ = RunModeOperating;
            updateFocus();
            return;
        }
        runMode_ = RunModeReboot;
        // Must come before reset, which clears focus_ and would leave the distributor pointing at
        // this box.
        giveUpFocus();
        reset();
    }
    RunMode runMode() override { return runMode_; }

    // --- PiWidgit
    void render(GrasterDesc* raster, WidgitRect* clip, int flag) override;
    int width() override { return width_; }
    int height() override { return height_; }
    int numStates() override { return 1; }
    void setState(int) override {}
    int state() override { return 0; }
    int numChildren() override { return 0; }
    PiWidgit* child(int) override { return nullptr; }
    void childPosition(int, int*, int*) override {}
    PiWidgitContainer* container() override { return container_; }
    PiUiEventSink* uiEventSink() override { return this; }
    void setVisible(bool visible) override { visible_ = visible; }
    bool visible() override { return visible_; }
    void* owner() override { return owner_; }
    void setBorder(PiWidgitBorder* border) override { border_ = border; }
    PiWidgitBorder* border() override { return border_; }
    void onAncestorMoved() override {}

    // --- PiUiEventSink
    void onUiEvent(UiEvent& event) override;

    // --- PiUiFocusHolder
    void onUiFocusLost() override
    {
        if (runMode_ != RunModeOperating)
            return;
        // Set directly rather than through setEditState, whose updateFocus would go back to the
        // distributor while the focus is already moving.
        editState_ = EditBoxStateIdle;
        invalidate();
    }

    // --- PiEventHandler: the caret
    void onEvent(unsigned) override
    {
        // Counted down before anything else, so that deleteMe sees zero on the last event and
        // really deletes. After that call no member may be touched, hence the return.
        --pendingCaretEvents_;
        if (pendingCaretEvents_ == 0 && deletionPending_) {
            deleteMe();
            return;
        }
        // Blinking stops here: once editing has ended, the event is not renewed.
        if (editState_ != EditBoxStateEditing)
            return;
        caretVisible_ = !caretVisible_;
        relayout();
        startCaretTimer();
    }
    Name name() override { return Name(u"Widgit Edit box:flashing cursor"); }

    bool caretVisible() const { return caretVisible_; }

private:
    void startCaretTimer()
    {
        // Each event added must be matched by one count, because deleteMe uses the count to tell
        // whether the queue still holds this object.
        queue_->addEvent(this, queue_->timeClock()->time() + CaretPeriod);
        ++pendingCaretEvents_;
    }
    void invalidate()
    {
        if (container_ != nullptr)
            container_->invalidateWidgit(this);
    }
    PiUiFocusHolder* holder() { return this; }
    void giveUpFocus()
    {
        // Clears the focus only if this box has it, so focus already taken by another holder is
        // left alone.
        if (focus_ != nullptr && focus_->keyboardFocus() == holder())
            focus_->setKeyboardFocus(nullptr);
    }
    void updateFocus()
    {
        if (editState_ == EditBoxStateEditing) {
            if (focus_->keyboardFocus() != holder()) {
                // Showing the caret at once gives visible feedback, instead of waiting for the
                // first timer event.
                caretVisible_ = true;
                focus_->setKeyboardFocus(holder());
                relayout();
            }
        } else if (editState_ == EditBoxStateIdle) {
            giveUpFocus();
            caretVisible_ = false;
            relayout();
        } else {
            giveUpFocus();
        }
    }
    void dropElement()
    {
        if (element_ != nullptr)
            element_->deleteMe();
        element_ = nullptr;
    }
    void reformat()
    {
        if (formatter_ == nullptr)
            return;
        // element_ is owned here, so the old one is released before its replacement is stored.
        dropElement();
        element_ = formatter_->format(text_);
    }
    int limitWidth() { return border_ != nullptr ? border_->innerWidth() : width_; }
    int limitHeight() { return border_ != nullptr ? border_->innerHeight() : height_; }
    const char* fontName() const { return hasFontName_ ? fontName_.c_str() : nullptr; }
    // Measures the text (wrapping it into the display buffer) and places it bottom-aligned.
    void measure()
    {
        PiWidgitFont* font = WidgitFont();
        int w = 0, h = 0;
        // An element is measured if there is one. Otherwise the string call also writes the
        // wrapped text into display_, which render draws later.
        if (font != nullptr) {
            if (element_ != nullptr)
                font->elementWidthHeightBounded(element_, antiAlias_, "19", fontName(), attributes_, pointSize_, option_,
                                                limitWidth(), &w, &h);
            else
                font->stringWidthHeightBounded(text_, antiAlias_, fontName(), attributes_, pointSize_, option_,
                                               limitWidth(), display_, DisplaySize, &w, &h);
        }
        textX_ = 0;
        // Text taller than the box gets a negative offset and loses its top: with a limit of 40
        // and a height of 60, textY_ is -20 and the last lines stay in view.
        textY_ = limitHeight() - h;
    }
    void relayout()
    {
        if (runMode_ != RunModeOperating)
            return;
        // The caret joins the text as an ordinary character, so wrapping and height allow for it.
        // The formatter has to run again to include it.
        if (caretVisible_) {
            text_[length_] = u'_';
            text_[length_ + 1] = 0;
            reformat();
        }
        measure();
        invalidate();
        // Takes the caret back out, so text(), the formatter and later edits see only what was
        // entered. display_ keeps its copy for drawing.
        text_[length_] = 0;
    }
    void append(WChar c, UiEvent& event)
    {
        // At MaxTextLength characters the new one is refused and the user object is told, which
        // keeps the slots for caret and terminator free.
        if (length_ > MaxTextLength - 1) {
            if (user_ != nullptr)
                user_->onEditBoxFull(event);
            return;
        }
        text_[length_++] = c;
        text_[length_] = 0;
        if (formatter_ != nullptr) {
            reformat();
            // When formatting splits the text into more than one child, that counts as Enter.
            if (element_ != nullptr && element_->numChildren() > 1 && user_ != nullptr)
                user_->onEditBoxEnter(this);
        }
        // Runs after the callback, so it lays out whatever text the callback left behind.
        relayout();
    }
    void reset()
    {
        editState_ = 0;
        border_ = nullptr;
        container_ = nullptr;
        owner_ = nullptr;
        width_ = height_ = -1;
        fontName_.clear();
        hasFontName_ = false;
        attributes_ = -1;
        pointSize_ = 0;
        option_ = 0;
        antiAlias_ = false;
        textX_ = textY_ = 0;
        textColor_ = -1;
        firstBackground_ = secondBackground_ = key_ = -1;
        focus_ = nullptr;
        user_ = nullptr;
        queue_ = nullptr;
        formatter_ = nullptr;
        // pendingCaretEvents_ and deletionPending_ are not reset, since events already queued will
        // still arrive and must be counted.
        dropElement();
        caretVisible_ = false;
        visible_ = true;
    }

    RunMode runMode_ = RunModeReboot;
    int editState_ = 0;
    PiWidgitBorder* border_ = nullptr;
    PiWidgitContainer* container_ = nullptr;
    void* owner_ = nullptr;
    int width_ = -1;
    int height_ = -1;
    std::string fontName_;
    bool hasFontName_ = false;
    int attributes_ = -1;
    int pointSize_ = 0;
    int option_ = 0;
    bool antiAlias_ = false;
    int textX_ = 0;
    int textY_ = 0;
    int textColor_ = -1;
    int firstBackground_ = -1;
    int secondBackground_ = -1;
    int key_ = -1;
    PiUiFocusDistributor* focus_ = nullptr;
    PiWidgitEditBoxUser* user_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PiWidgitTextFormatter* formatter_ = nullptr;
    PoXmlElement* element_ = nullptr;
    bool caretVisible_ = false;
    bool visible_ = true;
    int pendingCaretEvents_ = 0;
    bool deletionPending_ = false;
    WChar* text_ = nullptr;
    int length_ = 0;
    WChar* display_ = nullptr;
};

void WidgitEditBox::render(GrasterDesc* raster, WidgitRect* clipIn, int flag)
{
    if (raster == nullptr || clipIn == nullptr)
        return;
    WidgitRect clip, area;
    if (!WidgitBeginRender(this, *raster, *clipIn, width_, height_, border_, flag, clip, area))
        return;
    // Moves the clip into content coordinates and cuts it to the content area, so nothing is
    // painted over the border.
    WidgitRect contentClip;
    GraRectOffset(clip, -area.x, -area.y, contentClip);
    WidgitRect inContent;
    GraRectClip(contentClip, area.width, area.height, inContent);
    if (inContent.width <= 0 || inContent.height <= 0)
        return;
    GrasterDesc content;
    GraSubDesc(*raster, content, area.x, area.y, area.width, area.height);
    const int background = editState_ == EditBoxStateFirstColour ? firstBackground_ : secondBackground_;
    // A background equal to the key colour is not painted, leaving whatever lies below visible.
    if (background != key_)
        GraFillRect(content, inContent.x, inContent.y, inContent.width, inContent.height,
                    static_cast<u32>(background) & 0xFFFFFF);
    PiWidgitFont* font = WidgitFont();
    if (font == nullptr)
        return;
    GrasterDesc target;
    GraSubDesc(content, target, inContent.x, inContent.y, inContent.width, inContent.height);
    // target starts at the clipped corner, so the text is shifted back by the same amount. If the
    // clip begins 30 pixels into the content, x becomes -30 and the text stays put however small
    // the redrawn part is.
    const int x = textX_ - inContent.x, y = textY_ - inContent.y;
    int w = 0, h = 0;
    if (element_ != nullptr) {
        font->elementWidthHeightBounded(element_, antiAlias_, "19", fontName(), attributes_, pointSize_, option_,
                                        inContent.width, &w, &h);
        font->drawElement(&target, x, y, w, h, element_, textColor_, fontName(), attributes_, pointSize_, option_);
        return;
    }
    const WChar caret[2] = {u'_', 0};
    const WChar blank[2] = {u' ', 0};
    const bool empty = display_[0] == 0;
    // With nothing to show, an underscore stands in while editing and a space otherwise.
    const WChar* shown = !empty ? display_ : editState_ == EditBoxStateEditing ? caret : blank;
    font->stringWidthHeight(shown, empty || antiAlias_, fontName(), attributes_, pointSize_, option_, &w, &h);
    if (antiAlias_)
        font->drawString(&target, x, y, w, h, shown, textColor_, fontName(), attributes_, pointSize_, option_);
    else
        font->drawUnAntialiasedString(&target, x, y, w, h, shown, textColor_, fontName(), attributes_, pointSize_,
                                      UnantialiasedKey, option_);
}

void WidgitEditBox::onUiEvent(UiEvent& event)
{
    FidInnerScope entry(this);
    if (event.type == UiEventTypeLeftMouseButton) {
        // A press inside starts editing; releases, and presses while already editing, do nothing.
        // A click elsewhere goes to the distributor's pass-on sink, so other widgits can still
        // react to it.
        if (WidgitHitByUiEvent(this, event)) {
            if (event.value0 == UiButtonStateDown && editState_ != EditBoxStateEditing)
                setEditState(EditBoxStateEditing);
        } else if (focus_ != nullptr && focus_->passOnUiEventSink() != nullptr) {
            focus_->passOnUiEventSink()->onUiEvent(event);
        }
        return;
    }
    if (event.type == UiEventTypeCharacter) {
        // The user object can claim a key before it is treated as text. Such a key goes to the
        // pass-on sink, or is dropped if there is none.
        if (user_ != nullptr && user_->passesKeyOn(this, event)) {
            if (focus_ != nullptr && focus_->passOnUiEventSink() != nullptr)
                focus_->passOnUiEventSink()->onUiEvent(event);
            return;
        }
        const WChar c = event.character();
        if (c == 8) {
            if (length_ == 0)
                return;
            // Backspace removes the last character; on an empty text it returned above, so length_
            // never drops below zero.
            text_[--length_] = 0;
            reformat();
            relayout();
            invalidate();
        } else if (c == 13) {
            if (user_ != nullptr)
                user_->onEditBoxEnter(this);
        } else if (c == 9) {
            if (user_ != nullptr)
                user_->onEditBoxTab(this);
        } else if (c >= 32 && c <= 126) {
            // Only codes 32 to 126 can be typed, though setText accepts others. Turning the caret
            // on keeps it visible during typing, whatever phase the blink was in.
            caretVisible_ = true;
            append(c, event);
        }
        return;
    }
    // Everything other than left button and character events goes to the user object unfiltered.
    if (user_ != nullptr)
        user_->onEditBoxUiEvent(this, event);
}

}  // namespace

PiWidgitEditBox* NewWidgitEditBox() { return ZAMTA_NEW(WidgitEditBox)(); }
