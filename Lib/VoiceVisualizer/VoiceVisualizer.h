// The puff at a speaking avatar's mouth: while the avatar speaks by voice a puff grows at its mouth
// with a line that wiggles with the voice level; once the speech stops the puff drifts up, shrinks
// and fades. Four puffs can be seen at once; a fifth start reuses the oldest.
#pragma once

#include "Acc/PixAccBalloonHandle.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"

class ContentVp1;
class PixAccChatBalloons;
class PixRenderer;
class PixRenTexture;
class PixTexAsset;
class PixTexAssetManager;

constexpr int VoiceVisualizerStreams = 4;

struct VoiceVisualizerStream
{
    double brightness = 0;
    bool stopped = true;
    double width = 0;
    double height = 0;
    u64 steps = 0;
    Triple position{0, 0, 0};
    Triple velocity{0, 0, 0};
    double distance = 0;
    Triple offset{0, 0, 0};
    u8 colour[4] = {0, 0, 0, 0};
};

class VoiceVisualizer
{
public:
    VoiceVisualizer();
    ~VoiceVisualizer();
    VoiceVisualizer(const VoiceVisualizer&) = delete;
    VoiceVisualizer& operator=(const VoiceVisualizer&) = delete;

    void step();
    // Carried, not drawn (the owner passes its doid modulo 6).
    void setVariant(int variant) { variant_ = variant; }
    // Keeps the doid and asks the chat balloons for its balloon handle.
    void setSpeaker(u64 doid);
    // 0 to 3.
    void setStyle(int style) { style_ = style; }
    // Ignored while speaking.
    void startSpeaking();
    void setMouthPosition(const Triple& position) { mouth_ = position; }
    void setFacing(const Triple& facing) { facing_ = facing; }
    // Ignored while silent.
    void stopSpeaking();
    bool speaking() const { return speaking_; }
    void setLevel(double level) { level_ = level; }
    void setTextureSource(PixTexAssetManager* source) { textures_ = source; }
    void setContentViewProvider(ContentVp1* provider) { provider_ = provider; }
    void draw(PixRenderer* renderer);
    // 3 (Operating) makes the puff texture and finds the chat balloons; 1 resets.
    void setRunMode(int mode);
    int runMode() const { return runMode_; }
    void deleteMe() { delete this; }

    int variant() const { return variant_; }
    int style() const { return style_; }
    int currentStream() const { return current_; }
    const VoiceVisualizerStream& stream(int index) const { return streams_[index]; }
    const Triple& up() const { return up_; }

private:
    void reset();
    void drawVoiceLine(PixRenderer* renderer, const VoiceVisualizerStream& s, const Triple& right,
                       const Triple& upward);

    int runMode_ = 1;
    Triple up_{0, 0, 0};
    int variant_ = -1;
    Triple mouth_{0, 0, 0};
    u64 doid_ = 0;
    PixAccChatBalloons* balloons_ = nullptr;
    PixAccBalloonHandle* balloon_ = nullptr;
    Triple facing_{0, 0, 0};
    bool speaking_ = false;
    int current_ = 0;
    int style_ = -1;
    bool cameraKnown_ = false;
    Triple camera_{0, 0, 0};
    FastOri cameraOri_ = FastOri::identity();
    VoiceVisualizerStream streams_[VoiceVisualizerStreams];
    double level_ = 0;
    double scale_ = 1.0;
    PixTexAssetManager* textures_ = nullptr;
    ContentVp1* provider_ = nullptr;
    PixTexAsset* puff_ = nullptr;
};

// Made reset (run mode 1).
VoiceVisualizer* NewVoiceVisualizer();
