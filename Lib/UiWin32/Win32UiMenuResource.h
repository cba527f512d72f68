// A native menu built item by item, with its own list of the items (text, flags, command id or
// sub-menu) so that they can be read back and the menu rebuilt. Command ids keep their low 16 bits.
#pragma once

#include "UiWin32/PiUiNativeWindow.h"
#include "ZamtaCore/RunMode.h"

#include <string>
#include <vector>

class PixUiMenuResource;

// Receives the commands chosen from a menu: the whole wParam of the command message.
class PixUiMenuResourceUser
{
public:
    virtual void onMenuCommand(u64 wParam) = 0;

protected:
    ~PixUiMenuResourceUser() = default;
};

class PixUiMenuResource
{
public:
    virtual void releaseUiMenuResource() = 0;
    virtual PiUiNativeMenu* menuHandle() = 0;
    virtual void setUiMenuResourceUser(PixUiMenuResourceUser* user) = 0;
    virtual PixUiMenuResourceUser* uiMenuResourceUser() = 0;
    virtual int numItems() = 0;
    // A position at or past the end appends.
    virtual void addCommandItem(int position, const WChar* text, int flags, int commandId) = 0;
    virtual void addPopupItem(int position, const WChar* text, int flags, PixUiMenuResource* subMenu) = 0;
    // Null past the end.
    virtual const WChar* itemText(int position) = 0;
    virtual void setItemText(int position, const WChar* text) = 0;
    virtual int itemFlags(int position) = 0;
    virtual void setItemFlags(int position, int flags) = 0;
    virtual int itemType(int position) = 0;
    virtual int itemCommandId(int position) = 0;
    virtual PixUiMenuResource* itemSubMenu(int position) = 0;
    virtual void removeItem(int position) = 0;
    virtual void removeAllItems() = 0;

protected:
    ~PixUiMenuResource() = default;
};

class Win32UiMenuResource final : public RunModeMixIn, public PixUiMenuResource
{
public:
    // Made Frozen with its native menu from the desktop.
    static Win32UiMenuResource* make(PiUiNativeDesktop* desktop);

    void releaseUiMenuResource() override { deleteMe(); }
    PiUiNativeMenu* menuHandle() override { return menu_; }
    void setUiMenuResourceUser(PixUiMenuResourceUser* user) override { user_ = user; }
    PixUiMenuResourceUser* uiMenuResourceUser() override { return user_; }
    int numItems() override { return static_cast<int>(items_.size()); }
    void addCommandItem(int position, const WChar* text, int flags, int commandId) override;
    void addPopupItem(int position, const WChar* text, int flags, PixUiMenuResource* subMenu) override;
    const WChar* itemText(int position) override;
    void setItemText(int position, const WChar* text) override;
    int itemFlags(int position) override;
    void setItemFlags(int position, int flags) override;
    int itemType(int position) override;
    int itemCommandId(int position) override;
    PixUiMenuResource* itemSubMenu(int position) override;
    void removeItem(int position) override;
    void removeAllItems() override;

    // The depth-first search of a command: the first item with the command's low word whose menu
    // has a user hands that user the whole wParam. False when no item took it.
    static bool routeCommand(PixUiMenuResource* menu, u64 wParam);

protected:
    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;
    void releaseResources() override;

private:
    explicit Win32UiMenuResource(PiUiNativeDesktop* desktop);
    ~Win32UiMenuResource() override;
    struct Item
    {
        std::u16string text;
        int flags = 0;
        u16 commandId = 0;
        PixUiMenuResource* subMenu = nullptr;
    };
    void add(int position, const WChar* text, int flags, u16 commandId, PixUiMenuResource* subMenu);
    void insertNative(int position, const Item& item);
    Item* at(int position);

    PiUiNativeDesktop* desktop_;
    std::vector<Item> items_;
    PiUiNativeMenu* menu_ = nullptr;
    PixUiMenuResourceUser* user_ = nullptr;
};
