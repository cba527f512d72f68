/*
 * Answers DDE transactions by type: a connect is accepted, an execute is decoded and offered to
 * the installed receiver, and other types are logged and answered with 0 or with the data handle's
 * own address. Execute data comes as UTF-16 bytes or as 8-bit text, and both forms end as one
 * zero-terminated wide string before the receiver sees them. The receiver pointer is shared state
 * held in an atomic, so it may be swapped while the callback runs on another thread.
 */
#include "UiWin32/Win32Dde.h"

#include "LogApi/Log.h"
#include "ZamtaProcessApi/LocalPath.h"

#include <atomic>
#include <string>

static LogFacilityHandle sLog(u"UiWin32");

namespace {

// Not owned: replacing or clearing it deletes nothing. The atomic covers only the pointer, so a
// receiver must outlive a call that has already loaded it.
std::atomic<PixWin32DdeReceiver*> gReceiver{nullptr};

// Windows-1250 from 0x80 to 0xFF.
constexpr char16_t kCp1250High[128] = {
    0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021,
    0xFFFD, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// A string handle queried as 8-bit text of at most 200 characters (units above 0xFF become '?').
std::string QueryString(const Win32DdeString* handle)
{
    std::string out;
    if (handle == nullptr || handle->text == nullptr)
        return out;
    // The length is tested before each append, so 300 characters give the first 200 and the rest
    // is dropped without a log line.
    for (const WChar* p = handle->text; *p != 0 && out.size() < Win32DdeTopicChars; ++p)
        out += *p <= 0xFF ? static_cast<char>(*p) : '?';
    return out;
}

std::u16string Widen(const std::string& text)
{
    std::u16string out;
    // The loop variable is unsigned so that byte 0xE9 widens to 0x00E9; a signed char would give
    // 0xFFE9.
    for (unsigned char c : text)
        out += static_cast<char16_t>(c);
    return out;
}

u32 Execute(u32 format, const Win32DdeString* topicHandle, const Win32DdeData* data)
{
    const std::string topic = QueryString(topicHandle);
    // A null handle and null bytes both count as an empty command, which still reaches the
    // receiver.
    size_t size = data != nullptr && data->bytes != nullptr ? data->size : 0;
    if (size > Win32DdeCommandBytes)
        size = Win32DdeCommandBytes;
    // With size 0 the pointer falls back to a literal, so the code below never reads through a
    // null data handle.
    const char* bytes = size > 0 ? static_cast<const char*>(data->bytes) : "";

    std::u16string command;
    if (format == Win32DdeFormatUnicodeText) {
        // UTF-16 units as they came, up to the first zero unit.
        for (size_t i = 0; i + 1 < size; i += 2) {
            // Low byte first: bytes 0x41 0x01 give 0x0141. The loop needs a whole pair, so 5 bytes
            // give two units and the odd last byte is dropped.
            const char16_t u = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                     static_cast<unsigned char>(bytes[i + 1]) << 8);
            if (u == 0)
                break;
            command += u;
        }
        // Logged as UTF-8 bytes, which the log keeps as they are.
        char utf8[3 * Win32DdeCommandBytes + 1];
        // 1024 bytes hold at most 512 units, and a unit needs at most 3 UTF-8 bytes, so the buffer
        // has room. A failed conversion empties only the logged text; the receiver still gets the
        // command.
        if (!LocalPathToUtf8(command.c_str(), command.size(), utf8, sizeof utf8))
            utf8[0] = 0;
        ZLOG(sLog, 4, u"XTYP_EXECUTE: topic %a, command %a\n", topic.c_str(), utf8);
    } else {
        // The data need not end in a zero byte, so the log gets a terminated copy.
        const std::string narrow(bytes, size);
        ZLOG(sLog, 4, u"XTYP_EXECUTE: topic %a, command %a\n", topic.c_str(), narrow.c_str());
        WChar converted[Win32DdeCommandBytes + 1];
        // One unit per byte plus the terminator: a full 1024-byte command fits uncut.
        Win32DdeConvertTextCommand(bytes, size, converted, Win32DdeCommandBytes + 1);
        command = converted;
    }
    const std::u16string wideTopic = Widen(topic);
    // The record points into the two local strings, so a receiver that keeps the text must copy it
    // before returning.
    const Win32DdeMessage message{Win32DdeMessageExecute, wideTopic.c_str(), command.c_str()};
    // Loaded once, so the null test and the call see the same receiver even if another thread
    // swaps it in between.
    PixWin32DdeReceiver* receiver = gReceiver.load();
    if (receiver != nullptr && receiver->onWin32DdeMessage(message)) {
        ZLOG(sLog, 4, u"DdeMessage handled, returning DDE_FACK\n");
        return Win32DdeAck;
    }
    ZLOG(sLog, 4, u"DdeMessage not handled, returning DDE_FBUSY\n");
    return Win32DdeBusy;
}

}  // namespace

