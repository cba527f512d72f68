// A request for a browser window (see PixOutZamtaWindowSpawner): its name, address, placement,
// flags and user, and the faces of the window it makes.
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

// A window rectangle advised by the browser-window service; a width of 0 is no advice.
struct OutZamtaPositionAdvice
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool clientDimensions = false;
};

// One browser window, as its creator holds it.
class PixOutZamtaWindow
{
public:
    virtual void setUrl(const WChar* url) = 0;
    // A fixed title that replaces the page's in the title bar.
    virtual void setTitle(const StringId& title) = 0;
    virtual void setMinimized(bool minimized) = 0;
    // Closes the window.
    virtual void releaseOutZamtaWindow() = 0;

protected:
    ~PixOutZamtaWindow() = default;
};

// Implemented by a window's creator.
class PixOutZamtaWindowUser
{
public:
    // False forbids the navigation.
    virtual bool onOutZamtaWindowNavigate(const WChar* url) = 0;
    // The window is closing; the face is not used afterwards.
    virtual void onOutZamtaWindowClosing(PixOutZamtaWindow* window) = 0;

protected:
    ~PixOutZamtaWindowUser() = default;
};

// The texts idName_ and urlString_ and the user are borrowed: the caller keeps them alive while
// the creator is used. The two StringIds are the creator's own.
struct OutZamtaWindowCreator
{
    OutZamtaWindowCreator() = default;

    // idName_ when set, else the text of idNameId_ (null when neither is).
    const WChar* getIdName() const { return idName_ != nullptr ? idName_ : idNameId_.chars(); }
    // The interned name must be set and not empty; a text name, when given, must not be empty.
    bool nameCheck() const
    {
        if (idName_ != nullptr && idName_[0] == 0)
            return false;
        return !idNameId_.isNull() && idNameId_.chars()[0] != 0;
    }

    StringId idNameId_;
    const WChar* idName_ = nullptr;
    const WChar* urlString_ = nullptr;
    StringId urlStringId_;
    OutZamtaPositionAdvice advice_;
    u32 flags_ = 0;
    PixOutZamtaWindowUser* user_ = nullptr;
};
