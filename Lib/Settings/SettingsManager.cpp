/*
 * Keeps display, media and per-song values in memory, loads them from the pilot's preference
 * subtree and writes changes back. setPilotDoid starts a SettingsManagerLoad, whose completion
 * hands the tree to onLoaded; that feeds the stored switches and the detail level through the
 * ordinary setters with saving off. A setter writes to the tree if asked to and if there is one,
 * then updates settings_ and tells the users, so the object also works without a tree.
 * SettingsManagerTreeWatch clears tree_ when the subtree goes away on its own.
 */
#include "Settings/SettingsManager.h"

#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "Settings/ClientPreferencesManager.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>
#include <string>

namespace {

// These names are the keys in the stored subtree. Changing one loses the values already saved
// under it.
const WChar* SettingName(u32 id)
{
    switch (id) {
    case SettingDetail:
        return u"detail";
    case SettingMovieOn:
        return u"movieOn";
    case SettingMusicOn:
        return u"musicOn";
    case SettingSecondMovieThreadOn:
        return u"secondMovieThreadOn";
    case SettingStickyOn:
        return u"stickyOn";
    case SettingMoviestickyOn:
        return u"moviestickyOn";
    case SettingWeatherOn:
        return u"weatherOn";
    case SettingWaterOn:
        return u"waterOn";
    default:
        return u"";
    }
}

// The path below the subtree's root: song 7 gives "songIdVals/7".
std::u16string SongName(u64 songId)
{
    WChar text[500];
    SnprintfU(text, 500, u"%s/%llu", u"songIdVals", static_cast<unsigned long long>(songId));
    return text;
}

// The node's value read as a signed decimal number; false without one.
bool NodeNumber(PixOidpropNode* node, s64* out)
{
    if (node == nullptr)
        return false;
    const StringId value = node->value();
    if (value.isNull())
        return false;
    const WChar* p = value.chars();
    bool negative = false;
    if (*p == u'-') {
        negative = true;
        ++p;
    }
    s64 number = 0;
    bool digits = false;
    // The bound is checked before each multiplication: a number below 2^50, times ten plus nine,
    // still fits well within s64. Longer digit strings are cut off there. "-12" goes 1, 12 and is
    // negated at the end; text after the digits is ignored.
    for (; *p >= u'0' && *p <= u'9' && number < (s64{1} << 50); ++p) {
        number = number * 10 + (*p - u'0');
        digits = true;
    }
    // A lone "-" or plain text has no digits and leaves *out untouched.
    if (!digits)
        return false;
    *out = negative ? -number : number;
    return true;
}

}  // namespace

struct SettingsManagerUserNode final : FidTerminationWatch::Context
{
    SettingsManagerUserNode(SettingsManager* owner, PixSettingsManagerUser* user) : owner(owner), user(user)
    {
        watch.setContext(this);
        watch.watch(user);
    }
    ~SettingsManagerUserNode() { watch.watch(nullptr); }
    void onWatchedFidTerminated() override
    {
        SettingsManager* manager = owner;
        PixSettingsManagerUser* gone = user;
        // removeUser destroys this node, so no member may be used after the call.
        manager->removeUser(gone);
    }
    SettingsManager* owner;
    PixSettingsManagerUser* user;
    FidTerminationWatch watch;
};

template <class F>
void SettingsManager::tellUsers(F call)
{
    // Works over a copy, since a user may add or remove users from its callback. Each one is
    // looked up again in users_ before its call, so a user that left during the round is not
    // called.
    std::vector<PixSettingsManagerUser*> targets;
    for (const auto& node : users_)
        targets.push_back(node->user);
    for (PixSettingsManagerUser* user : targets) {
        bool listed = false;
        for (const auto& node : users_)
            listed = listed || node->user == user;
        if (listed)
            FidGuardedCall(user, [&] { call(user); });
    }
}

// The load of the pilot's tree.
class SettingsManagerLoad final : public PixRequester
{
public:
    explicit SettingsManagerLoad(SettingsManager* owner) : owner_(owner) {}
    // The object deletes itself before onLoaded runs, so owner and tree are copied out first.
    // load_ is cleared as well: a user told of a loaded setting may call setPilotDoid, which would
    // otherwise cancel a deleted load.
    void onRequestComplete() override
    {
        SettingsManager* owner = owner_;
        PixOidpropSubtree* tree = tree_;
        owner->load_ = nullptr;
        delete this;
        owner->onLoaded(tree);
    }
    // The values in memory stay as they are and no user is told.
    void onRequestError(int, const WChar*) override
    {
        owner_->load_ = nullptr;
        delete this;
    }
    // Deletes the object, so the caller's pointer is dead afterwards.
    void cancel()
    {
        if (request_ != nullptr)
            request_->cancelRequest();
        delete this;
    }

