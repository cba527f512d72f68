// Editable object trees: path resolution, setting one edprop, export, application of XML, the
// custom-transfer hook and the packed state.
#include "Editor/EditableObjectFunctions.h"
#include "EditorTestSupport.h"
#include "TestEditable.h"

#include "TxmlSources/XmlDocument.h"
#include "ZamtaCore/Heap.h"

#include <gtest/gtest.h>

namespace {

// Builds a small tree of editable objects for each test and runs the tree functions on it: path
// lookup, setting one value, export to XML and applying XML. The root has two edprops and two
// children, and the order in which SetUp adds them fixes the indexes and the export order that the
// tests expect. TestEditable doubles as the recorder: transfers lists the directions an object was
// asked for and sets counts the values offered to it. Switches such as readable, faultOnRead and
// faultOnSet make it refuse or fault. The packed state test stands apart and builds its own
// objects.
class EditableObjects : public ::testing::Test
{
protected:
    // Allocations inside a domain land in that domain's heap (first member: the last to go).
    struct PlatformStoreScope
    {
        // The member initialiser runs before the constructor body, so previous holds the store
        // that was the default before the switch, and the destructor can put it back.
        PlatformStoreScope() : previous(DefaultStore()) { SetDefaultStore(PlatformDefaultStore()); }
        ~PlatformStoreScope() { SetDefaultStore(previous); }
        PixStore* previous;
    } storeScope;

    void SetUp() override
    {
        FidEnableFidsInThread();
        heading = root.add(u"heading", EdpropTypeFloatRange);
        root.edprop(heading).value.floatRange = 90;
        shadow = root.add(u"lamp", EdpropTypeIntegerRange);  // an edprop named like a child
        lampColour = lamp.add(u"colour", EdpropTypeRgb8BitColor);
        lamp.edprop(lampColour).value.rgb8BitColor = {1, 2, 3};
        // The child shares its name with the edprop at index 1 of root. The path "lamp" therefore
        // means the edprop, while the export writes both "/lamp" and "/lamp/colour".
        root.addChild(u"lamp", &lamp);
        root.addChild(u"base", &base);
        baseSize = base.addInteger(u"size", 7);
    }

