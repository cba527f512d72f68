// What the login front end asks of the GUI manager: its environment, a two-choice dialog, and the
// browser-window transitions. The GUI manager implements these; the program runs without one
// until it exists.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PixTwoChoiceDialog;

class PixTwoChoiceDialogUser
{
public:
    // button 1 the first (yes), 2 the second; 0 when the dialog was closed.
    virtual void onTwoChoiceDialogAnswer(PixTwoChoiceDialog* dialog, int button) = 0;

protected:
    ~PixTwoChoiceDialogUser() = default;
};

class PixTwoChoiceDialog
{
public:
    // Closes the dialog without an answer and releases it.
    virtual void closeDialog() = 0;

protected:
    ~PixTwoChoiceDialog() = default;
};

class PixGuiWindowManager
{
public:
    virtual PixEnvironment* environment() = 0;
    // A centred dialog with default button labels; null when it cannot be made.
    virtual PixTwoChoiceDialog* newTwoChoiceDialog(const WChar* title, const WChar* text, PixTwoChoiceDialogUser* user) = 0;

protected:
    ~PixGuiWindowManager() = default;
};

class PixTransitionListener
{
public:
    virtual void onTransitionState(int state) = 0;

protected:
    ~PixTransitionListener() = default;
};

class PixTransitionNotifier
{
public:
    virtual unsigned addTransitionListener(PixTransitionListener* listener) = 0;
    virtual void removeTransitionListener(unsigned handle) = 0;

protected:
    ~PixTransitionNotifier() = default;
};

class PixBrowserWindowListener
{
public:
    // Whether the browser may go to the URL.
    virtual bool onBeforeNavigate(const WChar* url) = 0;
    virtual void onNavigateCompleted(const WChar* url) = 0;

protected:
    ~PixBrowserWindowListener() = default;
};

class PixBrowserWindow
{
public:
    virtual void navigate(const WChar* url) = 0;
    virtual void reload() = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void releaseBrowserWindow() = 0;

protected:
    ~PixBrowserWindow() = default;
};

class PixBrowserWindowMaker
{
public:
    // The viewport's client area.
    virtual void viewportSize(int* width, int* height) = 0;
    virtual PixBrowserWindow* newBrowserWindow(int x, int y, int width, int height, bool visible,
                                               PixBrowserWindowListener* listener) = 0;

protected:
    ~PixBrowserWindowMaker() = default;
};
