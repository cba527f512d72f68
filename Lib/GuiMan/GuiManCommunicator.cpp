/*
 * Keeps one small window open or closed as wanted and feeds it an XML list of avatars. The step
 * drives both halves: it announces new data while changed_ is set, then lets evaluate compare the
 * wanted state with page_. The data is pulled through requestXmlData, which builds a fresh
 * document from the tracker and the buddy folder and starts a timer. The timer and the folder
 * callbacks merely set changed_ again, so a later step announces. The environment has to be set
 * before operation starts, because startOperating looks up its services there and does nothing
 * without it.
 */
#include "GuiMan/GuiManCommunicator.h"

#include "AppApi/PixAccAvatarTracker.h"
#include "AppApi/PixGuiManActionFacilitator.h"
#include "AvCust/PixAvCustManager.h"
#include "Causality/CausalityScopes.h"
#include "EventApi/PiEventQueue.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "GuiMan/GuiManLogText.h"
#include "GuiMan/GuiManPageFaces.h"
#include "GuiMan/GuiManVeil.h"
#include "GuiMan/PixGuiManMainMenu.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Naming/PixAvatarDirectory.h"
#include "Organizer/PixOrganizer.h"
#include "Organizer/PixOrganizerFolder.h"
#include "Settings/ClientPreferencesManager.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "TxmlSources/XmlFunctions.h"
#include "Url/PoxUrlGenerator.h"
#include "VersionedXmlService/VersionedXmlService.h"
#include "WhosOnlineClient/PixWhosOnlineClient.h"
#include "ZamtaCore/Heap.h"

#include <string>

static LogFacilityHandle sLog(u"GuiMan");

