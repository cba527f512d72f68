// The buddy window's controller: it owns the buddy window and its secondary windows (the add-buddy
// and status-message dialogs), stands between the window and the application, the session's
// command face and the organizer's reports, places the window through the window manager, and
// ends once: on sign-out, on closing without a tray icon, or when the window is destroyed.
//
//     PiImBuddyWindowController* c = NewImBuddyWindowWrapper(windowManager);
//     c->setHost(host);                        // the application
//     ... at sign-on: queue, opener, commands, services, edprops; display()->show(true)
//     c->end();                                // saves the size, tells the host, frees itself
#pragma once

#include "ImBuddy/ImHubFaces.h"

#include <QString>

#include <functional>

class ImAboutWindow;
class ImBlockedWindow;
class ImBuddyWindow;
class ImInputDialog;
class ImPreferencePanelWrapper;
class PixEnvironment;
class QWidget;
class ImWindowManager;
class QListWidget;

// The settings key of the window's size.
constexpr const char* ImBuddyWindowSizeKey = "ImBuddyWindow/buddyWindowSize";
// The balloon of a new system message while the window is not active.
constexpr int ImIncomingMessageBalloonMs = 10000;

class PoImBuddyWindowWrapper : public PiImBuddyWindowController
{
public:
    // Parts, for the application's windows and the tests.
    virtual ImBuddyWindow* window() = 0;
    virtual ImInputDialog* addBuddyDialog() = 0;
    virtual ImInputDialog* statusMessageDialog() = 0;
    // The blocked users, one item per ignored name.
    virtual QListWidget* ignoreList() = 0;
    // A new system message: the balloon "Incoming Message" with its text while the window is
    // not the active window.
    virtual void newInfoMessage(const QString& text) = 0;
    // Shows a tray balloon (title, text, milliseconds); QSystemTrayIcon::showMessage by default.
    virtual void setBalloon(std::function<void(const QString&, const QString&, int)> balloon) = 0;
    // Whether the desktop has a tray (-1: ask Qt), for windows made from now on.
    virtual void setTrayAvailable(int available) = 0;
    // The open call-initiation windows.
    virtual int callWindowCount() = 0;
    // The secondary windows while open (null otherwise); the panel exists from the first
    // "Customize".
    virtual ImBlockedWindow* blockedWindow() = 0;
    virtual ImAboutWindow* aboutWindow() = 0;
    virtual ImPreferencePanelWrapper* preferencePanel() = 0;
    virtual QWidget* gearWindow() = 0;

protected:
    ~PoImBuddyWindowWrapper() = default;
};

// Makes call-initiation windows for the window manager; filled at static initialisation by the
// module that has them (null: calls start without a window).
using ImCallWindowFactory = PiImCallInitiationHandle* (*)(ImWindowManager* manager);
bool ImSetCallWindowFactory(ImCallWindowFactory factory);
ImCallWindowFactory ImCallWindowFactoryOf();

// Makes the "Organize Gear" window, shown through the window manager by the factory; filled by
// the module that has it (null: the entry stays disabled).
using ImGearWindowFactory = QWidget* (*)(ImWindowManager* manager, PixEnvironment* environment, u64 pilotDoid);
bool ImSetGearWindowFactory(ImGearWindowFactory factory);
ImGearWindowFactory ImGearWindowFactoryOf();

// manager may be null (the window is then shown on its own); trayAvailable -1 asks Qt.
PoImBuddyWindowWrapper* NewImBuddyWindowWrapper(ImWindowManager* manager, int trayAvailable = -1);
