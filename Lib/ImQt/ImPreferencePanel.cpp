/*
 * Ties twelve check boxes and three radio buttons to two stores, the messenger's settings and the
 * user's preferences service, and reports changes to a host. BoxRows drives it: one row gives a
 * box its group, text, store, key, default and slot, and the same index finds the box in the
 * panel. A click runs the row's slot, which stores the value and then tells the host. A change
 * from the service comes in through the wrapper, which sets the matching control. The wrapper owns
 * the panel and reads the stored values; the panel reaches the service and the host only through
 * the wrapper, so both may be absent.
 */
#include "ImQt/ImPreferencePanel.h"

#include "ImQt/ImFunctions.h"
#include "LogApi/Log.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

#include <cstring>
#include <memory>

namespace {

LogFacilityHandle sLog(u"Im");

// Decides which way a value travels: a Setting is read and written through QSettings, a Preference
// through the service. onPreferenceChanged also uses it to ignore service names that happen to
// match a settings key.
enum class Store
{
    Setting,
    Preference,
};

// One check box. Its place in BoxRows is its index in boxes_ and in the values array of load(), so
// moving or adding a row means changing those too.
struct BoxRow
{
    // Index into GroupTitles, and so into the constructor's groups and layouts. No row uses 2, the
    // group that holds the radio buttons.
    int group;
    const char* text;
    Store store;
    const char* key;
    // Used when a setting was never stored, or for a preference while no service is attached.
    bool defaultValue;
    void (ImPreferencePanel::*slot)(int);
};

const char* const GroupTitles[] = {QT_TRANSLATE_NOOP("ImPreferencePanel", "UI Settings"),
                                   QT_TRANSLATE_NOOP("ImPreferencePanel", "Chat Settings"),
                                   QT_TRANSLATE_NOOP("ImPreferencePanel", "Accepting IMs"),
                                   QT_TRANSLATE_NOOP("ImPreferencePanel", "System Message Settings")};

// The check boxes in the panel's order; the radio buttons of "Accepting IMs" come between the
// chat and the system-message rows.
const BoxRow BoxRows[12] = {
    {0, QT_TRANSLATE_NOOP("ImPreferencePanel", "Tabs On Left"), Store::Setting, "ImPreferencePanel/tabsOnLeft", true,
     &ImPreferencePanel::setTabsOnLeft},
    {0, QT_TRANSLATE_NOOP("ImPreferencePanel", "Create Windows as Tabs"), Store::Setting,
     "ImPreferencePanel/addWidgetsAsTabs", true, &ImPreferencePanel::setAddWidgetsAsTabs},
    {0, QT_TRANSLATE_NOOP("ImPreferencePanel", "Show Tray Icon"), Store::Setting, "ImPreferencePanel/trayOnClose",
     true, &ImPreferencePanel::setTrayOnClose},
    {0, QT_TRANSLATE_NOOP("ImPreferencePanel", "Hide Offline Buddies"), Store::Setting,
     "ImPreferencePanel/hideOfflineBuddies", false, &ImPreferencePanel::setHideOffline},
    {1, QT_TRANSLATE_NOOP("ImPreferencePanel", "Use Language Filter"), Store::Preference, "AccProfanityFilter", true,
     &ImPreferencePanel::setProfanityFilter},
    {1, QT_TRANSLATE_NOOP("ImPreferencePanel", "Ask Before Adding Me To Buddy List"), Store::Preference,
     "AskBeforeBuddying", true, &ImPreferencePanel::setAskBeforeAddingMeAsBuddy},
    {3, QT_TRANSLATE_NOOP("ImPreferencePanel", "Hide Event Information Messages"), Store::Preference, "HideEventInfo",
     true, &ImPreferencePanel::setHideEventInfo},
    {3, QT_TRANSLATE_NOOP("ImPreferencePanel", "Hide Event Summons Messages"), Store::Preference, "HideEventSummons",
     true, &ImPreferencePanel::setHideEventSummons},
    {3, QT_TRANSLATE_NOOP("ImPreferencePanel", "Hide Zone Owner Messages"), Store::Preference, "HideZoneOwnerInfo",
     true, &ImPreferencePanel::setHideZoneOwnerInfo},
    {3, QT_TRANSLATE_NOOP("ImPreferencePanel", "Hide Zone Participation Messages"), Store::Preference,
     "HideZoneParticipantInfo", true, &ImPreferencePanel::setHideZoneParticipantInfo},
    {3, QT_TRANSLATE_NOOP("ImPreferencePanel", "Hide RizurIzev Messages"), Store::Preference, "HideRizurizevInfo", true,
     &ImPreferencePanel::setHideRizurizevInfo},
    {3, QT_TRANSLATE_NOOP("ImPreferencePanel", "Suppress System Message Sound"), Store::Preference,
     "SysMessageSoundOff", true, &ImPreferencePanel::setSysMessageSoundOff},
};

const char* const AcceptTexts[3] = {QT_TRANSLATE_NOOP("ImPreferencePanel", "Only accept IMs I approve"),
                                    QT_TRANSLATE_NOOP("ImPreferencePanel", "Always accept IMs from buddies"),
                                    QT_TRANSLATE_NOOP("ImPreferencePanel", "Always accept IMs from everyone")};

constexpr const char* CallAutoAcceptKey = "ImCallAutoAccept";

// Widens a Latin-1 key to the UTF-16 text a StringId is built from. The QString is local, so its
// buffer lasts only until this returns.
StringId Key(const char* key)
{
    const QString text = QString::fromLatin1(key);
    return StringId(reinterpret_cast<const WChar*>(text.utf16()), static_cast<int>(text.size()));
}

// Null for a key without a check box, as for "ImCallAutoAccept", which belongs to the radio
// buttons.
const BoxRow* RowOf(const char* key)
{
    for (const BoxRow& row : BoxRows)
        if (std::strcmp(row.key, key) == 0)
            return &row;
    return nullptr;
}

// The key must be in BoxRows, as the row is used without a null check. A setting that was never
// stored gives the row's default: true for tabsOnLeft, false for hideOfflineBuddies.
bool SettingValue(const char* key)
{
    std::unique_ptr<QSettings> settings(ImNewSettings());
    return settings->value(QString::fromLatin1(key), RowOf(key)->defaultValue).toBool();
}

}  // namespace

