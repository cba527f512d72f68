// The volume control as the voice code's ducking source: each handle is one level control.
#pragma once

#include "Voice/VoiceFaces.h"

class PixGuiVolumeControl;

class GuiVoiceDucking final : public PixVoiceDuckingSource
{
public:
    explicit GuiVoiceDucking(PixGuiVolumeControl* volume) : volume_(volume) {}
    PixVoiceDuckingHandle* newDuckingHandle() override;

private:
    PixGuiVolumeControl* volume_;
};
