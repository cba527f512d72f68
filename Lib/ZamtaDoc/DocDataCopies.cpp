// A document's copies: the holders kept in its object properties, giving, updating and deleting
// copies, inviting the holders into one conversation, the raffle among them, the listing with the
// author's skill, and the data-warehouse facts of document events.
#include "ZamtaDoc/DocData.h"

#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Rnd/RndIsaac.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "UnicodeApi/StdlibU.h"
#include "UnicodeTextFilters/Ucs2ToUtf8Filter.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaDoc/PixZamtaDocElement.h"

#include <string>

namespace {

// Drives work on a record's copies through polled events. A public method checks its
// preconditions, marks a state field and queues an event; pollCopies then starts the work and, on
// a later poll, tells the users it has ended. Requests over the holder list go out one at a time,
// and onCopyAnswer moves holderIndex_ on and starts the next. Polls and answers share only the
// state fields, so a path that gives up must also set them back, or the event would go on waiting.
// The raffle and the facts run at once, without an event.
LogFacilityHandle sLog(u"ZamtaDoc");

constexpr size_t ListingTextLength = 126;
constexpr int ListingTypeZamtaDoc = 17;

// Steps used by both copiesState_ and holdersCallState_. The first poll that sees Asked starts the
// work, Running keeps later polls from starting it again, and Idle lets the poll tell the users
// that it is over.
enum : int
{
    SubIdle = 0,
    SubAsked = 1,
    SubRunning = 2,
};

// Got and Failed both let a listing go ahead; only Got makes sendListing add the AuthorSkill
// field. pollCopies asks for the skill only in NotAsked, so a second listing uses the earlier
// outcome.
enum : int
{
    SkillNotAsked = 0,
    SkillRunning = 1,
    SkillGot = 2,
    SkillFailed = 3,
};

// Add, Refresh and Remove hold the wish left by listZamtaDoc. sendListing turns it into Running,
// and the answer, good or bad, into Idle, which is what the poll waits for.
enum : int
{
    ListingIdle = 0,
    ListingAdd = 1,
    ListingRefresh = 2,
    ListingRemove = 3,
    ListingRunning = 4,
};

// The buffer holds 256 units, enough for the property names, numbers and short markup lines built
// here. Titles and other free text do not pass through it: sendListing appends them to the body
// directly.
std::u16string Format(const WChar* format, const auto&... args)
{
    WChar text[256];
    SnprintfU(text, 256, format, args...);
    return text;
}

// A listing field's text, cut to its length.
std::u16string ListingText(const WChar* text)
{
    // Null text becomes an empty string, so an absent title still gives a valid, empty field. The
    // limit counts UTF-16 units before escaping: 130 units are cut to 126, and escaping may then
    // make the sent text longer.
    std::u16string cut = text != nullptr ? text : u"";
    if (cut.size() > ListingTextLength)
        cut.resize(ListingTextLength);
    return cut;
}

// One row for a fact code. The row's position in the table is also the position of its handle in
// DocFactHandle.
struct FactType
{
    u32 code;
    const WChar* description;
    const WChar* sample;
};

// Finds the handle by linear search and gives nullptr for a code without a row. The first call
// with any code registers all the rows.
RegisteredFactData* DocFactHandle(u32 code)
{
    static const FactType types[] = {
        {188, u"ZamtaDoc:ReadInTheWorld",
         u"ownerDoid=20100010&doid=301000030&reader=40100010&isNewReader=1&storyKitDoid=2"},
        {189, u"ZamtaDoc:ReadInTheMenu",
         u"ownerDoid=20100010&doid=301000030&reader=40100010&readerIsOwner=1&storyKitDoid=2"},
        {191, u"ZamtaDoc:TakeACopy",
         u"ownerDoid=20100010&doid=301000030&receiver=40100010&readerIsOwner=1&storyKitDoid=2"},
        {193, u"ZamtaDoc:EditDoc", u"ownerDoid=20100010&doid=301000030&storyKitDoid=1"},
        {280, u"ZamtaDoc:ZamtaDocFinished",
         u"ownerDoid=20100010&doid=301000030&reader=40100010&readerIsOwner=1&storyKitDoid=2"},
        {281, u"ZamtaDoc:ZamtaDocClueWrongAnswer",
         u"ownerDoid=20100010&doid=301000030&reader=40100010&readerIsOwner=1&storyKitDoid=2"},
        {282, u"ZamtaDoc:ZamtaDocClueRightAnswer",
         u"ownerDoid=20100010&doid=301000030&reader=40100010&readerIsOwner=1&storyKitDoid=2"},
    };
    static RegisteredFactData* handles[std::size(types)] = {};
    // A function-local static is initialised once, even with several threads calling, so the rows
    // are registered a single time. The lambda fills handles[i] from types[i], which keeps the two
    // arrays parallel for the search below.
    static const bool registered = [] {
        FidSystemScope system;
        for (size_t i = 0; i < std::size(types); ++i)
            handles[i] = RegisterFactType(types[i].code, types[i].description, types[i].sample,
                                          DataWarehouseFactOriginClient);
        return true;
    }();
    (void)registered;
    for (size_t i = 0; i < std::size(types); ++i)
        if (types[i].code == code)
            return handles[i];
    return nullptr;
}

// Registered with the data-warehouse fact table when the library loads.
const bool sFactTypesRegistered = DocFactHandle(0) == nullptr;

}  // namespace

