// What the system-message binding packages add to the operations they forward to: the cells that
// carry data-driven handles to scripts, the registration that gives one cell per message, and the
// record's release that takes nil.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class DataDrivenFormatter;
class PixEnvironment;
class PixSysMesgSender;
struct SysMesgMessage;
struct _dataDrivenSprintfHandle;
struct _dataDrivenSysMesgHandle;

// A registered data-driven system message as a script holds it: a pointer-sized cell.
struct DataDrivenSysMesgHandle
{
    _dataDrivenSysMesgHandle* handle;
};

// A registered data-driven format as a script holds it.
struct DataDrivenSprintfHandle
{
    _dataDrivenSprintfHandle* handle;
};

// Registers the message (once per name: a name registered before keeps its first registration)
// and gives its cell, the same cell for every registration of the message, kept for the life of
// the process.
ZAMTA_NETCLIENT_API DataDrivenSysMesgHandle* ToluaRegisterDataDrivenSysMesg(const WChar* name,
                                                                          const WChar* description,
                                                                          const WChar* bodyFormat);
// The same with a registered format; a nil format registers the message without a body format.
ZAMTA_NETCLIENT_API DataDrivenSysMesgHandle* ToluaRegisterDataDrivenSysMesg(const WChar* name,
                                                                          const WChar* description,
                                                                          const DataDrivenSprintfHandle* format);
// The cell of a handle, made on first use (null for null).
ZAMTA_NETCLIENT_API DataDrivenSysMesgHandle* ToluaDataDrivenSysMesgCell(_dataDrivenSysMesgHandle* handle);

// The sender's operations with the handle read out of its cell (a nil cell passes no handle); the
// recipient is read, not changed, and comes back to the script. The sender takes the formatter it
// is given, so a script may give it only a formatter that messageBodyFormatter made and that was
// not given before: ToluaFormatterIsLive refuses any other (nil passes).
ZAMTA_NETCLIENT_API bool ToluaFormatterIsLive(PixSysMesgSender* sender, const DataDrivenSysMesgHandle* message,
                                              DataDrivenFormatter* body, u64* target, u64 initiator, int type);
ZAMTA_NETCLIENT_API void ToluaSendDataDrivenSysMesg(PixSysMesgSender* sender, const DataDrivenSysMesgHandle* message,
                                                    DataDrivenFormatter* body, u64* target, u64 initiator, int type);
ZAMTA_NETCLIENT_API DataDrivenFormatter* ToluaMessageBodyFormatter(PixSysMesgSender* sender,
                                                                  const DataDrivenSysMesgHandle* message);
ZAMTA_NETCLIENT_API void ToluaSysMesgSendDataDrivenSysMesg(PixEnvironment* environment,
                                                           const DataDrivenSysMesgHandle* message, u64 target,
                                                           u64 initiator);

// Runs the record's destructor and frees it; nothing for nil.
ZAMTA_NETCLIENT_API void ToluaDeleteSysMesgMessage(SysMesgMessage* message);
