/*
 * Translates between the chat system's records and the plug-in's chat messages, with one
 * trampoline per conversation. Outgoing records enter a trampoline's doAccMessage() and leave as
 * word messages or as tagged binary ones; a newline also sends the collected line as one whole
 * message. Incoming messages enter the adapter's deliverChatMessage(), are sorted by kind in
 * take(), turned into records and handed to the trampoline's receiver. The adapter owns the
 * trampolines, and the state they keep per participant decides whether a whole line is still
 * needed or has already come word by word.
 */
#include "ImTransport/PluginToAccTransportAdapter.h"

#include "AccCommon/WireText.h"
#include "AccMessage/AccMessage.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Utf8Strings.h"

#include <array>
#include <cstring>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Im");

constexpr double CommandIntervalSeconds = 1.0;

// The log formats use %lld and %llu, and a variadic argument must have exactly the matching type,
// whatever type u64 is.
long long Sll(u64 v)
{
    return static_cast<long long>(v);
}
unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}

// The message's data as text, up to its first zero.
std::string DataText(PixImChatMessage* m)
{
    const char* bytes = reinterpret_cast<const char*>(m->data());
    if (bytes == nullptr)
        return {};
    // The length bounds the copy, so data without a terminating zero is not read past its end; the
    // second string then cuts at the first zero. The 5 bytes "abc", 0, "x" give "abc".
    std::string text(bytes, m->dataLength());
    return std::string(text.c_str());
}

// "hi" goes out as 3 bytes and an empty text as 1, so the data is never of length 0. The caller
// sets the kind.
void SetText(PixImChatMessage* m, const std::string& text)
{
    // The terminating zero is counted.
    m->setData(reinterpret_cast<const u8*>(text.c_str()), static_cast<u32>(text.size() + 1));
}

class PluginToAccTransportAdapter;

// One conversation's two ends in one object: the chat system gets it as its transport, and
// sender() gives the same object back as the sink for outgoing records. Incoming records go the
// other way, through hand() to the receiver.
class PluginToAccTrampoline final : public PixAccMessageTransport, public PixAccMessageSink
{
public:
    struct ParticipantState
    {
        // The number of the next balloon that a whole line from this participant closes; it wraps
        // from 255 to 0.
        u8 balloonCounter = 0;
        // Set by the first word message from this participant and not set back while the
        // trampoline lives; from then on their whole lines are dropped as repeats.
        bool wordAtATime = false;
    };

    PluginToAccTrampoline(PluginToAccTransportAdapter* adapter, u64 conversationId, u64 localDoid)
        : conversationId_(conversationId), adapter_(adapter), localAvatarDoid_(localDoid)
    {
    }
    // Text records kept for a line that never got its newline are still owned here.
    ~PluginToAccTrampoline()
    {
        for (AccMessage* m : messageList_)
            delete m;
    }

    // PixAccMessageTransport
    void setAccMessageReceiver(PixAccMessageSink* receiver) override { receiver_ = receiver; }
    void setConnectionNotify(PixAccMessageTransportNotify* notify) override { connectionNotify_ = notify; }
    PixAccMessageSink* sender() override { return this; }

    // PixAccMessageSink
    bool doAccMessage(AccMessage* record) override;
    void setAccMessageSinkReadyNotify(PixAccMessageSinkReadyNotify* notify) override { readyNotify_ = notify; }

    // An unknown doid gets a fresh entry with counter 0 and wordAtATime false, so callers need not
    // check for one.
    ParticipantState& state(u64 doid) { return participants_[doid]; }
    // Gives a record to the chat system, or destroys it when it is not taken.
    void hand(AccMessage* record)
    {
        state(record->senderDoid);
        if (receiver_ == nullptr || !receiver_->doAccMessage(record))
            delete record;
    }

    u64 conversationId_;

private:
    void sendMessageList(PixImChatMessageSink* sink, u64 author);

    // The adapter owns this trampoline and deletes it no later than in its own destructor, so the
    // pointer needs no null check.
    PluginToAccTransportAdapter* adapter_;
    u64 localAvatarDoid_;
    // The sender named by the latest MesgFromNewSender record; while it is 0, messages go out
    // under the local avatar's doid.
    u64 currentSender_ = 0;
    PixAccMessageSink* receiver_ = nullptr;
    PixAccMessageTransportNotify* connectionNotify_ = nullptr;
    PixAccMessageSinkReadyNotify* readyNotify_ = nullptr;
    // The text records sent since the last newline, owned here. A backspace removes the last one
    // and a newline joins them all into the whole line.
    std::vector<AccMessage*> messageList_;
    std::map<u64, ParticipantState> participants_;
};

