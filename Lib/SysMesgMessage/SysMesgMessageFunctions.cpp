/*
 * Converts system messages between records and wire bytes, ranks them by type, and builds them
 * from data-driven definitions. A definition is registered in code under a name, then completed by
 * a static data row that brings its timeout, enabled flag and responses; until that row is read,
 * no message can be generated from it. The table of definitions is shared by registration, row
 * reading and listing. The length, writing and reading functions describe one wire layout and must
 * change together.
 */
#include "SysMesgMessage/SysMesgMessageFunctions.h"

#include "AccCommon/WireText.h"
#include "Env/EnvAccessors.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "ZamtaCore/HashFunctions.h"

#include <string>
#include <string_view>

namespace {

LogFacilityHandle sLog(u"SysMesgMessage");

// The highest type the decoder accepts and also the last index of the name table, so a new type
// means changing both.
constexpr u32 kLastWireType = 18;

WChar* CopyText(const WChar* text)
{
    return WireCopyText(text);
}

void WriteText(u8*& cursor, const WChar* text)
{
    WriteWireUtf16(cursor, text, static_cast<u32>(WireTextLength(text)));
}

// A wire text; null for count 0. False when the record is cut short.
bool ReadText(WireReader& in, WChar** out)
{
    const u32 count = in.readUint32();
    if (!in.ok())
        return false;
    // An empty text arrives as null, so a response sent with an empty label does not count as a
    // response in SysMesgPriority.
    if (count == 0)
        return true;
    // The count is in UTF-16 units of two bytes, so ten remaining bytes allow at most five.
    // Dividing the remainder avoids doubling the count, which could wrap in 32 bits, and the check
    // comes before the allocation so that a false count cannot ask for a huge buffer.
    if (count > in.remaining() / 2) {
        in.fail();
        return false;
    }
    // The extra unit is for the terminating zero; the cast keeps the sum from wrapping at the
    // largest count.
    WChar* text = new WChar[static_cast<size_t>(count) + 1];
    if (!ReadWireUtf16(in, count, text)) {
        delete[] text;
        return false;
    }
    *out = text;
    return true;
}

}  // namespace

// The record owns its texts, so whatever is stored in these pointers must come from new[]. Unused
// slots are null, which delete[] accepts.
SysMesgMessage::~SysMesgMessage()
{
    delete[] identifier;
    delete[] text;
    for (int i = 0; i < SysMesgMaxResponses; ++i) {
        delete[] possibleResponses[i];
        delete[] possibleResponseCommands[i];
    }
}

// Gives the copy its own texts, so the two records can be deleted independently. Fields are copied
// one by one, and a new field has to be added here by hand.
SysMesgMessage* SysMesgMessage::clone() const
{
    SysMesgMessage* copy = new SysMesgMessage;
    copy->type_ = type_;
    copy->initiatorDoid = initiatorDoid;
    copy->identifier = CopyText(identifier);
    copy->timeoutSeconds = timeoutSeconds;
    copy->notifyAfterRead = notifyAfterRead;
    copy->text = CopyText(text);
    for (int i = 0; i < SysMesgMaxResponses; ++i) {
        copy->possibleResponses[i] = CopyText(possibleResponses[i]);
        copy->possibleResponseCommandTypes[i] = possibleResponseCommandTypes[i];
        copy->possibleResponseCommands[i] = CopyText(possibleResponseCommands[i]);
    }
    copy->chosenAnswer = chosenAnswer;
    return copy;
}

// Gives null for type 7, which has a slot but no name, and for numbers above the last type, so
// callers must be ready for null. Types 6 and 15 share one name.
const WChar* SysMesgTypeDescriptor(u32 type)
{
    static const WChar* const kNames[] = {
        u"Information",
        u"Information With Acknowledgement",
        u"Permission Deny",
        u"Permission Allow",
        u"Instant Message",
        u"Receive (Give/Lend)",
        u"Summon",
        nullptr,
        u"Answer From User",
        u"Debug",
        u"Information From Marketing",
        u"Information From Marketing With Acknowledgment",
        u"Upsell",
        u"Upsell With Acknowledgment",
        u"Information on Events",
        u"Summon",
        u"Information for Zone Owner",
        u"Information for Zone Participant",
        u"Information on RizurIzev",
    };
    return type <= kLastWireType ? kNames[type] : nullptr;
}

// For the types in the long case the number of responses decides: type 0 without responses is
// immediate, with one or more it is interactive. The other types have a rank of their own, and an
// unknown type ranks like 7 and 8.
SysMesgMessagePriority SysMesgPriorityFromParts(u32 type, int numResponses)
{
    switch (type) {
    case 1: case 11: case 13:
        return SysMesgMessagePriorityInteractive;
    case 2: case 3: case 9:
        return SysMesgMessagePriorityImmediate;
    case 4: case 5: case 6: case 15:
        return SysMesgMessagePriorityUserToUser;
    case 7: case 8:
        return SysMesgMessagePriorityMax;
    case 0: case 10: case 12: case 14: case 16: case 17: case 18:
        return numResponses == 0 ? SysMesgMessagePriorityImmediate : SysMesgMessagePriorityInteractive;
    default:
        return SysMesgMessagePriorityMax;
    }
}

