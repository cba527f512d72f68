// The ball's fifteen edprops: their descriptors, defaults and what setting each one does. The
// ball's own values (name, test ball, colour, the five physical values) become parts of its state
// record in the pending-part store; the placement and the owner's values go to the ball's owner
// face (its physics body, grab helper and content helper).
#pragma once

#include "Edprop/EdpropTypeDesc.h"
#include "Editor/EdpropFunctions.h"
#include "Store/ZamtaBallPartStore.h"
#include "ZamtaBase/ZamtaBase.h"

constexpr u32 ZamtaBallEdpropCount = 15;

enum ZamtaBallEdpropIndex : u32
{
    ZamtaBallEdpropObjectName = 0,
    ZamtaBallEdpropPosOrDel = 1,
    ZamtaBallEdpropAddBall = 2,
    ZamtaBallEdpropColor = 3,
    ZamtaBallEdpropProductId = 9,
    ZamtaBallEdpropOwnerDoid = 10,
    ZamtaBallEdpropVisClass = 11,
    ZamtaBallEdpropRetrieveStep = 12,
    ZamtaBallEdpropRetainOldStep = 13,
    ZamtaBallEdpropDroppedStep = 14,
};

// What the edprops ask of the rest of the ball.
class PixZamtaBallEdpropOwner
{
public:
    // Places the ball (modes 0 and 1) or has the carrier carry it hidden (mode 3); the mode has
    // been checked, and mode 2 turned into 3.
    virtual void placeBall(const EdpropPosOrDel& placement) = 0;
    // The content helper's answers.
    virtual bool setProductId(u64 id) = 0;
    virtual bool setOwnerDoid(u64 doid) = 0;
    virtual EdpropSetResult setVisClass(u32 visClass) = 0;
    virtual bool setRetrieveStep(u64 step) = 0;
    virtual EdpropSetResult setRetainOldStep(s32 retain) = 0;
    virtual bool setDroppedStep(u64 step) = 0;

protected:
    ~PixZamtaBallEdpropOwner() = default;
};

// The descriptors, in edprop order.
const EdpropTypeDesc* ZamtaBallEdpropTable();
// The default of an edprop (posOrDel has none: it takes the placement given with the defaults).
EdpropValue ZamtaBallEdpropDefault(u32 index);

// Sets an edprop. Unidentifiable for an index of 15 or more; UnusableValue for a value of another
// type, out of bounds, or a refused placement; the owner's answer for the values it keeps.
// *sendSoon is set when a part was applied at once and should be sent at the next opportunity.
EdpropSetResult ZamtaBallSetEdprop(u32 index, const EdpropValue& value, ZamtaBallPartStore* store, bool operating,
                                   PixZamtaBallPartHandler* handler, PixZamtaBallEdpropOwner* owner, u64 doid,
                                   bool* sendSoon);
