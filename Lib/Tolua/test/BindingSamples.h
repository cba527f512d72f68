// Program classes bound by the sample binding packages of the generator tests.
#pragma once

#include "Script/ScriptValue.h"
#include "ZamtaText/Name.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

enum SampleColour
{
    SampleRed = 1,
    SampleBlue = 7
};

struct SampleTriple
{
    double x = 0, y = 0, z = 0;
};

// Known to scripts as "SampleOri".
struct SampleOrientation
{
    double heading = 0;
};

// A base that no package registers.
struct SampleLockBase
{
    int lockCount = 2;
};

class SampleLocked : public SampleLockBase
{
public:
    int locks() const { return lockCount; }
};

// A small value handed to scripts as a copy they own.
struct SampleTicket
{
    int number;
};

class SampleShape
{
public:
    SampleShape() = default;
    explicit SampleShape(double size) : size_(size) {}
    virtual ~SampleShape() { ++destroyed; }

    virtual double area() const { return size_ * size_; }
    void grow(double by, bool twice = false) { size_ += twice ? 2 * by : by; }
    double size() const { return size_; }
    const SampleShape* asConst() const { return this; }
    SampleShape* self() { return this; }
    SampleTriple centre() const { return SampleTriple{size_, 2 * size_, 3 * size_}; }
    const char* label() const { return label_.c_str(); }
    void setLabel(const char* text) { label_ = text ? text : "<null>"; }
    const WChar* title() const { return title_.empty() ? nullptr : title_.c_str(); }
    void setTitle(const WChar* text) { title_ = text ? text : u""; }
    int scale(int factor) { return static_cast<int>(size_) * factor; }
    int describe(int a) { return a; }
    int describe(int a, int b) { return a * 100 + b; }
    bool isBig() const { return size_ > 10; }
    unsigned bigUnsigned() const { return 4000000000u; }
    u64 hugeId() const { return 0x8000000000000001ull; }
    void split(int value, int& half, double* quarter) { half = value / 2; *quarter = value / 4.0; }
    void paint(SampleColour colour) { lastColour = colour; }
    void adopt(SampleShape& other) { other.size_ = size_; }
    static int count(int extra) { return created + extra; }
    StringId rename(const StringId& name, int times)
    {
        lastName = name;
        std::u16string text;
        for (int i = 0; i < times; ++i) text += name.chars() ? name.chars() : u"";
        return StringId(text.c_str());
    }
    Name nickname() const
    {
        Name n;
        n.sprintf(u"shape-%d", id);
        return n;
    }
    void copyTo(SampleTriple* out) const { *out = centre(); }
    void turn(const SampleOrientation* ori) { turned = ori ? ori->heading : -1; }
    static const SampleTriple& origin() { return origin_; }

    double width = 1.5;
    int id = 7;
    SampleTriple pos;
    SampleShape* link = nullptr;
    SampleColour lastColour = SampleRed;
    int slots[3] = {10, 20, 30};
    SampleTriple corners[2];
    StringId lastName;
    double turned = 0;
    static SampleTriple origin_;
    static int created;
    static int destroyed;

private:
    double size_ = 1;
    std::string label_;
    std::u16string title_;
};

class SampleCircle : public SampleShape
{
public:
    explicit SampleCircle(double radius) : SampleShape(radius) {}
    double area() const override { return 3 * size() * size(); }
    double radius() const { return size(); }
};

// A shape whose SampleShape part does not start at the object's own address.
struct SampleBadge
{
    long long serial = 99;
};
class SampleMarker : public SampleBadge, public SampleShape
{
public:
    explicit SampleMarker(double size) : SampleShape(size) {}
};

struct SamplePos
{
    int layer;
    SampleTriple where;
};

// A record bound in the structure form: its constructor sets the kind, the destructor is counted.
class SampleRecord
{
public:
    SampleRecord() : kind_(3) {}
    ~SampleRecord() { ++destroyed; }
    static SampleRecord* fromKind(int kind)
    {
        auto* r = new SampleRecord;
        r->kind_ = kind;
        return r;
    }
    void fill(int kind, u64 doid)
    {
        kind_ = kind;
        doid_ = doid;
    }
    int weight() const { return kind_ * 10; }

    int kind_;
    u64 doid_ = 0;
    static inline int destroyed = 0;
};

// Free functions and globals of the second package.
int SampleAdd(int a, int b);
double SampleHalf(double value);
const char* SampleEcho(const char* text);
extern int SampleCounter;
extern const StringId SampleEnvName;
SampleTicket SampleIssue(int number);
int SampleRedeemTicket(SampleTicket* ticket);
int SampleDoubled(const SampleShape* shape, int value);
// Writes "filled-<size>" from character `start` on, within `size` bytes.
void SampleFill(char* buffer, int size, int start);
// `first` when `which` is 1, else `second`.
ScriptValue SamplePick(int which, const ScriptValue& first, ScriptValue second);
SampleMarker* SampleNewMarker(double size);
// Moves `shape` on to its link.
void SampleFollowLink(SampleShape*& shape);
// The start of a buffer of 64 bytes holding 1 .. 64 (null when more are asked for), and the sum of
// `length` bytes from `data`.
void* SampleBytes(int length);
int SampleSum(const void* data, int length);
// Stands for a member that frees or moves buffer memory.
void SampleMoveBytes();
// The length it is given.
int SampleCount(const char* text, int length);
// Replaces the first `length` characters below 0x20 by '|' (keeping the result in SampleCleaned);
// the count replaced.
int SampleClean(WChar* text, int length);
extern std::u16string SampleCleaned;
// Keeps the file tag it is given, as allocation records do.
extern const char* SampleKeptTag;
void SampleKeepTag(const char* file, int line);
