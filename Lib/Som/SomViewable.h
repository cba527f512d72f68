// What the viewer sees of a model: its record of a subviewable (the description a placed model or
// glob fills), the viewable that draws a model and attaches such a record, and the clickable face
// picking asks of placed objects.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PixRenderer;

// The viewer's record of one subviewable.
struct ViewerSubviewableDesc
{
    u8 loaded = 0;
    u8 boundKind = 0;
    u8 boundValid = 0;
    u8 placementFlag = 0;
    u32 placementWord = 0;
    double radius = 0.0;
    Triple position{0, 0, 0};
    u8 visible = 1;
    // The viewer's distance value for the model.
    double distance = 0.0;
    // Defaults set when a record is attached.
    double detail = 0.0;
    s32 level = 0;
    u32 reserved0 = 0;
    u32 reserved1 = 0;
    // Drawing: 2 draws without growth (and nothing until loaded); set deferred when skipped.
    u32 renderMode = 0;
    u8 inView = 1;
    double eyeDistance = 0.0;
    u8 showSpiderWhileLoading = 0;
    u8 skipGrowth = 0;
    u32 deferred = 0;
};

// The values a draw passes on to the viewable.
struct SomDrawRecord
{
    double distance = 0.0;
    s32 value = 1;
};

class PixSomViewable
{
public:
    // Attaches the viewer's record; true when attached.
    virtual bool attachDesc(ViewerSubviewableDesc* desc, u8 value) = 0;
    // Draws the model on the target, with the two values of a caller's record.
    virtual void drawWithValues(PixRenderer* target, const SomDrawRecord& record, double a, double b) = 0;
    virtual void draw(PixRenderer* target, const SomDrawRecord& record) = 0;

protected:
    ~PixSomViewable() = default;
};

// Picking: whether the segment from a to b meets the object, and where.
class PixWobClickable
{
public:
    virtual bool clickTest(const Triple& a, const Triple& b, Triple* point) = 0;

protected:
    ~PixWobClickable() = default;
};
