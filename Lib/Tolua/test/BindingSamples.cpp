/*
 * Supplies the out-of-line functions and static data that the sample packages bind, each small
 * enough that its result shows what the binding passed in. Some leave a trace for the test to read
 * after the script has run: SampleKeptTag holds the bare pointer it was given, SampleCleaned a
 * copy of the text. The byte buffer is static and shared, so a pointer from SampleBytes stays
 * valid after the call.
 */
#include "BindingSamples.h"

#include <cstdio>

int SampleShape::created = 0;
int SampleShape::destroyed = 0;
int SampleCounter = 11;

int SampleAdd(int a, int b) { return a + b; }
double SampleHalf(double value) { return value / 2; }
const char* SampleEcho(const char* text) { return text; }
SampleTriple SampleShape::origin_;
const StringId SampleEnvName(u"sampleEnv");

SampleTicket SampleIssue(int number) { return SampleTicket{number}; }
int SampleRedeemTicket(SampleTicket* ticket)
{
    if (ticket == nullptr) return -1;
    const int n = ticket->number;
    ticket->number = 0;
    return n;
}
void SampleFollowLink(SampleShape*& shape) { shape = shape != nullptr ? shape->link : nullptr; }
const char* SampleKeptTag = nullptr;
void SampleKeepTag(const char* file, int) { SampleKeptTag = file; }
SampleMarker* SampleNewMarker(double size) { return new SampleMarker(size); }
ScriptValue SamplePick(int which, const ScriptValue& first, ScriptValue second) { return which == 1 ? first : second; }
int SampleDoubled(const SampleShape* shape, int value) { return shape->id + 2 * value; }
void SampleFill(char* buffer, int size, int start)
{
    // A start outside the buffer writes nothing, not even a terminator; the caller's zero fill
    // then gives the empty text.
    if (start < 0 || start >= size) return;
    std::snprintf(buffer + start, static_cast<size_t>(size - start), "filled-%d", size);
}

namespace {
unsigned char sSampleBytes[64];
}
void* SampleBytes(int length)
{
    if (length > 64) return nullptr;
    for (int i = 0; i < 64; ++i) sSampleBytes[i] = static_cast<unsigned char>(i + 1);
    return sSampleBytes;
}
int SampleSum(const void* data, int length)
{
    int sum = 0;
    for (int i = 0; i < length; ++i) sum += static_cast<const unsigned char*>(data)[i];
    return sum;
}
void SampleMoveBytes() {}
int SampleCount(const char*, int length) { return length; }
std::u16string SampleCleaned;
int SampleClean(WChar* text, int length)
{
    int n = 0;
    for (int i = 0; i < length; ++i)
        if (text[i] < 0x20) text[i] = u'|', ++n;
    SampleCleaned = text != nullptr ? text : u"<null>";
    return n;
}
