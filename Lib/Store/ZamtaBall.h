// The ball that users buy and place: a world object that rolls under the step physics, keeps its
// state in the pending-part store, sounds while it rolls and bounces, and takes its size, mass,
// bounce, friction and colour as edprops. Registered with the dira factories as "ZamtaBall".
//
//     PoxZamtaBall* ball = NewZamtaBall();
//     PiDira* d = ball->dira();           // environment, doid, dira type, run mode 3, step
//     ball->setEdprop(ZamtaBallEdpropPosOrDel, placement);
//     ball->frameUpdate();                // each drawn frame: rolling look and sounds
#pragma once

#include "Dira/PiDira.h"
#include "Edprop/EdpropValue.h"
#include "Editor/EdpropFunctions.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class DswobGrabHelper;
class PoxRovivBall;
class PoxRovivSimpleObject;
class Mat4Float;
class PixEditableObject;
class PixSwobToolUiHelperUser;
class PoxViewableHelper1;
class SwobArtHelper;
class ZamtaBallThrowActionHelper;
class ZamtaBallPartStore;
class ZamtaBallSounds;

inline constexpr const WChar* ZamtaBallTypeName = u"ZamtaBall";

class PoxZamtaBall
{
public:
    virtual PiDira* dira() = 0;
    virtual EdpropSetResult setEdprop(u32 index, const EdpropValue& value) = 0;
    // The stored value of an edprop; false for an index of 15 or more.
    virtual bool getEdprop(u32 index, EdpropValue* out) = 0;
    // Every edprop takes its default, but the placement, which takes the one given.
    virtual void setEdpropDefaults(const EdpropPosOrDel& placement) = 0;
    // The frame update: the drawn position and orientation follow the body, and the sounds follow
    // the rolling.
    virtual void frameUpdate() = 0;
    // Puts the ball down softly: the next impact is not heard.
    virtual void suppressNextImpact() = 0;
    // Where the ball was drawn by the last frame update: the body's position, or the carrier's hand.
    virtual Triple drawnPosition() = 0;
    virtual FastOri drawnOrientation() = 0;
    // The appearance (the ball's model) and what registers the ball with the viewer (null while
    // the ball is not operating or the environment has no viewer).
    virtual SwobArtHelper* artHelper() = 0;
    virtual PoxViewableHelper1* viewableHelper() = 0;
    // The editor's face: the edprops with the grab helper ("grabHelper") and the art helper
    // ("artHelper") as sub-editables.
    virtual PixEditableObject* editableObject() = 0;
    // What the editor shows the ball with: scaled by its diameter at the body's position at the
    // current step, unturned; false (out untouched) without a current step or with the ball out of
    // the world.
    virtual bool editorTransform(Mat4Float* out) = 0;
    virtual DswobGrabHelper* grabHelper() = 0;
    virtual ZamtaBallThrowActionHelper* throwHelper() = 0;
    // The buttons the tool interface helper reports to while the ball is in the local pilot's
    // hand; the helper takes the carrier's input (its PixWobUiEventManager face) then.
    virtual PixSwobToolUiHelperUser* toolUiUser() = 0;
    // The extra test ball ("addBall"), or null.
    virtual PoxRovivBall* extraBall() = 0;
    virtual u32 color() = 0;
    virtual double radius() = 0;
    virtual PoxRovivSimpleObject* body() = 0;
    virtual ZamtaBallPartStore* partStore() = 0;
    virtual ZamtaBallSounds* sounds() = 0;
    // Deletes the ball (stopping it first).
    virtual void release() = 0;

protected:
    ~PoxZamtaBall() = default;
};

PoxZamtaBall* NewZamtaBall();
