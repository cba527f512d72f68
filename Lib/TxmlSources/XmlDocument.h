// XML documents: UTF-16 text in buffer chains parsed into PoXmlElement trees, and XML files read
// and written through a file system.
//
// The dialect is small and lenient: elements, double-quoted attributes, character data with
// entity references (kept as children tagged "cdata") and skipped "<?...?>" declarations. End-tag
// names are not compared ("</>" closes any element). Empty-element tags, comments, CDATA sections
// and single-quoted attributes are errors. A second top-level element turns the root into a
// "Collection" element holding both.
//
//     PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
//     if (doc->readFromTbufChain(chain))     // takes the chain
//         use(doc->rootElement());           // owned by the document
//     doc->release();
//
// Files: newFileReadRequest / newFileWriteRequest give a request to start; the user hears of the
// end through PiXmlDocumentUser. In continuous mode each chunk a file delivers is parsed where
// the previous one stopped, and the end of the file hands the root over to the user.
//
// Errors are reported with a state text and an error text (see the state table in the source)
// and the line of the token before the offending one. A document is used by one thread at a time.
#pragma once

#include "TfsApi/PiTfsFileSystem.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PoTbufChain;
class PoXmlDocument;
class PoXmlElement;
class PoLexTbufChainXmlScanner;
struct LexToken;

// Receiver of a document's results. Each call runs inside a fault guard for the user's domain.
class PiXmlDocumentUser
{
public:
    // A document is complete, a write completed (root null) or a stream ended (root null).
    virtual void onParseComplete(PoXmlDocument* document, PoXmlElement* root) = 0;
    // The file could not be read.
    virtual void onXmlDocumentReadError(const WChar* text) = 0;
    // A parse or write error was reported.
    virtual void onParseError(const WChar* text, u32 line) = 0;

protected:
    ~PiXmlDocumentUser() = default;
};

class ZAMTA_KERNEL_API PoXmlDocument final : public PixTaskRequest, public PiTfsFileUser
{
public:
    // Elements may nest this deep; one more level is a parse error.
    static constexpr u32 MaxDepth = 4096;
    // Characters of the text buffer when it is first needed.
    static constexpr u32 TextInitialCapacity = 100;

    // --- Document face ---
    virtual void setXmlDocumentUser(PiXmlDocumentUser* user);
    virtual void setContinuous(bool continuous);
    // Opens the named file of the file system for reading (continuous or atomic, from offset 0 to
    // the end); start the returned request to read it.
    virtual PixRequest* newFileReadRequest(PiTfsFileSystem* fileSystem, const WChar* name);
    // Parses one whole document held in the chain of UTF-16 text, which it takes. True when the
    // text parsed, no element is left open and there is a root. Does not call the user on success.
    virtual bool readFromTbufChain(PoTbufChain* chain);
    // Replaces the root without deleting the old one (null: the caller takes the tree over).
    virtual void setRootElement(PoXmlElement* root);
    // Prints the root as UTF-8 (no indentation) and writes it to the named file, appending or
    // replacing it. Null, with an error reported, when there is no root.
    virtual PixRequest* newFileWriteRequest(PiTfsFileSystem* fileSystem, const WChar* name, bool append,
                                            bool fullEndTags);
    // The root printed (tags included) into a new chain of UTF-16 text; null without a root.
    virtual PoTbufChain* tbufChain(bool fullEndTags, bool indent);
    virtual void setAuthDoid(u64 doid);
    virtual PoXmlElement* rootElement();
    // Drops one reference; the last one destroys the document (and the tree it still owns).
    virtual void release();
    virtual PiTfsFileUser* tfsFileUser();

    // --- Request face: the pending file request ---
    void startRequest() override;
    // Cancels the pending request and releases the file.
    void cancelRequest() override;
    void setRequester(PixRequester*) override {}
    const WChar* name(Name& buffer) override;

    // --- File-user face ---
    void onReadComplete(PiTfsFile* file, u32 offset, PoTbufChain* data) override;
    void onReadError(PiTfsFile* file, u32 offset, TfsResult result, const WChar* details) override;
    void onEndOfFile(PiTfsFile* file) override;
    void onWriteComplete(PiTfsFile* file) override;
    void onWriteError(PiTfsFile* file, u32 offset, TfsResult result, const WChar* details) override;
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

