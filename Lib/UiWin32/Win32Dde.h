// The single-instance service's callback, in the terms of the DDE callback it stands in for:
// transaction types, formats and answers keep their Windows numbers. An execute command names a
// login-data file; it is handed to the UI manager as a DDE message record.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <cstdint>

// Transaction types.
constexpr u32 XtypError = 0x8002;
constexpr u32 XtypAdvData = 0x4010;
constexpr u32 XtypAdvReq = 0x2022;
constexpr u32 XtypAdvStart = 0x1030;
constexpr u32 XtypAdvStop = 0x8040;
constexpr u32 XtypExecute = 0x4050;
constexpr u32 XtypConnect = 0x1062;
constexpr u32 XtypConnectConfirm = 0x8072;
constexpr u32 XtypXactComplete = 0x8080;
constexpr u32 XtypPoke = 0x4090;
constexpr u32 XtypRegister = 0x80A2;
constexpr u32 XtypRequest = 0x20B0;
constexpr u32 XtypDisconnect = 0x80C2;
constexpr u32 XtypUnregister = 0x80D2;
constexpr u32 XtypWildConnect = 0x20E2;
constexpr u32 XtypMonitor = 0x80F2;

// Clipboard formats of the command data.
constexpr u32 Win32DdeFormatText = 1;
constexpr u32 Win32DdeFormatUnicodeText = 13;

// Answers.
constexpr u32 Win32DdeAck = 0x8000;   // DDE_FACK
constexpr u32 Win32DdeBusy = 0x4000;  // DDE_FBUSY

// The execute command's limits: topic characters and command bytes.
constexpr size_t Win32DdeTopicChars = 200;
constexpr size_t Win32DdeCommandBytes = 1024;

// The message record handed to the UI manager; both texts live for the call.
constexpr u32 Win32DdeMessageExecute = 1;
struct Win32DdeMessage
{
    u32 type;
    const WChar* topic;
    const WChar* command;
};

// Receives DDE messages (the UI manager); true when the message was handled.
class PixWin32DdeReceiver
{
public:
    virtual bool onWin32DdeMessage(const Win32DdeMessage& message) = 0;

protected:
    ~PixWin32DdeReceiver() = default;
};

// The receiver (null: none, every execute is answered busy).
void SetWin32DdeReceiver(PixWin32DdeReceiver* receiver);
PixWin32DdeReceiver* Win32DdeReceiver();

// A string handle: its text (null: none).
struct Win32DdeString
{
    const WChar* text;
};
// A data handle: the transaction's bytes.
struct Win32DdeData
{
    const void* bytes;
    size_t size;
};

// The callback: logs the transaction and answers it (see the type table). Results that are data
// handles are the given handle's address, unchanged.
uintptr_t DdeCallback(u32 type, u32 format, void* conversation, const Win32DdeString* string1,
                      const Win32DdeString* string2, const Win32DdeData* data, uintptr_t data1, uintptr_t data2);

// The name of a transaction type, or null for an unknown one.
const char* Win32DdeTransactionName(u32 type);

// A text command byte by byte: below 0x80 as it is, above through Windows-1250 (its undefined
// positions give U+FFFD); stops at the first zero byte or after size bytes.
void Win32DdeConvertTextCommand(const char* bytes, size_t size, WChar* out, size_t outUnits);
