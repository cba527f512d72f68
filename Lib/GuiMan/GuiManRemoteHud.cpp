/*
 * Runs one remote HUD from start to stop. Starting it fetches the services it needs, requests a
 * public and a private property subtree and adds script nodes; once both subtrees have been
 * answered, the page is created. Commands from the page open channels, send facts or run GUI
 * commands, while a change in either subtree marks the matching channel as changed and its XML
 * document is rebuilt from both subtrees at the next request. A docked HUD also takes part in a
 * stepper that moves the page when a layout flag is set. The script container for all HUDs is
 * process-wide state, counted per owner, so adding and removing hooks must stay paired.
 */
#include "GuiMan/GuiManRemoteHud.h"

#include "AppApi/PixGuiManActionFacilitator.h"
#include "AppApi/PixGuiManCursorPreferences.h"
#include "Client/ClientViewportSize.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "GuiMan/GuiManLogText.h"
#include "GuiMan/GuiManPageFaces.h"
#include "GuiMan/PixGuiManMainMenu.h"
#include "HttpQuery/HttpQueryFunctions.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Naming/PixAvatarDirectory.h"
#include "OidpropCommon/OidpropCommon.h"
#include "ScriptHook/ScriptHookContainerMixInBase.h"
#include "ScriptHook/ScriptHookMethodMixIn.h"
#include "ScriptHook/ScriptHookTree.h"
#include "ScriptHook/ScriptHookValueHelper.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "TxmlSources/XmlFunctions.h"
#include "VersionedXmlService/VersionedXmlService.h"
#include "World/PixWorld.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaRequestApi/Request.h"

#include <cstdio>
#include <list>
#include <map>
#include <string>

static LogFacilityHandle sLog(u"GuiMan");

namespace {

// Widens each char to one UTF-16 unit without decoding, so it is right for 7-bit text such as the
// formatted numbers and field names used here, but not for UTF-8 beyond that.
std::u16string Ascii(const char* text)
{
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

const RegisteredFactData* RegisterHudFact()
{
    // The sample uses the same five field names that sendEvent() puts into a fact, so a field
    // added there belongs here too. It is static so that the pointer given to RegisterFactType
    // stays valid after this function returns.
    static const std::u16string sample = [] {
        char text[128];
        std::snprintf(text, sizeof text, "authDoid=69101&%s=xyz&%s=123&%s=456&%s=1", "ExtraArgs", "hudid",
                      "hudowneroid", "command");
        return Ascii(text);
    }();
    return RegisterFactType(GuiManRemoteHudFactCode, u"GuiManRemoteHud:RemoteHudUi", sample.c_str(),
                            DataWarehouseFactOriginFixedHost);
}

// Registered at program start.
const RegisteredFactData* sFactType = RegisterHudFact();

// The channel name cut to GuiManRemoteHudChannelNameUnits units.
StringId BoundedChannel(const WChar* name)
{
    // A null name is handled as empty text, so the length test below never reads through a null
    // pointer.
    const std::u16string_view text(name != nullptr ? name : u"");
    if (text.size() <= static_cast<size_t>(GuiManRemoteHudChannelNameUnits))
        return StringId(text.empty() ? u"" : name);
    // A name of 70 units keeps its first 64. Two long names that agree in those 64 units therefore
    // end up as the same channel.
    ZLOG(sLog, 3, u"Channel name cut to %d units.\n", GuiManRemoteHudChannelNameUnits);
    return StringId(name, GuiManRemoteHudChannelNameUnits);
}

// ---- Script hooks ----

struct RemoteHudChannel
{
    // The value is the channel name followed by the pilot's id: channel "status" with authDoid
    // 69101 is listed as "status?Oid=69101".
    StringId name;
    StringId value;
};

// "channels": one read-only value per open channel.
class ChannelsNode final : public ScriptHookContainerMixInBase
{
public:
    // A name already in the list keeps its first value and is not announced to the container a
    // second time.
    void addRecord(const StringId& name, const StringId& value)
    {
        for (const RemoteHudChannel& c : channels_)
            if (c.name == name)
                return;
        channels_.push_back({name, value});
        addChildInfo(GuiManText(name), ScriptHookNodeTypeValue);
    }
    void removeRecord(const StringId& name) { channels_.remove_if([&](const RemoteHudChannel& c) { return c.name == name; }); }
    void recordChanged(const StringId& name)
    {
        // A name that was never added, or has been removed, causes no notification.
        for (const RemoteHudChannel& c : channels_)
            if (c.name == name) {
                childChanged(GuiManText(name));
                return;
            }
    }

protected:
    PixScriptHookContainedNode* newChildNode(const WChar* name) override
    {
        if (name == nullptr)
            return nullptr;
        // Value nodes are made on request from the list, not stored. The lookup compares text
        // because the name arrives as a plain string and not as a StringId.
        for (const RemoteHudChannel& c : channels_)
            if (std::u16string_view(GuiManText(c.name)) == name)
                return NewScriptHookValueNode(GuiManText(c.value), true);
        return nullptr;
    }

private:
    std::list<RemoteHudChannel> channels_;
};

// "sendEventCommand": the arguments become a "sendEvent" command of the HUD's page.
class SendEventMethod final : public ScriptHookMethodMixIn
{
public:
    // Keeps a plain pointer to the HUD without owning it. The HUD must call forget() before it
    // goes away, since a script may hold this node longer than the HUD lives.
    explicit SendEventMethod(PixGuiManPageUser* hud) : hud_(hud)
    {
        configure(u"Invokes sendEvent on the RemoteHud. Partameters vary",
                  u"command=Add other agruments after the ampersend");
    }
    // The HUD stops; the node may live on with its holders.
    void forget() { hud_ = nullptr; }

protected:
    void invokeMethod(ScriptHookMethodResult* result, PixStringMap* args) override
    {
        if (hud_ != nullptr) {
            // The query belongs to this method and is deleted right after the call, so the
            // "sendEvent" path must not keep it. It doesn't: sendEvent() works on a copy and
            // builds a separate query for the fact.
            PoxHttpQuery* query = NewHttpQuery();
            for (u32 i = 0; args != nullptr && i < args->numKeys(); ++i) {
                const WChar* key = args->nthKey(i);
                query->setValue(key, args->value(key), false);
            }
            // The page argument may be null because onPageCommand() ignores it. A script call thus
            // takes the same path, with the same checks, as a command from the page.
            hud_->onPageCommand(nullptr, StringId(u"sendEvent"), query);
            query->deleteMe();
        }
        if (result != nullptr)
            result->setValue(u"Success");
    }

private:
    PixGuiManPageUser* hud_;
};

// "/huds" and its owner containers, shared by every HUD.
struct HudsHooks
{
    // Null while no HUD has hooks. The first HUD to add hooks creates it and the last one to
    // remove them clears it, which lets a later HUD start afresh.
    ScriptHookContainerMixInBase* node = nullptr;
    struct Owner
    {
        ScriptHookContainerMixInBase* node;
        // Number of HUDs below this owner's container. With two HUDs of one owner it is 2; the
        // first to stop leaves the container in place at 1, the second takes it to 0 and the
        // container goes.
        int uses;
    };
    std::map<std::u16string, Owner> owners;
};

// A function-local static is built at its first use, so it doesn't depend on the order in which
// other files' statics are initialised.
HudsHooks& Huds()
{
    static HudsHooks huds;
    return huds;
}

// Prints the id as a signed number, so an id with the top bit set gets a minus sign. addHooks()
// and removeHooks() both name the owner through this function; the two must agree or the container
// isn't found again.
std::u16string OwnerName(u64 oid)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(oid));
    return Ascii(text);
}