    PixOidpropSubtree* tree_ = nullptr;
    PixTaskRequest* request_ = nullptr;

private:
    SettingsManager* owner_;
};

// Forgets the tree when it goes away before the store releases it.
class SettingsManagerTreeWatch final : public PixOidpropSubtreeUser
{
public:
    explicit SettingsManagerTreeWatch(SettingsManager* owner) : owner_(owner) {}
    void onSubtreeFlagsChanged(PixOidpropSubtree*) override {}
    void onChildSubtreeAdded(PixOidpropSubtree*, const StringId&) override {}
    void onChildSubtreeRemoved(PixOidpropSubtree*, const StringId&) override {}
    // Later changes in the tree are not taken over: settings_ holds what the load or a setter put
    // there.
    void onNodeValueChanged(PixOidpropSubtree*, PixOidpropNode*) override {}
    void onSubtreeReleased(PixOidpropSubtree* subtree) override
    {
        // A release begun by releaseTree does not match, because that clears tree_ first.
        if (subtree == owner_->tree_) {
            owner_->tree_ = nullptr;
            owner_->treeUser_ = nullptr;
        }
    }

private:
    SettingsManager* owner_;
};

SettingsManager::SettingsManager() : treeWatch_(std::make_unique<SettingsManagerTreeWatch>(this)) {}

// This body runs before the members are destroyed, so treeWatch_ still exists while releaseTree
// takes it off the tree.
SettingsManager::~SettingsManager()
{
    if (load_ != nullptr)
        load_->cancel();
    releaseTree();
}

// A null environment is stored but leaves the oidprop manager as it was. Any other replaces a
// manager set earlier, so an override through setOidpropManager has to come afterwards.
void SettingsManager::setEnvironment(PixEnvironment* environment)
{
    environment_ = environment;
    if (environment == nullptr)
        return;
    environment->setVariable(GetStringId(u"SettingsManager"), this);
    oidprops_ = GetOidpropManager(environment);
}

void SettingsManager::setOidpropManager(PixOidpropManager* manager)
{
    oidprops_ = manager;
}

void SettingsManager::releaseTree()
{
    if (tree_ != nullptr) {
        PixOidpropSubtree* tree = tree_;
        tree_ = nullptr;
        if (treeUser_ != nullptr)
            tree->removeUser(treeUser_);
        treeUser_ = nullptr;
        tree->release();
    }
}

void SettingsManager::setPilotDoid(u64 doid)
{
    doid_ = doid;
    if (doid == 0 || oidprops_ == nullptr)
        return;
    releaseTree();
    if (load_ != nullptr)
        load_->cancel();
    // Created before the request because the request delivers the tree through &load->tree_; the
    // load has to stay alive until the request ends or is cancelled.
    auto* load = ZAMTA_NEW(SettingsManagerLoad)(this);
    PixTaskRequest* request = oidprops_->newGetSubtreeRequest(doid, GetStringId(PreferencesSubtreeName), StringId(), &load->tree_);
    if (request == nullptr) {
        delete load;
        return;
    }
    if (PixTaskRequestAdapter* adapter = environment_ != nullptr ? GetAutoCausalityTaskRequestAdapter(environment_) : nullptr)
        request = adapter->adaptTaskRequest(request);
    load->request_ = request;
    // Set before the start, since a load that ends inside startRequest clears load_ and deletes
    // itself.
    load_ = load;
    request->setRequester(load);
    request->startRequest();
}

void SettingsManager::onLoaded(PixOidpropSubtree* tree)
{
    tree_ = tree;
    if (tree == nullptr)
        return;
    treeUser_ = tree->addUser(treeWatch_.get());
    // The order of this list is the order in which users hear the values, whatever the order in
    // the tree.
    for (u32 id : {SettingDetail, SettingMovieOn, SettingMusicOn, SettingSecondMovieThreadOn, SettingWeatherOn,
                   SettingWaterOn, SettingStickyOn, SettingMoviestickyOn}) {
        s64 number = 0;
        // A missing or non-numeric node keeps the current value and tells nobody.
        if (!NodeNumber(tree->rootNode()->child(GetStringId(SettingName(id))), &number))
            continue;
        if (id == SettingDetail)
            setDetail(static_cast<int>(number), false);
        else
            setBool(id, number != 0, false);
    }
}