// Finds the trampoline for each message and decides by the message's kind, tag and author what
// becomes of it. It is itself the sink for incoming messages, and it asks the configured source
// for the outgoing sink each time one is needed.
class PluginToAccTransportAdapter final : public PoxPluginToAccTransportAdapter, public PixImChatMessageSink
{
public:
    ~PluginToAccTransportAdapter() override { removeAll(); }

    void setOutgoingChatMessageSinkSource(PixImOutgoingChatMessageSinkSource* source) override { source_ = source; }
    PixImChatMessageSink* outgoingChatMessageSink(u64 conversationId) override
    {
        return source_ != nullptr ? source_->outgoingChatMessageSink(conversationId) : nullptr;
    }
    PixAccMessageTransport* accTransport(u64 conversationId) override { return find(conversationId); }
    // The void pointer is made from a PixAccMessageTransport pointer and must be cast back to that
    // type; the trampoline has two bases, so another type could give a wrong address. The cpid
    // serves as the conversation id.
    void* trampoline(ImCpid cpid) override { return accTransport(cpid); }
    void* addTrampoline(ImCpid cpid, u64 pilotDoid) override { return addAccTransport(cpid, pilotDoid); }
    PixAccMessageTransport* addAccTransport(u64 conversationId, u64 localAvatarDoid) override
    {
        auto& b = buckets_[bucket(conversationId)];
        // The newest trampoline goes to the front, so if an id is added twice, find() returns the
        // later one. The earlier one stays allocated until removeAll().
        b.insert(b.begin(), ZAMTA_NEW(PluginToAccTrampoline)(this, conversationId, localAvatarDoid));
        return b.front();
    }
    void setCommandChatMessageSink(PixImChatMessageSink* sink) override { command_ = sink; }
    PixImChatMessageSink* incomingChatMessageSink() override { return this; }
    void setConversationMembers(PixImConversationMembers* members) override { members_ = members; }
    void release() override
    {
        setRunMode(RunModeFrozen);
        deleteMe();
    }
    void setTimeClock(PiTimeClock* clock) override { clock_ = clock; }

    // Transports given out by addAccTransport() are deleted here and must not be used afterwards.
    // The destructor may call removeAll() again, which then finds empty buckets.
    void stopOperating() override { removeAll(); }
    void clearConfiguredState() override
    {
        source_ = nullptr;
        command_ = nullptr;
        members_ = nullptr;
    }

    // PixImChatMessageSink: messages the plug-in delivers
    PixImChatMessage* newChatMessage() override
    {
        // No conversation is named at this point, so the message comes from the sink of the first
        // trampoline found in bucket order. Without a trampoline or a sink the answer is null.
        for (auto& b : buckets_)
            if (!b.empty()) {
                PixImChatMessageSink* sink = outgoingChatMessageSink(b.front()->conversationId_);
                return sink != nullptr ? sink->newChatMessage() : nullptr;
            }
        return nullptr;
    }
    // The answer is true even for a message that ends up dropped, so the caller must not release
    // or reuse it after the call.
    bool deliverChatMessage(PixImChatMessage* message) override
    {
        if (message != nullptr)
            take(message);
        return true;
    }

private:
    void take(PixImChatMessage* message)
    {
        switch (message->kind()) {
        case ImChatMessageWhole: {
            PluginToAccTrampoline* t = find(message->conversationId());
            // The conversion looks the conversation up again, logs that it is unknown and releases
            // the message.
            if (t == nullptr) {
                convertAndDeliverChatMessage(message);
                return;
            }
            const u64 author = message->authorDoid();
            PluginToAccTrampoline::ParticipantState& s = t->state(author);
            // A sender working word by word sends "hi ", "there", a newline record and then the
            // whole "hi there". The line has already been shown from its pieces, so the last
            // message would repeat it.
            if (s.wordAtATime) {
                message->release();
                return;
            }
            // The author and balloon number are taken out first because the conversion releases
            // the message. A whole message carries no line end of its own, so a newline record is
            // added after the text to close the line.
            const u8 balloon = s.balloonCounter;
            s.balloonCounter = static_cast<u8>(balloon + 1);
            convertAndDeliverChatMessage(message);
            t->hand(NewAccMessageTypeNewline(author, balloon, true));
            return;
        }
        case ImChatMessageWords:
            // The mark is set when the first piece comes, ahead of the whole message that follows
            // at the end of the line.
            if (PluginToAccTrampoline* t = find(message->conversationId()))
                t->state(message->authorDoid()).wordAtATime = true;
            convertAndDeliverChatMessage(message);
            return;
        case ImChatMessageBinary: {
            // removeTag() reads the first byte, so empty data has to be turned away here.
            if (message->dataLength() == 0) {
                message->release();
                return;
            }
            // What stays in the message is the bare record or command. The command sink is tested
            // before commandAllowed(), because that call notes the time and would otherwise count
            // a command nobody receives.
            const u8 tag = removeTag(message);
            if (tag == ImChatTagAccRecord)
                convertAndDeliverChatMessage(message);
            else if (tag == ImChatTagCommand && command_ != nullptr && commandAllowed(message))
                command_->deliverChatMessage(message);
            else
                message->release();
            return;
        }
        default: message->release(); return;
        }
    }