// ---- The HUD ----

class RemoteHud1;

// One subscribed subtree.
class RemoteHudTree final : public PixRequester, public PixOidpropSubtreeUser
{
public:
    // Goes from subscribe() through onRequestComplete() or onRequestError() to unsubscribe().
    // While the request runs request_ is set and subtree_ is null; after success it is the other
    // way round, unless the answer held no subtree.
    void subscribe(RemoteHud1* owner, PixEnvironment* env, u64 oid, const StringId& name);
    void unsubscribe();
    PixOidpropSubtree* subtree() const { return subtree_; }
    bool subscribed() const { return subscribed_; }

    void onRequestComplete() override;
    void onRequestError(int code, const WChar* text) override;
    void onSubtreeFlagsChanged(PixOidpropSubtree*) override
    {
        ZLOG(sLog, 4, u"RemoteHudTree::onSubtreeFlagsChanged called.\n");
    }
    void onChildSubtreeAdded(PixOidpropSubtree*, const StringId&) override {}
    void onChildSubtreeRemoved(PixOidpropSubtree*, const StringId&) override {}
    void onNodeValueChanged(PixOidpropSubtree*, PixOidpropNode* node) override;
    // The subtree is going away by itself, so both pointers are dropped here and unsubscribe()
    // will not remove the user or release the subtree again. A notice about a different subtree
    // changes nothing.
    void onSubtreeReleased(PixOidpropSubtree* subtree) override
    {
        ZLOG(sLog, 3, u"RemoteHudTree::onSubtreeReleased called.\n");
        if (subtree == subtree_) {
            subtree_ = nullptr;
            user_ = nullptr;
        }
    }

private:
    RemoteHud1* owner_ = nullptr;
    PixEnvironment* env_ = nullptr;
    u64 oid_ = 0;
    StringId name_;
    PixOidpropSubtree* subtree_ = nullptr;
    // The request gets the address of this field and delivers the subtree into it, so the object
    // must stay where it is while a request is pending.
    PixOidpropSubtree* loading_ = nullptr;
    PixTaskRequest* request_ = nullptr;
    OidpropUserId user_ = nullptr;
    // Means that the request was answered without error, not that a subtree exists: an empty
    // answer sets it as well. createHudWindow() waits for it on both trees.
    bool subscribed_ = false;
};

// One channel slot. A null name marks it as free. The service can be null in a used slot if
// registration gave none, and the document is the last one built, held by one reference until it
// is replaced or the HUD stops.
struct ChannelRecord
{
    StringId name;
    VersionedXmlCommand* service = nullptr;
    PoXmlDocument* document = nullptr;
};

