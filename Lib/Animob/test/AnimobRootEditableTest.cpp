// The root's editable face: the values its eleven edprops read and the sets they accept or refuse,
// the defaults and children, the placement (a bad posMode refused and logged, nothing kept), and a
// round trip through the editor's XML encoding (save, restore into another object, reset).
#include "Animob/AnimobRootEditable.h"

#include "Animob/AnimobRoot.h"
#include "Animob/AnimobRootEdprops.h"
#include "Animob/AnimobRootObject.h"
#include "Dira/PoxSubthobMan.h"
#include "Editor/EditableObjectFunctions.h"
#include "EditorService/HostObjectFaces.h"
#include "EditorService/PoxEditorAvManSessionFactory.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Fid/Fid.h"
#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/PixMarshaller.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "TxmlSources/XmlDocument.h"

#include "AnimobCountingProduct.h"
#include "AnimobRootPhysicsCopy.h"
#include "AvManAnswerRecorder.h"
#include "EdpropValues.h"
#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "StubHostMan.h"
#include "TestLogCapture.h"
#include "TwoCopyEnvironments.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Sets, reads, saves and resets the edprops of an animal root through its PixEditableObject face,
// and checks where the values end up. A Rig holds the environment and a stub dira manager with one
// HostRecord per doid; an Object is a root made in that environment, found in the manager by its
// doid. A set with index 0 to 4 goes to the root itself, while 5 to 10 go to the HostRecord, which
// can be told to refuse. The last test takes the longer way: HTTP queries go to the editor
// service, which finds the roots through EditorHost, and the answers are cut up as text and sent
// back.
struct Maker final : PixAnimobPartMaker
{
    PixAnimobProductSimulator* newSimulator() override { return new AnimobOwnedCountingProduct; }
    PixAnimobProductBrain* newBrain() override { return nullptr; }
    PixAnimobProductViewable* newViewable() override { return nullptr; }
    PixAnimobProductInteractable* newInteractable() override { return nullptr; }
    // The tests pass a new Maker to createParts and never delete it themselves, so whoever calls
    // release ends its life; it must not be used after that.
    void release() override { delete this; }
};

// The object's record in the dira manager: keeps what it is given, accepts unless told not to.
struct HostRecord final : StubDiraAdmin
{
    bool setVisClass(u32 v) override { return take(&visClass, v); }
    bool setProductId(u64 v) override { return take(&productId, v); }
    bool setOwnerDoid(u64 v) override { return take(&ownerDoid, v); }
    bool setRetrieveStep(u64 v) override { return take(&retrieveStep, v); }
    // The template deduces one T from both arguments, so the bool is turned into a u32 to match
    // the field; a bool field could not hold the 99 that marks it as never set.
    bool setRetain(bool v) override { return take(&retain, v ? 1u : 0u); }
    bool setDroppedStep(u64 v) override { return take(&droppedStep, v); }
    template <class T>
    bool take(T* to, T v)
    {
        // Counted before the answer is decided, so refused calls count too, and calls == 0 proves
        // that the root never reached the record.
        ++calls;
        if (accept)
            *to = v;
        return accept;
    }
    bool accept = true;
    int calls = 0;
    u32 visClass = 99, retain = 99;
    u64 productId = 99, ownerDoid = 99, retrieveStep = 99, droppedStep = 99;
};

// An object of the root with its environment, made and given its doid, dira type and names.
struct Object
{
    // The environment has to outlive the object: the tests declare the Rig first, so the Object is
    // destroyed before it. The doid given here is also the key under which Rig::hosts keeps the
    // matching record.
    explicit Object(PixEnvironment* environment, u64 doid)
    {
        object = NewAnimalRoot();
        object->createParts(new Maker);
        object->setTypeName(StringId(u"CountingProduct"));
        object->setDefaultAconfName(u"Counting/Counting.aconf");
        object->dira()->setEnvironment(environment);
        object->dira()->setDoid(doid);
        object->dira()->setDiraType(1);
        // A borrowed pointer into the object: nothing releases it, and it is dead once the
        // destructor has called deleteMe.
        e = static_cast<PixEditableObject*>(
            object->dira()->getInterface(InterfaceStringId<PixEditableObject>(), 0));
    }
    ~Object() { object->deleteMe(); }
    // A copy would hold the same pointer, and both destructors would call deleteMe on it.
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    AnimalRoot* root() { return object->root(); }
    AnimalRootObject* object;
    PixEditableObject* e = nullptr;
};

