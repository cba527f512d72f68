/*
 * Turns the entries of the pilot's HUD subtree into HUD objects, of which at most one exists at a
 * time. A login change drops what was held for the previous pilot and requests the new pilot's
 * subtree. Once that has arrived, its entries, and later each entry touched by a change, go
 * through examine(), which compares the entry with its HudRecord and creates, replaces, retries or
 * removes. Callbacks therefore pass on no more than an entry name. Records without a HUD wait in
 * records_, and activateWaiting() offers the free place to the oldest first. The environment has
 * to be set before the manager goes Operating.
 */
#include "GuiMan/GuiManRemoteHudMan.h"

#include "EventApi/PiEventQueue.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "GuiMan/GuiManLogText.h"
#include "GuiMan/GuiManPageFaces.h"
#include "GuiMan/GuiManRemoteHud.h"
#include "LogApi/Log.h"
#include "OidpropCommon/OidpropCommon.h"
#include "Url/PoxUrlGenerator.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/PixClientLoginManager.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>
#include <list>
#include <string>
#include <vector>

static LogFacilityHandle sLog(u"GuiMan");

namespace {

// Kept without a leading slash; the two places that build an absolute path put "/" in front.
constexpr const WChar* kHudsPath = u"p_huds/n_huds";

// The text read whole as a decimal number.
bool Decimal(std::u16string_view text, u64* out)
{
    // 20 digits are the length of the largest u64, 18446744073709551615. Longer text is refused
    // even if its extra digits are leading zeros. *out is written on success only, so a caller has
    // to set its own fallback.
    if (text.empty() || text.size() > 20)
        return false;
    u64 value = 0;
    for (WChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        const u64 digit = static_cast<u64>(c - u'0');
        // Tests for overflow before multiplying. With value 1844674407370955161 a next digit 5
        // gives the limit 1844674407370955161 and passes, producing the largest u64; a digit 6
        // gives the limit 1844674407370955160 and is refused.
        if (value > (~u64{0} - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    *out = value;
    return true;
}

class RemoteHudMan1;

// One entry of the subtree that is or was complete.
struct HudRecord final : PiEventHandler
{
    StringId hudName;
    StringId movie;
    StringId publicName;
    // Null while the record waits, either because another HUD is shown or because its movie has no
    // usable address.
    GuiManRemoteHud* hud = nullptr;
    RemoteHudMan1* owner = nullptr;
    // The pending retry event, or EventIdNull. At most one is pending for a record, and destroy()
    // removes it, because the event calls back into this object.
    unsigned retry = EventIdNull;

    void onEvent(unsigned id) override;
    Name name() override
    {
        Name n;
        n.sprintf(u"GuiManRemoteHudManHud(id=%.100s)", GuiManText(hudName));
        return n;
    }
};

class RemoteHudMan1 final : public GuiManRemoteHudMan,
                            public PixGuiManRemoteHudMan,
                            public PiClientLoginNotify,
                            public PixRequester,
                            public PixOidpropSubtreeUser
{
public:
    // Covers a manager destroyed without having been stopped; after stopOperating() the second run
    // finds nothing left to drop.
    ~RemoteHudMan1() override { dropSubtreeAndClearHuds(); }

    // GuiManRemoteHudMan
    void setEnvironment(PixEnvironment* env) override
    {
        env_ = env;
        if (env_ != nullptr)
            SetGuiManRemoteHudMan(env_, this);
    }
    void setPageMaker(PixGuiManPageMaker* maker) override { pages_ = maker; }
    PixGuiManRemoteHudMan* remoteHudMan() override { return this; }

    // PixGuiManRemoteHudMan
    bool remoteHudShown() override { return active() != nullptr; }
    int remoteHudHeight() override
    {
        HudRecord* record = active();
        return record != nullptr ? record->hud->hudWindowHeight() : 0;
    }

    // PiClientLoginNotify
    void onLoginDoidChange(u64 doid, const WChar*, u64) override
    {
        FidInnerScope domain(static_cast<GuiManRemoteHudMan*>(this));
        // Runs for a logout as well as for a change of pilot, and before pilot_ is replaced, so no
        // HUD or request of the old pilot is left when the new id is stored. A doid of 0 then ends
        // here with nothing requested.
        dropSubtreeAndClearHuds();
        pilot_ = doid;
        if (doid == 0)
            return;
        PixOidpropManager* manager = env_ != nullptr ? GetOidpropManager(env_) : nullptr;
        if (manager == nullptr) {
            ZLOG(sLog, 3, u"GuiManRemoteHudMan: no OidpropManager found in environment, will be disabled\n");
            return;
        }
        const std::u16string path = std::u16string(u"/") + kHudsPath;
        // The request gets the address of loading_ and leaves its result there;
        // onRequestComplete() moves it to subtree_. Until then examine() sees no subtree.
        loading_ = nullptr;
        PixTaskRequest* request = manager->newGetSubtreeRequest(doid, StringId(path.c_str()), StringIdNull, &loading_);
        if (PixTaskRequestAdapter* adapter = GetAutoCausalityTaskRequestAdapter(env_);
            adapter != nullptr && request != nullptr)
            request = adapter->adaptTaskRequest(request);
        if (request == nullptr)
            return;
        // Stored before the start, so that a completion or error arriving during startRequest()
        // clears a pointer that is already set.
        request_ = request;
        request->setRequester(this);
        request->startRequest();
    }

    // PixRequester
    void onRequestComplete() override
    {
        FidInnerScope domain(static_cast<GuiManRemoteHudMan*>(this));
        ZLOG(sLog, 4, u"GuiManRemoteHudMan::onRequestComplete: pilot = %llu, got n_huds subtree\n", GuiManUll(pilot_));
        request_ = nullptr;
        subtree_ = loading_;
        loading_ = nullptr;
        if (subtree_ == nullptr)
            return;
        // The returned id is needed to take this user out again in dropSubtreeAndClearHuds().
        user_ = subtree_->addUser(this);
        PixOidpropNode* root = subtree_->rootNode();
        // The names are collected first and examined afterwards, so the walk by child index is
        // over before HUDs are created.
        std::vector<StringId> names;
        StringId name;
        for (u32 i = 0; root != nullptr && root->getChild(i, &name, nullptr); ++i)
            names.push_back(name);
        for (const StringId& n : names)
            examine(n);
    }
    void onRequestError(int code, const WChar* text) override
    {
        ZLOG(sLog, 3, u"GuiManRemoteHudMan::onRequestError - error getting n_huds for Doid: %llu. Error: %d: %s.\n",
             GuiManUll(pilot_), code, text != nullptr ? text : u"");
        request_ = nullptr;
        // A result already delivered to loading_ when the error comes is given back here, since it
        // never reaches subtree_, the only subtree dropSubtreeAndClearHuds() releases.
        if (loading_ != nullptr)
            loading_->release();
        loading_ = nullptr;
    }

    // PixOidpropSubtreeUser
    void onSubtreeFlagsChanged(PixOidpropSubtree*) override {}
    void onChildSubtreeAdded(PixOidpropSubtree*, const StringId& path) override
    {
        ZLOG(sLog, 4, u"GuiManRemoteHudMan::onChildSubtreeAdded: subtreeName = '%s'\n", GuiManText(path));
        examineHead(path);
    }
    void onChildSubtreeRemoved(PixOidpropSubtree*, const StringId& path) override
    {
        ZLOG(sLog, 4, u"GuiManRemoteHudMan::onChildSubtreeRemoved: subtreeName = '%s'\n", GuiManText(path));
        examineHead(path);
    }
    void onNodeValueChanged(PixOidpropSubtree*, PixOidpropNode* node) override
    {
        const StringId path = node != nullptr ? node->nameRelativeToSubtree() : StringIdNull;
        ZLOG(sLog, 5, u"GuiManRemoteHudMan::onNodeValueChanged: pilot = %llu, node = '%s', value = '%s'\n", GuiManUll(pilot_),
             GuiManText(path), node != nullptr ? GuiManText(node->value()) : u"");
        examineHead(path);
    }
    void onSubtreeReleased(PixOidpropSubtree* subtree) override
    {
        ZLOG(sLog, 3, u"Called GuiManRemoteHudMan::onSubtreeReleased, why?\n");
        // Both pointers are forgotten without removeUser() or release(). The records stay, but
        // examine() then finds no node and treats an entry as incomplete.
        if (subtree == subtree_) {
            subtree_ = nullptr;
            user_ = nullptr;
        }
    }

    // A record's retry event.
    void retry(HudRecord* record)
    {
        FidInnerScope domain(static_cast<GuiManRemoteHudMan*>(this));
        // The event has fired, so its id is forgotten before examine(): that may schedule a new
        // one, which it does only while the field is EventIdNull, or destroy the record, which
        // must not remove a spent event.
        record->retry = EventIdNull;
        examine(record->hudName);
    }

protected:
    void startOperating() override
    {
        if (env_ == nullptr)
            return;
        logins_ = GetClientLoginManager(env_);
        if (logins_ != nullptr)
            registration_ = logins_->addClientLoginNotify(this);
        queue_ = static_cast<PiEventQueue*>(env_->variable(EventQueueEnvName));
    }
    void stopOperating() override
    {
        // Taken off the login manager before the clearing, so that no login change can start a new
        // request after it.
        if (logins_ != nullptr)
            logins_->removeClientLoginNotify(registration_);
        logins_ = nullptr;
        dropSubtreeAndClearHuds();
    }

private:
    HudRecord* active()
    {
        // Relies on at most one record having a HUD; examine() keeps that by asking active()
        // before it makes one.
        for (HudRecord* r : records_)
            if (r->hud != nullptr)
                return r;
        return nullptr;
    }
    HudRecord* find(const StringId& name)
    {
        for (HudRecord* r : records_)
            if (r->hudName == name)
                return r;
        return nullptr;
    }

    // Reduces a changed path to the entry it belongs to: "1234_radio/public" and
    // "1234_radio/n_valid" both lead to an examination of "1234_radio". The parts of an entry may
    // thus arrive in any order, and the one that completes it brings up the HUD.
    void examineHead(const StringId& path)
    {
        StringId head;
        StringId rest;
        OidpropSplitPathIntoHeadAndRest(path, &head, &rest);
        examine(head);
    }

    // Brings one entry's record in line with the subtree as it is now. It can be called at any
    // time and repeatedly: an unchanged entry whose HUD is shown is left alone.
    void examine(const StringId& name)
    {
        if (name.isNull())
            return;
        HudRecord* record = find(name);
        PixOidpropNode* root = subtree_ != nullptr ? subtree_->rootNode() : nullptr;
        PixOidpropNode* node = root != nullptr ? root->child(name) : nullptr;
        StringId movie;
        StringId publicName;
        u64 publicOid = 0;
        bool complete = false;
        // Complete means a movie as the node's value, a "public" child whose value splits into
        // object id and name, and an "n_valid" child. Without a subtree the node is null and the
        // entry counts as incomplete.
        if (node != nullptr && !node->value().isNull()) {
            movie = node->value();
            PixOidpropNode* locator = node->child(StringId(u"public"));
            complete = locator != nullptr &&
                       OidpropSplitLocatorIntoOidAndName(locator->value(), &publicOid, &publicName) &&
                       OidpropChildSubtreeNodeExists(node, StringId(u"n_valid"));
        }
        // Records exist for complete entries only, so an incomplete one loses its record, and its
        // HUD with it. Waiting records are tried only if that HUD was the shown one, since
        // otherwise no place became free.
        if (!complete) {
            if (record != nullptr) {
                ZLOG(sLog, 4,
                     u"GuiManRemoteHudMan::examineGuiManRemoteHud: name = '%s', hud exists but is not complete and current, removing\n",
                     GuiManText(name));
                const bool wasActive = record->hud != nullptr;
                destroy(record);
                if (wasActive)
                    activateWaiting();
            }
            return;
        }
        if (record == nullptr) {
            ZLOG(sLog, 4,
                 u"GuiManRemoteHudMan::examineGuiManRemoteHud: name = '%s', hud is complete and current but does not exist, creating\n",
                 GuiManText(name));
            record = add(name, movie, publicName);
        } else if (!(record->movie == movie) || !(record->publicName == publicName)) {
            ZLOG(sLog, 4,
                 u"GuiManRemoteHudMan::examineGuiManRemoteHud: name = '%s', hud is complete and current but does not match existing hud, destroying existing\n",
                 GuiManText(name));
            // A changed movie or public name replaces the whole record. The waiting records get
            // their chance before the new one is added, so a changed entry can lose the place to
            // an older waiting one, and it goes to the newest end of the list.
            destroy(record);
            activateWaiting();
            record = add(name, movie, publicName);
        } else if (record->hud != nullptr) {
            return;
        }
        if (record->hud != nullptr)
            return;
        StringId url;
        if (GuiManRemoteHudMovieValueAllowed(movie))
            url = GenerateLocalResourceUrl(movie.chars());
        else
            ZLOG(sLog, 2, u"GuiManRemoteHudMan: HUD '%s' refused: movie \"%s\" is no installed resource\n", GuiManText(name),
                 GuiManText(movie));
        // No address yet. An allowed movie is looked up again after the retry delay, and again
        // after that as long as the address is missing. A refused movie gets no retry; a later
        // change to its entry has it examined anew.
        if (url.isNull() || url.chars()[0] == 0) {
            if (GuiManRemoteHudMovieValueAllowed(movie) && queue_ != nullptr && record->retry == EventIdNull)
                record->retry = queue_->addEventWithDelay(record, GuiManRemoteHudRetrySeconds);
            return;
        }
        // Another HUD has the place. The record stays listed without one, and activateWaiting()
        // returns to it when the place is free.
        if (active() != nullptr)
            return;
        const GuiManRemoteHudName split = GuiManRemoteHudSplitName(name);
        // For the entry "1234_radio" this gives "/p_huds/n_huds/1234_radio/n_private", cut to at
        // most 192 characters.
        std::u16string privatePath = std::u16string(u"/") + kHudsPath + u"/" + GuiManText(name) + u"/n_private";
        privatePath.resize(std::min<size_t>(privatePath.size(), 192));
        GuiManRemoteHud* hud = NewGuiManRemoteHud();
        hud->setEnvironment(env_);
        hud->setPageMaker(pages_);
        hud->setFlashMovie(url);
        hud->setPublicTree(publicOid, publicName);
        hud->setPrivateTree(pilot_, StringId(privatePath.c_str()));
        hud->setHudOwnerOid(split.owner);
        hud->setHudId(split.id);
        hud->setDocked(true);
        hud->setAuthDoid(pilot_);
        // Recorded before the HUD is started, so that active() already finds it if the start leads
        // back into the manager.
        record->hud = hud;
        hud->setRunMode(RunModeOperating);
    }

    HudRecord* add(const StringId& name, const StringId& movie, const StringId& publicName)
    {
        HudRecord* record = ZAMTA_NEW(HudRecord)();
        record->hudName = name;
        record->movie = movie;
        record->publicName = publicName;
        record->owner = this;
        // New records go to the front; activateWaiting() reads from the back to meet the oldest
        // first.
        records_.push_front(record);
        return record;
    }

    void destroy(HudRecord* record)
    {
        // Leaves the list first, so find() and active() no longer meet the record while its HUD is
        // being deleted. The pending event goes before the record, because it would call a deleted
        // handler.
        records_.remove(record);
        if (record->retry != EventIdNull && queue_ != nullptr)
            queue_->removeEvent(record->retry);
        if (record->hud != nullptr)
            record->hud->deleteMe();
        delete record;
    }

    // From the oldest record to the newest, until one has its HUD.
    void activateWaiting()
    {
        // Works on copied names and looks each up again, because examine() can remove and add
        // records, which would invalidate an iterator into the list.
        std::vector<StringId> names;
        for (auto it = records_.rbegin(); it != records_.rend(); ++it)
            names.push_back((*it)->hudName);
        for (const StringId& name : names) {
            HudRecord* record = find(name);
            if (record == nullptr)
                continue;
            if (record->hud == nullptr)
                examine(name);
            if (active() != nullptr)
                return;
        }
    }

    void dropSubtreeAndClearHuds()
    {
        ZLOG(sLog, 4, u"GuiManRemoteHudMan::dropSubtreeAndClearHuds\n");
        // Each pointer is cleared before the call that gives its object up, so a callback during
        // that call finds the manager already without it. The records go before the subtree, and
        // this user is removed from the subtree before the reference is released.
        if (request_ != nullptr) {
            PixTaskRequest* request = request_;
            request_ = nullptr;
            request->cancelRequest();
        }
        while (!records_.empty())
            destroy(records_.front());
        if (subtree_ != nullptr) {
            PixOidpropSubtree* subtree = subtree_;
            subtree_ = nullptr;
            subtree->removeUser(user_);
            user_ = nullptr;
            subtree->release();
        }
    }

    PixEnvironment* env_ = nullptr;
    PixGuiManPageMaker* pages_ = nullptr;
    PixClientLoginManager* logins_ = nullptr;
    unsigned registration_ = 0;
    PiEventQueue* queue_ = nullptr;
    u64 pilot_ = 0;
    PixTaskRequest* request_ = nullptr;
    PixOidpropSubtree* loading_ = nullptr;
    PixOidpropSubtree* subtree_ = nullptr;
    OidpropUserId user_ = nullptr;
    std::list<HudRecord*> records_;
};

void HudRecord::onEvent(unsigned)
{
    owner->retry(this);
}

} // namespace

GuiManRemoteHudName GuiManRemoteHudSplitName(const StringId& name)
{
    GuiManRemoteHudName split;
    const std::u16string_view text(GuiManText(name));
    const size_t underscore = text.find(u'_');
    // Splits at the first underscore, so "12_a_b" gives owner 12 and id "a_b". Without an
    // underscore the length is npos and the whole name is the owner part. "_radio" has an empty
    // owner part, which Decimal() refuses.
    const std::u16string_view owner = text.substr(0, underscore);
    if (underscore != std::u16string_view::npos)
        split.id = StringId(std::u16string(text.substr(underscore + 1)).c_str());
    else
        split.id = StringId(u"");
    if (!Decimal(owner, &split.owner)) {
        split.owner = 0;
        ZLOG(sLog, 2, u"GuiManRemoteHudMan: HUD name '%s' has no decimal owner; owner 0\n", GuiManText(name));
    }
    return split;
}

bool GuiManRemoteHudMovieValueAllowed(const StringId& value)
{
    const std::u16string_view text(GuiManText(value));
    if (text.empty() || text.front() == u'/' || text.front() == u'\\')
        return false;
    // The colon rules out schemes and drive letters, the backslash the other path separator.
    for (WChar c : text)
        if (c < 0x20 || c == 0x7f || c == u'\\' || c == u':')
            return false;
    size_t start = 0;
    // Compares whole elements, so "a/../b" is refused while "a..b/c" passes. After a trailing
    // slash start equals the size: substr() is still valid there, gives an empty element, and the
    // loop ends.
    while (start <= text.size()) {
        const size_t slash = text.find(u'/', start);
        const std::u16string_view element = text.substr(start, slash == std::u16string_view::npos ? slash : slash - start);
        if (element == u"..")
            return false;
        if (slash == std::u16string_view::npos)
            break;
        start = slash + 1;
    }
    return true;
}

GuiManRemoteHudMan* NewGuiManRemoteHudMan()
{
    return ZAMTA_NEW(RemoteHudMan1)();
}
