// The animated object as the world makes it: the root (AnimalRoot) behind the object host's PiDira,
// the content view provider, the framework simulator part hosting the product's simulator, and the
// product's other three parts, each called inside the root's call context.
//
//     AnimalRootObject* root = NewAnimalRoot();
//     root->createParts(maker);             // the product's part maker
//     root->setTypeName(StringId(u"NightOrb"));
//     root->setDefaultAconfName(u"NightOrb/NightOrb.aconf");
//     PiDira* dira = root->dira();
#pragma once

#include "Animob/AnimobProductParts.h"
#include "Animob/AnimobRoot.h"
#include "Dira/PiDira.h"

class AnimalPhysMass1;
class AnimobAction;
class AnimobInteractable1;
class AnimobSeat;
class AnimobBrain1;
class AnimobViewable1;
class AnimobRootFaces;
class AnimobComponentManager;
class AnimobRootStateShare;
class AnimobRovivMass;
class PixEditableObject;
class PoxRovivRoot;

class AnimalRootObject
{
public:
    virtual PiDira* dira() = 0;
    // Makes the framework parts, which ask the maker for the product's parts.
    virtual void createParts(PixAnimobPartMaker* maker) = 0;
    virtual void setTypeName(const StringId& name) = 0;
    // The text is kept, not copied.
    virtual void setDefaultAconfName(const char16_t* name) = 0;
    virtual PixAnimobPartMaker* partMaker() = 0;
    virtual AnimalRoot* root() = 0;
    // The root's answers to the framework simulator part, and the physics and contact types and
    // grab mode its product chose there.
    virtual PixAnimalSimRoot* simulatorRoot() = 0;
    virtual u32 physicsType() = 0;
    virtual u32 contactType() = 0;
    virtual u32 grabMode() = 0;
    // The physics root with its state log, the component manager (one user of that log), the
    // physical mass and its physics over the root; null before the parts are made.
    virtual PoxRovivRoot* physicsRoot() = 0;
    virtual AnimobComponentManager* componentManager() = 0;
    // The root's editable face (its edprops and children).
    virtual PixEditableObject* editable() = 0;
    // The root's answers about riders, carrying, reach and paint hits.
    virtual AnimobRootFaces* faces() = 0;
    // The brain part hosting the product's brain; null before the parts are made.
    virtual AnimobBrain1* brainPart() = 0;
    virtual AnimalPhysMass1* mass() = 0;
    // The viewable component while the object operates; null otherwise.
    virtual AnimobViewable1* viewable() = 0;
    virtual AnimobRovivMass* massPhysics() = 0;
    // The root's own share of the physics root's state log (another user of it).
    virtual AnimobRootStateShare* stateShare() = 0;
    // The seats and actions its configuration offers, made once the settings are applied; null
    // past their count.
    virtual AnimobSeat* seatAt(u32 index) = 0;
    virtual AnimobAction* actionAt(u32 index) = 0;
    // The interactable component (the object's PiWobInteractable).
    virtual AnimobInteractable1* interactable() = 0;
    // Whether the object stood, at the last of its every-32-steps checks, in an activity zone where
    // its owner may manipulate.
    virtual bool inActivityZone() = 0;
    // Gives the root the object domain's script engine and the file layer for its configuration;
    // the statement budget of a run is the environment's integer "aconfStatementBudget" (a
    // setting, 1,000,000 when unset or 0).
    virtual void setConfigurationSource(PoxScriptLuaEngine1* engine, PixAnimalAconfFiles* files) = 0;
    virtual void deleteMe() = 0;

protected:
    ~AnimalRootObject() = default;
};

// Null when the object cannot be allocated.
AnimalRootObject* NewAnimalRoot();
