/*
 * Keeps one conversation's avatars gathered around a chat prop. Placing an avatar also makes a
 * fresh prop under the other of two doids, and the prop before it stays for one more placement.
 * Objects are made and removed through the host, while seating, leaving and the look check go
 * through the objects interface. Seating and the look check run as delayed queue events, told
 * apart by the ids kept for them, and stop() cancels both before it removes the objects.
 */
#include "ImLocalWorld/ImChatScene.h"

#include "Chatgroup/ChatgroupEdprops.h"
#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"

#include <vector>

namespace {

LogFacilityHandle sLog(u"ImChat");

constexpr size_t SevenSeatsFrom = 5;
constexpr int EdpropsUnits = 16384;

}  // namespace

std::u16string ImEdpropsText(const PoXmlElement* element)
{
    if (element == nullptr)
        return {};
    // A text that fills the room may have been cut: print again into twice as much.
    for (int room = EdpropsUnits;; room *= 2) {
        std::vector<WChar> text(static_cast<size_t>(room));
        const int written = XmlElementPrintfFormat(text.data(), room, element, false);
        // A result shorter than room - 1 counts as whole. The room doubles from 16384 up to
        // 16777216 units, where the text is returned even if it was cut, so the loop ends. A
        // negative result gives an empty string.
        if (written < room - 1 || room >= (1 << 24))
            return std::u16string(text.data(), static_cast<size_t>(written > 0 ? written : 0));
    }
}

ImChatScene::~ImChatScene()
{
    stop();
}

Triple ImChatScene::avatarPosition(u64 doid)
{
    // Spreads avatars along z by the last four digits of the doid: 12345678 gives 5678 * 0.01 - 50
    // = 6.78. The range is -50.0 to 49.99, and doids with the same last four digits share a spot.
    return Triple(0.0, ImSceneHeight, static_cast<double>(doid % 10000) * 0.01 - 50.0);
}

const WChar* ImChatScene::propModel(size_t avatars)
{
    return avatars < SevenSeatsFrom ? u"chatprop/m000ch_auto4p.model" : u"chatprop/m000ch_auto7p.model";
}

std::u16string ImChatScene::propEdprops(size_t avatars)
{
    PoXmlElement* element = MakeChatgroupEdprops(propModel(avatars), ImChatPropScript);
    if (element == nullptr)
        return {};
    std::u16string text = ImEdpropsText(element);
    element->deleteMe();
    return text;
}

void ImChatScene::begin()
{
    currentProp_ = makeProp(ImChatPropDoids[0]);
}

u64 ImChatScene::makeProp(u64 doid)
{
    // The 0 returned on failure stands for "no prop", which seating, leaving and removal test for.
    return host_->addObject(ImChatPropClass, doid, propPosition(), propEdprops(participants_.size())) ? doid : 0;
}

ImChatScene::Placement ImChatScene::placeAvatar(u64 doid, const std::u16string* edprops)
{
    if (hasAvatar(doid))
        return AlreadyPlaced;
    const std::u16string look = edprops != nullptr ? *edprops : std::u16string(ImDummyEdprops);
    if (!host_->addObject(ImAvatarClass, doid, avatarPosition(doid), look))
        return NotPlaced;
    avatarPlaced(doid);
    return Placed;
}

void ImChatScene::avatarPlaced(u64 doid)
{
    // The avatar is counted before makeProp, which picks the model from the number of
    // participants.
    participants_.insert(doid);
    // The older prop goes first because its doid is about to be used again. After begin() made
    // 7777, the first avatar brings 7778 and keeps 7777; the second removes 7777, keeps 7778 and
    // makes a new 7777.
    if (previousProp_ != 0)
        host_->removeObject(previousProp_);
    previousProp_ = currentProp_;
    const u64 next = previousProp_ == ImChatPropDoids[0] ? ImChatPropDoids[1] : ImChatPropDoids[0];
    currentProp_ = makeProp(next);
    seated_ = false;
    scheduleSeating();
    if (doid == pilot_ && queue_ != nullptr) {
        if (lookEvent_ != EventIdNull)
            queue_->removeEvent(lookEvent_);
        lookEvent_ = queue_->addEventWithDelay(this, ImLookCheckDelay);
    }
}

void ImChatScene::removeParticipant(u64 doid)
{
    // The seat is given up while the avatar still exists, since leaving has to find it in the
    // host.
    if (hasAvatar(doid) && currentProp_ != 0)
        objects_->leaveProp(currentProp_, doid);
    host_->removeObject(doid);
    participants_.erase(doid);
}

void ImChatScene::scheduleSeating()
{
    // One pending event serves every placement made before it fires; it seats at the prop that is
    // current by then.
    if (seatingEvent_ != EventIdNull || queue_ == nullptr)
        return;
    seatingEvent_ = queue_->addEventWithDelay(this, ImSeatingRetryDelay);
    ZLOG(sLog, 4, u"ImChat::maybeScheduleInitializeChatgroup initializeChatgroupEventId_ %d",
         static_cast<int>(seatingEvent_));
}

void ImChatScene::seat()
{
    // A lone avatar is not seated, so the event keeps rearming until there are two or more and the
    // prop takes them all.
    if (participants_.size() > 1 && !seated_ && currentProp_ != 0)
        seated_ = objects_->seatEverybody(currentProp_, std::vector<u64>(participants_.begin(), participants_.end()));
    if (!seated_)
        scheduleSeating();
}

void ImChatScene::onEvent(unsigned id)
{
    if (id == seatingEvent_) {
        // Cleared before seat(), because scheduleSeating() does nothing while an id is still held.
        seatingEvent_ = EventIdNull;
        seat();
    } else if (id == lookEvent_) {
        lookEvent_ = EventIdNull;
        objects_->checkLook(pilot_);
    }
}

void ImChatScene::stop()
{
    if (queue_ != nullptr) {
        if (lookEvent_ != EventIdNull)
            queue_->removeEvent(lookEvent_);
        if (seatingEvent_ != EventIdNull)
            queue_->removeEvent(seatingEvent_);
    }
    // With the ids, participants and props all reset, a second stop(), such as the destructor's,
    // finds nothing left to do.
    lookEvent_ = seatingEvent_ = EventIdNull;
    for (u64 doid : participants_)
        host_->removeObject(doid);
    participants_.clear();
    for (u64* prop : {&currentProp_, &previousProp_}) {
        if (*prop != 0)
            host_->removeObject(*prop);
        *prop = 0;
    }
}
