// The concrete marshallers: one field each, of one kind, with its name and parameters.
#pragma once

#include "Marshal/PixMarshaller.h"

// Carries what the kinds share. A derived class hands its kind letter and parameters to the
// constructor, and walk() chooses alignment and coding from that letter.
class MarshallerField : public PixMarshaller
{
public:
    MarshallerField(const StringId& name, WChar kind, int numParams, const double* params);
    // Virtual because deleteMe() deletes through this base class.
    virtual ~MarshallerField() = default;

    void deleteMe() override;
    int walk(int operation, MarshalHelper* helper, u8** cursor, u8* base, PixMarshallerVisitor* visitor,
             const Triple& origin) override;

private:
    StringId name_;
    WChar kind_;
    int numParams_;
    // Sized for kind f, which takes three; a kind with fewer leaves the rest zero.
    double params_[3];
};

class MarshallerBool final : public MarshallerField
{
public:
    explicit MarshallerBool(const StringId& name) : MarshallerField(name, u'B', 0, nullptr) {}
};

// The one class here that overrides walk(); its constructor expects two parameters, minimum and
// maximum, already made unsigned.
class MarshallerUint32 final : public MarshallerField
{
public:
    MarshallerUint32(const StringId& name, const double* params);
    // Packing and unpacking without a visitor take the bounds worked out once.
    int walk(int operation, MarshalHelper* helper, u8** cursor, u8* base, PixMarshallerVisitor* visitor,
             const Triple& origin) override;

private:
    // Subtracted before packing and added back after unpacking.
    u32 minimum_;
    // Bits one packed value takes, worked out from the distance between the bounds.
    u32 width_;
};

class MarshallerUint64 final : public MarshallerField
{
public:
    explicit MarshallerUint64(const StringId& name) : MarshallerField(name, u'D', 0, nullptr) {}
};

// Its parameters are minimum, maximum and step, in that order.
class MarshallerDouble final : public MarshallerField
{
public:
    MarshallerDouble(const StringId& name, const double* params) : MarshallerField(name, u'f', 3, params) {}
};

// Its one parameter is the maximum length in two-byte units, terminator included.
class MarshallerString final : public MarshallerField
{
public:
    MarshallerString(const StringId& name, const double* params) : MarshallerField(name, u's', 1, params) {}
};

class MarshallerDuration final : public MarshallerField
{
public:
    explicit MarshallerDuration(const StringId& name) : MarshallerField(name, u'L', 0, nullptr) {}
};

class MarshallerCartesianNormal final : public MarshallerField
{
public:
    explicit MarshallerCartesianNormal(const StringId& name) : MarshallerField(name, u'N', 0, nullptr) {}
};

// Covers two kinds: P when packed, Q otherwise. The choice is fixed at construction.
class MarshallerCartesianPos final : public MarshallerField
{
public:
    MarshallerCartesianPos(const StringId& name, bool packed) : MarshallerField(name, packed ? u'P' : u'Q', 0, nullptr)
    {
    }
};

class MarshallerCartesianOri final : public MarshallerField
{
public:
    explicit MarshallerCartesianOri(const StringId& name) : MarshallerField(name, u'O', 0, nullptr) {}
};
