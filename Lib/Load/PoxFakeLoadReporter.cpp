#include "Load/PoxFakeLoadReporter.h"

#include "ZamtaCore/Heap.h"

namespace {

class FakeLoadReporter final : public PoxFakeLoadReporter, private PixLoadReporter
{
public:
    void setIdleFraction(double idleFraction) override { load_ = 1.0 - idleFraction; }
    PixLoadReporter* loadReporter() override { return this; }

private:
    double load() override { return load_; }

    double load_ = 0.7;
};

}  // namespace

PoxFakeLoadReporter* NewFakeLoadReporter(double idleFraction)
{
    PoxFakeLoadReporter* reporter = ZAMTA_NEW_TAG("FakeLoadReporter", SystemNew, false) FakeLoadReporter();
    reporter->setIdleFraction(idleFraction);
    return reporter;
}
