/*
 * Tests two sources that load XML files, one through a file system object and one below the
 * process root path, and a reader/writer for whole documents. They are used in the same way: ask
 * for a task, set a requester, start it, and get one report, complete or error. The tests run on
 * an in-memory file system that tracks open files and reads, or on a temporary directory tree. A
 * successful load through a source replaces the destination's tag and content but keeps its
 * attributes; a failed one leaves it alone. The test owns destinations and documents and frees
 * them itself.
 */
#include "TxmlSources/PoXmlSynchronousReadWriter.h"
#include "TxmlSources/XmlSourceFile.h"
#include "TxmlSources/XmlSourceFileSynchronous.h"

#include "MemFileSystem.h"
#include "XmlDocTestSupport.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"
#include "TestLogCapture.h"
#include "Zamta/test/TempTree.h"

#include <gtest/gtest.h>

namespace {

// A destination with attributes and children of its own.
PoXmlElement* Destination()
{
    // The caller has to delete the element. The attribute own must survive a load, while the child
    // old, with value 1, must be replaced by a successful load and kept by a failed one.
    PoXmlElement* d = NewXmlElement();
    d->setTag(u"dest");
    d->setAttribute(GetStringId(u"own"), u"kept");
    NewXmlElement(d, u"old", u"%d", 1);
    return d;
}

TEST(XmlSourceFile, LoadsTheFileIntoTheDestination)
{
    MemFileSystem fs;
    // attr on the file's root must not reach the destination.
    fs.putFile(u"/cfg/a.xml", "<root attr=\"dropped\"><x>1</x><y></y></root>");
    PoxXmlSourceFile* source = NewXmlSourceFile();
    source->setFileSystem(&fs);
    PoXmlElement* dest = Destination();
    RecordingRequester requester;
    PixTaskRequest* task = source->xmlSource()->configure(GetStringId(u"/cfg/a.xml"), dest);
    Name name;
    EXPECT_EQ(std::u16string(u"XmlSourceFile::LoadDocTask"), task->name(name));
    task->setRequester(&requester);
    task->startRequest();
    EXPECT_EQ(std::vector<std::string>{"complete"}, requester.events);
    // The file's tag, children and value; the destination's own attributes.
    EXPECT_EQ("E(root){own=kept}[E(x)[T(1)]E(y)]", Dump(dest));
    // The file is opened at configure, as the cancel test shows, and has to be closed again once
    // the start has returned.
    EXPECT_EQ(0, fs.openFiles());
    dest->deleteMe();
    source->xmlSource()->releaseXmlSource();
}

TEST(XmlSourceFile, ErrorsReachTheRequesterOnce)
{
    MemFileSystem fs;
    // The self-closed b inside a is what the parser refuses; the y in the test above has a full
    // end tag. The second file has a declaration but no element.
    fs.putFile(u"/bad.xml", "<a><b/></a>");
    fs.putFile(u"/decl.xml", "<?xml version=\"1.0\"?>");
    PoxXmlSourceFile* source = NewXmlSourceFile();
    source->setFileSystem(&fs);
    struct Case
    {
        const char16_t* key;
        const char* event;
    };
    const Case cases[] = {
        {u"/missing.xml", "error -1 file not found: /missing.xml"},
        {u"/bad.xml", "error -1 Seen '<[tag]' waiting for '>' -- no attributes allowed!"},
        {u"/decl.xml", "error -1 No root element"},
        // Keys that would leave the file system's root are refused before any read.
        {u"/../etc/passwd", "error -1 Bad file name"},
        {u"a\\..\\..\\b.xml", "error -1 Bad file name"},
        {u"C:/x.xml", "error -1 Bad file name"},
        {u"", "error -1 Bad file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.key));
        // Compared after the run to show that a refused key causes no read.
        const size_t readsBefore = fs.reads().size();
        PoXmlElement* dest = Destination();
        RecordingRequester requester;
        PixTaskRequest* task = source->configure(GetStringId(c.key), dest);
        task->setRequester(&requester);
        task->startRequest();
        // The whole list is compared, so a second report would fail the test as well.
        EXPECT_EQ(std::vector<std::string>{c.event}, requester.events);
        EXPECT_EQ("E(dest){own=kept}[E(old)=1]", Dump(dest));  // untouched
        if (std::string(c.event).find("Bad file name") != std::string::npos) {
            EXPECT_EQ(readsBefore, fs.reads().size());
        }
        EXPECT_EQ(0, fs.openFiles());
        dest->deleteMe();
    }
    source->releaseXmlSource();
}

TEST(XmlSourceFile, CancelEndsTheTaskWithoutReport)
{
    MemFileSystem fs;
    fs.putFile(u"/a.xml", "<a></a>");
    PoxXmlSourceFile* source = NewXmlSourceFile();
    source->setFileSystem(&fs);
    PoXmlElement* dest = Destination();
    RecordingRequester requester;
    PixTaskRequest* task = source->configure(GetStringId(u"/a.xml"), dest);
    task->setRequester(&requester);
    // configure has already opened the file, so cancel has something to close even though the task
    // was not started.
    EXPECT_EQ(1, fs.openFiles());
    task->cancelRequest();
    EXPECT_EQ(0, fs.openFiles());
    EXPECT_TRUE(requester.events.empty());
    dest->deleteMe();
    source->releaseXmlSource();
}

TEST(XmlSourceKey, StaysBelowRoot)
{
    EXPECT_TRUE(XmlSourceKeyStaysBelowRoot(u"/a/b.xml"));
    // Two dots that are part of a name, as in ..b or c..d.xml, are not a step up.
    EXPECT_TRUE(XmlSourceKeyStaysBelowRoot(u"a/..b/c..d.xml"));
    // One step down and two up ends above the root.
    EXPECT_FALSE(XmlSourceKeyStaysBelowRoot(u"/a/../../b.xml"));
    EXPECT_FALSE(XmlSourceKeyStaysBelowRoot(u".."));
    // This path only comes back to the root itself, but it is refused as well.
    EXPECT_FALSE(XmlSourceKeyStaysBelowRoot(u"a/.."));
    EXPECT_FALSE(XmlSourceKeyStaysBelowRoot(u"z:b"));
    // Null may be passed and counts as not below the root.
    EXPECT_FALSE(XmlSourceKeyStaysBelowRoot(nullptr));
}

class XmlSourceFileSynchronousTest : public ::testing::Test
{
protected:
    // The root path has to be set before a load, because keys such as cfg/a.xml are resolved
    // against it. A failed ASSERT in SetUp keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(SetZamtaRootPath(tree.wide().c_str())); }
    TempTree tree;
};

TEST_F(XmlSourceFileSynchronousTest, LoadsAndReportsEachFailure)
{
    // v is text standing next to an element, and the two bytes after caf are one UTF-8 character;
    // both must come through to the dump unchanged.
    tree.file("cfg/a.xml", "<root>v<x>caf\xc3\xa9</x></root>");
    tree.file("cfg/b.xml", "<other></other>");
    tree.file("cfg/bad.xml", "<a><b/></a>");
    PoxXmlSourceFileSynchronous* source = NewXmlSourceFileSynchronous();
    Name name;
    EXPECT_EQ(std::u16string(u"XmlSourceFileSynchronous"), source->name(name));

    // Created before the loads so that it catches the messages they log.
    TestLogCapture log;
    struct Case
    {
        const char16_t* key;
        const char* event;
        const char* tree;
    };
    // Errors have code 0 here, not -1 as with the other source. The key that climbs out of the
    // root gets the same text as a missing file.
    const Case cases[] = {
        {u"cfg/a.xml", "complete", "E(root){own=kept}[T(v)E(x)[T(caf\xc3\xa9)]]"},
        {u"cfg/missing.xml", "error 0 Could not find file", "E(dest){own=kept}[E(old)=1]"},
        {u"cfg/bad.xml", "error 0 Could not parse file as XML", "E(dest){own=kept}[E(old)=1]"},
        {u"../outside.xml", "error 0 Could not find file", "E(dest){own=kept}[E(old)=1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.key));
        PoXmlElement* dest = Destination();
        RecordingRequester requester;
        PixTaskRequest* task = source->xmlSource()->configure(GetStringId(c.key), dest);
        task->setRequester(&requester);
        task->startRequest();
        EXPECT_EQ(std::vector<std::string>{c.event}, requester.events);
        EXPECT_EQ(c.tree, Dump(dest));
        dest->deleteMe();
    }
    // The requester gets a fixed text, so the log is where the file concerned is named.
    EXPECT_TRUE(log.has(u"Critical Error: could not find file \"cfg/missing.xml\", cannot continue operating.\n", 1));
    EXPECT_TRUE(log.has(u"Critical Error: could not parse file \"cfg/bad.xml\", cannot continue operating.\n", 1));

    // A second configure before the start replaces the first key.
    PoXmlElement* dest = Destination();
    RecordingRequester requester;
    source->configure(GetStringId(u"cfg/missing.xml"), dest);
    PixTaskRequest* task = source->configure(GetStringId(u"cfg/b.xml"), dest);
    task->setRequester(&requester);
    task->startRequest();
    // The first key would have given an error, so a single complete shows that b.xml alone was
    // loaded. The child old is gone because b.xml has no children.
    EXPECT_EQ(std::vector<std::string>{"complete"}, requester.events);
    EXPECT_EQ("E(other){own=kept}", Dump(dest));

    // Reboot forgets the key and the destination.
    source->setRunMode(RunModeOperating);
    source->setRunMode(RunModeReboot);
    // The task is used again after it has completed, which works because it stays valid with this
    // source. A start without a key then reports the same error as a missing file.
    requester.events.clear();
    task->setRequester(&requester);
    task->startRequest();
    EXPECT_EQ(std::vector<std::string>{"error 0 Could not find file"}, requester.events);
    dest->deleteMe();
    source->releaseXmlSource();
}

TEST(XmlSynchronousReadWriter, WritesReplaceAndReadsParse)
{
    MemFileSystem fs;
    fs.putFile(u"/w.xml", "previous contents");
    PoXmlDocument* out = NewXmlDocument(__FILE__, __LINE__);
    ASSERT_TRUE(out->readFromTbufChain(Utf16Chain(u"<a x=\"1\"><b>t</b></a>")));
    PoxXmlSynchronousReadWriter* rw = NewXmlSynchronousReadWriter(&fs);
    RecordingRequester requester;
    PixTaskRequest* task = rw->newWriteXmlFileRequest(u"/w.xml", out);
    Name name;
    // The task gives the name of the reader/writer itself and, as the last test shows, can still
    // be called after a cancel.
    EXPECT_EQ(std::u16string(u"PoxXmlSynchronousReadWriter"), task->name(name));
    task->setRequester(&requester);
    task->startRequest();
    EXPECT_EQ(std::vector<std::string>{"complete"}, requester.events);
    EXPECT_EQ("<a x=\"1\"><b>t</b></a>", fs.fileBytes(u"/w.xml"));  // replaced, full end tags
    // The write is finished when the start returns, so the test can let go of the document here.
    out->release();

    // Read it back with a copy of the read/writer.
    PoxXmlSynchronousReadWriter copy(*rw);
    PoXmlDocument* in = NewXmlDocument(__FILE__, __LINE__);
    requester.events.clear();
    task = copy.newReadXmlFileRequest(u"/w.xml", in);
    task->setRequester(&requester);
    task->startRequest();
    EXPECT_EQ(std::vector<std::string>{"complete"}, requester.events);
    // A document read whole keeps the attributes of its root, unlike the destination of a source.
    EXPECT_EQ("E(a){x=1}[E(b)[T(t)]]", Dump(in->rootElement()));
    in->release();

    // Errors carry code 0 and the document's text.
    fs.putFile(u"/bad.xml", "<a></a></b>");
    struct Case
    {
        const char16_t* file;
        const char* event;
    };
    const Case cases[] = {
        {u"/missing.xml", "error 0 file not found: /missing.xml"},
        {u"/bad.xml", "error 0 Unbalanced close tags"},
    };
    for (const Case& c : cases) {
        // A new document for each case, so nothing left from an earlier read can influence the
        // result.
        PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
        requester.events.clear();
        task = rw->newReadXmlFileRequest(c.file, doc);
        task->setRequester(&requester);
        task->startRequest();
        EXPECT_EQ(std::vector<std::string>{c.event}, requester.events);
        doc->release();
    }
    // A document without a root has nothing to write.
    PoXmlDocument* empty = NewXmlDocument(__FILE__, __LINE__);
    requester.events.clear();
    task = rw->newWriteXmlFileRequest(u"/w.xml", empty);
    task->setRequester(&requester);
    task->startRequest();
    ASSERT_EQ(1u, requester.events.size());
    // Position 0 means that the event starts with this code; the wording after it is left open.
    EXPECT_EQ(0u, requester.events[0].find("error 0 "));
    // The failed write must not have emptied the file: it still holds what the first write put
    // there.
    EXPECT_EQ("<a x=\"1\"><b>t</b></a>", fs.fileBytes(u"/w.xml"));
    empty->release();
    EXPECT_EQ(0, fs.openFiles());
    delete rw;
}

TEST(XmlSynchronousReadWriter, CancelAndDestructionCancelTheRequest)
{
    MemFileSystem fs;
    fs.putFile(u"/a.xml", "<a></a>");
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    RecordingRequester requester;
    {
        PoxXmlSynchronousReadWriter rw(&fs);
        // Making the request opens the file. It is not started, so the destructor at the end of
        // the block has to close it.
        rw.newReadXmlFileRequest(u"/a.xml", doc)->setRequester(&requester);
        EXPECT_EQ(1, fs.openFiles());
    }
    EXPECT_EQ(0, fs.openFiles());
    PoxXmlSynchronousReadWriter rw(&fs);
    PixTaskRequest* task = rw.newReadXmlFileRequest(u"/a.xml", doc);
    task->cancelRequest();
    EXPECT_EQ(0, fs.openFiles());
    task->setRequester(&requester);
    task->startRequest();  // the request was forgotten
    // The list holds this one event, so the destruction above reported nothing to the same
    // requester.
    EXPECT_EQ(std::vector<std::string>{"error 0 No file request to start"}, requester.events);
    EXPECT_EQ(nullptr, doc->rootElement());
    doc->release();
}

} // namespace
