// Hands the viewer's description of a model to the model's viewable once a viewer exists and both
// the description and the model are held.
#pragma once

#include "Som/SomViewable.h"
#include "ZamtaCore/RunMode.h"

class PixEnvironment;
class PixSom;

class PoxSomSubviewableDescHelper1 final : public RunModeMixIn
{
public:
    PoxSomSubviewableDescHelper1() { clearConfiguredState(); }
    void clearConfiguredState() override;

    // Stores the environment and whether it has a viewer.
    void setEnvironment(PixEnvironment* env);
    bool hasEnvironment() const { return env_ != nullptr; }
    void setModel(PixSom* model) { model_ = model; }
    // Keeps the record, sets its defaults and clears the attached mark.
    void attachDesc(ViewerSubviewableDesc* desc);
    void clearAttached() { attached_ = false; }
    // Attaches the record when it can; true while it is not attached (false without a viewer).
    bool attachStep();
    bool attached() const { return attached_; }
    void setPassedValue(u8 value) { value_ = value; }

private:
    PixEnvironment* env_ = nullptr;
    bool hasViewer_ = false;
    u8 value_ = 0;
    PixSom* model_ = nullptr;
    ViewerSubviewableDesc* desc_ = nullptr;
    bool attached_ = false;
};

PoxSomSubviewableDescHelper1* NewPoxSomSubviewableDescHelper1();
