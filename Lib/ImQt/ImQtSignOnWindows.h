// The messenger's windows for signing on, for code without Qt: the Qt application on the event
// queue (with Qt's names), a window manager, the login window, message boxes, the
// already-signed-in question and the terms dialog.
#pragma once

#include "ImQt/ImSignOnFaces.h"

class ImWindowManager;
class PiEventQueue;
class PiImBuddyWindowController;
class PiImChatWindowReports;

class PoImQtSignOnWindows : public ImSessionWindows, public ImSessionDialogs
{
public:
    // Names "Ostrel" and "ZamtaIM"; Qt's events processed from the queue unless the Qt
    // application already has a queue; a new window manager. Without a Qt application nothing
    // starts (the windows service makes none).
    virtual void start(PiEventQueue* eventQueue) = 0;
    // True once started with windows.
    virtual bool active() = 0;
    // The window manager's tick.
    virtual void tick() = 0;
    // Closes the dialogs without answers, ends the window manager and lets go of the queue.
    virtual void stop() = 0;
    virtual void deleteMe() = 0;
    // The window manager while started, else null.
    virtual ImWindowManager* windowManager() = 0;
    // Where the window manager's tab and hover reports go (window ids), null: nowhere.
    virtual void setChatWindowReports(PiImChatWindowReports* reports) = 0;
    // A new buddy window controller for the window manager; null while not started.
    virtual PiImBuddyWindowController* newBuddyWindowController() = 0;
    // Alerts the managed widget with that window id.
    virtual void alertChatWindow(u32 windowId) = 0;

protected:
    ~PoImQtSignOnWindows() = default;
};

PoImQtSignOnWindows* NewImQtSignOnWindows();

// The program's Qt application: makes the messenger's one when the process has none yet. True
// when the process has a Qt application afterwards.
bool ImQtMakeProgramApplication();
