/*
 * Lays a kit's elements into one standard GUI window and keeps, under each element's id, the
 * pointers and state that later clicks and queries look up. Elements are placed from the offsets
 * that setGrid stored and, where they show text, in the font that setFont stored, both as they
 * stand when the element is added, so grid and font have to come first. Clicks come back by
 * element id and either step a choice box or go to the kit's user. Closing nulls window_ and
 * empties the maps, and those two states are what the other methods test before they touch an
 * element.
 */
#include "ControlPanel/ControlPanelGameKitForm.h"

#include "GuiElement/GuiElementBorderConstructor.h"
#include "GuiElement/GuiElementButton1.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementEditBox1.h"
#include "GuiElement/GuiElementFontAttributes.h"
#include "GuiElement/GuiElementListBox1.h"
#include "GuiElement/GuiElementListBoxTextEntry.h"
#include "GuiElement/GuiElementText1.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "Wig/WidgitFont.h"

#include <algorithm>
#include <numeric>

namespace {

// The status line's strip, added to the window's height below the kit's own rows.
constexpr int StatusHeight = 18;
constexpr u32 WindowColor = 0xE8E8E8;
constexpr int BoxColor = 0xFFFFFF;
constexpr int ButtonColor = 0xC8D0DC;
constexpr int SingleSelection = 1;

// Null becomes an empty string, because building a std::u16string from a null pointer is
// undefined.
std::u16string Text(const WChar* text)
{
    return text ? std::u16string(text) : std::u16string();
}

void Place(PiGuiElementBasicAttributes* b, const WChar* id, int x, int y, int width, int height)
{
    // Labels pass no id, since nothing looks them up afterwards.
    if (id)
        b->setElementId(id);
    b->setPosition(x, y);
    b->setWidth(width);
    b->setHeight(height);
}

}  // namespace

// If the manager is null or refuses the window, window_ stays null and the form is still a valid
// object: its methods find no window and do nothing.
ControlPanelGameKitForm::ControlPanelGameKitForm(PiGuiWindowManager* manager, const void* holder,
                                                 PixGameKitFormWindowUser* user,
                                                 std::function<void(ControlPanelGameKitForm*)> released)
    : user_(user), released_(std::move(released))
{
    FidSystemScope system;
    watch_.setContext(this);
    watch_.watch(holder);
    window_ = manager ? manager->createNewGuiWindowStandard() : nullptr;
    if (!window_)
        return;
    PiGuiWindowBasicAttributes* basic = window_->guiWindowBasicAttributes();
    basic->setBorder(true);
    basic->setTitleBar(true);
    basic->setMinimizeButton(false);
    basic->setMaximizeButton(false);
    basic->setCloseButton(true);
    basic->setGuiWindowBackgroundColor(WindowColor);
    // Hidden until setVisible, so the kit can add its elements before the window is seen.
    basic->setGuiWindowVisible(false);
    // This registration brings clicks, the close box and the destroy notice to the form.
    // closeWindow takes it back.
    window_->guiWindowAdvancedAttributes()->setGuiWindowUser(this);
    window_->setDraggable(true);
    window_->setGuiWindowStandardRunMode(RunModeOperating);
}

// The watch is pointed at no holder before the window is closed. If the window has already gone,
// closeWindow finds a null pointer and empty lists and has nothing to release.
ControlPanelGameKitForm::~ControlPanelGameKitForm()
{
    FidSystemScope system;
    watch_.watch(nullptr);
    closeWindow();
}

// The adding methods go through here, so this one test of window_ is what stops them once the
// window is closed.
PiGuiElementConstructor* ControlPanelGameKitForm::constructor() const
{
    return window_ ? window_->myGuiWindow()->guiElementConstructor() : nullptr;
}

// Applies the stored font only. Background and alignment differ by element, so the caller sets
// them after this.
void ControlPanelGameKitForm::fontOf(PiGuiElementFontAttributes* font) const
{
    font->setFont(fontFace_.c_str());
    font->setFontColor(fontColor_);
    font->setFontPointSize(fontSize_);
    font->setFontAttributes(fontAttributes_);
}