    TestEditable root{5};
    TestEditable lamp;
    TestEditable base;
    u32 heading = 0, shadow = 0, lampColour = 0, baseSize = 0;
};

TEST_F(EditableObjects, PathResolution)
{
    // An expected index of 99 means that the function left the caller's index alone. That holds
    // for a failed lookup and also for a path that ends at an object, where just the owner is set.
    const struct
    {
        const WChar* path;
        Result result;
        PixEditableObject* owner;
        u32 index;
    } cases[] = {
        {u"", Ok, &root, 99},
        {u"/", Error, nullptr, 99},
        {u"heading", Ok, &root, 0},
        {u"/heading", Ok, &root, 0},
        {u"//heading", Ok, &root, 0},  // tokens skip any number of slashes
        {u"heading/x", Error, nullptr, 99},
        {u"lamp", Ok, &root, 1},       // the edprop wins over the child of the same name
        {u"/base", Ok, &base, 99},     // a child object
        {u"/base/size", Ok, &base, 0},
        {u"/base/", Error, nullptr, 99},
        {u"/base/nothing", Error, nullptr, 99},
        {u"/nothing", Error, nullptr, 99},
        {u"/Heading", Error, nullptr, 99},
    };
    for (const auto& c : cases) {
        // Both outputs are preset again for each case, so a value left from the case before cannot
        // pass for a result.
        PixEditableObject* owner = nullptr;
        u32 index = 99;
        EXPECT_EQ(ResolveEdpropPathRecursive(c.path, &root, &owner, &index), c.result) << U8(c.path);
        EXPECT_EQ(owner, c.owner) << U8(c.path);
        EXPECT_EQ(index, c.index) << U8(c.path);
    }

    // A token beyond 31 characters resolves nothing, even when its first 31 match.
    const std::u16string longId(31, u'a');
    base.add(longId, EdpropTypeIntegerRange);
    PixEditableObject* owner = nullptr;
    u32 index = 0;
    EXPECT_EQ(ResolveEdpropPathRecursive((u"/base/" + longId).c_str(), &root, &owner, &index), Ok);
    EXPECT_EQ(ResolveEdpropPathRecursive((u"/base/" + longId + u"b").c_str(), &root, &owner, &index), Error);
}

TEST_F(EditableObjects, ResolutionEndsWithErrorWhenTheObjectFaults)
{
    // The test does not delete this object, because its memory goes with its domain when the
    // export below makes it fault.
    TestEditable* faulty = NewTestEditableInDomain();
    faulty->add(u"x", EdpropTypeIntegerRange);
    // The root keeps this pointer after the domain has ended, so the last lookup goes through a
    // dead child and must return Error instead of taking the test down.
    root.addChild(u"faulty", faulty);
    faulty->faultOnRead = true;
    PixEditableObject* owner = nullptr;
    u32 index = 0;
    // Resolution reads only descriptors; a fault while reading a value is seen by the export.
    EXPECT_EQ(ResolveEdpropPathRecursive(u"/faulty/x", &root, &owner, &index), Ok);
    // A fault costs the whole document, and the caller gets a null pointer. An edprop that merely
    // does not read is left out, and the document is still returned.
    EXPECT_EQ(ExtractAttributesFromEditableObjectAsXmlDocument(&root, false, false), nullptr);
    // The faulting domain has ended: the object's memory is gone, so resolution through it fails.
    EXPECT_EQ(ResolveEdpropPathRecursive(u"/faulty/x", &root, &owner, &index), Error);
}

TEST_F(EditableObjects, ApplyOneEdprop)
{
    EdpropValue v;
    v.type = EdpropTypeIntegerRange;
    v.integerRange = 12;
    EXPECT_EQ(ApplyEdpropToObject(u"/base/size", v, &root, false), EdpropSetResultOk);
    EXPECT_EQ(base.edprop(baseSize).value.integerRange, 12);
    // A path that ends at an object gives the same result as a path that finds nothing, since
    // there is no edprop to set in either case.
    EXPECT_EQ(ApplyEdpropToObject(u"/base", v, &root, false), EdpropSetResultUnidentifiableEdprop);
    EXPECT_EQ(ApplyEdpropToObject(u"/none", v, &root, false), EdpropSetResultUnidentifiableEdprop);
    // The value is an integer and heading is a float range. The types must match, as 12 is not
    // converted to 12.0.
    EXPECT_EQ(ApplyEdpropToObject(u"heading", v, &root, false), EdpropSetResultUnusableValue);

    const u32 secret = base.addInteger(u"cluster", 1, EdpropFlagClusterSpecific);
    // With the last argument true, an edprop flagged as cluster specific is refused and keeps its
    // 1. With false, the same call goes through.
    EXPECT_EQ(ApplyEdpropToObject(u"/base/cluster", v, &root, true), EdpropSetResultDeniedByUserRequest);
    EXPECT_EQ(base.edprop(secret).value.integerRange, 1);
    EXPECT_EQ(ApplyEdpropToObject(u"/base/cluster", v, &root, false), EdpropSetResultOk);
}

TEST_F(EditableObjects, WellKnownEdprops)
{
    EXPECT_EQ(U8(EditorEditableObjectName(&root)), "");
    // Having the edprop is not enough: the name stays empty until the edprop holds a string.
    const u32 nameIndex = root.add(u"objectName", EdpropTypeString);
    EXPECT_EQ(U8(EditorEditableObjectName(&root)), "");
    root.edprop(nameIndex).value.string = StringIdToStringIdLeaky(GetStringId(u"Lamp post"));
    EXPECT_EQ(U8(EditorEditableObjectName(&root)), "Lamp post");

    double h = 0;
    ASSERT_TRUE(EditorEditableHeading(&root, &h));
    EXPECT_EQ(h, 90.0);
    EXPECT_FALSE(EditorEditableHeading(&lamp, &h));

    EdpropPosOrDel pos{};
    EXPECT_FALSE(EditorEditablePosition(&root, &pos));
    // Setting a position does not create the edprop. Both calls fail until posOrDel has been
    // added, and then the value that was set can be read back.
    EXPECT_FALSE(EditorSetEditablePosition(&root, pos));
    root.add(u"posOrDel", EdpropTypePosOrDel);
    pos.posMode = 2;
    pos.posDelegate = 99;
    EXPECT_TRUE(EditorSetEditablePosition(&root, pos));
    EdpropPosOrDel back{};
    ASSERT_TRUE(EditorEditablePosition(&root, &back));
    EXPECT_EQ(back.posDelegate, 99u);

    u32 index = 0;
    EXPECT_TRUE(EditorFindEdpropWithEditableIdString(&root, u"heading", &index));
    EXPECT_EQ(index, heading);
    EXPECT_FALSE(EditorFindEdpropWithEditableIdString(&root, u"colour", &index));  // no children
}

TEST_F(EditableObjects, ExportFiltersAndPaths)
{
    const u32 transient = lamp.addInteger(u"blink", 1, EdpropFlagTransient);
    base.addInteger(u"cluster", 3, EdpropFlagClusterSpecific);
    // The edprop was added with 1, so the 4 in the second export below shows that the current
    // value is written.
    lamp.edprop(transient).value.integerRange = 4;

    // Neither "/lamp/blink" nor "/base/cluster" may show up in this export: the first is transient
    // and the second cluster specific.
    PoXmlDocument* doc = ExtractAttributesFromEditableObjectAsXmlDocument(&root, false, true);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(Print(doc->rootElement()),
              "<edprops>"
              "<WAVP><WA>/heading</WA><WAT>F</WAT><WV>90.000000</WV></WAVP>"
              "<WAVP><WA>/lamp</WA><WAT>I</WAT><WV>0</WV></WAVP>"
              "<WAVP><WA>/lamp/colour</WA><WAT>8</WAT><WV>1.000,2.000,3.000</WV></WAVP>"
              "<WAVP><WA>/base/size</WA><WAT>I</WAT><WV>7</WV></WAVP>"
              "</edprops>");
    doc->release();
    // Direction 1 copies members to the buffer. Each of these objects is asked for it once, so the
    // values exported are those of its members.
    EXPECT_EQ(root.transfers, std::vector<int>{1});
    EXPECT_EQ(lamp.transfers, std::vector<int>{1});

    // Paths start at the exported object, so the colour is "/colour" here and not "/lamp/colour".
    // The second argument lets transient edprops in, and an edpflags element appears for the one
    // whose flags are not zero.
    doc = ExtractAttributesFromEditableObjectAsXmlDocument(&lamp, true, false);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(Print(doc->rootElement()),
              "<edprops>"
              "<WAVP><WA>/colour</WA><WAT>8</WAT><WV>1.000,2.000,3.000</WV></WAVP>"
              "<WAVP><WA>/blink</WA><edpflags>2</edpflags><WAT>I</WAT><WV>4</WV></WAVP>"
              "</edprops>");
    doc->release();

    // An edprop that does not read is left out.
    lamp.edprop(lampColour).readable = false;
    // The colour does not read and blink is transient, so nothing is left to write. The result is
    // still a document with an empty edprops element, not a null pointer.
    doc = ExtractAttributesFromEditableObjectAsXmlDocument(&lamp, false, false);
    EXPECT_EQ(Print(doc->rootElement()), "<edprops></edprops>");
    doc->release();
}

TEST_F(EditableObjects, ExportOfSelectedPaths)
{
    const u32 transient = base.addInteger(u"blink", 1, EdpropFlagTransient);
    (void)transient;
    // Of the four paths two give a pair. The unknown path is passed over without failing the
    // export, and the object path needs recursion to give anything.
    const WChar* paths[] = {u"base/blink", u"/nothing", u"/base", u"heading"};
    PoXmlDocument* doc = ExtractSelectedEdpropsAsXmlDocument(&root, false, false, 4, paths, false);
    ASSERT_NE(doc, nullptr);
    // A named edprop is written with its path as given and whatever its flags; a child adds
    // nothing without recursion.
    EXPECT_EQ(Print(doc->rootElement()),
              "<edprops>"
              "<WAVP><WA>base/blink</WA><edpflags>2</edpflags><WAT>I</WAT><WV>1</WV></WAVP>"
              "<WAVP><WA>heading</WA><WAT>F</WAT><WV>90.000000</WV></WAVP>"
              "</edprops>");
    doc->release();

    const WChar* child[] = {u"/base"};
    // With recursion on, "/base" stands for the edprops below it, and their paths are the given
    // path plus their own name, in the order they were added.
    doc = ExtractSelectedEdpropsAsXmlDocument(&root, true, false, 1, child, true);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(Print(doc->rootElement()),
              "<edprops>"
              "<WAVP><WA>/base/size</WA><WAT>I</WAT><WV>7</WV></WAVP>"
              "<WAVP><WA>/base/blink</WA><edpflags>2</edpflags><WAT>I</WAT><WV>1</WV></WAVP>"
              "</edprops>");
    doc->release();
}

TEST_F(EditableObjects, ApplyCountsAndLogsFailures)
{
    ParsedXml xml("<edprops>"
                  "<WAVP><WA>/base/size</WA><WAT>I</WAT><WV>9</WV></WAVP>"
                  "<WAVP><WA>/ghost</WA><WAT>I</WAT><WV>1</WV></WAVP>"
                  "<other></other>"
                  "<WAVP><WA>heading</WA><WAT>F</WAT><WV>10</WV></WAVP>"
                  "</edprops>");
    ASSERT_TRUE(xml.ok());
    // The capture has to exist before the call below, or the failure line would not be among its
    // lines.
    TestLogCapture log;
    u32 seen = 0, changed = 0;
    ApplyAttributesFromXmlDocumenToEditableObject(xml.root(), &root, true, &seen, &changed, false);
    // The three WAVP elements count as seen, and the element named other does not. The ghost path
    // fails, which leaves two changed, and the pair after it is still applied.
    EXPECT_EQ(seen, 3u);
    EXPECT_EQ(changed, 2u);
    EXPECT_EQ(base.edprop(baseSize).value.integerRange, 9);
    EXPECT_EQ(root.edprop(heading).value.floatRange, 10.0f);
    // Each matching line adds one, so the sum proves that the failure is logged once and that the
    // two good pairs log no such failure.
    int failures = 0;
    for (const auto& l : log.lines)
        failures += U8(l.message).find("due to reason: 'EdpropSetResultUnidentifiableEdprop'") != std::string::npos;
    EXPECT_EQ(failures, 1);
    // The 5 in this line is the number that root was constructed with.
    EXPECT_TRUE(HasLine(log, "::ApplyAttributesFromXmlDocumenToEditableObject - unable to apply change to Dira: 5, "
                             "path: '/ghost', valueType: 'I', value: '1', due to reason: "
                             "'EdpropSetResultUnidentifiableEdprop'."));
    // Custom transfer around the application: members to buffer first, back at the end.
    EXPECT_EQ(root.transfers, (std::vector<int>{1, 0}));
    EXPECT_EQ(base.transfers, (std::vector<int>{1, 0}));
}

TEST_F(EditableObjects, ApplyOfASingleWavpAndOfPairsThatDoNotRead)
{
    // A WAVP may itself be the root element, with no edprops element around it.
    ParsedXml one("<WAVP><WA>heading</WA><WAT>F</WAT><WV>45</WV></WAVP>");
    u32 seen = 0, changed = 0;
    ApplyAttributesFromXmlDocumenToEditableObject(one.root(), &root, false, &seen, &changed, false);
    EXPECT_EQ(seen, 1u);
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(root.edprop(heading).value.floatRange, 45.0f);
    // The third argument is false here, so no custom transfer is asked for around the change.
    EXPECT_TRUE(root.transfers.empty());

    // The first pair has no path and the second has no value. Both count as seen and neither as
    // changed.
    ParsedXml bad("<edprops><WAVP><WAT>I</WAT><WV>1</WV></WAVP><WAVP><WA>heading</WA><WAT>F</WAT></WAVP></edprops>");
    ApplyAttributesFromXmlDocumenToEditableObject(bad.root(), &root, false, &seen, &changed, false);
    // The counts are overwritten and not added to: seen held 1 from the first document, and adding
    // would give 3.
    EXPECT_EQ(seen, 2u);
    EXPECT_EQ(changed, 0u);
    // The one set is the 45 from the first document, so the broken pairs did not reach the object.
    EXPECT_EQ(root.sets, 1);
}

TEST_F(EditableObjects, AnObjectThatDiesDuringASetEndsTheApply)
{
    unsigned fid = 0;
    TestEditable* dying = NewTestEditableInDomain(&fid);
    dying->addInteger(u"a", 0);
    dying->addInteger(u"b", 0);
    ParsedXml xml("<edprops><WAVP><WA>a</WA><WAT>I</WAT><WV>1</WV></WAVP>"
                  "<WAVP><WA>b</WA><WAT>I</WAT><WV>2</WV></WAVP></edprops>");
    // Armed after the edprops are in place, so the first set, that of a, is the one that faults.
    dying->faultOnSet = true;
    u32 seen = 77;
    // The guard takes the fault and returns false. Without it the fault would not end at this
    // call, and the checks below could not run.
    const bool completed = FidGuardedCall(dying, [&] {
        ApplyAttributesFromXmlDocumenToEditableObject(xml.root(), dying, false, &seen, nullptr, false);
    });
    EXPECT_FALSE(completed);
    EXPECT_EQ(seen, 77u);  // ended before the counts were set
    // The pointer is used here as a bare address and is not followed, since the object behind it
    // is gone.
    EXPECT_NE(FidManagerFidIdFromAddress(dying), fid);
}

TEST_F(EditableObjects, CustomTransferRunsDepthFirst)
{
    TestEditable grandchild;
    lamp.addChild(u"bulb", &grandchild);
    // One call on the root reaches its children and the grandchild. Each list holds a single 0, so
    // no object is asked twice.
    RecursiveUpdateCustomTransferEdprops(&root, EdpropUpdateDirectionBufferToMember);
    EXPECT_EQ(root.transfers, std::vector<int>{0});
    EXPECT_EQ(lamp.transfers, std::vector<int>{0});
    EXPECT_EQ(grandchild.transfers, std::vector<int>{0});
    EXPECT_EQ(base.transfers, std::vector<int>{0});
}

TEST(EditablePackedState, SmallIntegersAndAlignment)
{
    FidEnableFidsInThread();
    TestEditable object;
    object.addInteger(u"a", 5);
    object.addInteger(u"b", 300);
    u8 bytes[16] = {};
    ASSERT_EQ(MarshalEditableObjectState(&object, bytes, sizeof bytes), 5u);
    const u8 expected[] = {0x02, 0x00, 0x05, 0x00, 0x2C};
    EXPECT_EQ(std::vector<u8>(bytes, bytes + 5), std::vector<u8>(expected, expected + 5));
    // Stops at the first entry that does not fit.
    EXPECT_EQ(MarshalEditableObjectState(&object, bytes, 4), 3u);

    // An unreadable edprop in between still takes its entry, so the reader stays aligned.
    TestEditable source;
    source.addInteger(u"a", 5);
    const u32 middle = source.add(u"name", EdpropTypeString);
    source.edprop(middle).readable = false;
    source.addInteger(u"b", 300);
    TestEditable child;
    child.addInteger(u"c", 9);
    source.addChild(u"child", &child);
    u8 packed[16] = {};
    const u32 n = MarshalEditableObjectState(&source, packed, sizeof packed);
    const u8 withGap[] = {0x03, 0x00, 0x05, 0x0C, 0x00, 0x2C, 0x01, 0x00, 0x09};
    ASSERT_EQ(n, sizeof withGap);
    EXPECT_EQ(std::vector<u8>(packed, packed + n), std::vector<u8>(withGap, withGap + n));

    // The target has the same edprops and child in the same order as the source. Nine bytes leave
    // no room for names, so values are matched by position.
    TestEditable target;
    target.addInteger(u"a", 0);
    target.add(u"name", EdpropTypeString);
    target.addInteger(u"b", 0);
    TestEditable targetChild;
    targetChild.addInteger(u"c", 0);
    target.addChild(u"child", &targetChild);
    // The return value is the number of bytes read, which equals what the writer produced, so the
    // child's part was read as well.
    EXPECT_EQ(DemarshalEditableObjectState(&target, packed, n), n);
    EXPECT_EQ(target.edprop(0).value.integerRange, 5);
    // Small integers keep their low byte: 300 is 256 + 44, so 44 comes back.
    EXPECT_EQ(target.edprop(2).value.integerRange, 44);
    EXPECT_EQ(targetChild.edprop(0).value.integerRange, 9);
    EXPECT_EQ(target.sets, 3);  // the string's entry is offered as a value of no type, refused
}

}  // namespace