// --- Operations --------------------------------------------------------------------------------------

DocDataUserNotifyData* DocData::loadCopies(PiEventQueue* queue)
{
    FidInnerScope scope(this);
    if (holdersLoaded_ != 0) {
        ZLOG(sLog, 2, u"tag=d14bb979 Copy holders already loaded");
        return nullptr;
    }
    state_ = DocDataStateCopiesPending;
    return newEvent(queue, DocDataOpLoadCopies, false, 0);
}

// Two fields are set on purpose. copiesState_ makes the poll start the chain once, while state_
// stays at CopiesPending until the last copy is handled and deleteNextCopy sets Ready.
DocDataUserNotifyData* DocData::deleteCopies(PiEventQueue* queue)
{
    FidInnerScope scope(this);
    if (holdersLoaded_ == 0) {
        ZLOG(sLog, 2, u"tag=95e2783c Copy holders are not loaded");
        return nullptr;
    }
    state_ = DocDataStateCopiesPending;
    copiesState_ = SubAsked;
    return newEvent(queue, DocDataOpDeleteCopies, false, 0);
}

// The receiver travels with the event and reaches giveACopyInternal at the poll. The number of
// links left is checked there, not here, so an event is queued even when no link is free.
DocDataUserNotifyData* DocData::giveACopy(PiEventQueue* queue, u64 receiverDoid)
{
    FidInnerScope scope(this);
    if (holdersLoaded_ == 0) {
        ZLOG(sLog, 2, u"tag=95e2783c Copy holders are not loaded");
        return nullptr;
    }
    state_ = DocDataStateCopiesPending;
    return newEvent(queue, DocDataOpGiveACopy, false, receiverDoid);
}

// Unlike deleting, this leaves state_ alone: progress is kept in copiesState_ only, and the record
// stays Ready for other operations that need it.
DocDataUserNotifyData* DocData::updateCopies(PiEventQueue* queue)
{
    FidInnerScope scope(this);
    if (holdersLoaded_ == 0) {
        ZLOG(sLog, 2, u"tag=95e2783c Copy holders are not loaded");
        return nullptr;
    }
    copiesState_ = SubAsked;
    return newEvent(queue, DocDataOpUpdateCopies, false, 0);
}

DocDataUserNotifyData* DocData::callHolders(PiEventQueue* queue)
{
    FidInnerScope scope(this);
    if (holdersLoaded_ == 0) {
        ZLOG(sLog, 2, u"tag=95e2783c Copy holders are not loaded");
        return nullptr;
    }
    holdersCallState_ = SubAsked;
    return newEvent(queue, DocDataOpCallHolders, false, 0);
}