// The first column and first row act as margins: their sizes become the offset added to each
// element's place. With columns 10, 200, 10 and rows 10, 100, 10, left_ and top_ are 10, width_ is
// 220 and height_ 120, so an element asked for at (5, 0) lands at (15, 10). Elements added earlier
// are not moved, apart from the status line.
void ControlPanelGameKitForm::setGrid(int rows, const int* rowHeights, int columns, const int* columnWidths)
{
    FidSystemScope system;
    if (!window_ || rows < 1 || columns < 1)
        return;
    left_ = columnWidths[0];
    top_ = rowHeights[0];
    width_ = std::accumulate(columnWidths, columnWidths + columns, 0);
    height_ = std::accumulate(rowHeights, rowHeights + rows, 0);
    PiGuiWindowBasicAttributes* basic = window_->guiWindowBasicAttributes();
    // The grid gives the size of the inside, so the outer size is asked of the window. In the
    // example above the inside is 220 by 138, with the status strip counted.
    basic->setWidth(basic->windowWidthForInsetWidth(width_));
    basic->setHeight(basic->windowHeightForInsetHeight(height_ + StatusHeight));
    if (status_)
        status_->guiElementBasicAttributes()->setPosition(left_, height_);
}

void ControlPanelGameKitForm::setPositionAndTitle(int x, int y, const WChar* title)
{
    FidSystemScope system;
    if (!window_)
        return;
    window_->guiWindowBasicAttributes()->setTitleBarText(title ? title : u"");
    window_->setWindowPositionWrtParent(x, y);
}

// Only stores the font: elements already made keep theirs, and the next ones read it through
// fontOf or addListEntry.
void ControlPanelGameKitForm::setFont(const WChar* face, int color, int pointSize, int attributes)
{
    FidSystemScope system;
    fontFace_.clear();
    // The face name is narrowed to plain chars: at most 63 are taken, and a unit outside ASCII
    // becomes '?', so "Café" is stored as "Caf?". A null face leaves the name empty.
    for (size_t i = 0; face && face[i] && i < 63; ++i)
        fontFace_.push_back(face[i] < 0x80 ? static_cast<char>(face[i]) : '?');
    fontColor_ = color;
    fontSize_ = pointSize;
    fontAttributes_ = attributes;
}

void ControlPanelGameKitForm::setStatusText(const WChar* text)
{
    FidSystemScope system;
    PiGuiElementConstructor* c = constructor();
    if (!c)
        return;
    // The status element is made on first use, with the font of that moment. Later calls only
    // change its text.
    if (!status_) {
        status_ = c->createNewTextElement();
        if (!status_)
            return;
        // As wide as the grid less a left margin on both sides, 220 - 2 * 10 = 200 in setGrid's
        // example. The lower bound of 1 covers a call before setGrid, when both values are still
        // 0.
        Place(status_->guiElementBasicAttributes(), u"status", left_, height_, std::max(width_ - 2 * left_, 1),
              StatusHeight);
        fontOf(status_->guiElementFontAttributes());
        status_->guiElementFontAttributes()->setFontBackgroundColor(static_cast<int>(WindowColor));
    }
    status_->setTextValue(text ? text : u"");
    status_->guiElementBasicAttributes()->redraw();
}

// Takes edges, not a size: left 10 and right 110 give a width of 100. Edges that meet or cross
// give a size of 1 instead of zero or a negative one.
void ControlPanelGameKitForm::addLabel(int left, int top, int right, int bottom, const WChar* text)
{
    FidSystemScope system;
    PiGuiElementConstructor* c = constructor();
    PiGuiElementText* label = c ? c->createNewTextElement() : nullptr;
    if (!label)
        return;
    Place(label->guiElementBasicAttributes(), nullptr, left_ + left, top_ + top, std::max(right - left, 1),
          std::max(bottom - top, 1));
    fontOf(label->guiElementFontAttributes());
    label->guiElementFontAttributes()->setFontBackgroundColor(static_cast<int>(WindowColor));
    label->setTextValue(text ? text : u"");
    label->guiElementBasicAttributes()->redraw();
}