// Counts response texts, not commands: a slot with a command but no text does not make the message
// interactive.
SysMesgMessagePriority SysMesgPriority(const SysMesgMessage* message)
{
    int n = 0;
    for (const WChar* response : message->possibleResponses)
        n += response != nullptr ? 1 : 0;
    return SysMesgPriorityFromParts(message->type_, n);
}

bool SysMesgResponseRequired(const SysMesgMessage* message)
{
    const u32 type = message->type_;
    // These types are interactive by priority, so without this early return they would seem to
    // need an answer. For the rest, anything but immediate priority needs one.
    if (type == 1 || type == 11 || type == 13)
        return false;
    return SysMesgPriority(message) != SysMesgMessagePriorityImmediate;
}

size_t SysMesgMessageWireLength(const SysMesgMessage* m)
{
    // The 14 bytes are type 1, timeout 4, read flag 1 and the length counts of identifier and
    // text, 4 each. The chosen answer takes 4, and each of the three responses 9: two counts and a
    // command type. An instant message with identifier im1, a text of 14 units, the labels Accept
    // and Decline and no commands has 30 units, so 45 + 8 + 60 = 113 bytes.
    size_t length = 14 + 4 + 3 * 9;
    if (m->type_ == SysMesgMessageTypeInstantMessage)
        length += 8;
    size_t units = WireTextLength(m->identifier) + WireTextLength(m->text);
    for (int i = 0; i < SysMesgMaxResponses; ++i)
        units += WireTextLength(m->possibleResponses[i]) + WireTextLength(m->possibleResponseCommands[i]);
    return length + 2 * units;
}

// The buffer is allocated once at the computed length and the cursor is not checked against its
// end, so the writes below must add up to exactly that length. The record is only read and stays
// with the caller.
PoTbuf* MakeTbufForSysMesgMessage(const SysMesgMessage* m)
{
    const size_t length = SysMesgMessageWireLength(m);
    u8* data = nullptr;
    PoTbuf* buffer = NewWireTbuf(length, &data, __FILE__, __LINE__);
    u8* cursor = data;
    *cursor++ = static_cast<u8>(m->type_);
    // The initiator is written for instant messages alone; for other types it is lost on the way,
    // and the reader has to make the same distinction.
    if (m->type_ == SysMesgMessageTypeInstantMessage)
        WriteBigEndianUint64(cursor, m->initiatorDoid);
    WriteBigEndianUint32(cursor, m->timeoutSeconds);
    *cursor++ = m->notifyAfterRead ? 1 : 0;
    WriteText(cursor, m->identifier);
    WriteText(cursor, m->text);
    for (int i = 0; i < SysMesgMaxResponses; ++i) {
        WriteText(cursor, m->possibleResponses[i]);
        *cursor++ = static_cast<u8>(m->possibleResponseCommandTypes[i]);
        WriteText(cursor, m->possibleResponseCommands[i]);
    }
    WriteBigEndianUint32(cursor, m->chosenAnswer);
    return buffer;
}

// Copies the chain into one block and reads that, so the chain stays with the caller. Returns a
// new record that the caller must delete, or null for an unknown type or a record cut short.
SysMesgMessage* NewSysMesgMessageFromTbufChain(const PoTbufChain* chain)
{
    const std::vector<u8> bytes = WireChainBytes(chain);
    WireReader in(bytes.data(), bytes.size());
    const u8 type = in.readUint8();
    if (!in.ok() || type > kLastWireType) {
        ZLOG(sLog, 3, u"NewSysMesgMessageFromTbufChain: bad message type %d\n", static_cast<int>(type));
        return nullptr;
    }
    SysMesgMessage* m = new SysMesgMessage;
    m->type_ = static_cast<SysMesgMessageType>(type);
    if (type == SysMesgMessageTypeInstantMessage)
        m->initiatorDoid = in.readUint64();
    m->timeoutSeconds = in.readUint32();
    m->notifyAfterRead = in.readBool();
    // Reading stops at the first text that fails, and the loop below does not start then.
    bool ok = ReadText(in, &m->identifier) && ReadText(in, &m->text);
    for (int i = 0; ok && i < SysMesgMaxResponses; ++i) {
        ok = ReadText(in, &m->possibleResponses[i]);
        // Read even if the label before it failed; the value does no harm, because the whole
        // record is dropped at the end.
        m->possibleResponseCommandTypes[i] = static_cast<SysMesgResponseCommandType>(in.readUint8());
        ok = ok && ReadText(in, &m->possibleResponseCommands[i]);
    }
    m->chosenAnswer = in.readUint32();
    if (!ok || !in.ok()) {
        ZLOG(sLog, 3, u"NewSysMesgMessageFromTbufChain: record of %d bytes is cut short\n",
             static_cast<int>(bytes.size()));
        // The destructor also frees the texts read before the failure.
        delete m;
        return nullptr;
    }
    return m;
}