    // A command comes only from a member of its conversation, at most once a second per author.
    bool commandAllowed(PixImChatMessage* message)
    {
        const u64 conversation = message->conversationId();
        const u64 author = message->authorDoid();
        // Without a members source membership cannot be checked, so every command is refused.
        if (members_ == nullptr || !members_->isConversationMember(conversation, author)) {
            ZLOG(sLog, 3, u"PluginToAccTransportAdapter: command from non-member %llu in conversation %llu dropped\n",
                 Ull(author), Ull(conversation));
            return false;
        }
        const double now = (clock_ != nullptr ? clock_ : PlatformDefaultTimeClock())->time();
        // The time is kept by author alone, so a command in one conversation also holds back the
        // same author's command in another.
        auto last = lastCommand_.find(author);
        if (last != lastCommand_.end() && now - last->second < CommandIntervalSeconds) {
            ZLOG(sLog, 3, u"PluginToAccTransportAdapter: command from %llu in conversation %llu dropped: too soon\n",
                 Ull(author), Ull(conversation));
            return false;
        }
        // Only an accepted command moves the time. Of commands at 0, 0.6 and 1.2 seconds the
        // second is refused, and the third passes because it is measured from the first.
        lastCommand_[author] = now;
        return true;
    }

    // Cuts the first byte off the message's data and returns it. The data must hold at least one
    // byte.
    static u8 removeTag(PixImChatMessage* message)
    {
        // The bytes are copied out so that setData() is not given a pointer into the message's own
        // data.
        const std::vector<u8> bytes(message->data(), message->data() + message->dataLength());
        message->setData(bytes.data() + 1, static_cast<u32>(bytes.size() - 1));
        return bytes[0];
    }

    // Releases the message on every path, so callers must read what they need from it beforehand.
    // Binary data must have lost its tag already; any other kind is read as text.
    void convertAndDeliverChatMessage(PixImChatMessage* message)
    {
        PluginToAccTrampoline* t = find(message->conversationId());
        if (t == nullptr) {
            ZLOG(sLog, 3, u"PluginToAccTransportAdapter: received message for unknown conversation %lld",
                 Sll(message->conversationId()));
            message->release();
            return;
        }
        AccMessage* record = nullptr;
        if (message->kind() == ImChatMessageBinary) {
            ZLOG(sLog, 5, u"PluginToAccTransportAdapter::convertAndDeliverChatMessage - binary data, length %d\n",
                 static_cast<int>(message->dataLength()));
            u8* data;
            PoTbufChain* chain = MakeTbufChain(NewWireTbuf(message->dataLength(), &data, TBUF_HERE));
            // A message that held only its tag has length 0 by now, and memcpy must not be given a
            // null pointer even for no bytes.
            if (message->dataLength() != 0)
                std::memcpy(data, message->data(), message->dataLength());
            record = NewAccMessageFromTbufChain(chain);
            TbufChainDelete(chain, TBUF_HERE);
        } else {
            const std::u16string text = Utf8ToU16String(DataText(message).c_str());
            ZLOG(sLog, 5, u"PluginToAccTransportAdapter::convertAndDeliverChatMessage - word-at-time, sender %llu: '%s'\n",
                 Ull(message->authorDoid()), text.c_str());
            // The record names its sender, so pieces from several authors can alternate and the
            // receiver still puts each under the right one.
            record = NewAccMessageTypeMesgFromNewSender(text.c_str(), message->authorDoid(), AccMessageTriggerTyped);
        }
        // If the bytes gave no record, nothing is handed on, but the message is still released
        // below.
        if (record != nullptr)
            t->hand(record);
        message->release();
    }

