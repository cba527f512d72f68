/*
 * Turns keystrokes into chat records and arriving chat records into history lines. A key goes from
 * onUiEvent() to typed(), which builds word_; sendText() then moves the finished word to line_ and
 * out through the transport, and onEvent() does the same for a word left lying. Arriving records
 * enter at doAccMessage(), gather per sender in pending_ and reach the history at that sender's
 * newline. The queue, transport, history and name sources are borrowed pointers, tested for null
 * before use.
 */
#include "ImTransport/ImTextChatSource.h"

#include "AccCommon/PoxAccEmotionParser.h"
#include "AccMessage/AccMessage.h"
#include "Naming/PixAvatarDirectory.h"

#include <algorithm>

namespace {

bool HighSurrogate(WChar c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool LowSurrogate(WChar c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Any character but the C0 and C1 control characters and DEL.
bool Typable(WChar c)
{
    return c >= 32 && c != 127 && !(c >= 0x80 && c < 0xA0);
}

// Removes the last character, both units of a surrogate pair.
void PopCharacter(std::u16string& text)
{
    if (text.empty())
        return;
    const bool low = LowSurrogate(text.back());
    text.pop_back();
    if (low && !text.empty() && HighSurrogate(text.back()))
        text.pop_back();
}

} // namespace

ImTextChatSource::ImTextChatSource(u64 pilotDoid, PiEventQueue* queue) : pilot_(pilotDoid), queue_(queue) {}

// The queue and the transport hold pointers to this object, so both must drop them before its
// memory goes.
ImTextChatSource::~ImTextChatSource()
{
    if (timeout_ != EventIdNull && queue_ != nullptr)
        queue_->removeEvent(timeout_);
    if (transport_ != nullptr)
        transport_->setAccMessageReceiver(nullptr);
}

void ImTextChatSource::setTransport(PixAccMessageTransport* transport)
{
    // The old transport is detached first, so it cannot go on calling this object after the
    // switch.
    if (transport_ != nullptr)
        transport_->setAccMessageReceiver(nullptr);
    transport_ = transport;
    if (transport_ != nullptr)
        transport_->setAccMessageReceiver(this);
}

void ImTextChatSource::participantJoined(u64 doid)
{
    if (history_ != nullptr)
        history_->participantEntered(doid);
}

void ImTextChatSource::participantLeft(u64 doid)
{
    if (history_ != nullptr)
        history_->participantLeft(doid);
}

// True means the record was taken: each case breaks out to the delete at the end. Only a null
// record is refused.
bool ImTextChatSource::doAccMessage(AccMessage* record)
{
    if (record == nullptr)
        return false;
    switch (record->type_) {
    case AccMessageTypeMesgFromNewSender:
        currentSender_ = record->senderDoid;
        [[fallthrough]];
    case AccMessageTypeMesg:
        // A plain Mesg counts for the sender named last; while no sender has been named it is
        // dropped.
        if (record->message != nullptr && currentSender_ != 0)
            received(currentSender_, record->message);
        break;
    case AccMessageTypeBackspace: {
        auto it = pending_.find(record->senderDoid);
        if (it == pending_.end())
            break;
        Pending& p = it->second;
        // Dropped pieces are the newest ones, so backspaces use up their count before they touch a
        // kept piece.
        if (p.dropped > 0) {
            --p.dropped;
        } else if (!p.pieces.empty()) {
            p.length -= p.pieces.back().size();
            p.pieces.pop_back();
        }
        break;
    }
    case AccMessageTypeNewline: {
        std::u16string line;
        auto it = pending_.find(record->senderDoid);
        if (it != pending_.end()) {
            line.reserve(it->second.length);
            for (const std::u16string& piece : it->second.pieces)
                line += piece;
            // Erasing the entry makes the sender's next line start with length and dropped at 0.
            pending_.erase(it);
        }
        if (!line.empty() && history_ != nullptr)
            history_->messageReceived(record->senderDoid, line.c_str());
        break;
    }
    case AccMessageTypeChatdisplay: {
        const AccChatDisplayAttribute& a = record->accChatDisplayAttribute;
        // The colour is packed as 0xRRGGBB: the bytes 255, 128, 0 give 0xFF8000.
        if ((a.flags & AccChatDisplayFlagFontColor) != 0 && history_ != nullptr)
            history_->setParticipantColour(record->senderDoid,
                                           (u32(a.fontColor[0]) << 16) | (u32(a.fontColor[1]) << 8) | a.fontColor[2]);
        break;
    }
    default: break;
    }
    delete record;
    return true;
}

void ImTextChatSource::received(u64 sender, const WChar* text)
{
    Pending& p = pending_[sender];
    // length never passes the limit, so this cannot wrap. With 4,090 units held, a piece of 10 is
    // cut to 6, or to 5 if the sixth is a high surrogate.
    const size_t room = ImChatLineLengthMax - p.length;
    const size_t length = std::char_traits<WChar>::length(text);
    std::u16string piece(text, std::min(length, room));
    // A cut never leaves half of a surrogate pair.
    if (length > room && !piece.empty() && HighSurrogate(piece.back()))
        piece.pop_back();
    // A piece that adds nothing is only counted (the pieces kept stay fewer than the units), and so
    // is every piece after it, so that backspaces undo pieces in the order they came.
    if (piece.empty() || p.dropped > 0) {
        ++p.dropped;
        return;
    }
    p.length += piece.size();
    p.pieces.push_back(std::move(piece));
}

void ImTextChatSource::onUiEvent(UiEvent& event)
{
    if (event.type == UiEventTypeCharacter)
        typed(event.character());
}

void ImTextChatSource::typed(WChar c)
{
    armTimeout();
    if (c == UiCharacterEnter) {
        // The rest of the word must go out before the newline, because the receiving side closes
        // the line at the newline record.
        sendText(word_);
        word_.clear();
        send(NewAccMessageTypeNewline(pilot_, balloonId_, true));
        balloonId_ = static_cast<u8>(balloonId_ + 1);
        // The typing state is cleared before the history is told, so typedLine() is already empty
        // if the sink asks for it.
        const std::u16string line = line_;
        line_.clear();
        pieceLengths_.clear();
        if (!line.empty() && history_ != nullptr)
            history_->messageReceived(pilot_, line.c_str());
        return;
    }
    if (c == UiCharacterBackspace) {
        if (!word_.empty()) {
            PopCharacter(word_);
        } else if (!pieceLengths_.empty()) {
            // The last piece sent comes back for editing, without its final character.
            const size_t n = pieceLengths_.back();
            // If "hello " was the last piece, line_ loses those 6 units, word_ becomes "hello",
            // and the backspace record makes the other side drop the whole piece. The edited word
            // is sent again later as a new piece.
            pieceLengths_.pop_back();
            word_ = line_.substr(line_.size() - n);
            line_.resize(line_.size() - n);
            PopCharacter(word_);
            send(NewAccMessageTypeBackspace(pilot_));
        } else {
            send(NewAccMessageTypeBackspace(pilot_));
        }
        return;
    }
    if (!Typable(c))
        return;
    // A full line takes no more; a surrogate pair goes in whole or not at all (its low half only
    // after its high half, for which room for both was left).
    if (LowSurrogate(c)) {
        // A low half is not measured against the limit, since its high half got in only when both
        // fitted: at 4,095 units the sum would be 4,097 and the high half is refused.
        if (word_.empty() || !HighSurrogate(word_.back()))
            return;
    } else if (line_.size() + word_.size() + (HighSurrogate(c) ? 2 : 1) > ImChatLineLengthMax) {
        return;
    }
    word_.push_back(c);
    if (AccWordTerminator(c)) {
        sendText(word_);
        word_.clear();
    }
}

void ImTextChatSource::sendText(const std::u16string& text)
{
    if (text.empty())
        return;
    line_ += text;
    pieceLengths_.push_back(text.size());
    send(NewAccMessageTypeMesg(text.c_str(), AccMessageTriggerTyped));
}

void ImTextChatSource::send(AccMessage* record)
{
    // A record the sink does not take still belongs to this side and is deleted here.
    if (transport_ == nullptr || !transport_->sender()->doAccMessage(record))
        delete record;
}

void ImTextChatSource::armTimeout()
{
    if (queue_ == nullptr)
        return;
    // Each key replaces the pending event, so at most one is waiting and the delay counts from the
    // last key.
    if (timeout_ != EventIdNull)
        queue_->removeEvent(timeout_);
    timeout_ = queue_->addEventWithDelay(this, ImTextChatWordTimeout);
}

void ImTextChatSource::onEvent(unsigned)
{
    // The event has fired, so its id is forgotten before anything could try to remove it again.
    timeout_ = EventIdNull;
    sendText(word_);
    word_.clear();
}

Name ImTextChatSource::name()
{
    return Name(u"ImTextChatSource");
}

ChatNameRecord ImTextChatSource::lookupChatName(u64 doid)
{
    if (names_ != nullptr) {
        ChatNameRecord r = names_->lookupChatName(doid);
        if (r.valid && r.name != nullptr && r.name[0] != 0)
            return r;
    }
    if (directory_ != nullptr) {
        const WChar* cached = directory_->nameOfDoid(doid);
        if (cached != nullptr && std::u16string(cached) != u"???") {
            nameBuffer_ = cached;
            return {true, nameBuffer_.c_str()};
        }
    }
    return {};
}