// Configure it through the setters before it starts: the docked flag, the tree ids, the owner and
// the HUD id are read while starting, and the owner and the HUD id are read again when the hooks
// are removed.
class RemoteHud1 final : public GuiManRemoteHud,
                         public PixGuiManPageUser,
                         public PixVersionedXmlUser,
                         public PixGuiManMainMenuUser,
                         public PixWobSteppable,
                         public PixGuiManCursorPreferenceListener
{
public:
    RemoteHud1() { ZLOG(sLog, 3, u"NewGuiManRemoteHud() called. And so it begins.\n"); }
    // stopOperating() leaves the trees subscribed, so they are let go here. Both call back into
    // this object, and a pending request or a registered user must not outlast it.
    ~RemoteHud1() override
    {
        public_.unsubscribe();
        private_.unsubscribe();
    }

    // GuiManRemoteHud
    void setEnvironment(PixEnvironment* env) override
    {
        ZLOG(sLog, 3, u"::setEnvironment(0x%llx) called.\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(env)));
        env_ = env;
    }
    void setPageMaker(PixGuiManPageMaker* maker) override { pages_ = maker; }
    void setFlashMovie(const StringId& url) override
    {
        ZLOG(sLog, 3, u"::setFlashMovie(\"%s\") called.\n", GuiManText(url));
        movie_ = url;
    }
    void setPublicTree(u64 oid, const StringId& name) override
    {
        ZLOG(sLog, 3, u"::setPublicTree(%llu:%s) called.\n", GuiManUll(oid), GuiManText(name));
        publicOid_ = oid;
        publicName_ = name;
    }
    void setPrivateTree(u64 oid, const StringId& path) override
    {
        ZLOG(sLog, 3, u"::setPrivateTree(%llu:%s) called.\n", GuiManUll(oid), GuiManText(path));
        privateOid_ = oid;
        privatePath_ = path;
    }
    void setHudOwnerOid(u64 oid) override { owner_ = oid; }
    void setHudId(const StringId& id) override { hudId_ = id; }
    void setAuthDoid(u64 doid) override { authDoid_ = doid; }
    void setDocked(bool docked) override { docked_ = docked; }
    int hudWindowHeight() override { return page_ != nullptr ? page_->pageHeight() - 1 : 0; }

    // The trees.
    void onTreeReady()
    {
        // Each tree calls this when its answer arrives. The first call gets no further than the
        // check in createHudWindow(), the second makes the page, and a page that already exists is
        // kept.
        if (page_ == nullptr)
            createHudWindow();
    }
    // The tree is recognised by its address. Which of the two changed matters just for the log,
    // because a channel's document is always merged from both.
    void treeChanged(RemoteHudTree* tree, const StringId& channel)
    {
        if (tree == &public_)
            ZLOG(sLog, 3, u"New Public tree data available for channel: \"%s\".\n", GuiManText(channel));
        else if (tree == &private_)
            ZLOG(sLog, 3, u"New Private tree data available for channel: \"%s\".\n", GuiManText(channel));
        else {
            ZLOG(sLog, 3, u"An unknown RemoteHudTree called GuiManRemoteHud::treeChanged.\n");
            return;
        }
        // The trees may hold children that the page never asked for. Changes below those stop
        // here.
        ChannelRecord* record = findChannel(channel);
        if (record == nullptr) {
            ZLOG(sLog, 3, u"We're not interested in channel: \"%s\". Ignoring change\n", GuiManText(channel));
            return;
        }
        // This just announces that newer data exists. The document itself is rebuilt in
        // requestXmlData(), so several changes between two requests cost one rebuild.
        if (services_ != nullptr && record->service != nullptr)
            services_->onNewXmlDataAvailable(record->service);
        if (channels_ != nullptr)
            channels_->recordChanged(channel);
    }

    // PixGuiManPageUser: the page's commands.
    void onPageCommand(PixGuiManPage*, const StringId& command, PoxHttpQuery* query) override
    {
        FidInnerScope domain(static_cast<GuiManRemoteHud*>(this));
        const std::u16string_view name(GuiManText(command));
        const WChar* whole = query != nullptr ? query->queryString() : u"";
        if (name == u"openChannel") {
            const WChar* channel = query != nullptr ? query->value(u"channel") : nullptr;
            if (channel != nullptr)
                ZLOG(sLog, 3, u"openChannel(\"%s\") command received from Flash HUD.\n", channel);
            else
                ZLOG(sLog, 3, u"ERROR: bad openChannel() command received. Params: \"%s\".\n", whole);
            const StringId bounded = BoundedChannel(channel);
            // Opening a channel that is already open does nothing and takes no second slot.
            if (!hasChannel(bounded))
                openChannel(bounded);
        } else if (name == u"sendEvent") {
            sendEvent(query, whole);
        } else if (name == u"guiCommand") {
            // The origin argument tells the facilitator that the command came from outside the
            // client's own GUI.
            if (commands_ != nullptr && query != nullptr)
                commands_->performQueryFrom(query, GuiCommandOriginOutside);
        }
    }
    // The page can't close itself by request; it is closed in stopOperating().
    bool requestPageClose(PixGuiManPage*) override
    {
        ZLOG(sLog, 3, u" Hud window requested to be closed. Request denied. returnValue: \"%s\".\n", u"");
        return false;
    }
    void onPageResized(PixGuiManPage*) override
    {
        // Just sets the flag, and the next step() does the move. The page's top edge depends on
        // its height, so a resize makes the old position stale. An undocked HUD is never
        // positioned here.
        if (docked_)
            relayout_ = true;
    }

    // PixVersionedXmlUser: a channel's document, built afresh.
    void requestXmlData(PixVersionedXmlServiceMan* manager, VersionedXmlCommand* command,
                        VersionedXmlOpenRequest* request, u64, PoxHttpQuery*) override
    {
        FidInnerScope domain(static_cast<GuiManRemoteHud*>(this));
        ChannelRecord* record = nullptr;
        // The slot is found by the command pointer that registerCommand() returned, not by the
        // channel name.
        for (ChannelRecord& c : channelRecords_)
            if (c.service != nullptr && c.service == command)
                record = &c;
        // The request still gets an answer when the command matches no slot, for example after its
        // channel was dropped.
        if (record == nullptr) {
            manager->onRequestedXmlDataUnavailable(request);
            return;
        }
        // Drops this slot's reference to the previous document before a new one takes its place,
        // so a slot holds at most one.
        if (record->document != nullptr)
            record->document->release();
        record->document = NewXmlDocument(__FILE__, __LINE__);
        PoXmlElement* root = NewXmlElement();
        record->document->setRootElement(root);
        PixOidpropNode* publicChild = childOf(public_, record->name);
        PixOidpropNode* privateChild = childOf(private_, record->name);
        // Either child may be null. With both null the document still has a root element tagged
        // with the channel name, but it is empty.
        GuiManRemoteHudMergeTrees(GuiManText(record->name), publicChild, privateChild, root, true, names_);
        manager->onRequestedXmlDataReady(request, record->document);
    }

    // PixGuiManMainMenuUser
    void onMainMenuOpenChanged(bool) override { relayout_ = true; }
    void onMainMenuChanged() override { relayout_ = true; }

    // PixWobSteppable: the docking step.
    void step() override
    {
        FidInnerScope domain(static_cast<GuiManRemoteHud*>(this));
        // The flag is left set while there is no page, so a layout asked for earlier is done once
        // the page exists.
        if (!relayout_ || page_ == nullptr)
            return;
        relayout_ = false;
        bool changed = false;
        // x_ starts at -1, so the first layout always counts as a change and places the page,
        // whatever y comes to.
        if (x_ != 0) {
            x_ = 0;
            changed = true;
        }
        int h = menu_ != nullptr ? menu_->mainMenuHeight() : 0;
        if (emotions_ != nullptr && emotions_->emotionsBarExpanded())
            h += GuiManEmotionsBarHeight;
        // With a client area 800 high, a menu of 30, no open emotions bar and a page of 200, y is
        // 800 - 0 - 30 - 200 + 1 = 571. The page's last row, 770, then lies on the first row of
        // the menu, which fits hudWindowHeight() reporting 199.
        const int y = static_cast<int>(ViewportClientAreaHeight()) - h - page_->pageHeight() + 1;
        if (y != y_) {
            y_ = y;
            changed = true;
        }
        // Other menu users are told just when the page really moved. Should the notice come back
        // to this HUD and set relayout_ again, the next step finds the same x and y and the
        // exchange ends.
        if (changed) {
            page_->setPosition(x_, y_);
            if (menu_ != nullptr)
                menu_->notifyMainMenuUsers();
        }
    }

    // PixGuiManCursorPreferenceListener
    void onCursorModeChanged(int) override {}
    void onCursorModeAnswered(int) override {}

protected:
    void startOperating() override
    {
        FidInnerScope domain(static_cast<GuiManRemoteHud*>(this));
        ZLOG(sLog, 3, u"GuiManRemoteHud::startOperating called for file \"%s\".\n", GuiManText(movie_));
        // Without an environment nothing is started. The members stay null, and stopOperating()
        // copes with that.
        if (env_ == nullptr)
            return;
        // The services are fetched before the trees are subscribed, because a completed
        // subscription leads to createHudWindow(), which already uses cursors_.
        facts_ = GetDataWarehouseFactSender(env_);
        cursors_ = GetGuiManCursorPreferenceManager(env_);
        names_ = GetAvatarDirectory(env_);
        services_ = GetVersionedXmlServiceMan(env_);
        // The stepper and the emotions bar matter just for docking. An undocked HUD never gets
        // step() calls, so setDocked() has to come before the start.
        if (docked_) {
            stepper_ = GetWobStepService(env_);
            if (stepper_ != nullptr)
                stepper_->addSteppable(this);
            emotions_ = GetGuiManEmotionsGui(env_);
        }
        commands_ = GetGuiManActionFacilitator(env_);
        public_.subscribe(this, env_, publicOid_, publicName_);
        private_.subscribe(this, env_, privateOid_, privatePath_);
        addHooks();
    }
    void stopOperating() override
    {
        FidInnerScope domain(static_cast<GuiManRemoteHud*>(this));
        ZLOG(sLog, 3, u"::stopOperating called.\n");
        // Leaves the stepper first, so that no layout step runs while the rest is being taken
        // down.
        if (stepper_ != nullptr)
            stepper_->removeSteppable(this);
        stepper_ = nullptr;
        // The HUD leaves the menu's list before the others are notified, so the notice goes to the
        // remaining users.
        if (menu_ != nullptr)
            menu_->removeMainMenuUser(this);
        if (docked_ && page_ != nullptr && menu_ != nullptr)
            menu_->notifyMainMenuUsers();
        menu_ = nullptr;
        if (services_ != nullptr) {
            // Frees every used slot. The script record has to go while c.name still holds the
            // name, and before removeHooks() clears channels_.
            for (ChannelRecord& c : channelRecords_) {
                if (c.service == nullptr)
                    continue;
                services_->unregisterCommand(c.service);
                if (channels_ != nullptr)
                    channels_->removeRecord(c.name);
                c.name = StringIdNull;
                c.service = nullptr;
                if (c.document != nullptr)
                    c.document->release();
                c.document = nullptr;
            }
            services_ = nullptr;
        }
        // Does nothing if the hooks were never added or were already removed after a failed
        // publication.
        removeHooks();
        if (page_ != nullptr) {
            page_->close();
            page_ = nullptr;
            // The cursor user was added along with the page, so it is removed just when there was
            // one.
            if (cursors_ != nullptr)
                cursors_->removeCursorPreferenceUser(this);
        }
    }

private:
    // Gives null when the tree has no subtree yet, the subtree has no root, the name is null or
    // the root has no such child. The merge accepts null for either side.
    static PixOidpropNode* childOf(const RemoteHudTree& tree, const StringId& name)
    {
        PixOidpropSubtree* subtree = tree.subtree();
        PixOidpropNode* root = subtree != nullptr ? subtree->rootNode() : nullptr;
        return root != nullptr && !name.isNull() ? root->child(name) : nullptr;
    }

    void createHudWindow()
    {
        // Both trees must have answered. If one request fails, its subscribed flag stays false and
        // no page is made.
        if (!public_.subscribed() || !private_.subscribed() || pages_ == nullptr)
            return;
        page_ = pages_->createNewGuiWindowPlugin();
        if (page_ == nullptr)
            return;
        page_->setPluginName(GuiManText(movie_));
        page_->setRenderedDepthRank(1);
        page_->setPageUser(this);
        page_->setVisible(true);
        // Joining the menu's users brings the calls that set relayout_. It is also set here so
        // that the next step() gives the new page its first position.
        if (docked_) {
            menu_ = GetGuiManMainMenu(env_);
            if (menu_ != nullptr)
                menu_->addMainMenuUser(this);
            relayout_ = true;
        }
        if (cursors_ != nullptr)
            cursors_->addCursorPreferenceUser(this, 2, 4, nullptr);
    }

    ChannelRecord* findChannel(const StringId& name)
    {
        // Free slots carry a null name, so a search for null would otherwise return a free slot as
        // an open channel.
        if (name.isNull())
            return nullptr;
        for (ChannelRecord& c : channelRecords_)
            if (c.name == name)
                return &c;
        return nullptr;
    }
    bool hasChannel(const StringId& name) { return findChannel(name) != nullptr; }

    void openChannel(const StringId& name)
    {
        ChannelRecord* free = nullptr;
        // Looks through all slots even after finding a free one, because the same name may sit in
        // a later slot.
        for (ChannelRecord& c : channelRecords_) {
            if (!c.name.isNull() && c.name == name)
                return;
            if (c.name.isNull() && free == nullptr)
                free = &c;
        }
        // With 8 slots the ninth different channel is logged and dropped. Slots become free again
        // when the HUD stops, not earlier.
        if (free == nullptr) {
            ZLOG(sLog, 3, u"Flash hud requested too many channels (more than %d).\n", GuiManRemoteHudMaxChannels);
            return;
        }
        free->name = name;
        if (services_ != nullptr) {
            free->service = services_->registerCommand(this, true, name, 0);
            if (free->document != nullptr)
                free->document->release();
            free->document = nullptr;
            // Announced at once, because the trees may already hold data for this channel and no
            // later change might come to trigger it.
            if (free->service != nullptr)
                services_->onNewXmlDataAvailable(free->service);
        }
        if (channels_ != nullptr) {
            char oid[32];
            std::snprintf(oid, sizeof oid, "?Oid=%lld", static_cast<long long>(authDoid_));
            channels_->addRecord(name, StringId((std::u16string(GuiManText(name)) + Ascii(oid)).c_str()));
        }
    }

    void sendEvent(PoxHttpQuery* query, const WChar* whole)
    {
        ZLOG(sLog, 3, u"sendEvent() command received. Params: \"%s\".\n", whole);
        const WChar* command = query != nullptr ? query->value(u"command") : nullptr;
        if (command == nullptr) {
            ZLOG(sLog, 2, u"tag=e46d0498 GuiManRemoteHud: RemoteHud ui doesn't have '%s' field, not sending\n",
                 u"command");
            return;
        }
        // "command" is removed from a copy, so the caller's query stays whole and the command
        // pointer taken from it above stays valid. From "command=buy&item=7" the fact gets command
        // "buy" and ExtraArgs "item=7".
        PoxHttpQuery rest(*query);
        rest.unSetValue(u"command");
        const std::u16string extra(rest.queryString());
        // The length is that of the remaining query string, without "command". Exactly 1024 still
        // passes; 1025 is logged and the whole event is dropped, not shortened.
        if (extra.size() > GuiManRemoteHudExtraArgsMaxBytes) {
            ZLOG(sLog, 2, u"GuiManRemoteHud: sendEvent arguments of %d bytes not sent (at most %d)\n",
                 static_cast<int>(extra.size()), static_cast<int>(GuiManRemoteHudExtraArgsMaxBytes));
            return;
        }
        PoxHttpQuery* fact = NewHttpQuery();
        fact->setNumericValue(u"authDoid", authDoid_, false);
        fact->setValue(u"hudid", GuiManText(hudId_), false);
        fact->setNumericValue(u"hudowneroid", owner_, false);
        fact->setValue(u"command", command, false);
        fact->setValue(u"ExtraArgs", extra.c_str(), false);
        // Without a sender the event is dropped quietly. The fact query is deleted below in both
        // cases.
        if (facts_ != nullptr) {
            const float zero[3] = {0, 0, 0};
            facts_->sendRegisteredFact(GuiManRemoteHudFactType(), authDoid_, zero, PlatformDefaultTimeClock()->time(),
                                       fact);
        }
        fact->deleteMe();
    }

    void addHooks()
    {
        HudsHooks& huds = Huds();
        // Remembered before the container is created, since the publishing at the end is done just
        // by the HUD that created it.
        const bool fresh = huds.node == nullptr;
        if (fresh)
            huds.node = NewScriptHookContainerNode();
        const std::u16string ownerName = OwnerName(owner_);
        auto it = huds.owners.find(ownerName);
        if (it == huds.owners.end()) {
            ScriptHookContainerMixInBase* node = NewScriptHookContainerNode();
            // The added reference is meant for the parent and is given back if addChild refuses.
            // The one the node was made with is kept until removeHooks(). The other nodes below
            // follow the same pattern.
            node->acquireScriptHookNodeRef();
            if (huds.node->addChild(ownerName.c_str(), node) != Ok)
                node->releaseScriptHookNodeRef();
            it = huds.owners.emplace(ownerName, HudsHooks::Owner{node, 0}).first;
        }
        hudNode_ = NewScriptHookContainerNode();
        hudNode_->acquireScriptHookNodeRef();
        // A HUD with an empty id is listed as "_". removeHooks() has to build the name in the same
        // way to find it.
        if (it->second.node->addChild(GuiManText(hudId_)[0] != 0 ? GuiManText(hudId_) : u"_", hudNode_) != Ok)
            hudNode_->releaseScriptHookNodeRef();
        ++it->second.uses;
        channels_ = ZAMTA_NEW(ChannelsNode)();
        channels_->acquireScriptHookNodeRef();
        if (hudNode_->addChild(u"channels", channels_) != Ok)
            channels_->releaseScriptHookNodeRef();
        sendEventMethod_ = ZAMTA_NEW(SendEventMethod)(this);
        sendEventMethod_->acquireScriptHookNodeRef();
        if (hudNode_->addChild(u"sendEventCommand", sendEventMethod_) != Ok)
            sendEventMethod_->releaseScriptHookNodeRef();
        // The container is put under the root last, when this HUD's nodes are already in it. A
        // node found at "/huds" that isn't ours is taken out first.
        if (fresh) {
            if (PixScriptHookNode* root = GetScriptHookRootNode(env_)) {
                if (PixScriptHookNode* old = ScriptHookNodeAtPath(root, u"/huds")) {
                    RemoveScriptHookNodeAtPath(root, u"/huds");
                    old->releaseScriptHookNodeRef();
                }
            }
            // If publishing fails, the nodes are taken down again and the HUD runs on without
            // hooks. This is why channels_ is tested for null wherever it is used outside the hook
            // code.
            if (AddScriptHookNodeToRoot(env_, huds.node, u"/huds") != Ok) {
                publishFailed_ = true;
                removeHooks();
            }
        }
    }

    void removeHooks()
    {
        HudsHooks& huds = Huds();
        // Makes a repeated call harmless. When hudNode_ is set, channels_ and sendEventMethod_ are
        // set too, so they need no test of their own.
        if (huds.node == nullptr || hudNode_ == nullptr)
            return;
        hudNode_->removeChild(u"channels");
        hudNode_->removeChild(u"sendEventCommand");
        channels_->releaseScriptHookNodeRef();
        channels_ = nullptr;
        // Must come before the release: if a script still holds the node, a later call then finds
        // no HUD instead of a dead pointer.
        sendEventMethod_->forget();
        sendEventMethod_->releaseScriptHookNodeRef();
        sendEventMethod_ = nullptr;
        // The owner and HUD names are built again from owner_ and hudId_, so neither may change
        // between addHooks() and this call.
        auto it = huds.owners.find(OwnerName(owner_));
        if (it != huds.owners.end()) {
            it->second.node->removeChild(GuiManText(hudId_)[0] != 0 ? GuiManText(hudId_) : u"_");
            if (--it->second.uses <= 0) {
                // The child is removed by the key stored in the map entry, so the entry must be
                // erased last.
                huds.node->removeChild(it->first.c_str());
                it->second.node->releaseScriptHookNodeRef();
                huds.owners.erase(it);
            }
        }
        hudNode_->releaseScriptHookNodeRef();
        hudNode_ = nullptr;
        // That was the last HUD of the last owner. The shared pointer is cleared first, so the
        // next HUD creates and publishes a new container.
        if (huds.owners.empty()) {
            ScriptHookContainerMixInBase* node = huds.node;
            huds.node = nullptr;
            // No extra reference was taken for the root, so the container is released here just if
            // it never got under the root or could not be removed from it.
            if (publishFailed_ || RemoveScriptHookNodeFromRoot(env_, u"/huds") != Ok)
                node->releaseScriptHookNodeRef();
        }
    }

    PixEnvironment* env_ = nullptr;
    PixGuiManPageMaker* pages_ = nullptr;
    StringId movie_;
    u64 owner_ = 0;
    StringId hudId_;
    u64 authDoid_ = 0;
    u64 publicOid_ = 0;
    StringId publicName_;
    RemoteHudTree public_;
    u64 privateOid_ = 0;
    StringId privatePath_;
    RemoteHudTree private_;
    PixAvatarDirectory* names_ = nullptr;
    PixGuiManPage* page_ = nullptr;
    PixVersionedXmlServiceMan* services_ = nullptr;
    PixGuiManActionFacilitator* commands_ = nullptr;
    PixGuiManCursorPreferenceManager* cursors_ = nullptr;
    PixDataWarehouseFactSender* facts_ = nullptr;
    ChannelRecord channelRecords_[GuiManRemoteHudMaxChannels];
    bool docked_ = false;
    PixGuiManMainMenu* menu_ = nullptr;
    // Set by the menu callbacks, by a resize and by the creation of a docked page; cleared by
    // step(). Several requests between two steps lead to one layout.
    bool relayout_ = false;
    PixWobStepService* stepper_ = nullptr;
    PixGuiManEmotionsGui* emotions_ = nullptr;
    // Last position given to the page. Neither value is reset when the HUD stops.
    int x_ = -1;
    int y_ = -1;
    ScriptHookContainerMixInBase* hudNode_ = nullptr;
    ChannelsNode* channels_ = nullptr;
    SendEventMethod* sendEventMethod_ = nullptr;
    bool publishFailed_ = false;
};

void RemoteHudTree::subscribe(RemoteHud1* owner, PixEnvironment* env, u64 oid, const StringId& name)
{
    owner_ = owner;
    env_ = env;
    oid_ = oid;
    name_ = name;
    ZLOG(sLog, 3, u"About to subscribe to (%llu:%s).\n", GuiManUll(oid), GuiManText(name));
    PixOidpropManager* manager = GetOidpropManager(env);
    if (manager == nullptr)
        return;
    loading_ = nullptr;
    PixTaskRequest* request = manager->newGetSubtreeRequest(oid, name, StringIdNull, &loading_);
    // The adapter may return a different request object, so the one stored, started and later
    // cancelled is the adapted one.
    if (PixTaskRequestAdapter* adapter = GetAutoCausalityTaskRequestAdapter(env); adapter != nullptr && request != nullptr)
        request = adapter->adaptTaskRequest(request);
    if (request == nullptr)
        return;
    // Stored before the start, because an answer that arrives during startRequest() clears
    // request_. Storing it afterwards would leave a pointer to a finished request.
    request_ = request;
    request->setRequester(this);
    request->startRequest();
}

void RemoteHudTree::onRequestComplete()
{
    request_ = nullptr;
    subtree_ = loading_;
    loading_ = nullptr;
    if (subtree_ != nullptr)
        user_ = subtree_->addUser(this);
    // Set before the owner is told, since the owner checks this flag on both trees to decide
    // whether the page can be made.
    subscribed_ = true;
    owner_->onTreeReady();
}

void RemoteHudTree::onRequestError(int code, const WChar* text)
{
    ZLOG(sLog, 3, u"RemoteHudTree::onRequestError failed to get oidprop (%llu:%s). Error(%u): %s\n", GuiManUll(oid_),
         GuiManText(name_), static_cast<unsigned>(code), text != nullptr ? text : u"");
    request_ = nullptr;
    // An error may still leave a subtree in loading_, which is released here. subscribed_ stays
    // false and the request is not repeated.
    if (loading_ != nullptr)
        loading_->release();
    loading_ = nullptr;
}

void RemoteHudTree::onNodeValueChanged(PixOidpropSubtree*, PixOidpropNode* node)
{
    ZLOG(sLog, 3, u"RemoteHudTree::onNodeValueChanged called.\n");
    StringId head;
    StringId rest;
    // The first part of the path is the channel, so a change at any depth below "status" is
    // reported as "status". A path that gives no known channel is ignored by treeChanged().
    OidpropSplitPathIntoHeadAndRest(node != nullptr ? node->nameRelativeToSubtree() : StringIdNull, &head, &rest);
    owner_->treeChanged(this, head);
}

void RemoteHudTree::unsubscribe()
{
    // Nothing is loaded and nothing is pending, so a second call ends here.
    if (subtree_ == nullptr && request_ == nullptr)
        return;
    ZLOG(sLog, 3, u"About to unsubscribe to an oidprop tree.\n");
    if (subtree_ != nullptr) {
        ZLOG(sLog, 3, u"  ...unsubscribe: removing user.\n");
        // subtree_ is cleared before the calls below, so if they cause onSubtreeReleased() it no
        // longer matches and leaves user_ alone until removeUser() has had it.
        PixOidpropSubtree* subtree = subtree_;
        subtree_ = nullptr;
        subtree->removeUser(user_);
        user_ = nullptr;
        subtree->release();
    }
    if (request_ != nullptr) {
        ZLOG(sLog, 3, u"  ...unsubscribe: cancelling request.\n");
        // Cleared before cancelling, so that the tree no longer counts the request as pending if
        // cancelling calls back.
        PixTaskRequest* request = request_;
        request_ = nullptr;
        request->cancelRequest();
    }
}

// The child's name and node, or false when it has no name or no node.
bool NamedChild(PixOidpropNode* node, u32 index, StringId* name, PixOidpropNode** child)
{
    *child = nullptr;
    // The callers reuse one child variable in their loops. Resetting it first keeps a failed
    // getChild from passing on the node of the previous round.
    return node->getChild(index, name, child) && !name->isNull() && *child != nullptr;
}

void AddLeaf(PoXmlElement* element, const StringId& name, PixOidpropNode* publicMember, PixOidpropNode* privateMember,
             PixAvatarDirectory* names)
{
    // A private member without a value doesn't hide the public one. If neither has a value, the
    // leaf is still written, with empty text.
    const StringId privateValue = privateMember != nullptr ? privateMember->value() : StringIdNull;
    const StringId value = !privateValue.isNull() ? privateValue
                           : publicMember != nullptr ? publicMember->value()
                                                     : StringIdNull;
    PoXmlElement* leaf = NewXmlElement();
    leaf->setTag(name);
    leaf->createValue()->setStringValue(value.isNull() ? u"" : UrlEncode(value.chars(), 0));
    element->appendChild(leaf);
    if (std::u16string_view(name.chars()) != u"avoid" || value.isNull())
        return;
    // The query object serves as a number parser and takes the raw value, not the encoded one.
    // "69101" goes on to the name lookup, while "0" or text that is no number ends without an
    // "avname".
    PoxHttpQuery number;
    number.setValue(u"v", value.chars(), false);
    u64 doid = 0;
    if (!number.numericValue(u"v", &doid) || doid == 0)
        return;
    // An unknown pilot, or no directory at all, still gives an "avname" element, with empty text.
    const WChar* avatar = names != nullptr ? names->nameOfDoid(doid) : nullptr;
    PoXmlElement* avname = NewXmlElement();
    avname->setTag(u"avname");
    avname->createValue()->setStringValue(avatar != nullptr ? avatar : u"");
    element->appendChild(avname);
}

void MergePair(const WChar* channel, const StringId& name, PixOidpropNode* publicMember, PixOidpropNode* privateMember,
               PoXmlElement* element, bool top, PixAvatarDirectory* names)
{
    // A member with children counts as a container, even if it also has a value of its own.
    const bool publicHasChildren = publicMember != nullptr && publicMember->numChildren() != 0;
    const bool privateHasChildren = privateMember != nullptr && privateMember->numChildren() != 0;
    // Containers are unfolded one level deep. Below the top, a member with children is written by
    // AddLeaf() with its own value and its children are left out.
    if (top && (publicHasChildren || (!publicHasChildren && privateHasChildren))) {
        // For channel "slots" whose child "3" holds "item" = 7, the root "slots" gets an inner
        // element also tagged "slots", with "Index" = 3 and "item" = 7. The index tells apart the
        // inner elements that share the tag.
        PoXmlElement* nested = AddComplexSubElement(element, channel);
        PoXmlElement* index = NewXmlElement();
        index->setTag(u"Index");
        index->createValue()->setStringValue(name.chars());
        nested->appendChild(index);
        GuiManRemoteHudMergeTrees(name.chars(), publicMember, privateMember, nested, false, names);
        return;
    }
    AddLeaf(element, name, publicMember, privateMember, names);
}

} // namespace

