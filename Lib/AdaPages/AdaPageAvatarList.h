// A list box of avatars given by doid, their names looked up in the avatar directory, with a line
// counting the named entries and a status line. The page fills an area of a window through the
// window's element constructor.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiGuiElementConstructor;
class PiGuiElementListBox;
class PiGuiElementText;
class PixAvatarDirectory;

// Run mode 1 until built with 3.
class PoAdaPageAvatarList
{
public:
    virtual void setAvatarDirectory(PixAvatarDirectory* directory) = 0;
    // Null detaches the page: names still arrive but nothing is drawn.
    virtual void setGuiElementConstructor(PiGuiElementConstructor* constructor) = 0;
    virtual void setWidth(int width) = 0;
    virtual void setHeight(int height) = 0;
    virtual void setPosition(int x, int y) = 0;
    // Appends an entry and asks for its name.
    virtual void addAvatar(u64 doid) = 0;
    // Empties the list, remembering the one selected doid so that adding it again selects it.
    virtual void clearAvatars() = 0;
    virtual PiGuiElementListBox* listBoxElement() = 0;
    virtual PiGuiElementText* statusTextElement() = 0;
    // The doid of the one selected entry, else 0.
    virtual u64 selectedAvatarDoid() = 0;
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PoAdaPageAvatarList() = default;
};

PoAdaPageAvatarList* NewAdaPageAvatarList();
