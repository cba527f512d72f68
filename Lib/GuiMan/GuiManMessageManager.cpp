/*
 * Collects messages for the pilot as an XML tree and hands that tree to the versioned XML service,
 * while a page opened here shows the message bar. showMessage adds to the tree and sets a flag;
 * step announces the new data, and requestXmlData then gives the tree away, so each batch is
 * delivered once. Answers and timeouts come back as page commands and are matched by id to the
 * waiting user, then passed to the listeners. The environment must be set before startOperating,
 * which fetches the services from it. Page placement is also put off until step.
 */
#include "GuiMan/GuiManMessageManager.h"

#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "GuiMan/GuiManPageFaces.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Settings/ClientPreferencesManager.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "TimeApi/PiTimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "Ui/PiUiWindow.h"
#include "UnicodeApi/StdlibU.h"
#include "Url/PoxUrlGenerator.h"
#include "VersionedXmlService/VersionedXmlService.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <limits>
#include <list>
#include <vector>

static LogFacilityHandle sLog(u"GuiMan");

// The handle addMessageListener returns. The manager owns the node and deletes it on removal or in
// its destructor; the listener it points to is not owned.
struct GuiManMessageListenerNode
{
    PixGuiManMessageListener* listener;
};

// Several numbers share a name, so the page can't tell them apart: 6 and 15 both give Summon. A
// number not listed, such as 7, gives the question marks.
const WChar* TypeFromMessageType(u32 type)
{
    switch (type) {
    case 0: case 1: case 14: case 16: case 17: case 18: return u"Info";
    case 2: return u"PermDeny";
    case 3: return u"PermAllow";
    case 4: return u"Im";
    case 5: return u"Receive";
    case 6: case 15: return u"Summon";
    case 9: return u"Error";
    case 10: case 11: return u"MktgInfo";
    case 12: case 13: return u"Upsell";
    default: return u"???";
    }
}

