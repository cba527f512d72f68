/*
 * Holds a fixed table of emotion banks and entries filled by outside owners and shows it on a
 * strip page above the main menu. An owner calls addEmotionsBank, adds titles with the returned
 * bank number, then sets texts with the returned entry number. Changes to entries set changed_,
 * step announces them, and requestXmlData renders the table. Visibility is decided separately by
 * showIfWanted and hideIfUnwanted, from the menu, the user's wish and the banks that asked for
 * launch. When an owner's domain ends, the timer in refreshId_ holds back new data for a while.
 */
#include "GuiMan/GuiManEmotionsBar.h"

#include "Acc/PixAccManager.h"
#include "AppApi/PixGuiManActionFacilitator.h"
#include "AvCustResourceApi/AvCustManagerFaces.h"
#include "Client/ClientViewportSize.h"
#include "EventApi/PiEventQueue.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "GuiMan/GuiManLogText.h"
#include "GuiMan/GuiManPageFaces.h"
#include "GuiMan/PixGuiManMainMenu.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Settings/ClientPreferencesManager.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "TxmlSources/XmlFunctions.h"
#include "Url/PoxUrlGenerator.h"
#include "VersionedXmlService/VersionedXmlService.h"
#include "HostApi/PiWobAvatar.h"
#include "World/PixWorld.h"
#include "ZamtaCore/Heap.h"

#include <string>

static LogFacilityHandle sLog(u"GuiMan");