    // The hash runs over the id's bytes, so adding and finding must both use the full u64. The 16
    // is the size of buckets_.
    static u32 bucket(u64 id) { return PhongHash(sizeof(id), &id) % 16; }
    PluginToAccTrampoline* find(u64 id)
    {
        for (PluginToAccTrampoline* t : buckets_[bucket(id)])
            if (t->conversationId_ == id)
                return t;
        return nullptr;
    }
    // Clearing each bucket after the deletes leaves no stale pointers, so it can be called more
    // than once.
    void removeAll()
    {
        for (auto& b : buckets_) {
            for (PluginToAccTrampoline* t : b)
                delete t;
            b.clear();
        }
    }

    PixImOutgoingChatMessageSinkSource* source_ = nullptr;
    PixImChatMessageSink* command_ = nullptr;
    PixImConversationMembers* members_ = nullptr;
    PiTimeClock* clock_ = nullptr;
    // The time of each author's last accepted command, in the clock's seconds.
    std::map<u64, double> lastCommand_;
    std::array<std::vector<PluginToAccTrampoline*>, 16> buckets_;
};

// On false the record stays with the caller: it was null, the conversation has no outgoing sink,
// or its type is one of the three refused below. After that the answer is true, and the record is
// either kept in messageList_ or deleted at the end, even if the message could not be delivered.
bool PluginToAccTrampoline::doAccMessage(AccMessage* record)
{
    if (record == nullptr)
        return false;
    PixImChatMessageSink* sink = adapter_->outgoingChatMessageSink(conversationId_);
    if (sink == nullptr) {
        ZLOG(sLog, 3, u"PluginToAccTrampoline::doAccMessage - no outgoingSink, cannot deliver.\n");
        return false;
    }
    // These types are refused before a message is asked for, so there is nothing to release.
    switch (record->type_) {
    case AccMessageTypeAddRecipient:
    case AccMessageTypeRemoveRecipient:
    case AccMessageTypeLocallyRoutedMesg: return false;
    default: break;
    }
    PixImChatMessage* out = sink->newChatMessage();
    const u64 author = currentSender_ != 0 ? currentSender_ : localAvatarDoid_;
    enum class Send { Nothing, Text, Binary } send = Send::Nothing;
    bool kept = false;
    bool newline = false;
    std::string text;
    const AccMessage& r = *record;
    switch (r.type_) {
    case AccMessageTypeMesgFromNewSender:
        currentSender_ = r.senderDoid;
        [[fallthrough]];
    case AccMessageTypeMesg:
        text = U16ToUtf8String(r.message);
        ZLOG(sLog, 5, u"PluginToAccTrampoline::doAccMessage - message from doid %lld: %s\n", Sll(author), text.c_str());
        // The piece goes out at once as words, but the record is kept because the whole line is
        // built from it at the newline.
        messageList_.push_back(record);
        kept = true;
        send = Send::Text;
        break;
    case AccMessageTypeBackspace:
        ZLOG(sLog, 5, u"PluginToAccTrampoline::doAccMessage - backspace from doid %lld, messageList_.size()=%u\n",
             Sll(r.senderDoid), static_cast<unsigned>(messageList_.size()));
        // The backspace takes back the last piece, here and on the other side, so the whole line
        // will not contain it. With no piece left since the last newline there is nothing to undo
        // and nothing is sent.
        if (!messageList_.empty()) {
            delete messageList_.back();
            messageList_.pop_back();
            send = Send::Binary;
        } else {
            ZLOG(sLog, 5, u"PluginToAccTrampoline::doAccMessage - no message found to kill!\n");
        }
        break;
    case AccMessageTypeNewline:
        ZLOG(sLog, 5, u"PluginToAccTrampoline::doAccMessage - newline from doid %lld\n", Sll(r.senderDoid));
        send = Send::Binary;
        // Only noted here: the whole line must follow the newline record, which has not been sent
        // yet.
        newline = true;
        break;
    case AccMessageTypeChatdisplay:
        ZLOG(sLog, 5, u"PluginToAccTrampoline::doAccMessage - chat display: sender %lld\n", Sll(r.senderDoid));
        send = Send::Binary;
        break;
    case AccMessageTypeGesture:
        ZLOG(sLog, 5,
             u"PluginToAccTrampoline::doAccMessage - gesture: sender %lld, index %d, turnOn %d, pos (%.3f, %.3f, %.3f)\n",
             Sll(r.senderDoid), static_cast<int>(r.gesture.index), static_cast<int>(r.gesture.turnOn),
             r.gesture.position.element(0), r.gesture.position.element(1),
             r.gesture.position.element(2));
        send = Send::Binary;
        break;
    case AccMessageTypeEmotionTarget:
        ZLOG(sLog, 5, u"PluginToAccTrampoline::doAccMessage - emotion target: target %lld, sender %lld\n",
             Sll(r.targetDoid), Sll(r.senderDoid));
        send = Send::Binary;
        break;
    case AccMessageTypeBalloonReference:
        ZLOG(sLog, 5, u"PluginToAccTrampoline::doAccMessage - balloon ref: doid=%llu id=%d\n", Ull(r.balloon.doid),
             static_cast<int>(r.balloon.id));
        send = Send::Binary;
        break;
    case AccMessageTypeTargettedGesture:
        ZLOG(sLog, 5,
             u"PluginToAccTrampoline::doAccMessage - targetted gesture: sender %lld, index %d, turnOn %d, target %lld, pos "
             u"(%.3f, %.3f, %.3f)\n",
             Sll(r.senderDoid), static_cast<int>(r.gesture.index), static_cast<int>(r.gesture.turnOn),
             Sll(r.gesture.targetDoid), r.gesture.position.element(0),
             r.gesture.position.element(1), r.gesture.position.element(2));
        send = Send::Binary;
        break;
    // Other types are taken and deleted without anything being sent.
    default: break;
    }
    // With no message to fill, nothing is sent, but the list of pieces and the record are still
    // dealt with below.
    if (out != nullptr) {
        out->setAuthorDoid(author);
        out->setConversationId(conversationId_);
        if (send == Send::Binary) {
            PoTbuf* encoded = MakeTbufForAccMessage(record);
            // One byte more than the record for the tag in front: 20 encoded bytes make 21. The
            // adapter's removeTag() takes it off on arrival.
            std::vector<u8> bytes(1 + encoded->length());
            bytes[0] = ImChatTagAccRecord;
            encoded->copyData(0, bytes.data() + 1, encoded->length());
            encoded->deleteMe(TBUF_HERE);
            out->setKind(ImChatMessageBinary);
            out->setData(bytes.data(), static_cast<u32>(bytes.size()));
        } else if (send == Send::Text) {
            out->setKind(ImChatMessageWords);
            SetText(out, text);
        }
        // A message that was not needed or not taken by the sink is given back here.
        if (send == Send::Nothing || !sink->deliverChatMessage(out))
            out->release();
    }
    if (newline)
        sendMessageList(sink, author);
    // This comes last because the encoding above still reads the record. A kept record now belongs
    // to messageList_.
    if (!kept)
        delete record;
    return true;
}