// Shared by plain buttons and choice boxes. It does not record the id, because the caller's choice
// of buttons_ or choices_ decides what a click will do.
PiGuiElementButton* ControlPanelGameKitForm::newButton(const WChar* id, const WChar* text, int x, int y, int width,
                                                       int height)
{
    PiGuiElementConstructor* c = constructor();
    PiGuiElementButton* b = c ? c->createNewButtonElement() : nullptr;
    if (!b)
        return nullptr;
    Place(b->guiElementBasicAttributes(), id, left_ + x, top_ + y, width, height);
    fontOf(b->guiElementFontAttributes());
    b->guiElementFontAttributes()->setFontAlignment(FontAlignmentCenterCenter);
    b->guiElementFontAttributes()->setFontBackgroundColor(ButtonColor);
    b->setButtonText(text ? text : u"");
    b->guiElementBasicAttributes()->redraw();
    return b;
}

void ControlPanelGameKitForm::addButton(const WChar* id, const WChar* text, int x, int y, int width, int height)
{
    FidSystemScope system;
    // The id is recorded only when the button was really made. onLeftClick passes on no id that is
    // missing from buttons_.
    if (id && newButton(id, text, x, y, width, height))
        buttons_.push_back(id);
}

void ControlPanelGameKitForm::addEditBox(const WChar* id, int x, int y, int width, int height)
{
    FidSystemScope system;
    PiGuiElementConstructor* c = constructor();
    PiGuiElementEditBox* box = c && id ? c->createNewEditBoxElement() : nullptr;
    if (!box)
        return;
    PiGuiElementBasicAttributes* b = box->guiElementBasicAttributes();
    Place(b, id, left_ + x, top_ + y, width, height);
    fontOf(box->guiElementFontAttributes());
    box->guiElementFontAttributes()->setFontBackgroundColor(BoxColor);
    // The outline is optional: if no border is made, the edit box still works without one.
    if (PixGuiElementOutlineBorder* border = b->guiElementBorderConstructor()->createNewOutlineBorder()) {
        border->setColor(0x808080, 0x808080, 0x404040);
        border->setThickness(1, 1, 1, 1);
        border->setGuiElementOutlineBorderRunMode(RunModeOperating);
    }
    box->setEditBoxRunMode(RunModeOperating);
    b->redraw();
    // The map holds only boxes that exist, so text and setText use the pointer without a test. A
    // second box under the same id takes over the entry.
    boxes_[id] = box;
}

void ControlPanelGameKitForm::addListBox(const WChar* id, int x, int y, int width, int rowHeight, int height)
{
    FidSystemScope system;
    PiGuiElementConstructor* c = constructor();
    PiGuiElementListBox* box = c && id ? c->createNewListBoxElement() : nullptr;
    if (!box)
        return;
    Place(box->guiElementBasicAttributes(), id, left_ + x, top_ + y, width, height);
    box->setSelectionMode(SingleSelection);
    box->setBackgroundColor(BoxColor);
    box->guiElementBasicAttributes()->redraw();
    // Recorded only once the box exists, so the code that finds a list may use its box without a
    // null test.
    List& list = lists_[id];
    list.box = box;
    list.rowHeight = rowHeight;
}