// Chooses the request from two facts, whether the record has a category in its ListingsCategory
// element and whether the caller wants it listed. Listed and add gives a refresh, listed without
// add a removal, unlisted with add a new listing. Unlisted without add leaves nothing to do, so
// null is returned and no event is queued.
DocDataUserNotifyData* DocData::listZamtaDoc(PiEventQueue* queue, bool add, const WChar* category)
{
    FidInnerScope scope(this);
    if (def_ == nullptr) {
        logNoDef(u"listZamtaDoc");
        return nullptr;
    }
    if (state_ != DocDataStateReady) {
        ZLOG(sLog, 2, u"tag=7470d0e1 Cannot list zamtaDoc that was not completely loaded");
        return nullptr;
    }
    listingCategory_ = category != nullptr ? category : u"";
    const WChar* listedIn = elementText(u"ListingsCategory");
    const bool listed = listedIn != nullptr && *listedIn != 0;
    // The definition's refusal blocks adding and refreshing only. A record that is already listed
    // can still be removed.
    if (!def_->couldBeListed() && add) {
        ZLOG(sLog, 2, u"tag=e9766750 Cannot list this zamtaDoc");
        return nullptr;
    }
    if (listed)
        listingState_ = add ? ListingRefresh : ListingRemove;
    else if (add)
        listingState_ = ListingAdd;
    else
        return nullptr;
    return newEvent(queue, DocDataOpListZamtaDoc, false, 0);
}

// Returns true when the operation is over and its users have been told, false to be polled again.
// The finished state is tested before the work is started, so work that ends at once, such as an
// empty holder list, is reported at the next poll.
bool DocData::pollCopies(int operation, u64 receiver)
{
    switch (operation) {
    case DocDataOpLoadCopies:
        if (state_ == DocDataStateReady) {
            tellUsers([&](PixDocDataUser* u) { u->onDocDataCopyHolderLoadSuccess(this); });
            return true;
        }
        if (state_ == DocDataStateCopiesPending)
            readHoldersFromOidprops();
        return false;
    case DocDataOpDeleteCopies:
        if (state_ == DocDataStateReady) {
            tellUsers([&](PixDocDataUser* u) { u->onDocDataCopiesDeleted(this); });
            return true;
        }
        if (state_ == DocDataStateCopiesPending && copiesState_ == SubAsked) {
            holderIndex_ = 0;
            copiesState_ = SubRunning;
            deleteNextCopy();
        }
        return false;
    case DocDataOpGiveACopy:
        // Ready is also where a refused or failed request ends, so the users get this same call
        // then.
        if (state_ == DocDataStateReady) {
            tellUsers([&](PixDocDataUser* u) { u->onDocDataCopyGiven(this, 0, 0, 0, 0); });
            return true;
        }
        // giveACopyInternal leaves CopiesPending on all its paths, so later polls cannot send the
        // request a second time.
        if (state_ == DocDataStateCopiesPending)
            giveACopyInternal(receiver);
        return false;
    case DocDataOpUpdateCopies:
        if (copiesState_ == SubIdle) {
            tellUsers([&](PixDocDataUser* u) { u->onDocDataCopiesUpdated(this); });
            return true;
        }
        if (copiesState_ == SubAsked) {
            holderIndex_ = 0;
            updateNextCopy();
        }
        return false;
    case DocDataOpCallHolders:
        if (holdersCallState_ == SubIdle) {
            tellUsers([&](PixDocDataUser* u) { u->onDocDataHoldersCalled(this); });
            return true;
        }
        if (holdersCallState_ == SubAsked) {
            holderIndex_ = 0;
            conversationStarted_ = false;
            callNextHolder();
        }
        return false;
    case DocDataOpListZamtaDoc:
        // The skill comes first because sendListing puts it into the body. While it is being
        // fetched neither test matches and the poll just waits.
        if (skillState_ == SkillNotAsked) {
            askAuthorSkill();
            return false;
        }
        if (skillState_ == SkillGot || skillState_ == SkillFailed) {
            if (listingState_ == ListingIdle) {
                tellUsers([&](PixDocDataUser* u) { u->onDocDataListed(this); });
                return true;
            }
            if (listingState_ != ListingRunning)
                sendListing();
        }
        return false;
    default:
        return true;
    }
}

// --- Holders -----------------------------------------------------------------------------------------

