#include "UiWin32/Win32UiMenuResource.h"

#include "ZamtaCore/Heap.h"

namespace {
// Texts keep at most this many characters.
constexpr size_t kMaxTextChars = UiMenuTextLength - 1;

std::u16string CutText(const WChar* text)
{
    std::u16string s = text != nullptr ? text : u"";
    if (s.size() > kMaxTextChars)
        s.resize(kMaxTextChars);
    return s;
}
}  // namespace

Win32UiMenuResource* Win32UiMenuResource::make(PiUiNativeDesktop* desktop)
{
    return ZAMTA_NEW_TAG("Win32UiMenuResource", SystemNew, false) Win32UiMenuResource(desktop);
}

Win32UiMenuResource::Win32UiMenuResource(PiUiNativeDesktop* desktop) : desktop_(desktop)
{
    menu_ = desktop_->newNativeMenu();
}

Win32UiMenuResource::~Win32UiMenuResource() { releaseResources(); }

void Win32UiMenuResource::releaseResources()
{
    if (menu_ != nullptr)
        menu_->deleteMe();
    menu_ = nullptr;
}

void Win32UiMenuResource::clearConfiguredState()
{
    user_ = nullptr;
    items_.clear();
}

void Win32UiMenuResource::startOperating()
{
    if (menu_ == nullptr)
        menu_ = desktop_->newNativeMenu();
    for (const Item& item : items_)
        insertNative(-1, item);
}

void Win32UiMenuResource::stopOperating() { removeAllItems(); }

Win32UiMenuResource::Item* Win32UiMenuResource::at(int position)
{
    return position >= 0 && position < numItems() ? &items_[static_cast<size_t>(position)] : nullptr;
}

void Win32UiMenuResource::insertNative(int position, const Item& item)
{
    if (menu_ == nullptr)
        return;
    UiNativeMenuItem native;
    native.text = item.text.c_str();
    native.commandId = item.commandId;
    native.checked = (item.flags & UiMenuItemFlagChecked) != 0;
    native.grayed = (item.flags & UiMenuItemFlagDisabled) != 0;
    // A separator is never a radio item.
    native.separator = (item.flags & UiMenuItemFlagSeparator) != 0;
    native.radio = !native.separator && (item.flags & UiMenuItemFlagRadio) != 0;
    native.subMenu = item.subMenu != nullptr ? item.subMenu->menuHandle() : nullptr;
    menu_->insertItem(position, native);
}

void Win32UiMenuResource::add(int position, const WChar* text, int flags, u16 commandId, PixUiMenuResource* subMenu)
{
    Item item;
    item.text = CutText(text);
    item.flags = flags;
    item.commandId = commandId;
    item.subMenu = subMenu;
    if (position < 0 || position >= numItems())
        position = -1;
    insertNative(position, item);
    if (position == -1)
        items_.push_back(std::move(item));
    else
        items_.insert(items_.begin() + position, std::move(item));
}

void Win32UiMenuResource::addCommandItem(int position, const WChar* text, int flags, int commandId)
{
    add(position, text, flags, static_cast<u16>(static_cast<u32>(commandId) & 0xFFFF), nullptr);
}

void Win32UiMenuResource::addPopupItem(int position, const WChar* text, int flags, PixUiMenuResource* subMenu)
{
    add(position, text, flags, 0, subMenu);
}

const WChar* Win32UiMenuResource::itemText(int position)
{
    Item* item = at(position);
    return item != nullptr ? item->text.c_str() : nullptr;
}

void Win32UiMenuResource::setItemText(int position, const WChar* text)
{
    Item* item = at(position);
    if (item == nullptr)
        return;
    item->text = CutText(text);
    if (menu_ != nullptr)
        menu_->modifyItem(position, item->text.c_str(), item->commandId,
                          item->subMenu != nullptr ? item->subMenu->menuHandle() : nullptr);
}

int Win32UiMenuResource::itemFlags(int position)
{
    Item* item = at(position);
    return item != nullptr ? item->flags : 0;
}

void Win32UiMenuResource::setItemFlags(int position, int flags)
{
    Item* item = at(position);
    if (item == nullptr)
        return;
    item->flags = flags;
    if (menu_ != nullptr)
        menu_->setItemState(position, (flags & UiMenuItemFlagChecked) != 0, (flags & UiMenuItemFlagDisabled) != 0);
}

int Win32UiMenuResource::itemType(int position)
{
    Item* item = at(position);
    if (item == nullptr)
        return UiMenuItemTypeNull;
    return item->subMenu != nullptr ? UiMenuItemTypePopup : UiMenuItemTypeCommand;
}

int Win32UiMenuResource::itemCommandId(int position)
{
    Item* item = at(position);
    return item != nullptr ? item->commandId : 0;
}

PixUiMenuResource* Win32UiMenuResource::itemSubMenu(int position)
{
    Item* item = at(position);
    return item != nullptr ? item->subMenu : nullptr;
}

void Win32UiMenuResource::removeItem(int position)
{
    if (at(position) == nullptr)
        return;
    if (menu_ != nullptr && position < menu_->itemCount())
        menu_->removeItem(position);
    items_.erase(items_.begin() + position);
}

void Win32UiMenuResource::removeAllItems()
{
    while (!items_.empty()) {
        items_.erase(items_.begin());
        if (menu_ != nullptr && menu_->itemCount() > 0)
            menu_->removeItem(0);
    }
}

bool Win32UiMenuResource::routeCommand(PixUiMenuResource* menu, u64 wParam)
{
    if (menu == nullptr)
        return false;
    const int id = static_cast<int>(wParam & 0xFFFF);
    const int n = menu->numItems();
    for (int i = 0; i < n; ++i) {
        if (menu->itemCommandId(i) == id && menu->uiMenuResourceUser() != nullptr) {
            menu->uiMenuResourceUser()->onMenuCommand(wParam);
            return true;
        }
        if (routeCommand(menu->itemSubMenu(i), wParam))
            return true;
    }
    return false;
}