namespace {

constexpr int kPageDepthRank = 4;
// The generic URL tag of the page, and its name when no URL is configured for it.
constexpr const WChar* kPageName = u"MessageBar";

// Printing with %llu needs exactly this type in a variable argument list, whatever type u64 stands
// for.
unsigned long long Ull(u64 v)
{
    return v;
}

// A new child of parent with the tag.
PoXmlElement* Child(PoXmlElement* parent, const WChar* tag)
{
    PoXmlElement* e = NewXmlElement();
    e->setTag(tag);
    parent->appendChild(e);
    return e;
}

// A new child of parent with the tag and the text as its value (escaped when printed).
PoXmlElement* TextChild(PoXmlElement* parent, const WChar* tag, const WChar* text)
{
    PoXmlElement* e = Child(parent, tag);
    e->createValue()->setStringValue(text);
    return e;
}

// Equal over the first GuiManMessageTextLength units.
bool SameText(const WChar* a, const WChar* b)
{
    // The kept text was cut to this length, so a longer text still matches its own shortened copy.
    // Two texts that differ only beyond the limit count as equal.
    for (int i = 0; i < GuiManMessageTextLength; ++i) {
        if (a[i] != b[i])
            return false;
        if (a[i] == 0)
            return true;
    }
    return true;
}
// Counted from the top of the menu bar, and still applied when there is no bar.
constexpr int kBarGap = 55;
constexpr int kEmotionsBarExpandedHeight = 22;

// A message that waits for an answer. The user is never null here, because showMessage stores an
// entry only when it was given one.
struct UserResponse
{
    u64 id;
    PixGuiManMessageUser* user;
};

// Calls to a message's user are made inside a FidEntryScope for that user, and a waiting entry
// leaves the list before its user is called. A user may therefore show or answer messages from
// within its callback.
class MessageManager1 final : public GuiManMessageManager,
                              public PixGuiManMessageManager,
                              public PixGuiManMenuBarListener,
                              public PixGuiManPageUser,
                              public PixVersionedXmlUser
{
public:
    ~MessageManager1() override
    {
        closePage();
        dropData();
        for (GuiManMessageListenerNode* n : listeners_)
            delete n;
        if (bar_ != nullptr)
            bar_->removeBarListener(this);
    }

    // RunModeMixIn
    void startOperating() override
    {
        // Without an environment nothing is fetched or registered. command_ then stays null, and
        // step leaves changed_ set, so messages gather in the tree until a command exists.
        FidInnerScope domain(static_cast<GuiManMessageManager*>(this));
        if (env_ == nullptr)
            return;
        emotions_ = GetGuiManEmotionsGui(env_);
        remoteHuds_ = GetGuiManRemoteHudMan(env_);
        prefs_ = GetClientPreferencesManager(env_);
        clock_ = GetEventTimeClock(env_);
        services_ = GetVersionedXmlServiceMan(env_);
        if (services_ != nullptr)
            command_ = services_->registerCommand(this, true, StringId(u"messageBarData"), 0);
    }
    void stopOperating() override
    {
        FidInnerScope domain(static_cast<GuiManMessageManager*>(this));
        if (services_ != nullptr && command_ != nullptr)
            services_->unregisterCommand(command_);
        // With command_ null, step stops announcing data; what is already in the tree stays there.
        command_ = nullptr;
    }

    // GuiManMessageManager
    void setEnvironment(PixEnvironment* env) override
    {
        env_ = env;
        if (env_ != nullptr) {
            SetGuiManMessageManager(env_, this);
            prefs_ = GetClientPreferencesManager(env_);
        }
    }
    void setMainMenuBar(PixGuiManMenuBar* bar) override
    {
        // The old bar is left before the new one is joined, so only one bar reports to this
        // object. A null bar just detaches.
        if (bar_ != nullptr)
            bar_->removeBarListener(this);
        bar_ = bar;
        if (bar_ != nullptr)
            bar_->addBarListener(this);
    }
    void setPageMaker(PixGuiManPageMaker* maker) override { pages_ = maker; }
    void setPilotDoid(u64 doid) override
    {
        FidInnerScope domain(static_cast<GuiManMessageManager*>(this));
        if (doid == pilot_)
            return;
        closePage();
        dropData();
        // The list is moved out first, because a callback may show a new message and so add to
        // responses_ during the loop. The old tree is already dropped by then, so such a message
        // goes into a fresh one and is kept.
        std::vector<UserResponse> pending;
        pending.swap(responses_);
        for (const UserResponse& r : pending) {
            FidEntryScope userDomain(r.user);
            r.user->onMessageTimedOut(r.id);
        }
        pilot_ = doid;
    }
    void step() override
    {
        FidInnerScope domain(static_cast<GuiManMessageManager*>(this));
        // The page opens only once there is a pilot and a page maker. If the maker returns null,
        // page_ stays null and the next step tries again.
        if (page_ == nullptr && pilot_ != 0 && pages_ != nullptr)
            openPage();
        if (layoutWanted_ && page_ != nullptr) {
            layoutWanted_ = false;
            placePage();
        }
        if (changed_ && services_ != nullptr && command_ != nullptr) {
            // Cleared before the call, so that data added while the service is being told sets the
            // flag again and is announced on the next step.
            changed_ = false;
            services_->onNewXmlDataAvailable(command_);
        }
    }
    PixGuiManMessageManager* messageManager() override { return this; }

    // PixGuiManMessageManager
    u64 showMessage(u32 type, const WChar* text) override { return showMessage(type, text, nullptr, 0, 0.0, nullptr); }
    u64 showMessage(u32 type, const WChar* text, const WChar* const* buttonTexts, int buttonCount, double timeout,
                    PixGuiManMessageUser* user) override
    {
        FidInnerScope domain(static_cast<GuiManMessageManager*>(this));
        const u64 id = nextId_++;
        // Type 9 uses up an id and goes no further: no data is added, and neither user nor
        // listeners are called.
        if (type == 9)
            return id;
        if (text == nullptr)
            text = u"";
        // Settled before the priority is worked out, since the priority depends on the button
        // count.
        if (buttonTexts == nullptr || buttonCount < 0)
            buttonCount = 0;
        const SysMesgMessagePriority priority = SysMesgPriorityFromParts(type, buttonCount);
        const bool immediate = priority == SysMesgMessagePriorityImmediate;
        if (immediate) {
            const double now = clock_ != nullptr ? clock_->time() : 0.0;
            // The time is not renewed when a duplicate is dropped, so the window runs from the
            // last message let through. At the same clock value nothing is dropped; with no clock
            // the time is 0.0 at each call, so no message counts as a duplicate.
            if (now > lastImmediateTime_ && now < lastImmediateTime_ + GuiManMessageDuplicateSeconds &&
                SameText(text, lastImmediateText_)) {
                ZLOG(sLog, 3, u"Dropping immediate message as duplicate\n");
                if (user != nullptr) {
                    FidEntryScope userDomain(user);
                    user->onMessageShown(id);
                }
                return id;
            }
            lastImmediateTime_ = now;
            SnprintfU(lastImmediateText_, GuiManMessageTextLength + 1, u"%s", text);
        }
        if (user != nullptr) {
            // An immediate message takes no answer, so its user hears at once that it was shown.
            // Any other user waits in responses_ until an answer, a timeout, a cancel or a change
            // of pilot.
            if (immediate) {
                FidEntryScope userDomain(user);
                user->onMessageShown(id);
            } else {
                responses_.push_back({id, user});
            }
        }
        bool sound = true;
        // The sound stays on until the preferences have loaded and hold a value other than 0.
        if (prefs_ != nullptr && prefs_->preferencesLoaded())
            sound = prefs_->integerPreference(StringId(u"SysMessageSoundOff")) == 0;

        PoXmlElement* msg = Child(dataRoot(), u"Msg");
        TextChild(msg, u"Type", TypeFromMessageType(type));
        NewXmlElement(msg, u"Priority", u"%u", static_cast<u32>(priority));
        TextChild(msg, u"Text", text);
        NewXmlElement(msg, u"Id", u"%llu", Ull(id));
        NewXmlElement(msg, u"Sound", u"%d", sound ? 1 : 0);
        if (!immediate) {
            PoXmlElement* response = Child(msg, u"Response");
            if (user == nullptr)
                NewXmlElement(response, u"RespNullId", u"%d", 1);
            // These types get a single OK button; the caller's buttons and timeout are not written
            // for the page, though listeners still receive them.
            if (type == 1 || type == 11 || type == 13) {
                TextChild(response, u"Button0", GuiConstantsCommonWordOk.text());
            } else {
                for (int i = 0; i < buttonCount; ++i) {
                    WChar tag[16];
                    SnprintfU(tag, 16, u"Button%d", i);
                    TextChild(response, tag, buttonTexts[i] != nullptr ? buttonTexts[i] : u"");
                }
                if (timeout > 0)
                    NewXmlElement(response, u"Timeout", u"%f", timeout);
            }
        }
        changed_ = true;
        // The loop runs over a copy, so a listener may add another or remove itself while being
        // called. One added now first hears of a later event.
        for (GuiManMessageListenerNode* n : std::vector<GuiManMessageListenerNode*>(listeners_))
            n->listener->onMessage(id, type, text, buttonTexts, buttonCount, timeout);
        return id;
    }
    void cancelMessage(u64 id) override
    {
        FidInnerScope domain(static_cast<GuiManMessageManager*>(this));
        if (id == 0)
            return;
        // The user is dropped without a callback. The page and the listeners are told of the
        // cancel even when nobody was waiting for this id.
        takeResponse(id);
        appendCancel(id);
        for (GuiManMessageListenerNode* n : std::vector<GuiManMessageListenerNode*>(listeners_))
            n->listener->onMessageCancelled(id);
    }
    bool respondToMessage(u64 id, int button) override { return respond(id, button, false); }
    void addAutoAccepted(u32 type) override
    {
        FidInnerScope domain(static_cast<GuiManMessageManager*>(this));
        PoXmlElement* e = Child(dataRoot(), u"AutoAcceptedMsg");
        TextChild(e, u"Type", TypeFromMessageType(type));
        changed_ = true;
    }
    void setMessageBarVisible(bool visible) override
    {
        FidInnerScope domain(static_cast<GuiManMessageManager*>(this));
        if (page_ == nullptr)
            return;
        // This only asks the movie. barVisible_ changes later, when the page reports its stage
        // height.
        page_->setFlashVariable(u"Zamta_MsgBarOpened", visible ? u"1" : u"0");
        layoutWanted_ = true;
    }
    bool messageBarVisible() override { return barVisible_; }
    GuiManMessageListenerNode* addMessageListener(PixGuiManMessageListener* listener) override
    {
        auto* node = ZAMTA_NEW_TAG("GuiManMessageListenerNode", SystemNew, false) GuiManMessageListenerNode{listener};
        listeners_.push_back(node);
        return node;
    }
    void removeMessageListener(GuiManMessageListenerNode* node) override
    {
        auto it = std::find(listeners_.begin(), listeners_.end(), node);
        if (it == listeners_.end())
            return;
        listeners_.erase(it);
        delete node;
    }

    // PixGuiManMenuBarListener
    void onMenuBarStateChanged(bool) override { layoutWanted_ = true; }
    void onMenuBarResized() override { layoutWanted_ = true; }

    // PixGuiManPageUser
    void onPageCommand(PixGuiManPage*, const StringId& command, PoxHttpQuery* query) override
    {
        FidInnerScope domain(static_cast<GuiManMessageManager*>(this));
        if (command.isNull() || query == nullptr)
            return;
        const std::u16string name = command.chars();
        if (name == u"messageBarResponse") {
            u64 id = 0;
            if (!query->numericValue(u"i", &id) || id == 0)
                return;
            if (query->boolValue(u"timeout")) {
                timedOut(id);
                return;
            }
            u64 button = 0;
            query->numericValue(u"button", &button);
            // The cap keeps a huge number from wrapping in the cast: 5000000000 becomes
            // 2147483647.
            respond(id, static_cast<int>(std::min<u64>(button, std::numeric_limits<int>::max())), true);
        } else if (name == u"setStageWidthHeight") {
            u64 height = 0;
            query->numericValue(u"height", &height);
            const bool visible = height != 0;
            // Only a change between zero and nonzero height matters: going from 0 to 30 lays out
            // the emotions bar again, going from 30 to 50 does not.
            if (visible != barVisible_) {
                barVisible_ = visible;
                if (emotions_ != nullptr)
                    emotions_->layOut();
            }
        }
    }
    bool requestPageClose(PixGuiManPage*) override { return false; }

    // PixVersionedXmlUser
    void requestXmlData(PixVersionedXmlServiceMan* manager, VersionedXmlCommand*, VersionedXmlOpenRequest* request, u64,
                        PoxHttpQuery*) override
    {
        FidInnerScope domain(static_cast<GuiManMessageManager*>(this));
        if (root_ == nullptr) {
            manager->onRequestedXmlDataReady(request, nullptr);
            return;
        }
        PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
        document->setRootElement(root_);
        // The document holds the tree from here on. Clearing root_ keeps dropData from deleting it
        // too and makes the next message start a new tree.
        root_ = nullptr;
        manager->onRequestedXmlDataReady(request, document);
        document->release();
    }

private:
    PoXmlElement* dataRoot()
    {
        if (root_ == nullptr) {
            root_ = NewXmlElement();
            root_->setTag(u"MessageBarData");
        }
        return root_;
    }
    void dropData()
    {
        if (root_ != nullptr)
            root_->deleteMe();
        root_ = nullptr;
    }
    void appendCancel(u64 id)
    {
        PoXmlElement* e = Child(dataRoot(), u"CancelMsg");
        NewXmlElement(e, u"Id", u"%llu", Ull(id));
        changed_ = true;
    }
    // Removing the entry means an id can be answered only once. The user is returned for the
    // caller to notify or, as in cancelMessage, to ignore.
    PixGuiManMessageUser* takeResponse(u64 id, bool* found = nullptr)
    {
        for (auto it = responses_.begin(); it != responses_.end(); ++it)
            if (it->id == id) {
                PixGuiManMessageUser* user = it->user;
                responses_.erase(it);
                if (found != nullptr)
                    *found = true;
                return user;
            }
        if (found != nullptr)
            *found = false;
        return nullptr;
    }
    // Returns false when the id was waiting and has now been answered, true when nobody was
    // waiting for it.
    bool respond(u64 id, int button, bool fromPage)
    {
        FidInnerScope domain(static_cast<GuiManMessageManager*>(this));
        bool found = false;
        PixGuiManMessageUser* user = takeResponse(id, &found);
        if (!found)
            return true;
        // An answer from code must also take the message off the page; an answer from the page
        // needs no such notice.
        if (!fromPage)
            appendCancel(id);
        {
            FidEntryScope userDomain(user);
            user->onMessageResponse(id, button);
        }
        for (GuiManMessageListenerNode* n : std::vector<GuiManMessageListenerNode*>(listeners_))
            n->listener->onMessageResponse(id, button);
        return false;
    }
    void timedOut(u64 id)
    {
        bool found = false;
        PixGuiManMessageUser* user = takeResponse(id, &found);
        if (!found)
            return;
        {
            FidEntryScope userDomain(user);
            user->onMessageTimedOut(id);
        }
        for (GuiManMessageListenerNode* n : std::vector<GuiManMessageListenerNode*>(listeners_))
            n->listener->onMessageTimedOut(id);
    }

    void openPage()
    {
        page_ = pages_->createNewGuiWindowPlugin();
        if (page_ == nullptr)
            return;
        // The page's URL is the generic URL "MessageBar"; without that mapping the page goes by
        // its bare name, which the page host knows as its own message bar.
        const StringId url = GenerateGenericUrl(kPageName);
        if (url.isNull() || url.chars()[0] == 0) {
            ZLOG(sLog, 2,
                 u"GuiManMessageManager::openPage - GenerateGenericUrl returned no URL for %s; "
                 u"opening the page by its name\n",
                 kPageName);
            page_->setPluginName(kPageName);
        } else {
            page_->setPluginName(url.chars());
        }
        page_->setPageUser(this);
        page_->setRenderedDepthRank(kPageDepthRank);
        placePage();
    }
    void closePage()
    {
        if (page_ != nullptr)
            page_->close();
        page_ = nullptr;
    }
    // Needs an open page. With a view 600 high, a menu bar of 40 and the emotions bar expanded,
    // above is 40 + 55 + 22 = 117 and the page goes to y 483. A shown remote HUD raises it by its
    // own height.
    void placePage()
    {
        PiUiWindow* view = env_ != nullptr ? GetViewportWindow(env_) : nullptr;
        const int viewHeight = view != nullptr ? view->clientHeight() : 0;
        int above = (bar_ != nullptr ? bar_->barHeight() : 0) + kBarGap;
        if (emotions_ != nullptr && emotions_->emotionsBarExpanded())
            above += kEmotionsBarExpandedHeight;
        if (remoteHuds_ != nullptr && remoteHuds_->remoteHudShown())
            above += remoteHuds_->remoteHudHeight();
        page_->setPosition(0, viewHeight - above);
    }

    PixEnvironment* env_ = nullptr;
    PixGuiManEmotionsGui* emotions_ = nullptr;
    PixGuiManRemoteHudMan* remoteHuds_ = nullptr;
    PixClientPreferencesManager* prefs_ = nullptr;
    PiTimeClock* clock_ = nullptr;
    PixGuiManMenuBar* bar_ = nullptr;
    PixGuiManPageMaker* pages_ = nullptr;
    PixGuiManPage* page_ = nullptr;
    PixVersionedXmlServiceMan* services_ = nullptr;
    VersionedXmlCommand* command_ = nullptr;
    // Data not yet collected by the service, owned here until then; null means there is none.
    PoXmlElement* root_ = nullptr;
    bool changed_ = false;
    bool layoutWanted_ = false;
    bool barVisible_ = false;
    // Starts at 1 because 0 means no message in cancelMessage and in the page's commands.
    u64 nextId_ = 1;
    // Minus infinity keeps the first immediate message from ever counting as a duplicate.
    double lastImmediateTime_ = -std::numeric_limits<double>::infinity();
    WChar lastImmediateText_[GuiManMessageTextLength + 1] = {};
    std::vector<UserResponse> responses_;
    std::vector<GuiManMessageListenerNode*> listeners_;
    u64 pilot_ = 0;
};

} // namespace

// The new object does nothing by itself: it needs setEnvironment, then startOperating, and a page
// maker and a pilot before step opens the page.
GuiManMessageManager* NewGuiManMessageManager()
{
    return ZAMTA_NEW_TAG("GuiManMessageManager", SystemNew, false) MessageManager1();
}