// Sends the pieces collected since the last newline as one message, for receivers that did not get
// them word by word: "Hello " and "Bob" become "Hello Bob". An empty line sends nothing.
void PluginToAccTrampoline::sendMessageList(PixImChatMessageSink* sink, u64 author)
{
    if (messageList_.empty())
        return;
    ZLOG(sLog, 5, u"PluginToAccTrampoline::sendMessageList - %d messages from %llu in list\n",
         static_cast<int>(messageList_.size()), Ull(author));
    std::string line;
    for (AccMessage* m : messageList_) {
        line += U16ToUtf8String(m->message);
        delete m;
    }
    // The records are freed, so the list is emptied before the sink is asked for a message; if it
    // has none, the line is lost but no dangling pointers stay behind.
    messageList_.clear();
    PixImChatMessage* out = sink->newChatMessage();
    if (out == nullptr)
        return;
    out->setAuthorDoid(author);
    out->setConversationId(conversationId_);
    out->setKind(ImChatMessageWhole);
    SetText(out, line);
    if (!sink->deliverChatMessage(out))
        out->release();
}

} // namespace

// The adapter is made on the heap and is ended through its release(), which freezes it and then
// deletes it.
PoxPluginToAccTransportAdapter* NewPluginToAccTransportAdapter()
{
    return ZAMTA_NEW(PluginToAccTransportAdapter)();
}