ImPreferencePanelWrapper::ImPreferencePanelWrapper() { construct(); }

ImPreferencePanelWrapper::~ImPreferencePanelWrapper()
{
    // Unregisters from the service while the wrapper is still whole; otherwise the service would
    // keep a pointer to a deleted listener.
    setPreferences(nullptr);
    destroyPanel();
}

void ImPreferencePanelWrapper::startOperating()
{
    // The controls show stored values only from here on: the constructor leaves them unchecked.
    if (panel_ != nullptr)
        panel_->load();
}

void ImPreferencePanelWrapper::stopOperating() { setPreferences(nullptr); }

// Only forgets the pointers. It does not unregister from the service, so stopOperating() has to
// come first; after this the wrapper no longer knows where it was registered.
void ImPreferencePanelWrapper::clearConfiguredState()
{
    host_ = nullptr;
    preferences_ = nullptr;
}

// May be called again: an existing panel is kept, and a new one is made only after destroyPanel().
void ImPreferencePanelWrapper::construct()
{
    if (panel_ == nullptr)
        panel_ = new ImPreferencePanel(this);
}

void ImPreferencePanelWrapper::destroyPanel()
{
    delete panel_;
    // Null makes later calls skip the panel, and lets construct() make a new one.
    panel_ = nullptr;
}

// A new host gets the three values that shape the buddy window at once. The others reach it only
// when they change, or when it asks the getters.
void ImPreferencePanelWrapper::setPreferenceHost(PiImPreferenceHost* host)
{
    host_ = host;
    if (host_ == nullptr)
        return;
    host_->preferenceChanged(ImPreferenceTabsOnLeft, tabsOnLeft());
    host_->preferenceChanged(ImPreferenceHideOffline, hideOfflineBuddies());
    host_->preferenceChanged(ImPreferenceAddWidgetsAsTabs, addWidgetsAsTabs());
}