// Puts the text into the string member whatever the type says, for EdpropTypeFilename too. Because
// the type is chosen by the caller, the same text can be sent under the wrong type to see it
// refused.
EdpropValue Text(EdpropType type, const std::u16string& text)
{
    EdpropValue x;
    x.type = type;
    x.string = StringIdToStringIdLeaky(StringId(text.c_str()));
    return x;
}

// Serves both EdpropTypeUint64 and EdpropTypeDoid, whose values are read from the same uint64
// member.
EdpropValue Number(EdpropType type, u64 v)
{
    EdpropValue x;
    x.type = type;
    x.uint64 = v;
    return x;
}

// The mode is taken over unchecked, so that a mode the root refuses, such as 5, can be built as
// well.
EdpropValue Placement(u8 mode, const Triple& at)
{
    EdpropValue x;
    x.type = EdpropTypePosOrDel;
    x.posOrDel.posMode = mode;
    x.posOrDel.position = at;
    return x;
}

// A refused read gives the text "(none)", so that v is not turned into text when nothing was
// stored in it, and a failed comparison shows what happened.
std::u16string Read(PixEditableObject* e, u32 index)
{
    EdpropValue v;
    if (!e->getEdpropValue(index, &v))
        return u"(none)";
    return EdpropValueToString(v);
}

struct Rig
{
    Rig() : envs(host)
    {
        // Comes before any test makes an object, as the Rig is the first thing each test declares.
        FidEnableFidsInThread();
        hosts.admins[0x42] = &record;
        hosts.admins[0x43] = &other;
        // The cast makes the stored pointer the address of the PixDiraMan base, the type under
        // which the variable is read back.
        envs.sob()->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&hosts));
    }
    // Declared before envs, whose constructor takes it: members are built in the order of their
    // declaration, not in that of the initializer list.
    TwoCopyHost host{0};
    TwoCopyEnvironments envs;
    StubDiraMan hosts;
    HostRecord record;
    HostRecord other;
};

