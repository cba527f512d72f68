// Cursor preferences and cruise control. Parties ask for a cursor mode (1 Action Mode: the cursor
// hidden until Ctrl is held; 2 the ordinary cursor) with a priority; the lowest priority number
// wins, and Action Mode takes effect only once the user confirms it on the message bar. The
// per-pilot values live in the pilot's customisation store "GuiManResources" ("actionMode",
// "cruiseControlEnable").
#pragma once

#include "AppApi/PixGuiManCursorPreferences.h"
#include "AvCustResourceApi/AvCustManagerFaces.h"
#include "ZamtaBase/ZamtaBase.h"

#include <list>

class PixEnvironment;
struct _dataDrivenSprintfHandle;
class PixGuiManMessageManager;

class GuiManCursorPreferenceManager final : public PixAvCustResource1User,
                                            public PixGuiManCursorPreferenceManager,
                                            public PixGuiManCursorPreferenceListener,
                                            public PixGuiManCruiseControlMan
{
public:
    GuiManCursorPreferenceManager() = default;
    ~GuiManCursorPreferenceManager();
    GuiManCursorPreferenceManager(const GuiManCursorPreferenceManager&) = delete;
    GuiManCursorPreferenceManager& operator=(const GuiManCursorPreferenceManager&) = delete;

    void setEnvironment(PixEnvironment* env) { env_ = env; }
    // Where confirmations are posted.
    void setMessageManager(PixGuiManMessageManager* messages) { messages_ = messages; }
    // A new pilot drops every preference and loads the pilot's store.
    void setPilotDoid(u64 doid);
    // From the client preference "CruiseControl"; switching it off turns cruise control off.
    void setCruiseControlAllowed(bool allowed);
    bool hasResourceRequest() const { return resource_ != nullptr; }
    // Loads the pilot's store (nothing without a pilot).
    void loadResource();
    // Frees every preference and drops the store.
    void clearRequests();

    // PixAvCustResource1User
    void onAvCustResourceReady(PixAvCustResource1* resource) override;
    void onAvCustResourceSaveSuccess(PixRequest* save, PixAvCustResource1* resource) override;
    void onAvCustResourceSaveFailure(PixRequest* save, PixAvCustResource1* resource) override;

    // PixGuiManCursorPreferenceManager
    void setDefaultCursorMode(int mode) override;
    int defaultCursorMode() override { return defaultMode_; }
    void addCursorPreferenceUser(PixGuiManCursorPreferenceListener* user, int mode, int priority,
                                 const WChar* dialogText) override;
    void removeCursorPreferenceUser(PixGuiManCursorPreferenceListener* user) override;
    int cursorMode() override { return effectiveMode_; }

    // PixGuiManCursorPreferenceListener (the manager's own default preference)
    void onCursorModeChanged(int) override {}
    void onCursorModeAnswered(int mode) override;

    // PixGuiManCruiseControlMan
    void setCruiseControl(bool on) override;
    bool cruiseControl() override { return cruiseOn_; }
    bool cruiseControlAllowed() override { return cruiseAllowed_; }

    struct Info;
    // An info's confirmation was answered.
    void onInfoAnswered(Info* info, int button);
    void onUserDomainEnded(Info* info);

private:
    void recompute();
    void setupDefault(int mode);
    void postConfirmation(Info* info);
    void freeInfo(std::list<Info*>::iterator it);
    void store(const WChar* key, const WChar* value);
    void sendToPilot(_dataDrivenSprintfHandle* text);
    bool loaded() const;
    void dropResource();

    PixEnvironment* env_ = nullptr;
    PixGuiManMessageManager* messages_ = nullptr;
    PixAvCustResource1* resource_ = nullptr;
    PixRequest* save_ = nullptr;
    u64 pilot_ = 0;
    int defaultMode_ = GuiManCursorModeFree;
    int effectiveMode_ = GuiManCursorModeFree;
    u32 changes_ = 0;
    bool cruiseAllowed_ = false;
    bool cruiseOn_ = false;
    std::list<Info*> infos_;
};
