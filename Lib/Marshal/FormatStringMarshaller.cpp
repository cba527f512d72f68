/*
 * Turns a format string into a list of field marshallers by letting the format parser call back
 * into the object being built, one callback per field. A walk runs the children in list order over
 * one shared cursor, so that order is the record layout. The creator handed to plug-ins sits in an
 * atomic and can be replaced at run time.
 */
#include "Marshal/FormatStringMarshaller.h"

#include "Marshal/MarshalHelper.h"
#include "Math/Triple.h"
#include "ZamtaCore/Heap.h"

#include <atomic>

namespace {

std::atomic<MarshallerFormatStringCreator> sCreator{nullptr};

}  // namespace

FormatStringMarshaller::FormatStringMarshaller(const WChar* format)
{
    // This size pass gets no buffer or record; it is made for its field() callbacks, and both
    // output sizes are dropped.
    u32 bytesUsed = 0, recordSize = 0;
    DobFormatStringMarshal(nullptr, 0, &bytesUsed, nullptr, &recordSize, Triple(0, 0, 0), format, this,
                           MarshalOperationSize);
}

void FormatStringMarshaller::field(const WChar*, WChar kind, int, const double* params, const WChar* name)
{
    const StringId id = name && name[0] ? GetStringId(name) : StringId();
    PixMarshaller* child = nullptr;
    switch (kind) {
    case u'B': child = NewMarshallerBool(id); break;
    case u'D': child = NewMarshallerUint64(id); break;
    case u'L': child = NewMarshallerDuration(id); break;
    case u'N': child = NewMarshallerCartesianNormal(id); break;
    case u'O': child = NewMarshallerCartesianOri(id); break;
    case u'P': child = NewMarshallerCartesianPos(id, true); break;
    case u'Q': child = NewMarshallerCartesianPos(id, false); break;
    case u'f': child = NewMarshallerDouble(id, params[0], params[1], params[2]); break;
    case u's': child = NewMarshallerString(id, MarshalTruncateToInt32(params[0])); break;
    case u'u':
        child = NewMarshallerUint32(id, MarshalTruncateToInt32(params[0]), MarshalTruncateToInt32(params[1]));
        break;
    default: break;
    }
    // A kind outside the switch leaves child null and adds nothing to the list.
    if (child)
        children_.push_back(child);
}

void FormatStringMarshaller::deleteMe()
{
    // The list holds raw owning pointers that the destructor does not free, so release has to come
    // through here.
    for (PixMarshaller* child : children_)
        child->deleteMe();
    children_.clear();
    delete this;
}

int FormatStringMarshaller::walk(int operation, MarshalHelper* helper, u8** cursor, u8* base,
                                 PixMarshallerVisitor* visitor, const Triple& origin)
{
    // The first child to fail ends the walk before the final padding. On success, fields ending at
    // byte 12 give a record of 16.
    for (PixMarshaller* child : children_) {
        const int result = child->walk(operation, helper, cursor, base, visitor, origin);
        if (result != 0)
            return result;
    }
    *cursor = MarshalAlign(base, *cursor, 8);
    return 0;
}

PixMarshaller* NewFormatStringMarshaller(const WChar* format)
{
    return ZAMTA_NEW(FormatStringMarshaller)(format);
}

MarshallerFormatStringCreator GetMarshallerFormatStringCreator()
{
    // One load serves both the test and the return, so a concurrent store cannot slip a null in
    // between.
    const MarshallerFormatStringCreator creator = sCreator.load();
    return creator ? creator : NewFormatStringMarshaller;
}

extern "C" void SetMarshallerFormatStringCreator(MarshallerFormatStringCreator creator)
{
    sCreator.store(creator);
}