void DocData::readHoldersFromOidprops()
{
    if (def_ == nullptr || !def_->hasLinks()) {
        ZLOG(sLog, 2, u"tag=2726e6c9 No links!\n");
        state_ = DocDataStateReady;
        return;
    }
    // A negative total would turn into a huge size in the cast below, so it is taken as 0.
    const int total = def_->totalLinks() > 0 ? def_->totalLinks() : 0;
    holders_.assign(static_cast<size_t>(total), CopyHolder{});
    usedHolders_ = 0;
    PixOidpropSubtree* doc = subtrees_[DocDataSubtreeDoc];
    // Returns false when the subtree or the property is missing and leaves the output as it was; a
    // property with a null value counts as present and reads as 0.
    auto read = [&](const std::u16string& name, u64* out) {
        PixOidpropNode* n = doc != nullptr ? doc->rootNode()->child(StringId(name.c_str())) : nullptr;
        if (n == nullptr)
            return false;
        const StringId value = n->value();
        *out = value.isNull() ? 0 : StrtoullU(value.chars(), nullptr, 10);
        return true;
    };
    u64 remain = 0;
    read(u"LinksRemain", &remain);
    // The stored count bounds the loop: keep it within the links there are.
    const int linksRemain = static_cast<int>(std::min<u64>(remain, static_cast<u64>(total)));
    // With 10 links and a LinksRemain of 7, Copy1 to Copy3 are read. A missing LinksRemain leaves
    // 0, so all 10 numbers are tried and the absent ones skipped.
    for (int n = 1; n <= total - linksRemain; ++n) {
        u64 copy = 0;
        if (!read(Format(u"Copy%d", n), &copy))
            continue;
        CopyHolder& entry = holders_[static_cast<size_t>(n - 1)];
        entry.copyPoid = copy;
        u64 holder = 0;
        read(Format(u"Copy%dHolder", n), &holder);
        entry.holderDoid = holder;
        // Keeps the highest number found, not a count. If Copy1 and Copy3 exist but Copy2 does
        // not, usedHolders_ is 3 and index 1 stays blank, so indexes still match the property
        // numbers. Loops over the holders must therefore expect zero entries.
        usedHolders_ = n;
    }
    holdersLoaded_ = 1;
    state_ = DocDataStateReady;
}

// The owner may take a copy whenever the holders are loaded, and so may anyone if neither the
// definition nor the CopyLimited element sets a limit. With a limit, an avatar already among the
// holders is refused. Free links are not counted here; giveACopyInternal does that.
bool DocData::canTakeACopy(u64 avatarDoid)
{
    FidInnerScope scope(this);
    if (def_ == nullptr) {
        logNoDef(u"canTakeACopy");
        return false;
    }
    if (holdersLoaded_ == 0) {
        ZLOG(sLog, 2, u"tag=95e2783c Copy holders are not loaded");
        return false;
    }
    if (avatarDoid == ownerDoid_)
        return true;
    if (!def_->copyLimited() && elementNumber(u"CopyLimited", 0) == 0)
        return true;
    for (int i = 0; i < usedHolders_; ++i)
        if (holders_[static_cast<size_t>(i)].holderDoid == avatarDoid)
            return false;
    return true;
}

void DocData::setDocProperty(const WChar* name, const WChar* value)
{
    if (PixOidpropSubtree* doc = subtrees_[DocDataSubtreeDoc]) {
        OidpropUpdate update;
        update.type = 2;
        update.path = StringId(name);
        update.value = StringId(value);
        writeOidprop(doc, update);
    }
}

// Fills the next slot and stores it. With usedHolders_ at 2 it fills index 2, writes Copy3 and
// Copy3Holder, then raises usedHolders_ to 3 and linksUsed_ by one. The size of holders_ is tested
// as well as the total, since the vector is empty until the holders are read.
void DocData::appendCopy(u64 copyPoid, u64 holder)
{
    if (def_ == nullptr || usedHolders_ >= def_->totalLinks() || usedHolders_ >= static_cast<int>(holders_.size()))
        return;
    CopyHolder& entry = holders_[static_cast<size_t>(usedHolders_)];
    entry.copyPoid = copyPoid;
    entry.holderDoid = holder;
    const int number = usedHolders_ + 1;
    setDocProperty(Format(u"Copy%d", number).c_str(), Format(u"%lld", Sll(copyPoid)).c_str());
    setDocProperty(Format(u"Copy%dHolder", number).c_str(), Format(u"%lld", Sll(holder)).c_str());
    ++usedHolders_;
    // Also rewrites LinksRemain, from which readHoldersFromOidprops works out how many numbered
    // copies to look for.
    setLinksUsed(linksUsed_ + 1);
}

