// Hands the raw datagrams that the fact receiver routes to the empty service name ("/?" and the
// envelope) to a host update envelope.
//
//     factMan->addRawFactHandler(u"", new HostEnvelopeFactSink(&envelope));
#pragma once

#include "Fact/PoxFactMan.h"
#include "Host/HostUpdateEnvelope.h"

class HostEnvelopeFactSink final : public PixRawFactSink
{
public:
    explicit HostEnvelopeFactSink(HostUpdateEnvelope* envelope) : envelope_(envelope) {}
    // The datagram starts behind the "/?".
    void onRawFact(u64 srcHostAddr, const WChar*, PoTbuf* datagram) override
    {
        envelope_->onTbufFact(srcHostAddr, datagram);
    }

private:
    HostUpdateEnvelope* envelope_;
};