void ImPreferencePanelWrapper::setPreferences(PixClientPreferencesManager* preferences)
{
    // The old registration goes first, so the wrapper listens to one service at a time; passing
    // the same service again just renews it.
    if (preferences_ != nullptr)
        preferences_->removeClientPreferencesNotify(this);
    preferences_ = preferences;
    if (preferences_ == nullptr)
        return;
    preferences_->addClientPreferencesNotify(this);
    // These defaults agree with what the getters return without a service: 0 for the calls, true
    // for AskBeforeBuddying.
    preferences_->setIntegerPreferenceDefault(Key(CallAutoAcceptKey), 0);
    preferences_->setIntegerPreferenceDefault(Key("AskBeforeBuddying"), 1);
}

QWidget* ImPreferencePanelWrapper::panelWidget() { return panel_; }

bool ImPreferencePanelWrapper::trayOnClose() const { return SettingValue("ImPreferencePanel/trayOnClose"); }
bool ImPreferencePanelWrapper::tabsOnLeft() const { return SettingValue("ImPreferencePanel/tabsOnLeft"); }
bool ImPreferencePanelWrapper::hideOfflineBuddies() const { return SettingValue("ImPreferencePanel/hideOfflineBuddies"); }
bool ImPreferencePanelWrapper::addWidgetsAsTabs() const { return SettingValue("ImPreferencePanel/addWidgetsAsTabs"); }

// Goes through the check box instead of writing the setting: the changed box runs setHideOffline,
// which stores the value and tells the host. This relies on load() having matched the box to the
// setting, since setting a box to the state it already has raises no signal.
void ImPreferencePanelWrapper::setHideOfflineBuddies(bool hide)
{
    if (hide != hideOfflineBuddies() && panel_ != nullptr)
        panel_->box("ImPreferencePanel/hideOfflineBuddies")->setChecked(hide);
}

// Builds a getter for one boolean preference: any nonzero number from the service counts as true,
// and without a service the row's default answers. The key must be in BoxRows.
#define IM_PREFERENCE_GETTER(getter, key)                                                                 \
    bool ImPreferencePanelWrapper::getter() const                                                        \
    {                                                                                                    \
        return preferences_ != nullptr ? preferences_->integerPreference(Key(key)) != 0 : RowOf(key)->defaultValue; \
    }
IM_PREFERENCE_GETTER(profanityFilter, "AccProfanityFilter")
IM_PREFERENCE_GETTER(askBeforeBuddying, "AskBeforeBuddying")
IM_PREFERENCE_GETTER(hideEventInfo, "HideEventInfo")
IM_PREFERENCE_GETTER(hideEventSummons, "HideEventSummons")
IM_PREFERENCE_GETTER(hideZoneOwnerInfo, "HideZoneOwnerInfo")
IM_PREFERENCE_GETTER(hideZoneParticipantInfo, "HideZoneParticipantInfo")
IM_PREFERENCE_GETTER(hideRizurizevInfo, "HideRizurizevInfo")
IM_PREFERENCE_GETTER(sysMessageSoundOff, "SysMessageSoundOff")
#undef IM_PREFERENCE_GETTER

int ImPreferencePanelWrapper::callAutoAccept() const
{
    return preferences_ != nullptr ? static_cast<int>(preferences_->integerPreference(Key(CallAutoAcceptKey))) : 0;
}

// Brings a change made in the service into the panel. Checking a box here runs its slot, and
// storePreference then finds the service already holding the value: it writes nothing but still
// tells the host. Text that is not a number reads as 0 and clears the box.
void ImPreferencePanelWrapper::onPreferenceChanged(const StringId& name, const StringId& value, int reason)
{
    const WChar* key = name.chars() != nullptr ? name.chars() : u"";
    const WChar* text = value.chars() != nullptr ? value.chars() : u"";
    ZLOG(sLog, 4, u"ImPrefPanel::onPrefChanged - %s = %s, reason %d\n", key, text, reason);
    if (panel_ == nullptr)
        return;
    const QString k = QString::fromUtf16(key);
    const int number = QString::fromUtf16(text).toInt();
    if (k == QLatin1String(CallAutoAcceptKey)) {
        // Numbers outside 0 to 2 have no button and leave the choice as it was. Checking a button
        // from code does not raise idClicked, so setCallAutoAccept does not run.
        if (number >= 0 && number <= 2)
            panel_->acceptButton(number)->setChecked(true);
        return;
    }
    const QByteArray latin = k.toLatin1();
    const BoxRow* row = RowOf(latin.constData());
    if (row == nullptr || row->store != Store::Preference)
        return;
    panel_->box(row->key)->setChecked(number != 0);
}