void GuiManRemoteHudMergeTrees(const WChar* name, PixOidpropNode* publicNode, PixOidpropNode* privateNode,
                               PoXmlElement* element, bool top, PixAvatarDirectory* names)
{
    if (top)
        element->setTag(name);
    const WChar* channel = top ? name : element->tag();
    StringId childName;
    PixOidpropNode* child = nullptr;
    // Two passes write each leaf once: public a=1, b=2 and private b=9, c=3 give a=1 here, then
    // b=9 and c=3 below. Overridden leaves therefore come after the purely public ones.
    for (u32 i = 0; publicNode != nullptr && i < publicNode->numChildren(); ++i) {
        if (!NamedChild(publicNode, i, &childName, &child))
            continue;
        PixOidpropNode* namesake = privateNode != nullptr ? privateNode->child(childName) : nullptr;
        // The private value wins, and the second pass will write it. If the private namesake has
        // no value, the public leaf is written now and the second pass skips the private one.
        if (child->numChildren() == 0 && namesake != nullptr && !namesake->value().isNull())
            continue;
        MergePair(channel, childName, child, namesake, element, top, names);
    }
    for (u32 i = 0; privateNode != nullptr && i < privateNode->numChildren(); ++i) {
        if (!NamedChild(privateNode, i, &childName, &child))
            continue;
        // Private containers are not started from this side; they are merged in the first pass,
        // through a public child of the same name.
        if (child->numChildren() != 0 || child->value().isNull())
            continue;
        PixOidpropNode* namesake = publicNode != nullptr ? publicNode->child(childName) : nullptr;
        MergePair(channel, childName, namesake, child, element, top, names);
    }
}

const RegisteredFactData* GuiManRemoteHudFactType()
{
    // Code that runs during static initialisation in another file may ask before sFactType is set.
    // It is still null then, and the type is registered on the spot.
    return sFactType != nullptr ? sFactType : RegisterHudFact();
}

GuiManRemoteHud* NewGuiManRemoteHud()
{
    return ZAMTA_NEW(RemoteHud1)();
}
