// The shared null objects, the empty editable object and its state record.
#include "Editor/EditableObjectFunctions.h"
#include "Editor/EmptyStruct.h"
#include "Editor/NullEditableObjects.h"
#include "EditorTestSupport.h"

#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "ZamtaCore/Heap.h"
#include "Tbuf/PoTbuf.h"
#include "TxmlSources/XmlDocument.h"
#include "Zamta/InterfaceStringId.h"

#include <gtest/gtest.h>

namespace {

// What both objects answer, slot by slot, with the slots where they differ given per object.
void ExpectSlots(PixEditableObject* o, const char* kind, RunMode mode, const char* childText)
{
    // The caller supplies the space for the kind text, and it must have this size.
    WChar buffer[EditableObjectKindTextSize];
    EXPECT_EQ(U8(o->kindText(buffer)), kind);
    EXPECT_EQ(o->doid(), 0u);
    EXPECT_EQ(o->runMode(), mode);
    EXPECT_EQ(U8(o->name()), kind);
    EXPECT_EQ(o->numEdprops(), 0u);
    EXPECT_EQ(o->edpropTypeDescs(), nullptr);
    EXPECT_EQ(o->edpropWord(0), 0u);
    EdpropValue v;
    EXPECT_FALSE(o->getEdpropValue(0, &v));
    // With no edprops no index can be identified, so the set is refused whatever the value holds.
    EXPECT_EQ(o->setEdpropValue(0, v), EdpropSetResultUnidentifiableEdprop);
    EXPECT_EQ(o->numChildren(), 0u);
    EXPECT_EQ(o->child(0), nullptr);
    EXPECT_EQ(U8(o->childDescription(0)), childText);
    EXPECT_EQ(U8(o->childEditableName(0)), childText);
    EdpropPosOrDel pos{};
    // This call and the last one in this function have no result to check; they must simply be
    // harmless on an object without state.
    o->resetToDefaults(&pos);
    EXPECT_FALSE(o->defaultEdpropValue(0, &v));
    EXPECT_EQ(o->editHint(), 0);
    EXPECT_FALSE(o->editCommand(1, 2, nullptr, nullptr));
    EXPECT_EQ(o->objectWord(), 0);
    EXPECT_EQ(U8(o->category(3)), "Uncategorized");
    EXPECT_EQ(o->categoryWord(3), 0);
    o->updateCustomTransferEdprops(EdpropUpdateDirectionMemberToBuffer);
}

TEST(NullEditableObjects, SlotTables)
{
    FidEnableFidsInThread();
    PixEditableObject* null = GetNullEditableObject();
    ASSERT_NE(null, nullptr);
    // Repeated calls give the same shared object, so callers must not delete it. The empty object
    // further down is made anew and belongs to its caller, who ends it with deleteMe.
    EXPECT_EQ(GetNullEditableObject(), null);
    ExpectSlots(null, "", RunModeOperating, "");
    // The null object does not even answer for its own interface, so a query on it fails like a
    // query on a missing object.
    EXPECT_EQ(null->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixEditableObject)), 0), nullptr);

    PoxEmptyEditableObject* empty = NewEmptyEditableObject();
    ASSERT_NE(empty, nullptr);
    ExpectSlots(empty, "EmptyEditableObject", RunModeFrozen, "(null)");
    const StringId face = InterfaceStringIdFromTypeInfo(typeid(PixEditableObject));
    // The cast makes both sides pointers to the same base, which is what the query returns.
    // Versions 0 and -1 are accepted, while version 1 is not.
    EXPECT_EQ(empty->getInterface(face, 0), static_cast<PixEditableObject*>(empty));
    EXPECT_EQ(empty->getInterface(face, -1), static_cast<PixEditableObject*>(empty));
    EXPECT_EQ(empty->getInterface(face, 1), nullptr);
    EXPECT_EQ(empty->getInterface(GetStringId(u"class Other"), 0), nullptr);
    empty->deleteMe();
}

TEST(NullEditableObjects, DynamicChildren)
{
    PixEditableObjectDynamicChildren* d = GetNullEditableObjectDynamicChildren();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->numChildren(), 0u);
    // Any index asked of this list goes beyond its 0 children, and the answer is the shared null
    // object instead of a null pointer. Loops must therefore stop at numChildren and not wait for
    // null.
    EXPECT_EQ(d->child(5), GetNullEditableObject());
    EXPECT_EQ(U8(d->childDisplayName(5)), "Index Out Of Range");
    EXPECT_EQ(U8(d->childEditableName(5)), "indexOutOfRange");
    EXPECT_EQ(d->maxChildren(), 100u);
    EXPECT_EQ(U8(d->category(5)), "Uncategorized");
    EXPECT_EQ(d->categoryWord(5), 0);
}