void ImPreferencePanelWrapper::onPreferencesReady(bool ready)
{
    ZLOG(sLog, 4, u"ImPrefPanel::onPrefsLoaded - %d\n", ready ? 1 : 0);
}

// Made without a parent and hidden: the wrapper owns it, and the host may place it in a window of
// its own.
ImPreferencePanel::ImPreferencePanel(ImPreferencePanelWrapper* wrapper) : QWidget(nullptr), wrapper_(wrapper)
{
    hide();
    setWindowTitle(tr("Customize"));
    setObjectName(QStringLiteral("imPreferencePanel"));
    auto* main = new QVBoxLayout(this);
    QGroupBox* groups[4];
    QVBoxLayout* layouts[4];
    for (int g = 0; g < 4; ++g) {
        groups[g] = new QGroupBox(tr(GroupTitles[g]), this);
        layouts[g] = new QVBoxLayout(groups[g]);
        main->addWidget(groups[g]);
    }
    main->addStretch();
    // Rows go into their group's layout in table order, so the table also sets the order on
    // screen.
    for (int i = 0; i < 12; ++i) {
        const BoxRow& row = BoxRows[i];
        boxes_[i] = new QCheckBox(tr(row.text), groups[row.group]);
        layouts[row.group]->addWidget(boxes_[i]);
        // Connected before any value is loaded, which is why load() has to block the signals.
        connect(boxes_[i], &QCheckBox::stateChanged, this, row.slot);
    }
    group_ = new QButtonGroup(this);
    // The id given to the group comes back from idClicked and is the number that gets stored.
    for (int id = 0; id < 3; ++id) {
        accept_[id] = new QRadioButton(tr(AcceptTexts[id]), groups[2]);
        layouts[2]->addWidget(accept_[id]);
        group_->addButton(accept_[id], id);
    }
    connect(group_, &QButtonGroup::idClicked, this, &ImPreferencePanel::setCallAutoAccept);
}

// Relies on boxes_[i] having been made from BoxRows[i].
QCheckBox* ImPreferencePanel::box(const char* key) const
{
    for (int i = 0; i < 12; ++i)
        if (std::strcmp(BoxRows[i].key, key) == 0)
            return boxes_[i];
    return nullptr;
}

void ImPreferencePanel::load()
{
    const ImPreferencePanelWrapper* w = wrapper_;
    // Same order as BoxRows, since values[i] goes to boxes_[i]: index 3 is hideOfflineBuddies and
    // index 4, the first preference, is profanityFilter. A getter out of place would silently fill
    // the wrong box.
    const bool values[12] = {w->tabsOnLeft(),        w->addWidgetsAsTabs(),       w->trayOnClose(),
                             w->hideOfflineBuddies(), w->profanityFilter(),       w->askBeforeBuddying(),
                             w->hideEventInfo(),     w->hideEventSummons(),       w->hideZoneOwnerInfo(),
                             w->hideZoneParticipantInfo(), w->hideRizurizevInfo(), w->sysMessageSoundOff()};
    for (int i = 0; i < 12; ++i) {
        // Without the blocker each changed box would run its slot, writing the value back and
        // reporting it to the host as if the user had clicked.
        const QSignalBlocker quiet(boxes_[i]);
        boxes_[i]->setChecked(values[i]);
    }
    // No blocker is needed here, as idClicked comes from clicks only. A stored number outside 0 to
    // 2 leaves the buttons alone.
    const int accept = w->callAutoAccept();
    if (accept >= 0 && accept <= 2)
        accept_[accept]->setChecked(true);
}

// Stores and syncs before telling the host, because the wrapper's getters open a fresh QSettings
// each time: a host that asks back from preferenceChanged should read the new value.
void ImPreferencePanel::storeSetting(const char* key, int state, ImPreferenceOperation operation)
{
    const bool on = state == Qt::Checked;
    std::unique_ptr<QSettings> settings(ImNewSettings());
    settings->setValue(QString::fromLatin1(key), on);
    ImSyncSettings(*settings);
    if (wrapper_->host() != nullptr)
        wrapper_->host()->preferenceChanged(operation, on);
}

