// The GUI manager and its volume control as the client's GUI subsystem.
#include "Client/ClientGuiSubsystem.h"
#include "GuiMan/GuiManStartUp.h"
#include "ZamtaCore/Heap.h"

namespace {

class GuiManClientSubsystem final : public PixClientGuiSubsystem
{
public:
    explicit GuiManClientSubsystem(PixEnvironment* env) : env_(env) { started_ = StartGuiMan(env, GuiManServices()); }
    void setPilotDoid(u64 doid) override
    {
        if (started_.gui != nullptr)
            started_.gui->setPilotDoid(doid);
    }
    void step() override
    {
        if (started_.gui != nullptr)
            started_.gui->step();
    }
    void stop() override
    {
        StopGuiMan(env_, &started_);
        delete this;
    }

private:
    PixEnvironment* env_;
    GuiManStarted started_;
};

PixClientGuiSubsystem* MakeGuiManClientSubsystem(PixEnvironment* env)
{
    if (env == nullptr)
        return nullptr;
    // Its windows, viewer and pages come with the client window.
    return ZAMTA_NEW_TAG("GuiManClientSubsystem", SystemNew, false) GuiManClientSubsystem(env);
}

const bool sRegistered = [] {
    SetClientGuiSubsystemMaker(&MakeGuiManClientSubsystem);
    return true;
}();

} // namespace
