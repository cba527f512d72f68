// A record description built from a format string: one concrete marshaller per field (an array
// field gives one per element), in order.
#pragma once

#include "Dob/DobFunctions.h"
#include "Marshal/PixMarshaller.h"

#include <vector>

class ZAMTA_NETCLIENT_API FormatStringMarshaller final : public PixMarshaller, public PixDobFormatStringVisitor
{
public:
    explicit FormatStringMarshaller(const WChar* format);
    ~FormatStringMarshaller() = default;

    void deleteMe() override;
    int walk(int operation, MarshalHelper* helper, u8** cursor, u8* base, PixMarshallerVisitor* visitor,
             const Triple& origin) override;

    size_t numChildren() const { return children_.size(); }

private:
    void begin(const WChar*) override {}
    void field(const WChar* format, WChar kind, int numParams, const double* params, const WChar* name) override;
    void end(const WChar*, int) override {}

    std::vector<PixMarshaller*> children_;
};

// The text is read only while the marshaller is built; a format malformed part way gives the
// fields before the fault. Null when allocation fails.
ZAMTA_NETCLIENT_API PixMarshaller* NewFormatStringMarshaller(const WChar* format);

// The creator of format-string marshallers that plug-ins receive.
using MarshallerFormatStringCreator = PixMarshaller* (*)(const WChar* format);
// The creator last handed over (NewFormatStringMarshaller when none was).
ZAMTA_NETCLIENT_API MarshallerFormatStringCreator GetMarshallerFormatStringCreator();
extern "C" ZAMTA_NETCLIENT_API void SetMarshallerFormatStringCreator(MarshallerFormatStringCreator creator);