TEST(NullEditableObjects, EmptyObjectsExportNothingAndRefuseSets)
{
    FidEnableFidsInThread();
    PoxEmptyEditableObject* empty = NewEmptyEditableObject();
    // An object without edprops still yields a document with an empty root element, and the caller
    // has to release it.
    PoXmlDocument* doc = ExtractAttributesFromEditableObjectAsXmlDocument(empty, true, false);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(Print(doc->rootElement()), "<edprops></edprops>");
    doc->release();
    EdpropValue v;
    v.type = EdpropTypeIntegerRange;
    EXPECT_EQ(ApplyEdpropToObject(u"/anything", v, GetNullEditableObject(), false),
              EdpropSetResultUnidentifiableEdprop);
    EXPECT_EQ(ApplyEdpropToObject(u"", v, empty, false), EdpropSetResultUnidentifiableEdprop);
    empty->deleteMe();
}

TEST(EmptyStructRecord, PacksEmptyAndPrintsAndParsesBack)
{
    const EmptyStruct record{};
    // Packing an empty record gives a real buffer of length 0 and not null, so it must be deleted
    // like any other.
    PoTbuf* tbuf = EmptyStructMarshal(record);
    ASSERT_NE(tbuf, nullptr);
    EXPECT_EQ(tbuf->length(), 0u);
    tbuf->deleteMe(__FILE__, __LINE__);

    char text[32];
    // The count leaves out the terminator: 11 for the name, 3 for ={} and 1 for the newline make
    // 15. The parser below consumes the same 15.
    ASSERT_EQ(EmptyStructPrettyPrintToBuffer(text, sizeof text, &record), 15);
    EXPECT_STREQ(text, "EmptyStruct={}\n");
    PoTbuf* parsed = nullptr;
    EXPECT_EQ(EmptyStruct::daspPrettyParse(&parsed, text, 15), 15u);
    ASSERT_NE(parsed, nullptr);
    parsed->deleteMe(__FILE__, __LINE__);

    TestLogCapture log;
    PoTbuf* none = nullptr;
    // A wrong name consumes 0 characters, leaves the output pointer null and logs the text.
    EXPECT_EQ(EmptyStruct::daspPrettyParse(&none, "Other={}", 8), 0u);
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(HasLine(log, "EmptyStruct::daspPrettyParse: cannot parse my state: Other={}"));
    EmptyStruct out;
    // Starts at a value other than 0 so that the check below proves it was written.
    unsigned consumed = 9;
    const u8 bytes[3] = {1, 2, 3};
    // Three bytes are offered and none are used, yet the result is Ok. A caller that reads several
    // records in a row must advance by the consumed count and not by the length it passed.
    EXPECT_EQ(EmptyStructDemarshal(bytes, 3, &out, &consumed), Ok);
    EXPECT_EQ(consumed, 0u);
}

}  // namespace

namespace {

// Shared by every object, they are the system domain's even when a domain asks for them first (they
// stay usable after that domain ends).
TEST(NullEditableObjects, TheSharedObjectsAreTheSystemDomains)
{
    FidEnableFidsInThread();
    // The default store is global to the process, so the old one is kept here and put back below
    // for the tests that follow.
    PixStore* previous = DefaultStore();
    SetDefaultStore(PlatformDefaultStore());
    StdFidImpl* fids = FidProcessManager();
    unsigned id = 0;
    {
        // The new domain is created inside the system scope, which ends before the domain is
        // entered.
        FidSystemScope system;
        id = fids->newFid(0x10000);
    }
    // From here to the pop the code runs inside the new domain, so an object allocated in the
    // usual way would belong to it.
    void* token = FidPushEntry(id);
    PixEditableObject* object = GetNullEditableObject();
    PixEditableObjectDynamicChildren* children = GetNullEditableObjectDynamicChildren();
    // The domain is left before it is terminated, so the thread is not inside it when it ends.
    FidPopEntry(token);
    fids->terminateFid(id);
    SetDefaultStore(previous);
    EXPECT_EQ(FidManagerFidIdFromAddress(object), FidIdSystem);
    EXPECT_EQ(FidManagerFidIdFromAddress(children), FidIdSystem);
    // Uses the object after the domain has ended: had it belonged to that domain, its memory would
    // be gone by now.
    EXPECT_EQ(object->numChildren(), 0u);
}

}  // namespace