// Looks the copy up by its poid. A known copy gets the new holder, written only if it differs, and
// the result is false. True means that the poid was not in the list and went to appendCopy, which
// adds nothing when the slots are full.
bool DocData::setCopyHolder(u64 holderDoid, u64 copyPoid)
{
    FidInnerScope scope(this);
    for (int i = 0; i < usedHolders_; ++i) {
        CopyHolder& entry = holders_[static_cast<size_t>(i)];
        if (entry.copyPoid != copyPoid)
            continue;
        if (entry.holderDoid != holderDoid) {
            entry.holderDoid = holderDoid;
            setDocProperty(Format(u"Copy%dHolder", i + 1).c_str(), Format(u"%lld", Sll(holderDoid)).c_str());
        }
        return false;
    }
    appendCopy(copyPoid, holderDoid);
    return true;
}

void DocData::setLinksUsed(int linksUsed)
{
    FidInnerScope scope(this);
    if (def_ == nullptr || subtrees_[DocDataSubtreeDoc] == nullptr)
        return;
    if (linksUsed < linksUsed_)
        ZLOG(sLog, 3, u"linksUsed_(%d) > links(%d)!!!", linksUsed_, linksUsed);
    // Remembers the step from no links to some, for example 0 to 1; saveXmlDataStep2 then sends
    // its updatepob request.
    if (linksUsed_ == 0 && linksUsed > 0)
        firstLinkUsed_ = true;
    linksUsed_ = linksUsed;
    edpropsDirty_ = true;
    markEdited();
    const int total = def_->totalLinks();
    // Never stores a negative number: with 5 links, 2 used gives 3, and 7 used gives 0.
    setDocProperty(u"LinksRemain", Format(u"%d", linksUsed > total ? 0 : total - linksUsed).c_str());
}

// --- Copy requests -------------------------------------------------------------------------------------

void DocData::giveACopyInternal(u64 receiver)
{
    if (def_ == nullptr) {
        state_ = DocDataStateReady;
        logNoDef(u"giveACopyInternal");
        return;
    }
    if (usedHolders_ >= def_->totalLinks()) {
        ZLOG(sLog, 2, u"tag=ff3e1fed attempt to get more links than we have!");
        state_ = DocDataStateReady;
        return;
    }
    // Set before sending, so that a poll no longer finds CopiesPending. The receiver is kept in a
    // field because onCopyAnswer takes only the new Poid from the answer and needs the holder to
    // go with it.
    state_ = DocDataStateGivingCopy;
    receiver_ = receiver;
    PixAvManClient* client = newClient(receiver, u"pobman", u"allocatepob", true);
    if (client == nullptr) {
        receiver_ = 0;
        state_ = DocDataStateReady;
        return;
    }
    PoxHttpQuery* q = client->httpQuery();
    q->setNumericValue(u"piad", piad_, true);
    q->setNumericValue(u"type", 8, true);
    q->setNumericValue(u"details", poid_, true);
    q->setNumericValue(u"owner", receiver, true);
    q->setNumericValue(u"purchaseprice", 0, true);
    q->setNumericValue(u"returnpricegridsid", 0, true);
    q->setNumericValue(u"productspid", productsPid_, true);
    q->setValue(u"url", def_->scriptName(), true);
    send(DocDataGiveACopy, client);
}

// Sends the delete for the slot at holderIndex_ and returns; onCopyAnswer blanks the slot, moves
// the index on and calls this again. If no client can be made, the slot is blanked here and the
// loop goes on, so the chain still reaches its end and sets both state fields.
void DocData::deleteNextCopy()
{
    while (holderIndex_ < usedHolders_) {
        const u64 copy = holders_[static_cast<size_t>(holderIndex_)].copyPoid;
        if (PixAvManClient* client = newClient(copy, u"dalloc", u"deleteOid", true)) {
            client->httpQuery()->setNumericValue(u"Oid", copy, true);
            client->httpQuery()->setNumericValue(u"isdob", 0, true);
            send(DocDataDeleteHolders, client);
            return;
        }
        holders_[static_cast<size_t>(holderIndex_++)] = CopyHolder{};
    }
    copiesState_ = SubIdle;
    state_ = DocDataStateReady;
}

// Asks for each copy's present owner, one request at a time, in the same pattern as
// deleteNextCopy. Only copiesState_ is reset at the end, as updateCopies did not change state_.
void DocData::updateNextCopy()
{
    while (holderIndex_ < usedHolders_) {
        const u64 copy = holders_[static_cast<size_t>(holderIndex_)].copyPoid;
        if (PixAvManClient* client = newClient(copy, u"pobman", u"getpobs", true)) {
            client->httpQuery()->setNumericValue(u"poid", copy, true);
            copiesState_ = SubRunning;
            send(DocDataGetPobOwner, client);
            return;
        }
        holders_[static_cast<size_t>(holderIndex_++)] = CopyHolder{};
    }
    copiesState_ = SubIdle;
}