namespace {

class EmotionsBar1;

// The pilot's privilege to use voice (privilege 13, word 0).
constexpr u32 kVoiceEnabledBit = 0x2000;

// Tells the bar that a bank's owner went.
struct BankWatchContext final : FidTerminationWatch::Context
{
    // Defined after EmotionsBar1, which is still an incomplete type here.
    void onWatchedFidTerminated() override;
    EmotionsBar1* bar = nullptr;
    const void* owner = nullptr;
};

struct Bank
{
    // Whether the owner wants the strip to come up by itself; it counts toward wantLaunch_ while
    // the bank is taken.
    bool launch = false;
    // Indexes into entries_, in the order the page shows them. The list must name as many markers
    // as the array has elements: one left out would start as 0, which is a valid entry.
    u32 places[GuiManEmotionsPerBank] = {GuiManEmotionsNone, GuiManEmotionsNone, GuiManEmotionsNone,
                                         GuiManEmotionsNone, GuiManEmotionsNone};
    // Null marks a free bank, so an owner must not be null.
    const void* owner = nullptr;
    FidTerminationWatch watch;
    BankWatchContext context;
    // Index into entries_ of the emotion to preselect, not a position within places.
    u32 defaultEntry = GuiManEmotionsNone;
};

struct Entry
{
    // GuiManEmotionsNone marks the entry free; otherwise it is the bank whose places point back
    // here.
    u32 bank = GuiManEmotionsNone;
    StringId title;
    StringId variants[GuiManEmotionsVariants];
    // Has no initialiser of its own; the constructor's resetAll sets the flags to true through
    // freeEntry.
    bool enabled[GuiManEmotionsVariants];
};

class EmotionsBar1 final : public GuiManEmotionsBar,
                           public PixGuiManEmotionsGui,
                           public PixGuiManMainMenuUser,
                           public PixGuiManPageUser,
                           public PixVersionedXmlUser,
                           public PixAvCustResource1User,
                           public PiEventHandler,
                           public PixClientPreferencesNotify,
                           public PixWobLocatarUser
{
public:
    EmotionsBar1()
    {
        for (Bank& b : banks_) {
            // The contexts need their way back to the bar before any bank can be watched.
            b.context.bar = this;
            b.watch.setContext(&b.context);
        }
        resetAll();
    }
    ~EmotionsBar1() override
    {
        releaseStore();
        if (menu_ != nullptr)
            menu_->removeMainMenuUser(this);
        for (Bank& b : banks_)
            b.watch.watch(nullptr);
        // The queue has this object as the handler of both timers, so pending events are taken
        // back before it goes.
        if (queue_ != nullptr) {
            if (refreshId_ != EventIdNull)
                queue_->removeEvent(refreshId_);
            if (recentId_ != EventIdNull)
                queue_->removeEvent(recentId_);
        }
        if (page_ != nullptr)
            page_->close();
    }

    // GuiManEmotionsBar
    PixGuiManEmotionsGui* guiManEmotionsGui() override { return this; }
    void setEnvironment(PixEnvironment* env) override
    {
        env_ = env;
        if (env_ != nullptr)
            SetGuiManEmotionsGui(env_, this);
    }
    void setMainMenu(PixGuiManMainMenu* menu) override
    {
        if (menu_ != nullptr)
            menu_->removeMainMenuUser(this);
        menu_ = menu;
        if (menu_ != nullptr) {
            menu_->addMainMenuUser(this);
            // Read at once, so that a menu that is already open counts without waiting for a
            // callback.
            menuOpen_ = menu_->mainMenuOpen();
        }
        placeAndSendVoiceKeys();
    }
    void setPageMaker(PixGuiManPageMaker* maker) override { pages_ = maker; }
    void setPilotDoid(u64 doid) override
    {
        if (doid == pilot_)
            return;
        pilot_ = doid;
        // Banks belong to the pilot's session: the numbers handed out before are void afterwards,
        // and owners have to add their banks again.
        resetAll();
        loadStore();
    }
    void step() override
    {
        FidInnerScope domain(static_cast<GuiManEmotionsBar*>(this));
        // Tried in each step, because openPage gives up until the page maker is set and the
        // preferences are loaded.
        if (page_ == nullptr)
            openPage();
        if (reposition_)
            placeAndSendVoiceKeys();
        sendVoiceState();
        // While the delay after an owner's end runs, changed_ stays set and the announcement
        // waits. A non-null command_ implies a non-null services_, as both are set and cleared
        // together.
        if (command_ != nullptr && changed_ && refreshId_ == EventIdNull) {
            changed_ = false;
            services_->onNewXmlDataAvailable(command_);
        }
    }

    // PixGuiManEmotionsGui
    bool emotionsBarExpanded() override { return page_ != nullptr && shown_; }
    void layOut() override { reposition_ = true; }
    bool emotionsAutoLaunch() override { return autoLaunch_; }
    void setEmotionsAutoLaunch(bool autoLaunch) override
    {
        // values_ is null until the store has answered, so a change made before that is dropped. A
        // non-null values_ also means that store_ exists.
        if (values_ == nullptr || autoLaunch == autoLaunch_)
            return;
        autoLaunch_ = autoLaunch;
        values_->setIntValue(u"emotionsBarAutoLaunch", autoLaunch ? 1 : 0);
        // One save at a time: an unfinished one gives way to a save that includes the new value.
        if (save_ != nullptr)
            save_->cancelRequest();
        save_ = store_->save();
        if (save_ != nullptr)
            save_->startRequest();
    }
    u32 addEmotionsBank(const void* owner, bool launch) override
    {
        for (u32 i = 0; i < GuiManEmotionsBanks; ++i) {
            Bank& b = banks_[i];
            if (b.owner != nullptr)
                continue;
            b.owner = owner;
            b.context.owner = owner;
            // From here on the end of the owner's domain leads to ownerTerminated, so an owner
            // need not remove its bank itself.
            b.watch.watch(owner);
            b.launch = launch;
            if (launch) {
                wantLaunch_ = true;
                // A bank that wants launching overrides an earlier dismissal by the user, though
                // not when auto-launch is off.
                if (autoLaunch_)
                    hiddenByUser_ = false;
            }
            showIfWanted();
            // The new bank becomes the selection candidate, but nothing is pending until it
            // receives an emotion; an empty bank has nothing to select.
            selectionPending_ = false;
            selected_ = i;
            return i;
        }
        return GuiManEmotionsNone;
    }
    void removeEmotionsBank(u32 bank) override
    {
        if (bank >= GuiManEmotionsBanks)
            return;
        // Entries are freed before the bank, while their bank number still tells whose they are.
        for (Entry& e : entries_)
            if (e.bank == bank)
                freeEntry(e);
        resetBank(banks_[bank]);
        // Worked out again from the remaining banks: with launching banks 0 and 2, removing 0
        // leaves it true, removing 2 as well makes it false.
        wantLaunch_ = false;
        for (const Bank& b : banks_)
            wantLaunch_ = wantLaunch_ || (b.owner != nullptr && b.launch);
        changed_ = true;
        hideIfUnwanted();
    }
    u32 addBankEmotion(u32 bank, const WChar* title, bool isDefault) override
    {
        if (bank >= GuiManEmotionsBanks || banks_[bank].owner == nullptr)
            return GuiManEmotionsNone;
        if (refreshId_ == EventIdNull && queue_ != nullptr) {
            // Restarting the timer makes emotionsRecentlyAdded stay true until
            // GuiManEmotionsRecentSeconds have passed since the last add that got this far.
            if (recentId_ != EventIdNull)
                queue_->removeEvent(recentId_);
            recentId_ = queue_->addEventWithDelay(this, GuiManEmotionsRecentSeconds);
        }
        Bank& b = banks_[bank];
        int place = -1;
        // Takes the first gap: places holding 7, none, 9 get the new entry in the middle, and the
        // page shows it there.
        for (int p = 0; p < GuiManEmotionsPerBank && place < 0; ++p)
            if (b.places[p] == GuiManEmotionsNone)
                place = p;
        u32 entry = GuiManEmotionsNone;
        for (u32 e = 0; e < GuiManEmotionsEntries && entry == GuiManEmotionsNone; ++e)
            if (entries_[e].bank == GuiManEmotionsNone)
                entry = e;
        // Both a place in the bank and a free entry are needed, and nothing has been written to
        // either table yet, so a refusal leaves them untouched.
        if (place < 0 || entry == GuiManEmotionsNone || title == nullptr)
            return GuiManEmotionsNone;
        // Logged but not refused: the later default replaces the earlier one.
        if (isDefault && b.defaultEntry != GuiManEmotionsNone)
            ZLOG(sLog, 2, u"tag=03212ec3 STOP! You should only have 1 default Bank!!\n");
        b.places[place] = entry;
        if (isDefault)
            b.defaultEntry = entry;
        entries_[entry].title = StringId(title);
        entries_[entry].bank = bank;
        if (bank == selected_)
            selectionPending_ = true;
        changed_ = true;
        return entry;
    }
    void setNthBankEmotion(u32 entry, u32 n, const WChar* text) override
    {
        if (!held(entry) || n >= GuiManEmotionsVariants)
            return;
        // A null text empties the variant, and requestXmlData stops at the first empty one.
        entries_[entry].variants[n] = text != nullptr ? StringId(text) : StringIdNull;
        changed_ = true;
    }
    void setNthBankEmotionEnabled(u32 entry, u32 n, bool enabled) override
    {
        if (!held(entry) || n >= GuiManEmotionsVariants)
            return;
        entries_[entry].enabled[n] = enabled;
        changed_ = true;
    }
    void setEmotionsBarShown(bool shown) override
    {
        // The wish is remembered even when it can't be met now: with the menu closed, showIfWanted
        // does nothing, and the strip appears once the menu opens.
        requested_ = shown;
        hiddenByUser_ = !shown;
        if (shown)
            showIfWanted();
        else
            setShown(false);
    }
    bool emotionsRecentlyAdded() override { return recentId_ != EventIdNull; }

    // PixGuiManMainMenuUser
    void onMainMenuOpenChanged(bool open) override
    {
        menuOpen_ = open;
        // One direction is enough, since an open menu can bring up a hidden strip, and a closed
        // one hides a visible strip whatever else asks for it.
        if (shown_)
            hideIfUnwanted();
        else
            showIfWanted();
    }
    void onMainMenuChanged() override { reposition_ = true; }

    // PixGuiManPageUser
    void onPageCommand(PixGuiManPage*, const StringId& command, PoxHttpQuery* query) override
    {
        FidInnerScope domain(static_cast<GuiManEmotionsBar*>(this));
        const std::u16string_view name(GuiManText(command));
        if (name == u"guiCommand") {
            if (commands_ != nullptr && query != nullptr)
                commands_->performQueryFrom(query, GuiCommandOriginOutside);
        } else if (name == u"addChatText") {
            // A missing query or text is ignored; the text is sent as if the user had typed it.
            const WChar* text = query != nullptr ? query->value(u"text") : nullptr;
            if (chat_ != nullptr && text != nullptr)
                chat_->sendText(text, AccMessageTriggerTyped);
        }
    }
    bool requestPageClose(PixGuiManPage*) override
    {
        requested_ = false;
        // Closing just hides: the page stays for later use, and the dismissal holds until it is
        // shown on request or a launching bank arrives with auto-launch on.
        hiddenByUser_ = true;
        setShown(false);
        return false;
    }

    // PixVersionedXmlUser: "emotionBarData".
    void requestXmlData(PixVersionedXmlServiceMan* manager, VersionedXmlCommand*, VersionedXmlOpenRequest* request,
                        u64, PoxHttpQuery*) override
    {
        // During the delay the bank may already be gone from the table, so the page is refused and
        // keeps what it has until the timer marks the data as changed.
        if (refreshId_ != EventIdNull) {
            manager->onRequestedXmlDataUnavailable(request);
            return;
        }
        // The previous answer is kept until the next request or the end of operation, and this
        // object's hold on it is given up here.
        if (document_ != nullptr)
            document_->release();
        document_ = NewXmlDocument(__FILE__, __LINE__);
        PoXmlElement* root = NewXmlElement();
        root->setTag(u"EmotionsBarData");
        document_->setRootElement(root);
        for (u32 b = 0; b < GuiManEmotionsBanks; ++b) {
            const Bank& bank = banks_[b];
            if (bank.owner == nullptr)
                continue;
            for (u32 place : bank.places) {
                if (place == GuiManEmotionsNone)
                    continue;
                const Entry& e = entries_[place];
                // One element for each emotion, not for each bank: a bank with three titles gives
                // three Bank elements in a row.
                PoXmlElement* element = AddComplexSubElement(root, u"Bank");
                AddBoolSubElement(element, u"Selected",
                                  selectionPending_ && b == selected_ && place == bank.defaultEntry);
                AddWcharSubElement(element, u"Title", GuiManText(e.title));
                for (int v = 0; v < GuiManEmotionsVariants; ++v) {
                    // The first empty variant ends the list: with variants 0 and 2 set and 1
                    // empty, the page gets variant 0 alone.
                    if (e.variants[v].isNull() || e.variants[v].chars()[0] == 0)
                        break;
                    PoXmlElement* emotion = AddComplexSubElement(element, u"Emotion");
                    AddWcharSubElement(emotion, u"Text", e.variants[v].chars());
                    AddBoolSubElement(emotion, u"Enabled", e.enabled[v]);
                }
            }
        }
        // The selection is told once. Later answers, such as one after a changed text, leave the
        // user's own choice on the page alone.
        selectionPending_ = false;
        changed_ = false;
        selected_ = GuiManEmotionsNone;
        manager->onRequestedXmlDataReady(request, document_);
    }

    // PixAvCustResource1User
    void onAvCustResourceReady(PixAvCustResource1* store) override
    {
        if (store != store_)
            return;
        values_ = store_->avCustResourceValues();
        s64 value = 1;
        // Written again because a failed read may have altered it. A pilot with no stored value
        // gets auto-launch on.
        if (values_ == nullptr || !values_->intValue(u"emotionsBarAutoLaunch", &value))
            value = 1;
        autoLaunch_ = value != 0;
    }
    void onAvCustResourceSaveSuccess(PixRequest* save, PixAvCustResource1*) override
    {
        if (save == save_)
            save_ = nullptr;
    }
    void onAvCustResourceSaveFailure(PixRequest* save, PixAvCustResource1*) override
    {
        if (save == save_)
            save_ = nullptr;
    }

    // PiEventHandler: the two timers.
    void onEvent(unsigned id) override
    {
        FidInnerScope domain(static_cast<GuiManEmotionsBar*>(this));
        if (id == refreshId_) {
            // Cleared first, since hideIfUnwanted keeps the strip up for as long as this timer is
            // set.
            refreshId_ = EventIdNull;
            changed_ = true;
            hideIfUnwanted();
        } else if (id == recentId_) {
            recentId_ = EventIdNull;
        }
    }
    Name name() override { return Name(u"GuiManEmotionsBar"); }

    // PixClientPreferencesNotify
    void onPreferenceChanged(const StringId& name, const StringId&, int) override
    {
        const std::u16string_view n(GuiManText(name));
        // These two preferences are the ones sent to the page, so others need no update.
        if (n == u"VoiceToggle" || n == u"VoiceHandsFree")
            placeAndSendVoiceKeys();
    }
    void onPreferencesReady(bool) override {}

    // PixWobLocatarUser: the pilot's avatar is the voice source.
    void onLocatarChanged(PiWobAvatar* locatar, bool cleared) override { voiceSource_ = cleared ? nullptr : locatar; }

    // A bank's owner went: the strip and its data wait a moment, then the bank goes.
    void ownerTerminated(const void* owner)
    {
        // Started before the bank is removed: removeEmotionsBank calls hideIfUnwanted, which would
        // otherwise hide the strip at once. A second owner ending during the delay does not extend
        // it.
        if (refreshId_ == EventIdNull && queue_ != nullptr)
            refreshId_ = queue_->addEventWithDelay(this, GuiManEmotionsRefreshDelay);
        for (u32 b = 0; b < GuiManEmotionsBanks; ++b)
            if (banks_[b].owner == owner && owner != nullptr) {
                removeEmotionsBank(b);
                return;
            }
    }

protected:
    void startOperating() override
    {
        FidInnerScope domain(static_cast<GuiManEmotionsBar*>(this));
        if (env_ == nullptr)
            return;
        services_ = GetVersionedXmlServiceMan(env_);
        if (services_ != nullptr)
            command_ = services_->registerCommand(this, true, StringId(u"emotionBarData"), 0);
        chat_ = static_cast<PixAccMessageSender*>(env_->variable(AccMessageSenderEnvName));
        queue_ = static_cast<PiEventQueue*>(env_->variable(EventQueueEnvName));
        avcust_ = GetAvCustManager(env_);
        commands_ = GetGuiManActionFacilitator(env_);
        prefs_ = GetClientPreferencesManager(env_);
        if (prefs_ != nullptr)
            prefs_->addClientPreferencesNotify(this);
        locatars_ = GetWobLocatarDirectory(env_);
        if (locatars_ != nullptr)
            locatars_->addLocatarUser(this);
        openPage();
        // Covers a pilot set before avcust_ was known, when loadStore had nowhere to load from.
        if (store_ == nullptr && pilot_ != 0)
            loadStore();
    }
    void stopOperating() override
    {
        if (services_ != nullptr && command_ != nullptr)
            services_->unregisterCommand(command_);
        command_ = nullptr;
        services_ = nullptr;
        if (prefs_ != nullptr)
            prefs_->removeClientPreferencesNotify(this);
        prefs_ = nullptr;
        if (locatars_ != nullptr)
            locatars_->removeLocatarUser(this);
        locatars_ = nullptr;
        // Locatar callbacks have just been given up, so nothing would clear this pointer when the
        // avatar goes.
        voiceSource_ = nullptr;
        releaseStore();
        if (document_ != nullptr)
            document_->release();
        document_ = nullptr;
    }

private:
    bool held(u32 entry) const
    {
        if (entry >= GuiManEmotionsEntries)
            return false;
        // A free entry carries GuiManEmotionsNone here, which fails the range test, so a stale
        // number from a removed bank is refused unless the entry has been taken again.
        const u32 bank = entries_[entry].bank;
        return bank < GuiManEmotionsBanks && banks_[bank].owner != nullptr;
    }
    static void freeEntry(Entry& e)
    {
        e.bank = GuiManEmotionsNone;
        e.title = StringIdNull;
        for (int v = 0; v < GuiManEmotionsVariants; ++v) {
            e.variants[v] = StringIdNull;
            e.enabled[v] = true;
        }
    }
    static void resetBank(Bank& b)
    {
        // The watch stops before the owner is forgotten, so no callback arrives for a bank that is
        // already free.
        b.watch.watch(nullptr);
        b.owner = nullptr;
        b.context.owner = nullptr;
        b.launch = false;
        b.defaultEntry = GuiManEmotionsNone;
        for (u32& p : b.places)
            p = GuiManEmotionsNone;
    }
    void resetAll()
    {
        for (Bank& b : banks_)
            resetBank(b);
        for (Entry& e : entries_)
            freeEntry(e);
        requested_ = false;
        hiddenByUser_ = false;
        wantLaunch_ = false;
        selectionPending_ = false;
        selected_ = GuiManEmotionsNone;
        changed_ = true;
    }

    void openPage()
    {
        // The preferences must be loaded because the voice keys sent at the end are read from
        // them.
        if (page_ != nullptr || pages_ == nullptr || prefs_ == nullptr || !prefs_->preferencesLoaded())
            return;
        const StringId url = GenerateGenericUrl(u"EmotionsBar");
        if (url.isNull() || url.chars()[0] == 0)
            return;
        page_ = pages_->createNewGuiWindowPlugin();
        if (page_ == nullptr)
            return;
        page_->setPluginName(url.chars());
        page_->setPageUser(this);
        page_->setRenderedDepthRank(4);
        // Created hidden with shown_ to match, so that showIfWanted goes through the normal path
        // and the menu's users hear of it.
        page_->setVisible(false);
        shown_ = false;
        showIfWanted();
        placeAndSendVoiceKeys();
    }

    void setShown(bool shown)
    {
        if (page_ == nullptr)
            return;
        page_->setVisible(shown);
        if (shown != shown_) {
            // Updated before the notification: this object is a menu user too, and a call coming
            // back must see the new state.
            shown_ = shown;
            if (menu_ != nullptr)
                menu_->notifyMainMenuUsers();
        }
    }
    void showIfWanted()
    {
        // An open menu and no dismissal are preconditions; beyond those, either an explicit
        // request or a launching bank with auto-launch on is enough.
        if (page_ == nullptr || !menuOpen_ || hiddenByUser_)
            return;
        if (requested_ || (autoLaunch_ && wantLaunch_))
            setShown(true);
    }
    void hideIfUnwanted()
    {
        if (page_ == nullptr)
            return;
        // A closed menu or a dismissal hides the strip even during the refresh delay; the reasons
        // to stay are looked at after this.
        if (!menuOpen_ || hiddenByUser_) {
            setShown(false);
            return;
        }
        if (requested_ || refreshId_ != EventIdNull || (autoLaunch_ && wantLaunch_))
            return;
        setShown(false);
    }

    void placeAndSendVoiceKeys()
    {
        if (page_ == nullptr)
            return;
        // Reset after the page test, so a request to lay out made before the page exists is not
        // lost.
        reposition_ = false;
        const int menuHeight = menu_ != nullptr ? menu_->mainMenuHeight() : 0;
        // The strip's lower edge rests on the menu's upper edge: with a view 600 high and a menu
        // of 40, it starts GuiManEmotionsBarHeight above 560.
        page_->setPosition(0, static_cast<int>(ViewportClientAreaHeight()) - (menuHeight + GuiManEmotionsBarHeight));
        PoxHttpQuery keys;
        keys.setCaseSensitive(true);  // the movie reads the names as written
        const StringId toggle = prefs_ != nullptr ? prefs_->preference(StringId(u"VoiceToggle")) : StringIdNull;
        const StringId handsFree = prefs_ != nullptr ? prefs_->preference(StringId(u"VoiceHandsFree")) : StringIdNull;
        keys.setValue(u"Zamta_VoiceToggle", GuiManText(toggle), true);
        keys.setValue(u"Zamta_VoiceHandFree", GuiManText(handsFree), true);
        page_->setFlashVariables(keys.queryString());
    }

    // Whether the pilot may speak (privilege 13) and is speaking, sent to the page when either changed.
    void sendVoiceState()
    {
        if (page_ == nullptr)
            return;
        bool enabled = false;
        bool speaking = false;
        // Without an avatar both flags stay false, which also switches the page off after the
        // avatar goes.
        if (voiceSource_ != nullptr) {
            u32 words[2] = {0, 0};
            voiceSource_->privileges(words);
            enabled = (words[0] & kVoiceEnabledBit) != 0;
            speaking = voiceSource_->isSpeakingDisplay();
        }
        if (enabled == voiceEnabledSent_ && speaking == speakingSent_)
            return;
        PoxHttpQuery state;
        state.setCaseSensitive(true);
        // Just what changed is sent: if speaking alone starts, the query holds
        // Zamta_VoiceIsSpeaking=1 and nothing about the privilege.
        if (enabled != voiceEnabledSent_)
            state.setValue(u"Zamta_VoiceEnabled", enabled ? u"1" : u"0", true);
        if (speaking != speakingSent_)
            state.setValue(u"Zamta_VoiceIsSpeaking", speaking ? u"1" : u"0", true);
        voiceEnabledSent_ = enabled;
        speakingSent_ = speaking;
        page_->setFlashVariables(state.queryString());
    }

    void releaseStore()
    {
        save_ = nullptr;
        if (store_ != nullptr) {
            store_->setRunMode(RunModeFrozen);
            store_->deleteMe();
        }
        store_ = nullptr;
        // values_ came from the store and must not outlive it. autoLaunch_ goes back to its
        // default until another store answers.
        values_ = nullptr;
        autoLaunch_ = true;
    }
    void loadStore()
    {
        if (pilot_ == 0)
            return;
        releaseStore();
        if (avcust_ == nullptr || avcust_->avCustInterfaces() == nullptr)
            return;
        store_ = avcust_->avCustInterfaces()->newAvCustResource();
        if (store_ == nullptr)
            return;
        store_->setResourceName(u"EmotionsBarResources");
        // Set before operation starts, so that the answer reaches onAvCustResourceReady, which
        // compares it with store_.
        store_->setAvCustResourceUser(this);
        store_->setRunMode(RunModeOperating);
    }

    PixEnvironment* env_ = nullptr;
    PixGuiManMainMenu* menu_ = nullptr;
    PixGuiManPageMaker* pages_ = nullptr;
    PixGuiManPage* page_ = nullptr;
    u64 pilot_ = 0;
    PixVersionedXmlServiceMan* services_ = nullptr;
    VersionedXmlCommand* command_ = nullptr;
    PoXmlDocument* document_ = nullptr;
    PixAccMessageSender* chat_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixGuiManActionFacilitator* commands_ = nullptr;
    PixClientPreferencesManager* prefs_ = nullptr;
    PixWobLocatarDirectory* locatars_ = nullptr;
    PiWobAvatar* voiceSource_ = nullptr;
    bool voiceEnabledSent_ = false;
    bool speakingSent_ = false;
    PixAvCustManager* avcust_ = nullptr;
    PixAvCustResource1* store_ = nullptr;
    PixAvCustResourceValues* values_ = nullptr;
    PixRequest* save_ = nullptr;
    bool menuOpen_ = false;
    bool shown_ = false;
    bool reposition_ = false;
    bool changed_ = false;
    // An explicit wish to see the strip, which works without any launching bank or auto-launch.
    bool requested_ = false;
    bool hiddenByUser_ = false;
    bool wantLaunch_ = false;
    bool selectionPending_ = false;
    bool autoLaunch_ = true;
    // Index of the bank whose default emotion may be preselected; cleared once an answer has gone
    // out.
    u32 selected_ = GuiManEmotionsNone;
    // Set while the delay after an owner's end runs; it blocks announcements and answers and keeps
    // the strip up.
    unsigned refreshId_ = EventIdNull;
    unsigned recentId_ = EventIdNull;
    Bank banks_[GuiManEmotionsBanks];
    Entry entries_[GuiManEmotionsEntries];
};

void BankWatchContext::onWatchedFidTerminated()
{
    // The owner is passed by value, so it is still known after resetBank clears it in this
    // context.
    bar->ownerTerminated(owner);
}

} // namespace

GuiManEmotionsBar* NewGuiManEmotionsBar()
{
    return ZAMTA_NEW(EmotionsBar1)();
}
