// The messenger's "Customize" panel: how the buddy window looks, how chats and buddy requests are
// handled, which calls are accepted by themselves and which system messages are hidden. Four
// values live in the messenger's settings, nine in the user's preferences service, which may
// change them from elsewhere; the panel follows those changes without writing them back.
#pragma once

#include "Settings/ClientPreferencesManager.h"
#include "ZamtaCore/RunMode.h"

#include <QWidget>

class ImPreferencePanel;
class QButtonGroup;
class QCheckBox;
class QRadioButton;

// What the panel tells the buddy window; the numbers are the operations' own.
enum ImPreferenceOperation
{
    ImPreferenceTabsOnLeft = 1,
    ImPreferenceTrayOnClose = 2,
    ImPreferenceHideOffline = 3,
    ImPreferenceProfanityFilter = 4,
    ImPreferenceAddWidgetsAsTabs = 5,
    ImPreferenceAskBeforeBuddying = 6,
    ImPreferenceCallAutoAccept = 7,
    ImPreferenceHideEventInfo = 8,
    ImPreferenceHideEventSummons = 9,
    ImPreferenceHideZoneOwnerInfo = 10,
    ImPreferenceHideZoneParticipantInfo = 11,
    ImPreferenceHideRizurizevInfo = 12,
    ImPreferenceSysMessageSoundOff = 13,
};

class PiImPreferenceHost
{
public:
    virtual void panelClosed() = 0;
    // value: 0 or 1, or the auto-accept number.
    virtual void preferenceChanged(ImPreferenceOperation operation, int value) = 0;

protected:
    ~PiImPreferenceHost() = default;
};

class ImPreferencePanelWrapper : public RunModeMixIn, public PixClientPreferencesNotify
{
public:
    ImPreferencePanelWrapper();
    ~ImPreferencePanelWrapper() override;

    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;
    void construct();
    void destroyPanel();
    void setPreferenceHost(PiImPreferenceHost* host);
    void setPreferences(PixClientPreferencesManager* preferences);
    QWidget* panelWidget();
    ImPreferencePanel* panel() const { return panel_; }

    bool trayOnClose() const;
    bool tabsOnLeft() const;
    void setHideOfflineBuddies(bool hide);
    bool hideOfflineBuddies() const;
    bool profanityFilter() const;
    bool addWidgetsAsTabs() const;
    bool askBeforeBuddying() const;
    int callAutoAccept() const;
    bool hideEventInfo() const;
    bool hideEventSummons() const;
    bool hideZoneOwnerInfo() const;
    bool hideZoneParticipantInfo() const;
    bool hideRizurizevInfo() const;
    bool sysMessageSoundOff() const;

    // PixClientPreferencesNotify
    void onPreferenceChanged(const StringId& name, const StringId& value, int reason) override;
    void onPreferencesReady(bool ready) override;

    // For the panel's slots.
    PiImPreferenceHost* host() const { return host_; }
    PixClientPreferencesManager* preferences() const { return preferences_; }

private:
    ImPreferencePanel* panel_ = nullptr;
    PiImPreferenceHost* host_ = nullptr;
    PixClientPreferencesManager* preferences_ = nullptr;
};

class ImPreferencePanel : public QWidget
{
    Q_OBJECT

public:
    explicit ImPreferencePanel(ImPreferencePanelWrapper* wrapper);

    // The check box of a setting or boolean preference, by its key; null for others.
    QCheckBox* box(const char* key) const;
    QRadioButton* acceptButton(int id) const { return accept_[id]; }
    QButtonGroup* acceptGroup() const { return group_; }
    // Sets every control from the wrapper's getters.
    void load();

public slots:
    void setTabsOnLeft(int state);
    void setTrayOnClose(int state);
    void setHideOffline(int state);
    void setProfanityFilter(int state);
    void setHideEventInfo(int state);
    void setHideEventSummons(int state);
    void setHideZoneOwnerInfo(int state);
    void setHideZoneParticipantInfo(int state);
    void setHideRizurizevInfo(int state);
    void setSysMessageSoundOff(int state);
    void setAddWidgetsAsTabs(int state);
    void setAskBeforeAddingMeAsBuddy(int state);
    void setCallAutoAccept(int id);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void storeSetting(const char* key, int state, ImPreferenceOperation operation);
    void storePreference(const char* key, int state, ImPreferenceOperation operation);

    ImPreferencePanelWrapper* wrapper_;
    QCheckBox* boxes_[12] = {};
    QRadioButton* accept_[3] = {};
    QButtonGroup* group_ = nullptr;
};

ImPreferencePanelWrapper* NewImPreferencePanel();