namespace {

// Handed to the organizer from two places, setPilotDoid and startOperating, whichever is first to
// have both a pilot and an organizer.
constexpr int kBuddyFolder = 1;

const WChar* AvailName(int status)
{
    switch (status) {
    case 0: case 3: return u"Available";
    case 1: case 5: return u"Away";
    case 2: return u"Dnd";
    case 4: return u"Offline";
    default: return u"???";
    }
}

const WChar* ClientTypeName(int type)
{
    // Type 0 is also what addAvatar passes when there is no who's-online client, so such an avatar
    // reads 3d.
    if (type == 0 || type == 1)
        return u"3d";
    if (type == 2)
        return u"ZamtaIM";
    return u"???";
}

class Communicator1 final : public GuiManCommunicator,
                            public PixGuiManPageUser,
                            public PixVersionedXmlUser,
                            public PixOrganizerFolderUser,
                            public PiEventHandler,
                            public PixClientPreferencesNotify
{
public:
    ~Communicator1() override
    {
        // The folder has this object as its user and the page has it as its page user, so both
        // ties are cut before the object goes.
        watchFolder(nullptr);
        closeWindow();
    }

    // GuiManCommunicator
    void setEnvironment(PixEnvironment* env) override { env_ = env; }
    void setMainMenu(PixGuiManMainMenu* menu) override { menu_ = menu; }
    void setPageMaker(PixGuiManPageMaker* maker) override { pages_ = maker; }
    void step() override
    {
        // The object has several bases whose addresses can differ, so the scopes in this class all
        // name it through the same base.
        FidInnerScope domain(static_cast<GuiManCommunicator*>(this));
        if (changed_ && services_ != nullptr && command_ != nullptr) {
            // Cleared before the announcement, so that a change marked during the call survives
            // for the next step instead of being wiped.
            changed_ = false;
            services_->onNewXmlDataAvailable(command_);
        }
        // Comes after the announcement: a window opened here sets changed_, and the following step
        // announces its first data.
        evaluate();
    }
    void setPilotDoid(u64 doid) override
    {
        FidInnerScope domain(static_cast<GuiManCommunicator*>(this));
        if (doid == pilot_)
            return;
        pilot_ = doid;
        // The old folder is left first, whatever follows. With doid 0 or no organizer, folder_
        // stays null and the buddies' element carries a name but no avatars.
        watchFolder(nullptr);
        if (doid != 0 && organizer_ != nullptr)
            watchFolder(organizer_->folder(kBuddyFolder));
        evaluate();
    }

    // PixGuiManPageUser
    void onPageCommand(PixGuiManPage*, const StringId& command, PoxHttpQuery* query) override
    {
        FidInnerScope domain(static_cast<GuiManCommunicator*>(this));
        // The view compares the text itself, not the pointer. Other commands, and a guiCommand
        // without a query, are dropped silently.
        if (std::u16string_view(GuiManText(command)) == u"guiCommand" && commands_ != nullptr && query != nullptr)
            commands_->performQueryFrom(query, GuiCommandOriginOutside);
    }
    bool requestPageClose(PixGuiManPage*) override
    {
        FidInnerScope domain(static_cast<GuiManCommunicator*>(this));
        // The window is not closed from inside its own request; the next step closes it.
        closing_ = true;
        // This can call straight back into onPreferenceChanged and evaluate. While closing_ is
        // set, evaluate returns for an unwanted window, so the page is not closed underneath its
        // own call.
        if (prefs_ != nullptr)
            prefs_->setIntegerPreference(StringId(u"Communicator"), 0);
        closing_ = false;
        // page_ is still set here, so the menu is laid out with the window present; evaluate lays
        // it out again after the real close.
        windowStateChanged();
        return false;
    }

    // PixVersionedXmlUser: "communicatorData".
    void requestXmlData(PixVersionedXmlServiceMan* manager, VersionedXmlCommand*, VersionedXmlOpenRequest* request,
                        u64, PoxHttpQuery*) override
    {
        FidInnerScope domain(static_cast<GuiManCommunicator*>(this));
        // Without a window the request is still answered, as unavailable, rather than left
        // hanging.
        if (page_ == nullptr) {
            manager->onRequestedXmlDataUnavailable(request);
            return;
        }
        PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
        PoXmlElement* root = NewXmlElement();
        root->setTag(u"CommunicatorData");
        document->setRootElement(root);
        PoXmlElement* nearby = AddComplexSubElement(root, u"Folder");
        AddWcharSubElement(nearby, u"Name", u"Nearby");
        if (PixAccAvatarTracker* tracker = avatarTracker()) {
            for (int i = 0; i < tracker->numAvatars(); ++i) {
                const AccAvatarInfo& info = tracker->nthAvatarInfo(i);
                // The pilot is kept out by two tests, the tracker's flag and the doid, so either
                // one is enough. Rows not marked valid are passed over.
                if (info.valid == 0 || info.isPilot != 0 || info.doid == pilot_)
                    continue;
                addAvatar(nearby, info.doid);
            }
        }
        // Written even when folder_ is null, so an answer has two top folders, Nearby first. A
        // buddy standing close by can appear in both.
        PoXmlElement* buddies = AddComplexSubElement(root, u"Folder");
        AddWcharSubElement(buddies, u"Name", GuiManCommunicatorBuddiesWord().text());
        if (folder_ != nullptr)
            addFolder(buddies, folder_);
        manager->onRequestedXmlDataReady(request, document);
        document->release();
        // The document was just built from the current state, so changes marked before it need no
        // further announcement.
        changed_ = false;
        if (queue_ != nullptr) {
            // One timer at a time: if a page asks at second 0 and again at second 4, the first
            // timer is dropped and the data is next marked as changed at second 14, not 10.
            if (refreshId_ != EventIdNull)
                queue_->removeEvent(refreshId_);
            // The timer does not belong to the request.
            SuspendCausalityIf outsideTheRequest(true);
            refreshId_ = queue_->addEventWithDelay(this, GuiManCommunicatorRefreshSeconds);
        }
    }

    // PixOrganizerFolderUser: the buddy folder changed.
    void itemAdded(PixOrganizerFolderIterator*, bool) override { folderChanged(); }
    void itemMoved(PixOrganizerFolderIterator*, PixOrganizerFolderIterator*, u32) override { folderChanged(); }
    void itemRemoved(PixOrganizerFolderIterator*) override { folderChanged(); }
    void itemChanged(PixOrganizerFolderIterator*) override { folderChanged(); }
    void folderDestroyed(PixOrganizerFolder* folder) override
    {
        folderChanged();
        // The pointer is just forgotten, without removeUser, so that a later watchFolder does not
        // call into a folder that is gone.
        if (folder == folder_)
            folder_ = nullptr;
    }

    // PiEventHandler: the refresh timer.
    void onEvent(unsigned id) override
    {
        // An event from a timer that was replaced or cancelled no longer matches refreshId_ and
        // must not mark the data as changed.
        if (id != refreshId_)
            return;
        refreshId_ = EventIdNull;
        changed_ = true;
    }
    Name name() override { return Name(u"GuiManCommunicator"); }

    // PixClientPreferencesNotify
    void onPreferenceChanged(const StringId&, const StringId&, int) override { evaluate(); }
    void onPreferencesReady(bool) override { evaluate(); }

protected:
    void startOperating() override
    {
        FidInnerScope domain(static_cast<GuiManCommunicator*>(this));
        if (env_ == nullptr)
            return;
        services_ = GetVersionedXmlServiceMan(env_);
        if (services_ != nullptr)
            command_ = services_->registerCommand(this, true, StringId(u"communicatorData"), 0);
        commands_ = GetGuiManActionFacilitator(env_);
        queue_ = static_cast<PiEventQueue*>(env_->variable(EventQueueEnvName));
        organizer_ = GetOrganizer(env_);
        prefs_ = GetClientPreferencesManager(env_);
        if (prefs_ != nullptr) {
            prefs_->addClientPreferencesNotify(this);
            // With a default of 0 the window stays closed until the preference is set to something
            // else.
            prefs_->setIntegerPreferenceDefault(StringId(u"Communicator"), 0);
        }
        veil_ = GetGuiManVeilManager(env_);
        // Covers a pilot who was set before operation started, when organizer_ was still null and
        // setPilotDoid could not get the folder.
        if (pilot_ != 0 && folder_ == nullptr && organizer_ != nullptr)
            watchFolder(organizer_->folder(kBuddyFolder));
    }
    void stopOperating() override
    {
        if (prefs_ != nullptr)
            prefs_->removeClientPreferencesNotify(this);
        prefs_ = nullptr;
        if (services_ != nullptr && command_ != nullptr)
            services_->unregisterCommand(command_);
        command_ = nullptr;
        services_ = nullptr;
        if (queue_ != nullptr && refreshId_ != EventIdNull)
            queue_->removeEvent(refreshId_);
        refreshId_ = EventIdNull;
        watchFolder(nullptr);
        // Closes directly, since evaluate returns at once outside operating mode and prefs_ is
        // already gone.
        closeWindow();
    }

private:
    PixAccAvatarTracker* avatarTracker() const
    {
        return env_ != nullptr ? static_cast<PixAccAvatarTracker*>(env_->variable(StringId(u"avatarTracker"))) : nullptr;
    }

    void watchFolder(PixOrganizerFolder* folder)
    {
        // A non-null folder_ means this object is registered with that folder, so the old
        // registration ends before the pointer is overwritten. Passing null just stops watching.
        if (folder_ != nullptr)
            folder_->removeUser(this);
        folder_ = folder;
        if (folder_ != nullptr)
            folder_->addUser(this);
    }
    void folderChanged()
    {
        // With no window there is nothing to refresh, and opening one sets changed_ by itself.
        if (page_ != nullptr)
            changed_ = true;
    }

    // The avatar's element, unless it is to be left out.
    void addAvatar(PoXmlElement* parent, u64 doid)
    {
        const WChar* name = nameOf(doid);
        if (name == nullptr || name[0] == 0 || env_ == nullptr)
            return;
        auto* groups = static_cast<PixAvCustGroups*>(env_->variable(AvCustGroupsEnvName));
        // Until the groups are ready nobody can be checked against the ignore group, so nobody is
        // listed.
        if (groups == nullptr || !groups->ready())
            return;
        const bool buddy = groups->isMember(AvCustGroupTypeBuddy, doid);
        // Buddy outranks ignore: an avatar in both groups stays in the list, one that is merely
        // ignored is left out.
        if (groups->isMember(AvCustGroupTypeIgnore, doid) && !buddy)
            return;
        auto* online = static_cast<PixWhosOnlineClient*>(env_->variable(WhosOnlineClientEnvName));
        // Without the client the status is taken as 2, so the avatar is kept and reads Dnd. Status
        // 4 drops it from either folder, buddies included, before an element is created.
        const int status = online != nullptr ? online->availabilityOf(doid) : 2;
        if (status == 4) {
            ZLOG(sLog, 5, u"Discarding Doid %lld because not online nearby\n", static_cast<long long>(doid));
            return;
        }
        PoXmlElement* avatar = AddComplexSubElement(parent, u"Avatar");
        AddUint64SubElement(avatar, u"Doid", doid);
        AddWcharSubElement(avatar, u"Name", name);
        AddWcharSubElement(avatar, u"Avail", AvailName(status));
        AddWcharSubElement(avatar, u"Group", buddy ? u"Buddy" : u"None");
        AddWcharSubElement(avatar, u"ClientType", ClientTypeName(online != nullptr ? online->clientTypeOf(doid) : 0));
    }
    // The tracker's name of a nearby avatar, else the avatar directory's.
    const WChar* nameOf(u64 doid)
    {
        if (PixAccAvatarTracker* tracker = avatarTracker()) {
            // The row may not be valid for an avatar who is not nearby, as with many buddies,
            // hence the fallback to the directory below, which may give null too.
            const AccAvatarInfo& info = tracker->avatarInfo(doid);
            if (info.valid != 0 && info.accName != nullptr)
                return info.accName;
        }
        PixAvatarDirectory* directory = env_ != nullptr ? GetAvatarDirectory(env_) : nullptr;
        return directory != nullptr ? directory->nameOfDoid(doid) : nullptr;
    }
    void addFolder(PoXmlElement* element, PixOrganizerFolder* folder)
    {
        // Walks one level and calls itself for each subfolder, so the XML nests as the folders do.
        // A subfolder whose avatars are all left out still appears, with its name alone.
        PixOrganizerFolderIterator* it = folder->firstChild();
        if (it == nullptr)
            return;
        for (const OrganizerFolderRecord* r = it->record(); r != nullptr; r = it->next()) {
            if (PixOrganizerFolder* sub = it->subfolder()) {
                PoXmlElement* nested = AddComplexSubElement(element, u"Folder");
                AddWcharSubElement(nested, u"Name", sub->name() != nullptr ? sub->name() : u"");
                addFolder(nested, sub);
            } else if (it->type() == OrganizerNodeItem && !it->isHidden()) {
                addAvatar(element, it->itemId());
            }
        }
        // Each level releases its own iterator after the walk; a new early exit from the loop
        // would have to release it as well.
        it->release();
    }

    void evaluate()
    {
        if (runMode() != RunModeOperating)
            return;
        const bool wanted = pilot_ != 0 && prefs_ != nullptr && prefs_->preferencesLoaded() &&
                            prefs_->integerPreference(StringId(u"Communicator")) != 0 &&
                            !(veil_ != nullptr && veil_->veilActive());
        // Nothing happens while the wanted state and page_ agree, which makes it cheap to call
        // from each step and from the preference callbacks.
        if (wanted == (page_ != nullptr) || (closing_ && !wanted))
            return;
        if (wanted) {
            const StringId url = GenerateGenericUrl(u"Communicator");
            // On this and the next failure page_ stays null, so the following step simply tries
            // again.
            if (url.isNull() || url.chars()[0] == 0 || pages_ == nullptr)
                return;
            page_ = pages_->createNewGuiWindowPlugin();
            if (page_ == nullptr)
                return;
            page_->setKeepOnScreen(true);
            page_->setPluginName(url.chars());
            page_->setPageUser(this);
            page_->setPosition(-6, 112);
            page_->setSize(200, 200);
            page_->setWindowName(u"Zamta_Communicator");
            page_->setDisplayMode(4);
        } else {
            closeWindow();
        }
        windowStateChanged();
    }
    void closeWindow()
    {
        if (page_ != nullptr) {
            PixGuiManPage* page = page_;
            // Cleared before close(), so that a call coming back from the page finds no window and
            // does not close it twice.
            page_ = nullptr;
            page->close();
        }
    }
    void windowStateChanged()
    {
        if (refreshId_ != EventIdNull && queue_ != nullptr)
            queue_->removeEvent(refreshId_);
        refreshId_ = EventIdNull;
        // A new window needs its first data announced; after a close there is nobody to announce
        // to. The old timer is dropped above for the same reason, as the next answer starts its
        // own.
        changed_ = page_ != nullptr;
        if (menu_ != nullptr)
            menu_->relayoutMainMenu();
    }

    PixEnvironment* env_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixGuiManMainMenu* menu_ = nullptr;
    PixGuiManPageMaker* pages_ = nullptr;
    PixGuiManActionFacilitator* commands_ = nullptr;
    PixOrganizer* organizer_ = nullptr;
    PixOrganizerFolder* folder_ = nullptr;
    u64 pilot_ = 0;
    PixGuiManPage* page_ = nullptr;
    PixVersionedXmlServiceMan* services_ = nullptr;
    VersionedXmlCommand* command_ = nullptr;
    bool changed_ = false;
    // True just during requestPageClose's write of the preference.
    bool closing_ = false;
    // EventIdNull when no timer runs; the code that removes or receives the event resets or
    // replaces it.
    unsigned refreshId_ = EventIdNull;
    PixGuiManVeilManager* veil_ = nullptr;
    PixClientPreferencesManager* prefs_ = nullptr;
};

} // namespace

GuiConstantsCommonWord& GuiManCommunicatorBuddiesWord()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static GuiConstantsCommonWord word(u"CommonWord: My Buddies - Online");
    return word;
}

GuiManCommunicator* NewGuiManCommunicator()
{
    return ZAMTA_NEW(Communicator1)();
}
