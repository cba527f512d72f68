// The keyed store through which a client object exchanges its member variables with the edprop
// machinery: inside its updateCustomTransferEdprops the object calls one updateEdpropValue per
// member; direction 1 stores members into the buffer, direction 0 loads buffered values (or the
// object's defaults) back into them.
//
//     class Lamp : public PixEditableObject {
//         EdpropsBuffer buffer_;   // buffer_.configure(this) once
//         void updateCustomTransferEdprops(EdpropUpdateDirection d) override {
//             buffer_.updateEdpropValue(0, true, &brightness_, EdpropUpdateRelevanceAlways, d, nullptr);
//         }
//     };
//
// Keys are the owner's edprop indexes; lookups are linear (objects buffer a handful of edprops;
// the first entry needs no allocation).
#pragma once

#include "Editor/PixEditableObject.h"
#include "ZamtaCore/VectorTemplate.h"
#include "ZamtaBase/ZamtaBase.h"

enum EdpropUpdateRelevance : u32
{
    // The member never takes part: removed from the buffer on store, zeroed on a forced load.
    EdpropUpdateRelevanceNone = 0,
    EdpropUpdateRelevanceAlways = 1,
    // A zero value counts as absent.
    EdpropUpdateRelevanceNonZero = 2,
};

// A position local to an object's cell, carried on the wire in 21 bits per coordinate over
// [DobLocalPosMin, DobLocalPosMax].
struct EdpropLocalPos
{
    double x;
    double y;
    double z;
};

constexpr double DobLocalPosMin = -1024.0;
constexpr double DobLocalPosMax = 1024.0;
constexpr int DobLocalPosBits = 21;

// The wire grid point of one coordinate: clamped to the range; false for a non-finite value.
ZAMTA_NETCLIENT_API bool QuantizeDobLocalPosCoordinate(double value, double* out);

class ZAMTA_NETCLIENT_API EdpropsBuffer
{
public:
    EdpropsBuffer() = default;

    void configure(PixEditableObject* object) { object_ = object; }
    PixEditableObject* object() const { return object_; }
    u32 count() const { return entries_.count(); }
    // The key of the entry at a position (entries keep no particular order).
    u32 keyAt(u32 position) const { return entries_[position].key; }

    // The buffered value, else the object's default and its answer (false without an object).
    bool getEdpropValue(u32 key, EdpropValue* out);
    // The generic value's payload read as the type asked for; the stored type is not checked.
    bool getEdpropValue(u32 key, u64* out);
    bool getEdpropValue(u32 key, double* out);  // the float payload widened
    bool getEdpropValue(u32 key, EdpropNamedAttribute* out);
    bool getEdpropValue(u32 key, StringIdLeaky* out);
    bool getEdpropValue(u32 key, u32* out);
    bool getEdpropValue(u32 key, int* out);
    bool getEdpropValue(u32 key, float* out);
    bool getEdpropValue(u32 key, Triple* out);

    // Replaces the entry's value or appends an entry; always Ok (nothing checked against the
    // object's descriptors).
    EdpropSetResult setEdpropValue(u32 key, const EdpropValue& value);
    EdpropSetResult setEdpropValue(u32 key, u64 doid);                      // Doid
    EdpropSetResult setEdpropValue(u32 key, double real);                   // FloatRange
    EdpropSetResult setEdpropValue(u32 key, const EdpropNamedAttribute& a);  // NamedAttribute
    EdpropSetResult setEdpropValue(u32 key, const StringIdLeaky& text);     // String
    EdpropSetResult setEdpropValue(u32 key, int n);                         // IntegerRange
    EdpropSetResult setEdpropValue(u32 key, unsigned n);                    // IntegerRange
    EdpropSetResult setEdpropValue(u32 key, const Triple& position);        // CartesianPos

    // Removes the entry, moving the last one into its place.
    void resetEdpropValue(u32 key);

    // One member's exchange (see the class comment); true when a load changed the member.
    // relevanceOut (may be null) is 1 when the member counted (store) or a value was found (load).
    bool updateEdpropValue(u32 key, bool participate, u64* member, EdpropUpdateRelevance relevance,
                           EdpropUpdateDirection direction, EdpropUpdateRelevance* relevanceOut);
    bool updateEdpropValue(u32 key, bool participate, double* member, EdpropUpdateRelevance relevance,
                           EdpropUpdateDirection direction, EdpropUpdateRelevance* relevanceOut);
    bool updateEdpropValue(u32 key, bool participate, float* member, EdpropUpdateRelevance relevance,
                           EdpropUpdateDirection direction, EdpropUpdateRelevance* relevanceOut);
    bool updateEdpropValue(u32 key, bool participate, StringIdLeaky* member, EdpropUpdateRelevance relevance,
                           EdpropUpdateDirection direction, EdpropUpdateRelevance* relevanceOut);
    bool updateEdpropValue(u32 key, bool participate, u32* member, EdpropUpdateRelevance relevance,
                           EdpropUpdateDirection direction, EdpropUpdateRelevance* relevanceOut);
    // The member is quantised to the wire grid after every load; a candidate with a non-finite
    // coordinate is not loaded.
    bool updateEdpropValue(u32 key, bool participate, EdpropLocalPos* member, EdpropUpdateRelevance relevance,
                           EdpropUpdateDirection direction, EdpropUpdateRelevance* relevanceOut);

private:
    struct Entry
    {
        u32 key;
        EdpropValue value;
    };

    Entry* find(u32 key);
    template <class T>
    bool update(u32 key, bool participate, T* member, EdpropUpdateRelevance relevance,
                EdpropUpdateDirection direction, EdpropUpdateRelevance* relevanceOut);

    VectorTemplate<Entry> entries_;
    PixEditableObject* object_ = nullptr;
};

class ScriptValue;

// Script access to single edprops of an object tree. The value of the edprop at the path as a
// script value (IntegerRange, FloatRange, String, Filename, Doid; nil for other types and paths
// that do not name an edprop).
ZAMTA_NETCLIENT_API ScriptValue EditorEdpropValueAsScriptValue(PixEditableObject* object, const WChar* path);
// Sets the edprop at the path from a script value of its type (Rgb8BitColor: a table with "r",
// "g" and "b"); numbers that are not finite or out of range for an integer set nothing. The
// owner's answer is dropped.
ZAMTA_NETCLIENT_API void EditorSetEdpropValueAsScriptValue(PixEditableObject* object, const WChar* path,
                                                           const ScriptValue& value);