    // --- Inspection ---
    // Parse state (0 before input, 1 to 13 while parsing, 15 and 16 after their errors).
    int state() const { return state_; }
    // Line of the latest token, as used in error reports.
    u32 line() const { return line_; }
    bool continuous() const { return continuous_; }
    int referenceCount() const { return refCount_; }

private:
    struct StackRecord;
    friend ZAMTA_KERNEL_API PoXmlDocument* NewXmlDocument(const char* file, int line);

    PoXmlDocument(const char* file, int line);
    ~PoXmlDocument();
    PoXmlDocument(const PoXmlDocument&) = delete;
    PoXmlDocument& operator=(const PoXmlDocument&) = delete;

    // Parse loop over one chain of UTF-16 text (not taken); false at the first failing step.
    bool parseChain(const PoTbufChain* chain);
    bool dispatch(int type, const LexToken& token);
    // A start tag (LexXmlTokenOpen) or end tag (LexXmlTokenSlash) the scanner read whole in
    // content: what its tokens would do in turn.
    bool plainTag(int tag, const LexToken& token);
    // Appends the run of character data (content, or an attribute value when quoteEnds) that the
    // scanner holds next; the number of characters appended.
    u32 readTextRun(bool quoteEnds);
    bool openElement(const WChar* tag, u32 length);
    void setOpenTag(PoXmlElement* element, const WChar* tag, u32 length);
    bool closeElement();
    void flushText();
    void storeAttribute();
    // Makes room for at least more characters and the terminator.
    void reserveText(u32 more);
    void appendText(const WChar* text, u32 length);
    void appendChar(WChar c) { appendText(&c, 1); }
    void endOfChain();
    void checkXmlDocument();
    void createAndReportErrorBasedOnState();
    void reportError(const WChar* text);
    void openFile(PiTfsFileSystem* fileSystem, const WChar* name);
    void releaseFile();
    // A continuous chunk with the UTF-8 sequence cut by the previous boundary put in front, and
    // a sequence cut at its own end held back.
    PoTbufChain* joinCutSequences(PoTbufChain* data);
    void popAll();

    // Calls into the user, guarded for the user's domain.
    void callParseComplete(PoXmlElement* root);
    void callReadError(const WChar* text);
    void callParseError(const WChar* text, u32 line);

    void hold() { ++refCount_; }
    // Drops a held reference; true when it destroyed the document.
    bool drop();

    PiXmlDocumentUser* user_ = nullptr;
    bool continuous_ = false;
    bool errorFlag_ = false;
    u64 authDoid_ = 0;
    PoLexTbufChainXmlScanner* scanner_ = nullptr;
    PoXmlElement* root_ = nullptr;
    PiTfsFile* file_ = nullptr;
    PixRequest* fileRequest_ = nullptr;
    StackRecord* stack_ = nullptr;
    u32 depth_ = 0;
    int refCount_ = 1;
    u32 line_ = 1;
    WChar* text_ = nullptr;
    u32 textLength_ = 0;
    u32 textCapacity_ = 0;
    // Name of the attribute whose value is being read: an entry of the name cache (it stays put
    // until the next attribute name is looked up), or null before the first one.
    const StringId* pendingAttribute_ = nullptr;
    // Tags and attribute names met lately, so that a repeated name is neither hashed in the
    // string table nor given a reference of its own again: two ways per set, tags and attribute
    // names apart. Each entry holds one reference; an element or attribute takes one more.
    struct NameCacheEntry
    {
        StringId id;
        u32 length = 0;
        WChar text[16];
    };
    static constexpr u32 NameCacheSets = 16;
    // The interned name, held by the cache (or by the uncached slot of its kind until the next
    // name of that kind).
    const StringId& cachedName(const WChar* text, u32 length, bool tag);
    NameCacheEntry names_[2][NameCacheSets][2];
    u8 lastUsedWay_[2][NameCacheSets] = {};
    StringId uncached_[2];
    // Elements this parse takes off the free list, given back at the end of each chain.
    XmlElementReserve elements_;
    int state_ = 0;
    WChar* partialTag_ = nullptr;
    u8 cutSequence_[8] = {};
    u32 cutLength_ = 0;
    const char* sourceFile_;
    int sourceLine_;
};

// An empty document, made in the system's fault-isolation domain and tagged with the caller's
// file and line (as is every element it parses).
ZAMTA_KERNEL_API PoXmlDocument* NewXmlDocument(const char* file, int line);