// One object goes through the whole table of cases, so each case starts from what the earlier ones
// left. "lock 2 refused" reads 1 because the case before it stored 1; a case moved elsewhere may
// need another expected value.
TEST(AnimobRootEditableTest, SetsAreCheckedAgainstTheTableAndWriteTheStateOrTheHostRecord)
{
    Rig rig;
    Object o(rig.envs.sob(), 0x42);
    PixEditableObject* e = o.e;
    ASSERT_NE(e, nullptr);
    WChar kind[EditableObjectKindTextSize];
    EXPECT_EQ(std::u16string(e->kindText(kind)), u"AnimalRoot");
    EXPECT_EQ(std::u16string(e->name()), u"AnimalRoot");
    EXPECT_EQ(e->doid(), 0x42u);
    EXPECT_EQ(e->numEdprops(), 11u);
    EXPECT_EQ(e->edpropTypeDescs(), InitAnimalRootEdpropTypeDescs());

    struct Case
    {
        const char* what;
        u32 index;
        EdpropValue value;
        EdpropSetResult result;
        const char16_t* reads; // the value read afterwards
    };
    // These are named variables because Case::reads keeps their c_str() pointers, which must stay
    // valid until the loop is done. The name limit is inclusive: 128 characters pass and 129 do
    // not.
    const std::u16string name128(128, u'n');
    const std::u16string name129(129, u'n');
    // The ending ".aconf" has 6 characters, so 185 + 6 = 191 is the longest name taken and 186 + 6
    // = 192 the first refused. Unlike the object name's limit, this one excludes the limit itself.
    const std::u16string aconf191 = std::u16string(185, u'a') + u".aconf";
    const std::u16string aconf192 = std::u16string(186, u'a') + u".aconf";
    const Case cases[] = {
        {"lock", 1, intValue(1), EdpropSetResultOk, u"1"},
        {"lock 2 refused, unchanged", 1, intValue(2), EdpropSetResultUnusableValue, u"1"},
        {"lock -1 refused", 1, intValue(-1), EdpropSetResultUnusableValue, u"1"},
        {"unlocks", 0, intValue(1), EdpropSetResultOk, u"1"},
        {"lock of another type", 1, Number(EdpropTypeUint64, 0), EdpropSetResultUnusableValue, u"1"},
        {"name", 2, Text(EdpropTypeString, u"Blue orb"), EdpropSetResultOk, u"Blue orb"},
        {"name of 128", 2, Text(EdpropTypeString, name128), EdpropSetResultOk, name128.c_str()},
        {"name of 129 refused", 2, Text(EdpropTypeString, name129), EdpropSetResultUnusableValue, name128.c_str()},
        {"aconf of 191", 4, Text(EdpropTypeFilename, aconf191), EdpropSetResultOk, aconf191.c_str()},
        {"aconf of 192 refused", 4, Text(EdpropTypeFilename, aconf192), EdpropSetResultUnusableValue, aconf191.c_str()},
        {"aconf climbing out refused", 4, Text(EdpropTypeFilename, u"../x.aconf"), EdpropSetResultUnusableValue,
         aconf191.c_str()},
        {"aconf as a string refused", 4, Text(EdpropTypeString, u"x.aconf"), EdpropSetResultUnusableValue,
         aconf191.c_str()},
        {"visClass 16 refused", 7, enumValue(16), EdpropSetResultUnusableValue, nullptr},
        {"index 11", 11, intValue(0), EdpropSetResultUnusableValue, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(e->setEdpropValue(c.index, c.value), c.result);
        // A null reads means that the value is not compared: for visClass 16 the result alone is
        // of interest, and index 11 is beyond the table.
        if (c.reads)
        {
            EXPECT_EQ(Read(e, c.index), c.reads);
        }
    }
    // The refused cases left no trace: the state holds the last accepted value of each edprop, for
    // instance the name of 128 characters and not the one of 129.
    EXPECT_EQ(o.root()->state().lock.isLocked, 1u);
    EXPECT_EQ(o.root()->state().lock.doesUnlock, 1u);
    EXPECT_TRUE(o.root()->state().lockFlags.changed);
    EXPECT_EQ(o.root()->displayName(), name128);
    EXPECT_EQ(o.root()->aconfFileName(), aconf191);
    // Indexes 0, 1, 2 and 4 stay within the root, and visClass 16 was turned down before the
    // record was asked; had it been passed on, calls would be 1.
    EXPECT_EQ(rig.record.calls, 0);

    // The product, owner, visibility class and retrieval values belong to the host's record.
    EdpropValue productAsText = Text(EdpropTypeString, u"55");
    // The type is checked first: the text "55" is not converted to a number, and the record is not
    // called.
    EXPECT_EQ(e->setEdpropValue(5, productAsText), EdpropSetResultUnusableValue);
    EXPECT_EQ(rig.record.calls, 0);
    // Every edprop gets a different number, so a value that landed in a neighbour's field would
    // show below.
    EXPECT_EQ(e->setEdpropValue(5, Number(EdpropTypeDoid, 55)), EdpropSetResultOk);
    EXPECT_EQ(e->setEdpropValue(6, Number(EdpropTypeDoid, 66)), EdpropSetResultOk);
    EXPECT_EQ(e->setEdpropValue(7, enumValue(5)), EdpropSetResultOk);
    EXPECT_EQ(e->setEdpropValue(8, Number(EdpropTypeUint64, 8000)), EdpropSetResultOk);
    EXPECT_EQ(e->setEdpropValue(9, intValue(1)), EdpropSetResultOk);
    EXPECT_EQ(e->setEdpropValue(10, Number(EdpropTypeUint64, 9000)), EdpropSetResultOk);
    EXPECT_EQ(rig.record.productId, 55u);
    EXPECT_EQ(rig.record.ownerDoid, 66u);
    EXPECT_EQ(rig.record.visClass, 5u);
    EXPECT_EQ(rig.record.retrieveStep, 8000u);
    EXPECT_EQ(rig.record.retain, 1u);
    EXPECT_EQ(rig.record.droppedStep, 9000u);
    // The record's refusal must reach the caller as an unusable value instead of being reported as
    // a success. The 55 stays, because take writes only when it accepts.
    rig.record.accept = false;
    EXPECT_EQ(e->setEdpropValue(5, Number(EdpropTypeDoid, 56)), EdpropSetResultUnusableValue);
    EXPECT_EQ(rig.record.productId, 55u);
}

TEST(AnimobRootEditableTest, APlacementWithABadModeIsLoggedAndNothingIsKept)
{
    Rig rig;
    Object o(rig.envs.sob(), 0x42);
    EXPECT_EQ(o.e->setEdpropValue(3, Placement(0, Triple(500, 3000, 200))), EdpropSetResultOk);
    {
        // The capture has a scope of its own, so that it covers the one bad set and not the
        // accepted ones around it.
        TestLogCapture log(u"Animal");
        EXPECT_EQ(o.e->setEdpropValue(3, Placement(5, Triple(1, 2, 3))), EdpropSetResultUnusableValue);
        // The message prints the doid in decimal: 0x42 is 66.
        EXPECT_TRUE(log.has(u"AnimalRoot::setEdpropPosOrDel: doid 66, bad posMode 5\n", 4));
    }
    // Held or carried by another: kept; beyond the range: refused before the root is asked.
    EXPECT_EQ(o.e->setEdpropValue(3, Placement(2, Triple(0, 0, 0))), EdpropSetResultOk);
    // With y and z at 0 the distance from the origin equals x, so 3000000 lies exactly on the
    // table's maxDistance and is taken, while 3000001 is the next whole value beyond it.
    EXPECT_EQ(o.e->setEdpropValue(3, Placement(0, Triple(3000001, 0, 0))), EdpropSetResultUnusableValue);
    EXPECT_EQ(o.e->setEdpropValue(3, Placement(0, Triple(3000000, 0, 0))), EdpropSetResultOk);
    // Read back: without a grab helper, free (posMode 0) where the mass is.
    EdpropValue v;
    ASSERT_TRUE(o.e->getEdpropValue(3, &v));
    EXPECT_EQ(v.type, EdpropTypePosOrDel);
    EXPECT_EQ(v.posOrDel.posMode, 0u);
}

TEST(AnimobRootEditableTest, DefaultsAndChildren)
{
    Rig rig;
    Object o(rig.envs.sob(), 0x42);
    PixEditableObject* e = o.e;
    // Listed by edprop index, with nullptr for index 3. The aconf default is not a constant of the
    // table: it is the name that Object passed to setDefaultAconfName.
    const char16_t* defaults[] = {u"0", u"0", u"", nullptr, u"Counting/Counting.aconf", u"0", u"0", u"2", u"0",
                                  u"0", u"0"};
    for (u32 i = 0; i < 11; ++i)
    {
        SCOPED_TRACE(i);
        EdpropValue v;
        if (!defaults[i])
        {
            // The placement has no default.
            EXPECT_FALSE(e->defaultEdpropValue(i, &v));
            continue;
        }
        ASSERT_TRUE(e->defaultEdpropValue(i, &v));
        // The default carries the type the table names for its index, as a value of another type
        // would be refused when set.
        EXPECT_EQ(v.type, e->edpropTypeDescs()[i].type);
        EXPECT_EQ(std::u16string(EdpropValueToString(v)), defaults[i]);
    }
    EdpropValue v;
    // Index 11 is one past the last edprop; both reads refuse it and return false.
    EXPECT_FALSE(e->defaultEdpropValue(11, &v));
    EXPECT_FALSE(e->getEdpropValue(11, &v));

    ASSERT_EQ(e->numChildren(), 3u);
    const char16_t* ids[] = {u"grabHelper", u"persistentSimulatorState", u"serverSecret"};
    const char16_t* names[] = {u"Grab Helper", u"Persistent simulator state", u"Persistent brain-only state"};
    for (u32 i = 0; i < 3; ++i)
    {
        EXPECT_NE(e->child(i), nullptr) << i;
        EXPECT_EQ(std::u16string(e->childEditableName(i)), ids[i]);
        EXPECT_EQ(std::u16string(e->childDescription(i)), names[i]);
    }
    // Without a grab helper, the empty editable object.
    WChar kind[EditableObjectKindTextSize];
    EXPECT_EQ(std::u16string(e->child(0)->kindText(kind)), u"EmptyEditableObject");
    // At the count itself both the child and its name are null, so a caller must stop at
    // numChildren.
    EXPECT_EQ(e->child(3), nullptr);
    EXPECT_EQ(e->childEditableName(3), nullptr);
}

TEST(AnimobRootEditableTest, SavedEdpropsRestoreIntoAnotherObjectAndAResetGivesTheDefaults)
{
    Rig rig;
    Object a(rig.envs.sob(), 0x42);
    Object b(rig.envs.sob(), 0x43);
    // All four values differ from the defaults, so when b equals a later on, it cannot be because
    // b was left as it was made.
    ASSERT_EQ(a.e->setEdpropValue(0, intValue(1)), EdpropSetResultOk);
    ASSERT_EQ(a.e->setEdpropValue(1, intValue(1)), EdpropSetResultOk);
    ASSERT_EQ(a.e->setEdpropValue(2, Text(EdpropTypeString, u"Green orb")), EdpropSetResultOk);
    ASSERT_EQ(a.e->setEdpropValue(4, Text(EdpropTypeFilename, u"orbs/green.aconf")), EdpropSetResultOk);

    // Save: the editor's encoding of the object and its children.
    PoXmlDocument* saved = ExtractAttributesFromEditableObjectAsXmlDocument(a.e, false, false);
    ASSERT_NE(saved, nullptr);
    u32 seen = 0, changed = 0;
    ApplyAttributesFromXmlDocumenToEditableObject(saved->rootElement(), b.e, false, &seen, &changed, false);
    saved->release();
    // A lower bound, because the edprops of the children are counted along with the root's eleven.
    EXPECT_GE(seen, 11u);
    // Restore: the placement and the host's values are set too.
    EXPECT_GE(changed, 11u);
    for (u32 i : {0u, 1u, 2u, 4u})
        EXPECT_EQ(Read(b.e, i), Read(a.e, i)) << i;
    EXPECT_EQ(b.root()->displayName(), u"Green orb");
    EXPECT_EQ(b.root()->aconfFileName(), u"orbs/green.aconf");
    // The record of b started at 99, so the zeros prove that the restore called it. They come from
    // what a reads, not from a's HostRecord, which overrides the setters alone.
    EXPECT_EQ(rig.other.productId, 0u);
    EXPECT_EQ(rig.other.visClass, 0u);

    // Reset: every edprop to its default, the placement from the argument.
    EdpropPosOrDel at{};
    at.posMode = 0;
    at.position = Triple(10, 20, 30);
    b.e->resetToDefaults(&at);
    EXPECT_EQ(Read(b.e, 0), u"0");
    EXPECT_EQ(Read(b.e, 1), u"0");
    EXPECT_EQ(Read(b.e, 2), u"");
    EXPECT_EQ(Read(b.e, 4), u"Counting/Counting.aconf");
    // This is the telling value: visClass went from 99 to 0 with the restore and goes to its
    // default 2 with the reset. The default productId is 0, so that one looks the same before and
    // after.
    EXPECT_EQ(rig.other.visClass, 2u);
    EXPECT_EQ(rig.other.productId, 0u);
}

// The host's objects as the editor service finds them: operating objects of the source of truth.
struct EditorHost final : StubHostMan
{
    struct Admin final : StubDiraAdmin
    {
        int kind() override { return DiraAdminKindSob; }
        PiDira* dira() override { return object; }
        void wakeUp(bool, bool) override { ++wakes; }
        void checkpointSob() override { ++checkpoints; }
        // Null until the test points it at a root's dira, which must be done before the service
        // looks up that doid.
        PiDira* object = nullptr;
        int wakes = 0;
        int checkpoints = 0;
    };
    PixDiraAdmin* findDiraAdmin(u64 doid) override
    {
        auto it = admins.find(doid);
        // An unknown doid gives null. The address handed out stays valid when more admins are
        // added, since std::map does not move its elements.
        return it == admins.end() ? nullptr : &it->second;
    }
    std::map<u64, Admin> admins;
};

// Takes the same first steps as the Object constructor but sets no environment, doid or dira type;
// the caller takes over the new object.
AnimalRootObject* MakeEditableRoot()
{
    AnimalRootObject* object = NewAnimalRoot();
    object->createParts(new Maker);
    object->setTypeName(StringId(u"CountingProduct"));
    object->setDefaultAconfName(u"Counting/Counting.aconf");
    return object;
}

// The editor service's own requests: getedprops saves an object's edprops, setedprops restores
// them into another object, and a value the object's table refuses is counted as an error.
TEST(AnimobRootEditableTest, TheEditorServiceSavesAndRestoresTheEdprops)
{
    Rig rig;
    AnimobRootPhysicsCopy a(&rig.host, rig.envs.sob(), MakeEditableRoot(), 1);
    AnimobRootPhysicsCopy b(&rig.host, rig.envs.sob(), MakeEditableRoot(), 1);
    // Gives b a doid of its own before it starts operating, so that the service can tell the two
    // roots apart.
    b.object->dira()->setDoid(0x43);
    a.operate();
    b.operate();
    auto editable = [](AnimobRootPhysicsCopy& c) {
        // getInterface returns an untyped pointer, so the cast must name the same type as the
        // interface asked for.
        void* face = c.object->dira()->getInterface(InterfaceStringId<PixEditableObject>(), 0);
        return static_cast<PixEditableObject*>(face);
    };
    PixEditableObject* edit = editable(a);
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(edit->setEdpropValue(1, intValue(1)), EdpropSetResultOk);
    ASSERT_EQ(edit->setEdpropValue(2, Text(EdpropTypeString, u"Green orb")), EdpropSetResultOk);
    ASSERT_EQ(edit->setEdpropValue(4, Text(EdpropTypeFilename, u"orbs/green.aconf")), EdpropSetResultOk);

    EditorHost host;
    // The host keeps plain pointers to objects owned by a and b. It is declared after them and
    // therefore goes first.
    host.admins[0x42].object = a.object->dira();
    host.admins[0x43].object = b.object->dira();
    // The service gets a separate environment in which the test sets just the host manager,
    // through which it reaches the objects.
    PoxHashingEnvironment* env = NewHashingEnvironment();
    env->environment()->setVariable(StringId(HostManEnvName), static_cast<PixHostMan*>(&host));
    PoxEditorAvManSessionFactory* service = NewEditorAvManSessionFactory();
    service->setEnvironment(env->environment());
    service->setRunMode(RunModeOperating);
    // Plays one request from start to end with a new session. The query and the recorder are
    // locals and the text is read right after startRequest, so the request has to be finished when
    // that call returns.
    auto run = [&](const char16_t* command, std::initializer_list<std::pair<std::u16string, std::u16string>> query) {
        PoxHttpQuery q;
        for (const auto& [k, v] : query)
            q.setValue(k.c_str(), v.c_str(), false);
        AvManAnswerRecorder answer;
        PixAvManSession* session = service->newAvManSession();
        session->setAuthDoid(1);
        session->setMethod(1);
        session->setCommand(command);
        session->setQuery(&q);
        session->setRequester(&answer);
        session->startRequest();
        return answer.text;
    };

    // Save: the object's edprops as the service exports them.
    const std::string saved = run(u"getedprops", {{u"doid", u"66"}});
    EXPECT_NE(saved.find("<Success>success</Success>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<WA>/objectName</WA>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Green orb"), std::string::npos) << saved;
    // The answer wraps the exported element in another of the same name. "<edprops>" has 9
    // characters, so from + 9 skips the outer opening tag, and rfind finds the outer closing one.
    // With from 100 and to 500, substr(109, 391) keeps the inner element with both its tags.
    const size_t from = saved.find("<edprops><edprops>");
    const size_t to = saved.rfind("</edprops>");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    const std::string document = saved.substr(from + 9, to - from - 9);
    // Turns each byte into one UTF-16 unit, which is right for ASCII text such as the values set
    // here.
    const std::u16string wide(document.begin(), document.end());

    // Restore into the other object through the service.
    const std::string restored = run(u"setedprops", {{u"doid", u"67"}, {u"edprops", wide}});
    EXPECT_NE(restored.find("<Errors>0</Errors>"), std::string::npos) << restored;
    EXPECT_EQ(b.object->root()->displayName(), u"Green orb");
    EXPECT_EQ(b.object->root()->aconfFileName(), u"orbs/green.aconf");
    // Checked before the next setedprops request: one restore makes one checkpoint of the object.
    EXPECT_EQ(host.admins[0x43].checkpoints, 1);

    // "isLocked" through the service: 2 is refused (the object keeps 1; the service counts no
    // errors of the object's own), 0 is taken.
    const std::string locked = run(u"getedprops", {{u"doid", u"66"}, {u"edprop0", u"/isLocked"}});
    const size_t pair = locked.find("<WAVP>");
    ASSERT_NE(pair, std::string::npos) << locked;
    ASSERT_NE(locked.find("<WV>1</WV>"), std::string::npos) << locked;
    PixEditableObject* other = editable(b);
    ASSERT_EQ(Read(other, 1), u"1");
    // The order matters: b holds 1, so the refused 2 must leave 1 behind. With 0 sent first, the
    // refusal would have to leave 0.
    for (const auto& [sent, kept] : {std::pair<const char*, const char16_t*>{"2", u"1"}, {"0", u"0"}}) {
        // "</WAVP>" has 7 characters, so adding 7 to its position keeps the closing tag in the
        // cut. The text is built anew in each round, so the 1 to be replaced is there again.
        std::string one = "<edprops>" + locked.substr(pair, locked.find("</WAVP>") + 7 - pair) + "</edprops>";
        // "<WV>1</WV>" is 4 + 1 + 5 = 10 characters long; the check above made sure that it
        // occurs.
        one.replace(one.find("<WV>1</WV>"), 10, std::string("<WV>") + sent + "</WV>");
        const std::u16string wideOne(one.begin(), one.end());
        const std::string answer = run(u"setedprops", {{u"doid", u"67"}, {u"edprops", wideOne}});
        // The pair is counted whether the object takes the value or not, so only reading it back
        // tells the two rounds apart.
        EXPECT_NE(answer.find("<Pairs>1</Pairs>"), std::string::npos) << answer;
        EXPECT_EQ(Read(other, 1), kept) << sent;
    }

    // The service goes before the environment it was given.
    service->deleteMe();
    env->deleteMe();
}

} // namespace