// --- Data-driven messages ---

u32 DataDrivenSysMesgTraits::key(const _dataDrivenSysMesgHandle& e)
{
    // The key depends on the name alone, so registering a name again leads to the same key. An
    // entry without a name gets 0.
    return e.shortName.isNull() ? 0 : StringHash(e.shortName.chars());
}

DataDrivenSysMesgTable& DataDrivenSysMesgTableInstance()
{
    // Never destroyed: handles live in static objects until the process ends.
    static DataDrivenSysMesgTable* table = new DataDrivenSysMesgTable;
    return *table;
}

_dataDrivenSysMesgHandle* RegisterDataDrivenSysMesg(const WChar* shortName, const WChar* description,
                                                    const WChar* bodySampleQuery)
{
    // The body format gets a name of its own derived from the message's: a message named Welcome
    // registers the format "System Message Body: Welcome".
    const std::u16string body = std::u16string(u"System Message Body: ") + (shortName != nullptr ? shortName : u"");
    _dataDrivenSprintfHandle* handle = RegisterDataDrivenSprintfHandle(body.c_str(), bodySampleQuery);
    return RegisterDataDrivenSysMesg(shortName, description, PortableDataDrivenSprintfHandle(handle));
}

_dataDrivenSysMesgHandle* RegisterDataDrivenSysMesg(const WChar* shortName, const WChar* description, u32 bodyHandle)
{
    // Timeout, enabled flag and responses are not set here; they come with the data row.
    _dataDrivenSysMesgHandle entry;
    entry.shortName = StringId(shortName != nullptr ? shortName : u"");
    entry.description = StringId(description != nullptr ? description : u"");
    entry.bodyHandle = bodyHandle;
    return DataDrivenSysMesgTableInstance().add(entry);
}

// Takes over the formatter and frees it on every path, also when it returns null, so the caller
// must not use it afterwards. The returned record belongs to the caller.
SysMesgMessage* GenerateDataDrivenSysMesgMessage(_dataDrivenSysMesgHandle* handle, DataDrivenFormatter* formatter,
                                                 u32 type)
{
    if (handle == nullptr || formatter == nullptr) {
        if (formatter != nullptr)
            formatter->deleteMe();
        return nullptr;
    }
    WChar body[DataDrivenFormatBufferSize];
    formatter->format(body, DataDrivenFormatBufferSize);
    // Reading a data row is what sets this flag. A message that was registered but has no row is
    // logged and dropped, while a disabled one is dropped silently.
    if (!handle->initialised) {
        ZLOG(sLog, 2, u"tag=bc11d49a GenerateDataDrivenSysMesgMessage asked to send uninitialized message.\n");
        ZLOG(sLog, 2, u"tag=ce5eeeb8   check file %s for message named '%s' (with DataDrivenSprintf hash '%u')\n",
             u"/Resources/Messages/data_driven_sysmesg.en.xml", handle->shortName, handle->bodyHandle);
        formatter->deleteMe();
        return nullptr;
    }
    if (!handle->enabled) {
        formatter->deleteMe();
        return nullptr;
    }
    SysMesgMessage* m = new SysMesgMessage;
    m->type_ = static_cast<SysMesgMessageType>(type);
    m->text = CopyText(body);
    // Fractions are cut off, so 30.9 becomes 30. Zero and negative timeouts give 0, which also
    // keeps a negative value out of the unsigned conversion.
    m->timeoutSeconds = handle->timeout > 0.0 ? static_cast<u32>(handle->timeout) : 0;
    for (int i = 0; i < SysMesgMaxResponses; ++i) {
        const _dataDrivenSysMesgHandle::Response& r = handle->responses[i];
        m->possibleResponseCommandTypes[i] = static_cast<SysMesgResponseCommandType>(r.commandType);
        // A slot without text keeps its command type but gets no command, so it does not count as
        // a response.
        if (r.text.isNull())
            continue;
        m->possibleResponses[i] = CopyText(r.text.chars());
        // Names (items, zones, avatars) become part of a command: they are encoded for its kind.
        DataDrivenEscape escape = DataDrivenEscape::Url;
        if (r.commandType == SysMesgResponseCommandTypeGuiCommand)
            escape = DataDrivenEscape::GuiCommand;
        else if (r.commandType == SysMesgResponseCommandTypeNull)
            escape = DataDrivenEscape::None;
        WChar command[SysMesgResponseCommandSize];
        DataDrivenSubstitute(command, SysMesgResponseCommandSize, r.command.chars(), formatter->namedArgs(), escape);
        m->possibleResponseCommands[i] = CopyText(command);
    }
    // Freed only now, because the loop reads the formatter's named arguments.
    formatter->deleteMe();
    return m;
}

