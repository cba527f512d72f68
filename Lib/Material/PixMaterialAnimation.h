// The texture animation settings of a material (its int properties 1 to 4 and float properties 1
// to 3), and applyAnimation, which remakes the animation from them.
#pragma once

class PixMaterialAnimation
{
public:
    virtual int type() = 0;
    virtual void setType(int type) = 0;
    virtual int loop() = 0;
    virtual void setLoop(int loop) = 0;
    virtual int numFrames() = 0;
    virtual void setNumFrames(int frames) = 0;
    virtual int numStrips() = 0;
    virtual void setNumStrips(int strips) = 0;
    virtual float speed() = 0;
    virtual void setSpeed(float speed) = 0;
    virtual float arg1() = 0;
    virtual void setArg1(float value) = 0;
    virtual float arg2() = 0;
    virtual void setArg2(float value) = 0;
    virtual void applyAnimation() = 0;

protected:
    ~PixMaterialAnimation() = default;
};
