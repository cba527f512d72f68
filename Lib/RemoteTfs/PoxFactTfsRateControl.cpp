#include "RemoteTfs/PoxFactTfsRateControl.h"

#include "Fact/PoxFactSender.h"
#include "Fid/Fid.h"

namespace {

class FactTfsRateControl final : public PoxFactTfsRateControl, public PixTfsRateControl
{
public:
    void deleteMe() override { delete this; }
    void setFactSender(PixFactSender* sender) override { sender_ = sender; }
    PixTfsRateControl* rateControl() override { return this; }

    void sendOneWayRequest(u64 targetDoid, const WChar* service, const WChar* command, PoxHttpQuery* query) override
    {
        if (sender_ != nullptr)
            sender_->sendFactToDobHome(targetDoid, service, command, query);
    }

private:
    PixFactSender* sender_ = nullptr;
};

}  // namespace

PoxFactTfsRateControl* NewFactTfsRateControl()
{
    FidSystemScope system;
    return new FactTfsRateControl;
}
