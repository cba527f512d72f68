/*
 * Finds, reads and sets the edprops of a tree of editable objects by path, and carries whole trees
 * to and from XML or a packed byte buffer. Path resolution walks down child names until an edprop
 * id matches; setting by path, selected export and XML import all rest on it. Calls into an object
 * are made under a scope for that object. Resolving, setting by path and exporting also run in a
 * guard that turns a fault into a failure result, while the lookup, well-known edprop, packed and
 * custom transfer functions have no guard of their own.
 */
#include "Editor/EditableObjectFunctions.h"

#include "Editor/EdpropXmlText.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "TxmlSources/XmlFunctions.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Fatal.h"

static LogFacilityHandle sLog(u"Editor");

namespace {

// Marks a path that named an object and not an edprop. It works because the lookup writes the
// index only on a match, so a preset NoIndex survives a walk through children.
constexpr u32 NoIndex = 0xFFFFFFFF;

// Null matches nothing, not even another null, so an edprop or child without a name can't be found
// by path. For "ab" and "abc" the loop stops at the terminator against c, and the last comparison
// gives false.
bool TextEquals(const WChar* a, const WChar* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The path on the object, from inside a try entry with the system domain active. index stays
// NoIndex when the path names an object.
Result ResolveIn(const WChar* path, PixEditableObject* object, PixEditableObject** owner, u32* index)
{
    const WChar* rest = path;
    for (;;) {
        // The path is used up, so it names the object reached so far. An empty path therefore
        // names the root.
        if (*rest == 0) {
            *owner = object;
            return Ok;
        }
        WChar token[EdpropPathTokenMaxLength + 1];
        bool tooLong = false;
        // A token that does not fit is refused, since a cut-off one could match the wrong name.
        if (!GetEditableIdPathStringToken(rest, token, &rest, &tooLong) || tooLong)
            return Error;
        // Edprops are tried before children, so an edprop hides a child of the same name. With a
        // child's name followed by an edprop id, the first pass finds no edprop and steps down,
        // and the second sets index on that child.
        if (EditorFindEdpropWithEditableIdString(object, token, index)) {
            // An edprop has nothing below it, so text left after one makes the path invalid. The
            // index is already written by then, which is why Resolve works on locals and copies
            // them out only on Ok.
            if (*rest != 0)
                return Error;
            *owner = object;
            return Ok;
        }
        // Lives for one pass of the loop, so the next object is entered under its own scope and
        // not inside its parent's.
        FidObjectScope scope(object);
        PixEditableObject* next = nullptr;
        const u32 children = object->numChildren();
        for (u32 c = 0; c < children && next == nullptr; ++c)
            if (TextEquals(token, object->childEditableName(c))) {
                // The first child with the name decides: if it is null the path fails, and later
                // children of the same name are not tried.
                next = object->child(c);
                if (next == nullptr)
                    return Error;
            }
        if (next == nullptr)
            return Error;
        object = next;
    }
}

// Resolution inside its guard; Error for a fault of the object's code.
Result Resolve(const WChar* path, PixEditableObject* root, PixEditableObject** ownerOut, u32* indexOut)
{
    if (root == nullptr)
        return Error;
    FidSystemScope system;
    // Starts as Error and the results stay in locals, so the caller's variables are untouched
    // unless the whole walk succeeds.
    Result result = Error;
    PixEditableObject* owner = nullptr;
    u32 index = NoIndex;
    // A null path is treated as an empty one and so resolves to the root itself.
    if (!FidGuardedCall(nullptr, [&] { result = ResolveIn(path != nullptr ? path : u"", root, &owner, &index); }))
        return Error;
    if (result == Ok) {
        *ownerOut = owner;
        *indexOut = index;
    }
    return result;
}

// The index must come from a successful lookup on this same owner, as it is not checked against
// the number of edprops. Without descriptors the flags count as none set.
u64 EdpropFlags(PixEditableObject* owner, u32 index)
{
    FidObjectScope scope(owner);
    const EdpropTypeDesc* descs = owner->edpropTypeDescs();
    return descs != nullptr ? descs[index].flags : 0;
}

bool ReadWellKnown(PixEditableObject* object, const WChar* editableId, EdpropType type, EdpropValue* out)
{
    u32 index = 0;
    if (!EditorFindEdpropWithEditableIdString(object, editableId, &index))
        return false;
    FidObjectScope scope(object);
    // The type must match before the value is read, because the callers go straight to the one
    // field of the value that belongs to that type.
    if (object->edpropTypeDescs()[index].type != type)
        return false;
    return object->getEdpropValue(index, out);
}

// The two switches work in opposite directions: one lets transient edprops in, the other keeps
// cluster specific ones out. With both false, cluster specific edprops are exported and transient
// ones are not.
struct ExportOptions
{
    bool includeTransient;
    bool ignoreClusterSpecific;
};

// Joins prefix, "/" and name; false when the result would not fit a prefix.
bool JoinPath(WChar* out, const WChar* prefix, const WChar* name)
{
    const size_t p = WcslenU(prefix);
    const size_t n = name != nullptr ? WcslenU(name) : 0;
    // The limit leaves out the terminator, so out needs room for one unit more than it. Joining
    // "/a" and "b" gives 2 + 1 + 1 = 4 units with the terminator at index 4. A null name counts as
    // empty and still adds the slash.
    if (p + 1 + n > EditorExportPrefixMaxLength)
        return false;
    for (size_t i = 0; i < p; ++i)
        out[i] = prefix[i];
    out[p] = u'/';
    for (size_t i = 0; i < n; ++i)
        out[p + 1 + i] = name[i];
    out[p + 1 + n] = 0;
    return true;
}

// Exports the object and its subtree under prefix into root (the system domain active, inside a
// try entry). A child whose prefix would not fit is left out, which also bounds the depth.
void ExportObject(PoXmlElement* root, PixEditableObject* object, const WChar* prefix, const ExportOptions& options)
{
    {
        FidObjectScope scope(object);
        // Has to come before the values are read, so that edprops kept in a transfer buffer show
        // the members' present state.
        object->updateCustomTransferEdprops(EdpropUpdateDirectionMemberToBuffer);
    }
    u32 count = 0;
    const EdpropTypeDesc* descs = nullptr;
    {
        FidObjectScope scope(object);
        descs = object->edpropTypeDescs();
        count = descs != nullptr ? object->numEdprops() : 0;
    }
    // Serves first for the edprop paths and then as the prefix of each child. The recursion has
    // its own copy, so it does not overwrite the one it was given.
    WChar path[EditorExportPrefixMaxLength + 1];
    for (u32 i = 0; i < count; ++i) {
        EdpropValue value;
        const WChar* editableId = nullptr;
        u64 flags = 0;
        {
            // The scope covers only the calls into the object and closes before the XML is
            // written, also when continue leaves the block early.
            FidObjectScope scope(object);
            flags = descs[i].flags;
            editableId = descs[i].editableId;
            if ((flags & EdpropFlagTransient) != 0 && !options.includeTransient)
                continue;
            if ((flags & EdpropFlagClusterSpecific) != 0 && options.ignoreClusterSpecific)
                continue;
            if (!object->getEdpropValue(i, &value))
                continue;
        }
        if (!JoinPath(path, prefix, editableId))
            continue;
        WriteAttributeValuePairAsChildOfXmlElement(root, path, value, flags);
    }
    u32 children = 0;
    {
        FidObjectScope scope(object);
        children = object->numChildren();
    }
    for (u32 c = 0; c < children; ++c) {
        PixEditableObject* child = nullptr;
        const WChar* name = nullptr;
        {
            FidObjectScope scope(object);
            child = object->child(c);
            name = object->childEditableName(c);
        }
        if (child == nullptr || !JoinPath(path, prefix, name))
            continue;
        // Each level lengthens the prefix by at least the slash, even for a child without a name,
        // so the length limit ends the recursion even if an object were its own descendant.
        ExportObject(root, child, path, options);
    }
}

// A document with an "edprops" root that fill writes into, in the system domain and inside a
// guard: null when the objects' code faulted.
template <class Fill>
PoXmlDocument* ExportGuarded(Fill&& fill)
{
    FidSystemScope system;
    // Made before the guard is entered, so the pointer is still at hand to release when fill
    // faults. A half-filled document is never returned.
    PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
    PoXmlElement* root = NewXmlElement();
    root->setTag(u"edprops");
    document->setRootElement(root);
    if (!FidGuardedCall(nullptr, [&] { fill(root); })) {
        document->release();
        return nullptr;
    }
    return document;
}

// Applies one "WAVP"; false when it holds no pair. Ends the caller with a fault when the object
// dies during the set.
bool ApplyPair(PoXmlElement* wavp, PixEditableObject* object, bool ignoreClusterSpecific, bool log, u32* changed)
{
    const WChar* path = EdpropXmlChildText(wavp, EdpropTags().wa);
    EdpropValue value;
    if (path == nullptr || !ReadEdpropValueFromXmlElement(wavp, &value, nullptr))
        return false;
    // The set runs the object's own code, which may destroy the object. The id belonging to its
    // address is taken before and compared afterwards, and the object is not touched again, not
    // even for the log text, until the two agree.
    const unsigned fid = FidManagerFidIdFromAddress(object);
    const EdpropSetResult result = ApplyEdpropToObject(path, value, object, ignoreClusterSpecific);
    if (FidManagerFidIdFromAddress(object) != fid)
        RaiseAccessFault();  // the object died: the caller's guard reports it
    if (result == EdpropSetResultOk) {
        ++*changed;
    } else if (log) {
        u64 doid = 0;
        {
            FidObjectScope scope(object);
            doid = object->doid();
        }
        ZLOG(sLog, 4,
             u"::ApplyAttributesFromXmlDocumenToEditableObject - unable to apply change to Dira: %llu, path: '%s', "
             u"valueType: '%s', value: '%s', due to reason: '%s'.",
             static_cast<unsigned long long>(doid), path, EdpropStringFromType(value.type),
             EdpropValueToString(value), EdpropSetResultToString(result));
    }
    // True means that a pair was there, not that it was accepted; only changed tells that.
    return true;
}

// Once an entry does not fit, full stays set and shorter ones are refused too, so the output is an
// unbroken run of whole entries. With length 3 and pos 2, a two-byte entry is refused, and so is a
// one-byte entry after it.
struct PackedWriter
{
    u8* buffer;
    u32 length;
    u32 pos = 0;
    bool full = false;

    bool put(const u8* bytes, u32 n)
    {
        // pos never exceeds length, so the subtraction can't wrap, as the sum pos + n could.
        if (full || n > length - pos) {
            full = true;
            return false;
        }
        for (u32 i = 0; i < n; ++i)
            buffer[pos++] = bytes[i];
        return true;
    }
};

// Writes a count byte, one entry per edprop, and then the children depth first. An enumeration
// entry is two bytes, type and value; other types outside integer ranges leave just their type
// byte. An object with one enumeration and one string takes 1 + 2 + 1 = 4 bytes.
void MarshalObject(PixEditableObject* object, PackedWriter& out)
{
    FidObjectScope scope(object);
    const EdpropTypeDesc* descs = object->edpropTypeDescs();
    const u32 count = descs != nullptr ? object->numEdprops() : 0;
    const u8 countByte = static_cast<u8>(count);
    if (!out.put(&countByte, 1))
        return;
    for (u32 i = 0; i < count; ++i) {
        EdpropValue value;
        u8 entry[2] = {static_cast<u8>(descs[i].type), 0};
        u32 n = 1;
        if (!object->getEdpropValue(i, &value)) {
            // One entry per edprop keeps the reader aligned.
            entry[0] = static_cast<u8>(EdpropTypeCount);
        } else if (descs[i].type == EdpropTypeIntegerRange || descs[i].type == EdpropTypeEnumeration) {
            entry[1] = static_cast<u8>(value.enumeration);
            n = 2;
        } else {
            ZLOG(sLog, 4, u"Dont support this type yet\n");
        }
        if (!out.put(entry, n))
            return;
    }
    const u32 children = object->numChildren();
    // Null children are skipped without a mark in the output, and the reader skips them in the
    // same way.
    for (u32 c = 0; c < children && !out.full; ++c)
        if (PixEditableObject* child = object->child(c))
            MarshalObject(child, out);
}

// Mirrors MarshalObject entry by entry, so a change to the layout must be made in both. Nothing in
// the bytes describes the tree: the object read into needs the same edprops and children in the
// same order as the one written.
void DemarshalObject(PixEditableObject* object, const u8* buffer, u32 length, u32* pos)
{
    FidObjectScope scope(object);
    if (*pos >= length)
        return;
    ++*pos;  // the count byte
    // The number of entries comes from the object, not from the byte just passed over.
    const u32 count = object->numEdprops();
    for (u32 i = 0; i < count && *pos < length; ++i) {
        const u8 type = buffer[(*pos)++];
        EdpropValue value;
        if (type == EdpropTypeIntegerRange || type == EdpropTypeEnumeration) {
            // The value byte is missing, so this edprop is left as it is. The children then find
            // the buffer used up and return at once.
            if (*pos >= length)
                break;
            value.type = static_cast<EdpropType>(type);
            value.integerRange = buffer[(*pos)++];
        } else {
            ZLOG(sLog, 4, u"Dont support this type yet\n");
            value.type = EdpropTypeCount;
        }
        // Also reached for entries without a value byte, which carry EdpropTypeCount as their
        // type. The result is not looked at, so a refused value does not stop the reading.
        object->setEdpropValue(i, value);
    }
    const u32 children = object->numChildren();
    for (u32 c = 0; c < children; ++c)
        if (PixEditableObject* child = object->child(c))
            DemarshalObject(child, buffer, length, pos);
}

}  // namespace

Result ResolveEdpropPathRecursive(const WChar* path, PixEditableObject* root, PixEditableObject** ownerOut,
                                  u32* indexOut)
{
    PixEditableObject* owner = nullptr;
    u32 index = NoIndex;
    if (Resolve(path, root, &owner, &index) != Ok)
        return Error;
    *ownerOut = owner;
    // When the path names an object, indexOut keeps what it held, so a caller that needs to tell
    // the two cases apart must preset it.
    if (index != NoIndex)
        *indexOut = index;
    return Ok;
}

EdpropSetResult ApplyEdpropToObject(const WChar* path, const EdpropValue& value, PixEditableObject* root,
                                    bool ignoreClusterSpecific)
{
    PixEditableObject* owner = nullptr;
    u32 index = NoIndex;
    // A path that ends at an object resolves, but there is nothing to set there, so it is reported
    // like an unknown one.
    if (Resolve(path, root, &owner, &index) != Ok || index == NoIndex)
        return EdpropSetResultUnidentifiableEdprop;
    FidSystemScope system;
    // This is also the answer when the object's code faults, since the guarded block then ends
    // before assigning a result.
    EdpropSetResult result = EdpropSetResultUnusableValue;
    FidGuardedCall(nullptr, [&] {
        // Tested before the set, so a denied edprop never reaches the object's code.
        if (ignoreClusterSpecific && (EdpropFlags(owner, index) & EdpropFlagClusterSpecific) != 0) {
            result = EdpropSetResultDeniedByUserRequest;
            return;
        }
        FidObjectScope scope(owner);
        result = owner->setEdpropValue(index, value);
    });
    return result;
}

bool EditorFindEdpropWithEditableIdString(PixEditableObject* object, const WChar* editableId, u32* indexOut)
{
    if (object == nullptr || editableId == nullptr)
        return false;
    FidObjectScope scope(object);
    const EdpropTypeDesc* descs = object->edpropTypeDescs();
    // Without descriptors the count is 0, so the loop never indexes a null table. The first
    // matching id wins, and indexOut is written only then.
    const u32 count = descs != nullptr ? object->numEdprops() : 0;
    for (u32 i = 0; i < count; ++i)
        if (TextEquals(editableId, descs[i].editableId)) {
            *indexOut = i;
            return true;
        }
    return false;
}

bool EditorSetEditablePosition(PixEditableObject* object, const EdpropPosOrDel& position)
{
    u32 index = 0;
    if (!EditorFindEdpropWithEditableIdString(object, u"posOrDel", &index))
        return false;
    EdpropValue value;
    // The type tag tells the object which field of the value is filled. Unlike the readers below,
    // this does not compare the edprop's declared type; the object's own answer decides.
    value.type = EdpropTypePosOrDel;
    value.posOrDel = position;
    FidObjectScope scope(object);
    return object->setEdpropValue(index, value) == EdpropSetResultOk;
}

bool EditorEditablePosition(PixEditableObject* object, EdpropPosOrDel* out)
{
    EdpropValue value;
    // A missing edprop or one of another type gives false and leaves out untouched.
    if (!ReadWellKnown(object, u"posOrDel", EdpropTypePosOrDel, &value))
        return false;
    *out = value.posOrDel;
    return true;
}

bool EditorEditableHeading(PixEditableObject* object, double* out)
{
    EdpropValue value;
    if (!ReadWellKnown(object, u"heading", EdpropTypeFloatRange, &value))
        return false;
    *out = value.floatRange;
    return true;
}

const WChar* EditorEditableObjectName(PixEditableObject* object)
{
    EdpropValue value;
    // A null object, a missing edprop, another type and a null string all end in the same empty
    // text.
    if (!ReadWellKnown(object, u"objectName", EdpropTypeString, &value) || value.string.isNull())
        return u"";
    return value.string.chars();
}

PoXmlDocument* ExtractAttributesFromEditableObjectAsXmlDocument(PixEditableObject* object, bool includeTransient,
                                                                bool ignoreClusterSpecific)
{
    if (object == nullptr)
        return nullptr;
    const ExportOptions options{includeTransient, ignoreClusterSpecific};
    // The empty prefix makes the object's own edprops come out as "/id" and those of a child as
    // "/child/id".
    return ExportGuarded([&](PoXmlElement* root) { ExportObject(root, object, u"", options); });
}

PoXmlDocument* ExtractSelectedEdpropsAsXmlDocument(PixEditableObject* object, bool includeTransient,
                                                    bool ignoreClusterSpecific, u32 pathCount,
                                                    const WChar* const* paths, bool recursive)
{
    if (object == nullptr)
        return nullptr;
    const ExportOptions options{includeTransient, ignoreClusterSpecific};
    return ExportGuarded([&](PoXmlElement* root) {
        for (u32 p = 0; p < pathCount; ++p) {
            const WChar* path = paths[p];
            PixEditableObject* owner = nullptr;
            u32 index = NoIndex;
            // A path that can't be resolved is passed over and the remaining ones are still
            // exported.
            if (path == nullptr || Resolve(path, object, &owner, &index) != Ok)
                continue;
            if (index == NoIndex) {
                // The subtree is written under the path as the caller spelled it. A path beyond
                // the limit is skipped, as no name could be joined to it.
                if (recursive && WcslenU(path) <= EditorExportPrefixMaxLength)
                    ExportObject(root, owner, path, options);
                continue;
            }
            EdpropValue value;
            u64 flags = 0;
            {
                FidObjectScope scope(owner);
                // Only the owner is refreshed, since a single edprop is read. The options are not
                // consulted for an edprop named outright; they apply to the subtrees above.
                owner->updateCustomTransferEdprops(EdpropUpdateDirectionMemberToBuffer);
                flags = owner->edpropTypeDescs()[index].flags;
                if (!owner->getEdpropValue(index, &value))
                    continue;
            }
            WriteAttributeValuePairAsChildOfXmlElement(root, path, value, flags);
        }
    });
}

void ApplyAttributesFromXmlDocumenToEditableObject(PoXmlElement* edprops, PixEditableObject* object,
                                                   bool customTransfer, u32* seenOut, u32* changedOut,
                                                   bool ignoreClusterSpecific)
{
    u32 seen = 0;
    u32 changed = 0;
    if (edprops != nullptr && object != nullptr) {
        // Filling the buffers first means that the write-back at the end carries present values
        // for edprops the document does not mention.
        if (customTransfer)
            RecursiveUpdateCustomTransferEdprops(object, EdpropUpdateDirectionMemberToBuffer);
        for (PoXmlElement* child = edprops->firstChild(); child != nullptr; child = child->nextSibling()) {
            if (!IsWavpElement(child))
                continue;
            // Counts each pair element found, even one that can't be read. Three pairs of which
            // one is refused give seen 3 and changed 2.
            ++seen;
            ApplyPair(child, object, ignoreClusterSpecific, true, &changed);
        }
        // The caller may also pass a lone pair in place of a container. A failure is not logged in
        // that case.
        if (IsWavpElement(edprops)) {
            ++seen;
            ApplyPair(edprops, object, ignoreClusterSpecific, false, &changed);
        }
    }
    // Both counters are optional and are set to 0 when there was nothing to apply. A fault raised
    // in ApplyPair leaves the function before this point, so neither the counters nor the
    // write-back below happen then.
    if (seenOut != nullptr)
        *seenOut = seen;
    if (changedOut != nullptr)
        *changedOut = changed;
    if (customTransfer && object != nullptr)
        RecursiveUpdateCustomTransferEdprops(object, EdpropUpdateDirectionBufferToMember);
}

void RecursiveUpdateCustomTransferEdprops(PixEditableObject* object, EdpropUpdateDirection direction)
{
    if (object == nullptr)
        return;
    FidObjectScope scope(object);
    object->updateCustomTransferEdprops(direction);
    const u32 children = object->numChildren();
    // The parent is updated before its children, and its scope stays open meanwhile. A null child
    // is handled by the check at the top of the call.
    for (u32 c = 0; c < children; ++c)
        RecursiveUpdateCustomTransferEdprops(object->child(c), direction);
}

u32 MarshalEditableObjectState(PixEditableObject* object, u8* buffer, u32 length)
{
    if (object == nullptr || buffer == nullptr)
        return 0;
    PackedWriter out{buffer, length};
    MarshalObject(object, out);
    // The number of bytes used. If the buffer fills up, it covers just the entries that fitted
    // whole.
    return out.pos;
}

u32 DemarshalEditableObjectState(PixEditableObject* object, const u8* buffer, u32 length)
{
    if (object == nullptr || buffer == nullptr)
        return 0;
    u32 pos = 0;
    DemarshalObject(object, buffer, length, &pos);
    // The number of bytes consumed, which is never more than length.
    return pos;
}