void ControlPanelGameKitForm::addListEntry(const WChar* id, const WChar* text)
{
    FidSystemScope system;
    auto it = id ? lists_.find(id) : lists_.end();
    if (it == lists_.end())
        return;
    List& list = it->second;
    // The entry comes from a factory, not from the list box, so the form keeps the pointer and
    // closeWindow releases it.
    PoGuiElementListBoxTextEntry* entry = NewGuiElementListBoxTextEntry();
    entry->setUnselectedFont(fontFace_.c_str());
    entry->setUnselectedFontPointSize(fontSize_);
    entry->setUnselectedFontColor(fontColor_);
    entry->setUnselectedBackgroundColor(BoxColor);
    entry->setSelectedFont(fontFace_.c_str());
    entry->setSelectedFontPointSize(fontSize_);
    entry->setSelectedFontColor(0xFFFFFF);
    entry->setSelectedBackgroundColor(0x3060A0);
    entry->setTextValue(text ? text : u"");
    entry->setRunMode(RunModeOperating);
    // ids and entries grow together, so an id's position is the index the kit uses: the third
    // entry added is index 2, whatever id the box gave it.
    list.ids.push_back(list.box->addListEntry(entry->myGuiElementListBoxEntry(), -1, 0));
    list.entries.push_back(entry);
    list.box->guiElementBasicAttributes()->redraw();
}

void ControlPanelGameKitForm::selectListEntry(const WChar* id, int index)
{
    FidSystemScope system;
    auto it = id ? lists_.find(id) : lists_.end();
    // A negative index is refused before the cast, which would turn it into a huge unsigned value.
    // With three entries, 0 to 2 are accepted.
    if (it == lists_.end() || index < 0 || static_cast<size_t>(index) >= it->second.ids.size())
        return;
    it->second.box->setSelected(it->second.ids[static_cast<size_t>(index)], true);
    it->second.box->guiElementBasicAttributes()->redraw();
}

// Turns the box's own entry id back into the kit's index by searching ids: with ids 7, 9 and 12
// and 9 selected, the answer is 1. An unknown list, no selection or an id that is not found gives
// -1.
int ControlPanelGameKitForm::selectedListEntry(const WChar* id)
{
    FidSystemScope system;
    auto it = id ? lists_.find(id) : lists_.end();
    if (it == lists_.end() || it->second.box->numSelected() < 1)
        return -1;
    ListBoxElementId selected = 0;
    if (!it->second.box->nthSelected(0, &selected))
        return -1;
    const auto at = std::find(it->second.ids.begin(), it->second.ids.end(), selected);
    return at == it->second.ids.end() ? -1 : static_cast<int>(at - it->second.ids.begin());
}

void ControlPanelGameKitForm::addChoiceBox(const WChar* id, int x, int y, int width, int count,
                                           const WChar* const* texts, const int* values, int selected)
{
    FidSystemScope system;
    // At least one choice is required: onLeftClick divides by the number of texts, and
    // selectedChoiceValue indexes values without a test.
    if (!id || count < 1)
        return;
    Choice choice;
    // Texts and values are copied, so the kit's arrays need to last only for this call.
    for (int i = 0; i < count; ++i) {
        choice.texts.push_back(Text(texts[i]));
        choice.values.push_back(values[i]);
    }
    // A starting choice out of range falls back to the first: with a count of 3, 5 or -1 selects
    // 0.
    choice.selected = selected >= 0 && selected < count ? static_cast<size_t>(selected) : 0;
    choice.button = newButton(id, choice.texts[choice.selected].c_str(), x, y, width, 15);
    if (choice.button)
        choices_[id] = std::move(choice);
}

// Gives 0 for an unknown id, which a caller can't tell from a choice whose value is 0.
int ControlPanelGameKitForm::selectedChoiceValue(const WChar* id)
{
    FidSystemScope system;
    auto it = id ? choices_.find(id) : choices_.end();
    return it == choices_.end() ? 0 : it->second.values[it->second.selected];
}

// Never returns null. The text is the edit box's own pointer, handed on without a copy, so a
// caller who needs it later should copy it.
const WChar* ControlPanelGameKitForm::text(const WChar* id)
{
    FidSystemScope system;
    auto it = id ? boxes_.find(id) : boxes_.end();
    const WChar* value = it != boxes_.end() ? it->second->textValue() : nullptr;
    return value ? value : u"";
}

