#include "ImTransport/ImTextChatSource.h"

#include "AccCommon/PoxAccEmotionParser.h"
#include "AccMessage/AccMessage.h"
#include "Naming/PixAvatarDirectory.h"

ImTextChatSource::ImTextChatSource(u64 pilotDoid, PiEventQueue* queue) : pilot_(pilotDoid), queue_(queue) {}

ImTextChatSource::~ImTextChatSource()
{
    if (timeout_ != EventIdNull && queue_ != nullptr)
        queue_->removeEvent(timeout_);
    if (transport_ != nullptr)
        transport_->setAccMessageReceiver(nullptr);
}

void ImTextChatSource::setTransport(PixAccMessageTransport* transport)
{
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

bool ImTextChatSource::doAccMessage(AccMessage* record)
{
    if (record == nullptr)
        return false;
    switch (record->type_) {
    case AccMessageTypeMesgFromNewSender:
        currentSender_ = record->senderDoid;
        [[fallthrough]];
    case AccMessageTypeMesg:
        if (record->message != nullptr && currentSender_ != 0)
            pending_[currentSender_].push_back(record->message);
        break;
    case AccMessageTypeBackspace: {
        auto it = pending_.find(record->senderDoid);
        if (it != pending_.end() && !it->second.empty())
            it->second.pop_back();
        break;
    }
    case AccMessageTypeNewline: {
        std::u16string line;
        auto it = pending_.find(record->senderDoid);
        if (it != pending_.end()) {
            for (const std::u16string& piece : it->second)
                line += piece;
            pending_.erase(it);
        }
        if (!line.empty() && history_ != nullptr)
            history_->messageReceived(record->senderDoid, line.c_str());
        break;
    }
    case AccMessageTypeChatdisplay: {
        const AccChatDisplayAttribute& a = record->accChatDisplayAttribute;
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

void ImTextChatSource::onUiEvent(UiEvent& event)
{
    if (event.type == UiEventTypeCharacter)
        typed(event.character());
}

void ImTextChatSource::typed(WChar c)
{
    armTimeout();
    if (c == UiCharacterEnter) {
        sendText(word_);
        word_.clear();
        send(NewAccMessageTypeNewline(pilot_, balloonId_, true));
        balloonId_ = static_cast<u8>(balloonId_ + 1);
        const std::u16string line = line_;
        line_.clear();
        pieceLengths_.clear();
        if (!line.empty() && history_ != nullptr)
            history_->messageReceived(pilot_, line.c_str());
        return;
    }
    if (c == UiCharacterBackspace) {
        if (!word_.empty()) {
            word_.pop_back();
        } else if (!pieceLengths_.empty()) {
            // The last piece sent comes back for editing, without its final character.
            const size_t n = pieceLengths_.back();
            pieceLengths_.pop_back();
            word_ = line_.substr(line_.size() - n);
            line_.resize(line_.size() - n);
            word_.pop_back();
            send(NewAccMessageTypeBackspace(pilot_));
        } else {
            send(NewAccMessageTypeBackspace(pilot_));
        }
        return;
    }
    if (!AccPrintableCharacter(c))
        return;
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
    if (transport_ == nullptr || !transport_->sender()->doAccMessage(record))
        delete record;
}

void ImTextChatSource::armTimeout()
{
    if (queue_ == nullptr)
        return;
    if (timeout_ != EventIdNull)
        queue_->removeEvent(timeout_);
    timeout_ = queue_->addEventWithDelay(this, ImTextChatWordTimeout);
}

void ImTextChatSource::onEvent(unsigned)
{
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