// Invites the next holder that is neither 0 nor the owner, who is the initiator. Until one
// invitation has succeeded the request creates a conversation and asks for a group id; after that
// it invites into groupId_. Running out of holders, or having no client, ends the operation.
void DocData::callNextHolder()
{
    while (holderIndex_ < usedHolders_) {
        const u64 holder = holders_[static_cast<size_t>(holderIndex_)].holderDoid;
        if (holder != ownerDoid_ && holder != 0)
            break;
        ZLOG(sLog, 3, u"DocData::callNextHolder() : %llu - skipping...\n", Ull(holder));
        ++holderIndex_;
    }
    if (holderIndex_ >= usedHolders_) {
        holdersCallState_ = SubIdle;
        return;
    }
    const u64 holder = holders_[static_cast<size_t>(holderIndex_)].holderDoid;
    PixAvManClient* client =
        newClient(ownerDoid_, u"CallServer", conversationStarted_ ? u"invitetoconversation" : u"createnewconversation",
                  true);
    if (client == nullptr) {
        holdersCallState_ = SubIdle;
        return;
    }
    PoxHttpQuery* q = client->httpQuery();
    q->setNumericValue(u"initiatordoid", ownerDoid_, true);
    q->setNumericValue(u"inviteddoid", holder, true);
    if (conversationStarted_) {
        q->setNumericValue(u"groupid", groupId_, true);
    } else {
        groupId_ = 0;
        q->setNumericValue(u"requestgroupid", 1, true);
        q->setNumericValue(u"allowclose", 1, true);
        q->setNumericValue(u"donotincludeowner", 0, true);
    }
    holdersCallState_ = SubRunning;
    send(DocDataStartConversation, client);
}

void DocData::askAuthorSkill()
{
    PixAvManClient* client = newClient(ownerDoid_, u"SkillsService", u"getSkillSet", true);
    if (client == nullptr) {
        // Failed, not NotAsked: otherwise the poll would ask again each time and the listing would
        // never be sent.
        skillState_ = SkillFailed;
        return;
    }
    client->httpQuery()->setNumericValue(u"avDoid", ownerDoid_, true);
    skillState_ = SkillRunning;
    send(DocDataGetAuthorSkill, client);
}

void DocData::sendListing()
{
    // Copied first because listingState_ becomes Running before the end, while the body still
    // depends on the wish.
    const int what = listingState_;
    const WChar* command = what == ListingRemove ? u"removeListing" : what == ListingAdd ? u"addListing" : u"refreshListing";
    PixAvManClient* client = newClient(poid_, u"Listings", command, true);
    if (client == nullptr) {
        listingState_ = ListingIdle;
        return;
    }
    PoPrintableTbufChain body(TBUF_HERE);
    auto line = [&](const std::u16string& text) { body.appendString(text.c_str()); };
    // For values that are built here from numbers and so need no escaping; texts go through
    // textField.
    auto field = [&](const WChar* name, const std::u16string& valueLine) {
        line(Format(u"   <%s>\n", name));
        line(u"    <T>S</T>\n");
        line(valueLine);
        line(Format(u"   </%s>\n", name));
    };
    // Texts are cut, then escaped: a peer's or user's text cannot change the body's markup.
    auto textField = [&](const WChar* name, const WChar* text) {
        line(Format(u"   <%s>\n", name));
        line(u"    <T>S</T>\n");
        line(u"    <V>");
        // Cutting before escaping also keeps the limit from splitting an entity: an ampersand at
        // the last place is sent whole as its five-character form.
        XmlEntityEscapeStringToTbufChain(&body, ListingText(text).c_str());
        line(u"</V>\n");
        line(Format(u"   </%s>\n", name));
    };
    line(u"<Listing>\n");
    line(Format(u" <ListingType>%d</ListingType>\n", ListingTypeZamtaDoc));
    line(Format(u" <ListingId>%llu</ListingId>\n", Ull(poid_)));
    // A removal carries just the type and the id.
    if (what != ListingRemove) {
        line(u" <Searchable>\n");
        field(u"AuthorId", Format(u"    <V>%llu</V>\n", Ull(ownerDoid_)));
        textField(u"Author", editorName_.c_str());
        textField(u"ListingsCategory", listingCategory_.c_str());
        textField(u"DocTitle", title());
        textField(u"DocText", text());
        line(u" </Searchable>\n");
        if (skillState_ == SkillGot) {
            line(u" <NonSearchable>\n");
            field(u"AuthorSkill", Format(u"    <V>%d</V>\n", authorSkill_));
            line(u" </NonSearchable>\n");
        }
    }
    line(u"</Listing>\n");
    client->setTbufChain(ConvertUcs2ToUtf8(body.getTbufChain()));
    listingState_ = ListingRunning;
    send(DocDataListZamtaDoc, client);
}