void SetWin32DdeReceiver(PixWin32DdeReceiver* receiver)
{
    gReceiver.store(receiver);
}

PixWin32DdeReceiver* Win32DdeReceiver()
{
    return gReceiver.load();
}

const char* Win32DdeTransactionName(u32 type)
{
    switch (type) {
    case XtypError: return "XTYP_ERROR";
    case XtypAdvData: return "XTYP_ADVDATA";
    case XtypAdvReq: return "XTYP_ADVREQ";
    case XtypAdvStart: return "XTYP_ADVSTART";
    case XtypAdvStop: return "XTYP_ADVSTOP";
    case XtypExecute: return "XTYP_EXECUTE";
    case XtypConnect: return "XTYP_CONNECT";
    case XtypConnectConfirm: return "XTYP_CONNECT_CONFIRM";
    case XtypXactComplete: return "XTYP_XACT_COMPLETE";
    case XtypPoke: return "XTYP_POKE";
    case XtypRegister: return "XTYP_REGISTER";
    case XtypRequest: return "XTYP_REQUEST";
    case XtypDisconnect: return "XTYP_DISCONNECT";
    case XtypUnregister: return "XTYP_UNREGISTER";
    case XtypWildConnect: return "XTYP_WILDCONNECT";
    case XtypMonitor: return "XTYP_MONITOR";
    default: return nullptr;
    }
}

void Win32DdeConvertTextCommand(const char* bytes, size_t size, WChar* out, size_t outUnits)
{
    if (outUnits == 0)
        return;
    size_t n = 0;
    // One unit stays reserved for the terminator: outUnits of 4 gives at most three characters.
    // With outUnits of 0 there is no room even for that, and out is left untouched.
    for (size_t i = 0; i < size && n + 1 < outUnits; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == 0)
            break;
        // The table starts at 0x80, so byte 0x80 reads entry 0 and byte 0xFF entry 127.
        out[n++] = c < 0x80 ? static_cast<WChar>(c) : kCp1250High[c - 0x80];
    }
    out[n] = 0;
}

uintptr_t DdeCallback(u32 type, u32 format, void*, const Win32DdeString* string1, const Win32DdeString* string2,
                      const Win32DdeData* data, uintptr_t, uintptr_t)
{
    ZLOG(sLog, 4, u"DdeCallback: type %d, format %d\n", static_cast<int>(type), static_cast<int>(format));
    const uintptr_t dataHandle = reinterpret_cast<uintptr_t>(data);
    switch (type) {
    case XtypConnect: {
        const std::string service = QueryString(string2);
        const std::string topic = QueryString(string1);
        ZLOG(sLog, 4, u"XTYP_CONNECT: service %a, topic %a\n", service.c_str(), topic.c_str());
        // Non-zero accepts the conversation; the service and topic are only logged, not compared.
        return 1;
    }
    case XtypExecute: return Execute(format, string1, data);
    case XtypConnectConfirm:
    case XtypRegister:
    case XtypDisconnect:
        ZLOG(sLog, 4, u"  %a, no action taken\n", Win32DdeTransactionName(type));
        return 0;
    case XtypAdvStart:
    case XtypAdvReq:
    case XtypRequest:
    case XtypWildConnect:
    case XtypAdvData:
    case XtypPoke:
    case XtypError:
    case XtypAdvStop:
    case XtypXactComplete:
    case XtypUnregister:
    case XtypMonitor:
        // Each type listed in these cases has a name in Win32DdeTransactionName, so the log gets
        // no null text; unknown types go to the default case, which logs the number instead.
        ZLOG(sLog, 4, u"  type: %a\n", Win32DdeTransactionName(type));
        return dataHandle;
    default:
        ZLOG(sLog, 4, u"  type: unknown: 0x%x\n", type);
        return dataHandle;
    }
}
