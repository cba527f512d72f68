// One visible, collidable model placed in the world for an owner: the model, the viewer's
// description of it and its collision geometry kept at one pose. It is a presence, a collision
// tester, a target tester and a clickable object; what it does not answer it asks its owner.
#pragma once

#include "Collision/CollisionModelGeometryInstance.h"
#include "HostApi/PiWobPresence.h"
#include "Roviv/RovivContact.h"
#include "Som/SomViewable.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

class PixEnvironment;
class PixRenderer;
class PixSom;

// The owner's side.
class PixSwobCollidingModelOwner
{
public:
    virtual void* queryInterface(const StringId& name, s32 index) = 0;
    virtual u64 doid() = 0;
    // The owner's current step (0: not ready) and its presence step.
    virtual u64 currentStep() = 0;
    virtual u64 presenceStep() = 0;
    // The step through which the owner's state is known.
    virtual s64 knownThroughStep() = 0;
    // true: the ball of that object is not tested at that step.
    virtual bool vetoes(u64 step, const void* object) = 0;

protected:
    ~PixSwobCollidingModelOwner() = default;
};

// Decides per step whether the model takes part: value 0 passes.
class PixSwobStepFilter
{
public:
    virtual void filterStep(u64 step, u32* value) = 0;

protected:
    ~PixSwobStepFilter() = default;
};

// Where drawing goes.
struct SwobRenderContext
{
    PixRenderer* target = nullptr;
};

class PixSwobRenderContextSink
{
public:
    virtual void renderContextStarted(const SwobRenderContext& context) = 0;

protected:
    ~PixSwobRenderContextSink() = default;
};

// Two values a caller passes to a draw.
struct SwobDrawValues
{
    double a = 0.0;
    double b = 0.0;
};

class PixSwobCollidingModel : public RunModeMixIn
{
public:
    virtual void setOwner(PixSwobCollidingModelOwner* owner) = 0;
    virtual void setEnvironment(PixEnvironment* env) = 0;
    virtual void setModel(PixSom* model) = 0;
    virtual void setCollisionGeometry(PixCollisionGeometry* geometry) = 0;
    virtual void setRenderContext(const SwobRenderContext* context) = 0;
    virtual void setRenderContextSink(PixSwobRenderContextSink* sink) = 0;
    virtual void setPoseSource(PixPoseSource* source) = 0;
    virtual void setPoseQuery(PixPoseQuery* query) = 0;
    virtual void setFixedPose(const Triple& position, const FastOri& orientation) = 0;
    virtual PixPoseSource* poseSource() = 0;
    virtual PixPoseQuery* poseQuery() = 0;
    virtual void setDrawPose(const Triple& position, const FastOri& orientation) = 0;
    virtual void clearDrawPose() = 0;
    virtual void attachDesc(ViewerSubviewableDesc* desc) = 0;
    // The description helper's run mode; when Operating, whether the description waits to be attached.
    virtual int descState() = 0;
    virtual void draw(s32 value, const SwobDrawValues* values) = 0;
    virtual void setInstanceIndex(u8 index) = 0;
    virtual void setUserValue(u32 value) = 0;
    virtual u32 userValue() = 0;
    virtual void setScaleSource(PixScaleSource* source) = 0;
    virtual void setScale(double x, double y, double z) = 0;
    virtual void setStepFilter(PixSwobStepFilter* filter) = 0;
    virtual void setCollisionClass(u32 value) = 0;
    virtual PixRovivCollTester* collTester() = 0;
    virtual PixRovivTargetTester* targetTester() = 0;
    virtual PixCollisionGeometry* collisionGeometry() = 0;
    virtual bool collisionReady() = 0;
    virtual bool modelReady() = 0;
    virtual PixSom* model() = 0;
    virtual PiWobPresence* presence() = 0;
    virtual PixWobClickable* clickable() = 0;
    // Update at the step; 1 (nothing written) when the pose is not valid.
    virtual int poseAt(u64 step, Triple* position, FastOri* orientation) = 0;
    virtual void position(Triple* out) = 0;
    virtual void orientation(FastOri* out) = 0;
    virtual int currentPose(Triple* position, FastOri* orientation) = 0;
    virtual void currentBounds(Extent* out) = 0;
    virtual void currentMatrix(Mat4Float* out) = 0;
    virtual void setPending(u8 pending) = 0;
    virtual bool isPendingStatic() = 0;

    // The presence's questions beyond PiWobPresence: position and radius at a step (1 when the
    // pose is not valid: 6,000,000 up, radius 0) and orientation at a step.
    virtual int positionAndRadiusAt(u64 step, Triple* position, double* radius) = 0;
    virtual int orientationAt(u64 step, FastOri* out) = 0;
    // The number of draws since the debug switch was last read.
    virtual u32 drawCounter() = 0;
    virtual bool drawsCollision() = 0;
};

// A new colliding model, Frozen, with its description helper.
PixSwobCollidingModel* NewSwobCollidingModel();