// Handles the answers that the two answer methods do not handle themselves. A failure arrives with
// a null root and a non-null error, a success with a null error. Every chain must either send its
// next request here or set its state field to an end value.
void DocData::onCopyAnswer(int kind, PoXmlElement* root, const WChar* error)
{
    u64 number = 0;
    switch (kind) {
    case DocDataGiveACopy:
        // Without a Poid nothing is appended, yet the receiver is cleared and Ready set, so the
        // waiting event still ends.
        if (root != nullptr && root->searchTreeForNumericValue(u"Poid", &number, -1))
            appendCopy(number, receiver_);
        receiver_ = 0;
        state_ = DocDataStateReady;
        break;
    case DocDataDeleteHolders:
        if (holderIndex_ < usedHolders_)
            holders_[static_cast<size_t>(holderIndex_)] = CopyHolder{};
        ++holderIndex_;
        deleteNextCopy();
        break;
    case DocDataGetPobOwner: {
        // The index is in range because updateNextCopy sends only for a slot below usedHolders_
        // and the index stays put until this answer.
        CopyHolder& entry = holders_[static_cast<size_t>(holderIndex_)];
        const WChar* success = root != nullptr ? root->searchTreeForStringValue(u"Success", -1) : nullptr;
        if (success != nullptr && std::u16string(success) == u"1" &&
            root->searchTreeForNumericValue(u"Owner", &number, -1) && number != 0)
            entry.holderDoid = number;
        else
            entry = CopyHolder{};
        ++holderIndex_;
        updateNextCopy();
        break;
    }
    case DocDataStartConversation:
        if (error != nullptr) {
            if (conversationStarted_)
                ZLOG(sLog, 3, u"Failed to continue a conversation with holders:%s\n", error);
            else
                ZLOG(sLog, 3, u"Failed to start a conversation with holders:%s\n", error);
            // conversationStarted_ is left as it is: if the first invitation fails, the next
            // holder's request tries to create the conversation instead.
            ++holderIndex_;
            callNextHolder();
            break;
        }
        if (!conversationStarted_) {
            if (!root->searchTreeForNumericValue(u"groupid", &number, -1)) {
                groupId_ = 0;
                ZLOG(sLog, 3, u"Failed to get group ID\n");
                holdersCallState_ = SubIdle;
                break;
            }
            groupId_ = number;
        }
        ++holderIndex_;
        conversationStarted_ = true;
        // Skip holders already invited at an earlier index.
        while (holderIndex_ < usedHolders_) {
            const u64 holder = holders_[static_cast<size_t>(holderIndex_)].holderDoid;
            bool seen = false;
            // With holders A, B, A, C and B just invited, index 2 repeats A and is passed, and C
            // at index 3 is next.
            for (int i = 0; i < holderIndex_ && !seen; ++i)
                seen = holders_[static_cast<size_t>(i)].holderDoid == holder;
            if (!seen)
                break;
            ++holderIndex_;
        }
        callNextHolder();
        break;
    case DocDataGetAuthorSkill:
        if (error != nullptr) {
            ZLOG(sLog, 3, u"Failed to get skills for %llu : %s\n", Ull(ownerDoid_), error);
            skillState_ = SkillFailed;
            break;
        }
        ZLOG(sLog, 4, u"Got skills for %llu", Ull(ownerDoid_));
        if (root->searchTreeForNumericValue(u"AuthorSkill", &number, -1)) {
            // Keeps the low 32 bits and reads them as signed, so 4294967295 becomes -1.
            authorSkill_ = static_cast<int>(static_cast<u32>(number));
            skillState_ = SkillGot;
        } else {
            skillState_ = SkillFailed;
        }
        break;
    case DocDataListZamtaDoc:
        if (error != nullptr)
            ZLOG(sLog, 3, u"Failed to list ZamtaDoc %llu : %s\n", Ull(doid_), error);
        else
            ZLOG(sLog, 4, u"ZamtaDoc %llu listed successfully\n", Ull(doid_));
        listingState_ = ListingIdle;
        break;
    default:
        break;
    }
}