// The answer goes to the null requester, so the value in memory stands whether or not the update
// is accepted.
void SettingsManager::write(const WChar* name, const WChar* value)
{
    if (tree_ == nullptr)
        return;
    OidpropUpdate update;
    update.type = 2;
    update.path = GetStringId(name);
    update.value = GetStringId(value);
    if (PixTaskRequest* request = tree_->newUpdateRequest(&update, 1)) {
        request->setRequester(PixRequester::null());
        request->startRequest();
    }
}

int SettingsManager::getDetail()
{
    const auto it = settings_.find(SettingDetail);
    // Detail is 3 until a load or a setter provides a value.
    return it != settings_.end() ? static_cast<int>(it->second.intValue) : 3;
}

// Saving without a tree is skipped and the change stays local. The value is stored before users
// are told, so a getter called from their callback returns the new one. Setting the same value
// again is written and told again.
void SettingsManager::setDetail(int value, bool save)
{
    if (save && tree_ != nullptr) {
        WChar text[32];
        SnprintfU(text, 32, u"%d", value);
        write(SettingName(SettingDetail), text);
    }
    settings_[SettingDetail] = {false, false, value};
    tellUsers([&](PixSettingsManagerUser* user) { user->onIntegerSettingChanged(SettingDetail, value); });
}

bool SettingsManager::getBool(u32 id)
{
    const auto it = settings_.find(id);
    // A switch counts as on until a load or a setter says otherwise.
    return it != settings_.end() ? it->second.boolValue : true;
}

void SettingsManager::setBool(u32 id, bool value, bool save)
{
    if (save && tree_ != nullptr)
        write(SettingName(id), value ? u"1" : u"0");
    // The integer field mirrors the switch as 1 or 0.
    settings_[id] = {true, value, value ? 1 : 0};
    tellUsers([&](PixSettingsManagerUser* user) { user->onBoolSettingChanged(id, value); });
}

bool SettingsManager::getMovieOn() { return getBool(SettingMovieOn); }
void SettingsManager::setMovieOn(bool value, bool save) { setBool(SettingMovieOn, value, save); }
bool SettingsManager::getMusicOn() { return getBool(SettingMusicOn); }
void SettingsManager::setMusicOn(bool value, bool save) { setBool(SettingMusicOn, value, save); }
bool SettingsManager::getSecondMovieThreadOn() { return getBool(SettingSecondMovieThreadOn); }
void SettingsManager::setSecondMovieThreadOn(bool value, bool save) { setBool(SettingSecondMovieThreadOn, value, save); }
bool SettingsManager::getWeatherOn() { return getBool(SettingWeatherOn); }
void SettingsManager::setWeatherOn(bool value, bool save) { setBool(SettingWeatherOn, value, save); }
bool SettingsManager::getWaterOn() { return getBool(SettingWaterOn); }
void SettingsManager::setWaterOn(bool value, bool save) { setBool(SettingWaterOn, value, save); }
bool SettingsManager::getStickyOn() { return getBool(SettingStickyOn); }
void SettingsManager::setStickyOn(bool value, bool save) { setBool(SettingStickyOn, value, save); }
bool SettingsManager::getMoviestickyOn() { return getBool(SettingMoviestickyOn); }
void SettingsManager::setMoviestickyOn(bool value, bool save) { setBool(SettingMoviestickyOn, value, save); }

// There is no save flag: the value is written whenever a tree is there and remembered in any case.
// Users are not told about song values.
void SettingsManager::setSongIdVal(int value, u64 songId)
{
    if (tree_ != nullptr) {
        // Song values are signed; "%d" keeps a negative value readable.
        WChar text[32];
        SnprintfU(text, 32, u"%d", value);
        write(SongName(songId).c_str(), text);
    }
    songs_[songId] = value;
}

// A remembered value wins over the tree. One read from the tree is remembered too, while a miss
// returns 0 without being stored, so a tree loaded later can still supply it.
int SettingsManager::getSongIdVal(u64 songId)
{
    const auto it = songs_.find(songId);
    if (it != songs_.end())
        return it->second;
    s64 number = 0;
    if (tree_ != nullptr && NodeNumber(tree_->rootNode()->child(GetStringId(SongName(songId).c_str())), &number)) {
        songs_[songId] = static_cast<int>(number);
        return static_cast<int>(number);
    }
    return 0;
}

// Adding a user twice has no effect. Current values are not replayed, so a new user has to read
// them through the getters.
void SettingsManager::addUser(PixSettingsManagerUser* user)
{
    for (const auto& node : users_)
        if (node->user == user)
            return;
    users_.push_back(std::make_unique<SettingsManagerUserNode>(this, user));
}

void SettingsManager::removeUser(PixSettingsManagerUser* user)
{
    users_.remove_if([&](const std::unique_ptr<SettingsManagerUserNode>& node) { return node->user == user; });
}
