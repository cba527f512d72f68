// Record descriptions made of marshallers: each marshaller describes one or more fields of a plain
// record and applies an operation (MarshalOperation) to them through a MarshalHelper bit stream.
#pragma once

#include "Dob/MarshalCodecs.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class MarshalHelper;
class Triple;

class PixMarshallerVisitor
{
public:
    virtual void begin() = 0;
    // One call per field in record order; kind is the kind letter.
    virtual void field(WChar kind, int numParams, const double* params, const StringId& name) = 0;
    virtual void end(int result) = 0;

protected:
    ~PixMarshallerVisitor() = default;
};

class PixMarshaller
{
public:
    virtual void deleteMe() = 0;
    // Applies the operation to the fields from *cursor (advanced past them); alignment counts from
    // base. 0 on success.
    virtual int walk(int operation, MarshalHelper* helper, u8** cursor, u8* base, PixMarshallerVisitor* visitor,
                     const Triple& origin) = 0;

protected:
    ~PixMarshaller() = default;
};

// One field each; null when allocation fails.
ZAMTA_NETCLIENT_API PixMarshaller* NewMarshallerBool(const StringId& name);
ZAMTA_NETCLIENT_API PixMarshaller* NewMarshallerUint32(const StringId& name, s32 minimum, s32 maximum);
ZAMTA_NETCLIENT_API PixMarshaller* NewMarshallerUint64(const StringId& name);
ZAMTA_NETCLIENT_API PixMarshaller* NewMarshallerDouble(const StringId& name, double minimum, double maximum,
                                                       double step);
ZAMTA_NETCLIENT_API PixMarshaller* NewMarshallerString(const StringId& name, s32 maxLength);
ZAMTA_NETCLIENT_API PixMarshaller* NewMarshallerDuration(const StringId& name);
ZAMTA_NETCLIENT_API PixMarshaller* NewMarshallerCartesianNormal(const StringId& name);
ZAMTA_NETCLIENT_API PixMarshaller* NewMarshallerCartesianPos(const StringId& name, bool packed);
ZAMTA_NETCLIENT_API PixMarshaller* NewMarshallerCartesianOri(const StringId& name);

// Record operations over a whole description.
ZAMTA_NETCLIENT_API u32 MarshallerStructSize(PixMarshaller* marshaller);
ZAMTA_NETCLIENT_API int MarshallerMarshal(PixMarshaller* marshaller, void* buffer, u32 bufferSize, void* record,
                                          const Triple& origin, u32* bytesWritten);
ZAMTA_NETCLIENT_API int MarshallerDemarshal(PixMarshaller* marshaller, const void* buffer, u32 bufferSize, void* record,
                                            const Triple& origin, u32* bytesConsumed);
ZAMTA_NETCLIENT_API int MarshallerSanitize(PixMarshaller* marshaller, void* record, const Triple& origin);
ZAMTA_NETCLIENT_API int MarshallerDescribe(PixMarshaller* marshaller, PixMarshallerVisitor* visitor);