void ControlPanelGameKitForm::setText(const WChar* id, const WChar* text)
{
    FidSystemScope system;
    auto it = id ? boxes_.find(id) : boxes_.end();
    if (it == boxes_.end())
        return;
    it->second->setTextValue(text ? text : u"");
    it->second->guiElementBasicAttributes()->redraw();
}

void ControlPanelGameKitForm::setVisible(bool visible)
{
    FidSystemScope system;
    if (!window_)
        return;
    window_->guiWindowBasicAttributes()->setGuiWindowVisible(visible);
    if (visible)
        window_->guiWindowBasicAttributes()->makeTopMost();
}

bool ControlPanelGameKitForm::visible()
{
    FidSystemScope system;
    return window_ && window_->guiWindowBasicAttributes()->guiWindowVisible();
}

// The form is destroyed in here, by the owner's callback or by itself when there is none, so no
// member may be touched after the branch.
void ControlPanelGameKitForm::release()
{
    FidSystemScope system;
    if (released_)
        released_(this);
    else
        delete this;
}

void ControlPanelGameKitForm::onLeftClick(const WChar* elementName, PiGuiWindow*)
{
    const std::u16string id = Text(elementName);
    // Choice boxes are looked up first and settled here: the user is not told, and the kit reads
    // the result through selectedChoiceValue.
    if (auto it = choices_.find(id); it != choices_.end()) {
        Choice& c = it->second;
        // Wraps round: with three texts, a click at index 2 goes back to 0.
        c.selected = (c.selected + 1) % c.texts.size();
        c.button->setButtonText(c.texts[c.selected].c_str());
        c.button->guiElementBasicAttributes()->redraw();
        return;
    }
    if (std::find(buttons_.begin(), buttons_.end(), id) == buttons_.end() || !user_)
        return;
    // The user's handler may release the form, so the call uses only the local user and id, and
    // nothing after it touches a member.
    PixGameKitFormWindowUser* user = user_;
    FidGuardedCall(user, [&] { user->onFormButtonLeftClick(id.c_str()); });
}

// The window and its elements are kept, so setVisible(true) brings them back with their contents.
void ControlPanelGameKitForm::onGuiWindowRequestDestroy(PiGuiWindow*)
{
    if (window_)
        window_->guiWindowBasicAttributes()->setGuiWindowVisible(false);
}

// The window is going by another hand, so its pointers are only forgotten. With window_ null, a
// later closeWindow does not release it a second time. buttons_ holds plain strings and may stay.
void ControlPanelGameKitForm::onGuiWindowDestroyed(PiGuiWindow*)
{
    window_ = nullptr;
    status_ = nullptr;
    boxes_.clear();
    lists_.clear();
    choices_.clear();
}

void ControlPanelGameKitForm::onWatchedFidTerminated()
{
    FidSystemScope system;
    // Dropped before closing, so that no click can reach a user whose domain has ended. The form
    // itself stays until release.
    user_ = nullptr;
    closeWindow();
}

void ControlPanelGameKitForm::closeWindow()
{
    // The members are cleared before the window is released, so a call arriving during the
    // teardown, or a second closeWindow, finds the form already closed.
    PiGuiWindowStandard* window = window_;
    window_ = nullptr;
    status_ = nullptr;
    boxes_.clear();
    // The entries are let go while their list box still exists, ahead of the window that holds it.
    for (auto& [id, list] : lists_) {
        for (PoGuiElementListBoxTextEntry* entry : list.entries)
            entry->myGuiElementListBoxEntry()->releaseGuiElementListBoxEntry();
    }
    lists_.clear();
    choices_.clear();
    buttons_.clear();
    if (window) {
        // Unregistered before the release, so the window does not call back into a form that may
        // be in its destructor.
        window->guiWindowAdvancedAttributes()->setGuiWindowUser(nullptr);
        window->releaseGuiWindowStandard();
    }
}
