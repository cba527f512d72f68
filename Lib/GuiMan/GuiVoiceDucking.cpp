/*
 * Adapts a level control of the GUI volume to the handle with which the voice code lowers other
 * sound; releasing the handle releases its control first and then frees the handle itself.
 */
#include "GuiMan/GuiVoiceDucking.h"

#include "GuiMan/PixGuiVolumeControl.h"
#include "ZamtaCore/Heap.h"

namespace {

class Handle final : public PixVoiceDuckingHandle
{
public:
    explicit Handle(PixGuiVolumeLevelControl* control) : control_(control) {}
    void setLevel(double level) override { control_->setLevel(level); }
    void restore() override { control_->clear(); }
    bool active() override { return control_->active(); }
    void release() override
    {
        control_->release();
        delete this;
    }

private:
    ~Handle() = default;
    PixGuiVolumeLevelControl* control_;
};

}  // namespace

PixVoiceDuckingHandle* GuiVoiceDucking::newDuckingHandle()
{
    // Without a volume control the caller gets null.
    if (volume_ == nullptr)
        return nullptr;
    return ZAMTA_NEW_TAG("GuiVoiceDuckingHandle", SystemNew, false) Handle(volume_->newLevelControl());
}