void DataDrivenSysMesgReadRow(const PoXmlElement* row, bool onlyRegisteredRows)
{
    using Entry = _dataDrivenSysMesgHandle;
    // Description and body handle are not taken from a row and keep what the registration gave
    // them; timeout and enabled flag come from the row.
    static const BindStructToXml<Entry> binding{
        {u"SHORTNAME", BindKind::String, 0, [](Entry& e) -> void* { return &e.shortName; }},
        {u"Description", BindKind::String, BindSkipRead, [](Entry& e) -> void* { return &e.description; }},
        {u"MessageBodyHandle", BindKind::Unsigned, BindSkipRead, [](Entry& e) -> void* { return &e.bodyHandle; }},
        {u"TIMEOUT", BindKind::Double, BindSkipWrite, [](Entry& e) -> void* { return &e.timeout; }},
        {u"ENABLED", BindKind::Bool, BindSkipWrite, [](Entry& e) -> void* { return &e.enabled; }},
    };
    StaticDataReadRow(DataDrivenSysMesgTableInstance(), binding, row, onlyRegisteredRows,
                      [](Entry& e, const PoXmlElement* r) {
                          int slot = 0;
                          // Emptied first, so that a row read again with fewer responses leaves
                          // none of the old ones behind.
                          for (auto& response : e.responses)
                              response = Entry::Response{};
                          // Responses beyond the third have no slot and are ignored.
                          for (const PoXmlElement* c = r->firstChild(); c != nullptr && slot < SysMesgMaxResponses;
                               c = c->nextSibling()) {
                              // Other child elements are passed over without using up a slot.
                              if (c->tag() == nullptr || std::u16string_view(c->tag()) != u"Response")
                                  continue;
                              Entry::Response& out = e.responses[slot++];
                              BindReadMember(u"RESPONSETEXT", BindKind::String, &out.text, c);
                              BindReadMember(u"RESPONSETYPE", BindKind::Int, &out.commandType, c);
                              BindReadMember(u"RESPONSECOMMAND", BindKind::String, &out.command, c);
                          }
                          // Set after the responses are in place; GenerateDataDrivenSysMesgMessage
                          // refuses the entry until then.
                          e.initialised = true;
                      });
}

namespace {

// Connects the table to the static data service: rows read go into the registered entries, and
// listing writes what the code registered, meaning name, description and body handle, without
// timeout, flag or responses.
class SysMesgMessageService final : public StaticDataHelperServiceFactory
{
public:
    SysMesgMessageService() : StaticDataHelperServiceFactory(u"SysMesgMessage", u"DataDrivenSysMesg") {}

protected:
    void readRow(const PoXmlElement* row) override { DataDrivenSysMesgReadRow(row, onlyRegisteredRows); }
    void listRows(PoXmlElement* parent) override
    {
        DataDrivenSysMesgTableInstance().forEach([&](_dataDrivenSysMesgHandle& e) {
            PoXmlElement* child = NewXmlElement();
            child->setTag(listedTag());
            AddWcharSubElement(child, u"SHORTNAME", e.shortName.chars());
            AddWcharSubElement(child, u"Description", e.description.chars());
            AddUint64SubElement(child, u"MessageBodyHandle", e.bodyHandle);
            parent->appendChild(child);
        });
    }
};

}  // namespace

PixStaticDataServiceFactory* NewSysMesgMessageServiceFactory()
{
    return new SysMesgMessageService;
}

void SysMesgPostLocalSystemMessage(PixEnvironment* environment, const WChar* text)
{
    if (text == nullptr || environment == nullptr)
        return;
    // With no sender in the environment the message is dropped without a log entry.
    if (PixSysMesgSender* sender = GetSysMesgSender(environment))
        sender->sendSysMesg(0, SysMesgMessageTypeInformation, text);
}

// Makes the body formatter from the same sender that gets the message, which then takes it over.
// The handle is passed on unchecked, and the type is plain information.
void SysMesgSendDataDrivenSysMesg(PixEnvironment* environment, _dataDrivenSysMesgHandle* handle, u64 target,
                                  u64 initiator)
{
    if (environment == nullptr)
        return;
    if (PixSysMesgSender* sender = GetSysMesgSender(environment))
        sender->sendDataDrivenSysMesg(handle, sender->messageBodyFormatter(handle), target, initiator,
                                      SysMesgMessageTypeInformation);
}