// Example: the service holds 1 and the user clears the box. on is false, the stored value counts
// as true, they differ, and 0 is written. Without a service nothing is stored, yet the host is
// told.
void ImPreferencePanel::storePreference(const char* key, int state, ImPreferenceOperation operation)
{
    const bool on = state == Qt::Checked;
    PixClientPreferencesManager* preferences = wrapper_->preferences();
    // A change that came from the service is already stored there: not written back.
    if (preferences != nullptr && (preferences->integerPreference(Key(key)) != 0) != on)
        preferences->setIntegerPreference(Key(key), on ? 1 : 0);
    if (wrapper_->host() != nullptr)
        wrapper_->host()->preferenceChanged(operation, on);
}

// The check box slots differ only in key and operation. The key must be the one in the slot's row
// of BoxRows, or the value would be stored where its getter does not look.
void ImPreferencePanel::setTabsOnLeft(int s) { storeSetting("ImPreferencePanel/tabsOnLeft", s, ImPreferenceTabsOnLeft); }
void ImPreferencePanel::setTrayOnClose(int s) { storeSetting("ImPreferencePanel/trayOnClose", s, ImPreferenceTrayOnClose); }
void ImPreferencePanel::setHideOffline(int s)
{
    storeSetting("ImPreferencePanel/hideOfflineBuddies", s, ImPreferenceHideOffline);
}
void ImPreferencePanel::setAddWidgetsAsTabs(int s)
{
    storeSetting("ImPreferencePanel/addWidgetsAsTabs", s, ImPreferenceAddWidgetsAsTabs);
}
void ImPreferencePanel::setProfanityFilter(int s) { storePreference("AccProfanityFilter", s, ImPreferenceProfanityFilter); }
void ImPreferencePanel::setAskBeforeAddingMeAsBuddy(int s)
{
    storePreference("AskBeforeBuddying", s, ImPreferenceAskBeforeBuddying);
}
void ImPreferencePanel::setHideEventInfo(int s) { storePreference("HideEventInfo", s, ImPreferenceHideEventInfo); }
void ImPreferencePanel::setHideEventSummons(int s) { storePreference("HideEventSummons", s, ImPreferenceHideEventSummons); }
void ImPreferencePanel::setHideZoneOwnerInfo(int s) { storePreference("HideZoneOwnerInfo", s, ImPreferenceHideZoneOwnerInfo); }
void ImPreferencePanel::setHideZoneParticipantInfo(int s)
{
    storePreference("HideZoneParticipantInfo", s, ImPreferenceHideZoneParticipantInfo);
}
void ImPreferencePanel::setHideRizurizevInfo(int s) { storePreference("HideRizurizevInfo", s, ImPreferenceHideRizurizevInfo); }
void ImPreferencePanel::setSysMessageSoundOff(int s) { storePreference("SysMessageSoundOff", s, ImPreferenceSysMessageSoundOff); }

// Takes the id of the clicked button, writes it only when the service holds another number, and
// passes the host the id itself, not 0 or 1.
void ImPreferencePanel::setCallAutoAccept(int id)
{
    if (id < 0 || id > 2)
        return;
    PixClientPreferencesManager* preferences = wrapper_->preferences();
    if (preferences != nullptr && static_cast<int>(preferences->integerPreference(Key(CallAutoAcceptKey))) != id)
        preferences->setIntegerPreference(Key(CallAutoAcceptKey), id);
    if (wrapper_->host() != nullptr)
        wrapper_->host()->preferenceChanged(ImPreferenceCallAutoAccept, id);
}

void ImPreferencePanel::closeEvent(QCloseEvent* event)
{
    // The host hears of it while the panel still sits in its parent.
    if (wrapper_->host() != nullptr)
        wrapper_->host()->panelClosed();
    // Leaves the host's window, since a Qt parent deletes its children: the panel would go with
    // that window while the wrapper still points to it and deletes it later.
    setParent(nullptr);
    QWidget::closeEvent(event);
}

// The new wrapper already has its panel, but with no host or service and the controls not yet
// loaded; startOperating() loads them.
ImPreferencePanelWrapper* NewImPreferencePanel()
{
    return new ImPreferencePanelWrapper;
}