// --- Raffle --------------------------------------------------------------------------------------------

bool DocData::raffleNotYetDrawn()
{
    FidInnerScope scope(this);
    if (def_ == nullptr)
        return false;
    for (PixZamtaDocElement* e : elements_)
        if (e->name() != nullptr && WcsicmpU(e->name(), u"WinnerSelected") == 0 && e->numericValue() != 0)
            return false;
    return true;
}

// Picks a start slot, walks on to the first one with a holder, and stores the result in the
// elements. It does not test whether a winner was already chosen; raffleNotYetDrawn is the
// separate question for that. An empty list is refused first, as both the random range and the
// modulo need at least one slot.
bool DocData::raffleDraw()
{
    FidInnerScope scope(this);
    if (def_ == nullptr) {
        state_ = DocDataStateReady;
        logNoDef(u"raffleDraw");
        return false;
    }
    if (holdersLoaded_ == 0 || usedHolders_ == 0)
        return false;
    PoRndIsaac* rnd = NewRndIsaac();
    // The seed is the low 32 bits of poid_, so the same record with the same usedHolders_ starts
    // at the same slot.
    rnd->seed(static_cast<u32>(poid_));
    const int start = static_cast<int>(rnd->randomBelow(static_cast<u32>(usedHolders_)));
    rnd->deleteMe();
    int winner = start;
    while (holders_[static_cast<size_t>(winner)].holderDoid == 0) {
        // With 4 slots, a start of 3 and slots 3 and 0 blank, the walk goes 3, 0, 1 and the winner
        // is index 1. Coming back to the start means that no slot has a holder.
        winner = (winner + 1) % usedHolders_;
        if (winner == start)
            return false;
    }
    for (PixZamtaDocElement* e : elements_) {
        if (e->name() == nullptr)
            continue;
        if (WcsicmpU(e->name(), u"WinnerSelected") == 0)
            e->setNumericValue(1);
        else if (WcsicmpU(e->name(), u"WinningTicket") == 0)
            e->setNumericValue(winner + 1);
    }
    dirty_ = true;
    // Counts all links as used, which stores a LinksRemain of 0 and marks the edprops for the next
    // save.
    setLinksUsed(def_->totalLinks());
    return true;
}

// --- Facts ---------------------------------------------------------------------------------------------

bool DocData::sendFact(u32 code, u64 subjectDoid, bool flag)
{
    FidInnerScope scope(this);
    if (factSender_ == nullptr)
        return false;
    // A 282 is preceded by a 280 for the same subject, so one call sends two facts.
    if (code == 282)
        sendFact(280, subjectDoid, flag);
    PoxHttpQuery query;
    query.setNumericValue(u"ownerDoid", ownerDoid_, true);
    query.setNumericValue(u"doid", doid_, true);
    query.setNumericValue(u"storyKitDoid", storyOid_, true);
    const u64 isOwner = subjectDoid == ownerDoid_ ? 1 : 0;
    switch (code) {
    case 188:
        query.setNumericValue(u"reader", subjectDoid, true);
        // The flag matters for this code only. The owner does not count as a new reader, whatever
        // the flag says.
        query.setNumericValue(u"isNewReader", flag || isOwner != 0 ? 0 : 1, true);
        break;
    case 189:
    case 280:
    case 281:
    case 282:
        query.setNumericValue(u"reader", subjectDoid, true);
        query.setNumericValue(u"readerIsOwner", isOwner, true);
        break;
    case 191:
        query.setNumericValue(u"receiver", subjectDoid, true);
        query.setNumericValue(u"readerIsOwner", isOwner, true);
        break;
    case 193:
        // The fact is filed under the owner, and the subject passed in is not used.
        subjectDoid = ownerDoid_;
        break;
    default:
        return false;
    }
    const float position[3] = {0, 0, 0};
    factSender_->sendRegisteredFact(DocFactHandle(code), subjectDoid, position, PlatformDefaultTimeClock()->time(), &query);
    return true;
}
