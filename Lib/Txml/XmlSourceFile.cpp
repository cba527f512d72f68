/*
 * Loads XML files through a PiTfsFileSystem, one LoadDocTask for each configured request. The task
 * owns a document, listens to its parse callbacks and swaps the parsed root into the destination.
 * It deletes itself at the end, whether the load succeeded, failed or was cancelled, so its
 * pointer must not be used after that. Keys that could lead out of the root by a drive prefix or a
 * ".." component are refused before a read request is made.
 */
#include "TxmlSources/XmlSourceFile.h"

#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Name.h"

static LogFacilityHandle sLog(u"Txml");

bool XmlSourceKeyStaysBelowRoot(const WChar* key)
{
    if (!key || !*key)
        return false;
    const auto isLetter = [](WChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
    if (isLetter(key[0]) && key[1] == u':')
        return false;
    const WChar* component = key;
    for (const WChar* p = key;; ++p) {
        if (*p == 0 || *p == u'/' || *p == u'\\') {
            // Only a component that is exactly ".." is refused, after either kind of slash. In
            // "a/.." the last component starts at index 2 and ends at 4, so its length is 2 and
            // the key fails; "a..b/c" passes.
            if (p - component == 2 && component[0] == u'.' && component[1] == u'.')
                return false;
            if (*p == 0)
                return true;
            component = p + 1;
        }
    }
}

namespace {

// Reads one file into a document of its own and fills the destination from it.
class LoadDocTask final : public PiXmlDocumentUser, public PixTaskRequest
{
public:
    explicit LoadDocTask(PoXmlElement* destination)
        : document_(NewXmlDocument(__FILE__, __LINE__)), destination_(destination)
    {
        document_->setXmlDocumentUser(this);
        document_->setContinuous(false);
    }

    // A refusal is only noted here, because the requester is set later. request_ then stays null,
    // and startRequest() reports the noted text as an error.
    void open(PiTfsFileSystem* fileSystem, const StringId& key)
    {
        if (!fileSystem) {
            refusal_ = u"No file system";
        } else if (!XmlSourceKeyStaysBelowRoot(key.chars())) {
            ZLOG(sLog, 2, u"XmlSourceFile: refused key \"%s\"\n", key.chars() ? key.chars() : u"");
            refusal_ = u"Bad file name";
        } else {
            request_ = document_->newFileReadRequest(fileSystem, key.chars());
        }
    }

    // --- PixTaskRequest ---
    void startRequest() override
    {
        if (!request_) {
            onParseError(refusal_, 0);
            return;
        }
        request_->startRequest();
    }
    // Cancelling reports nothing to the requester; it stops the read if there is one and frees the
    // task.
    void cancelRequest() override
    {
        if (request_)
            request_->cancelRequest();
        request_ = nullptr;
        finish();
    }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"XmlSourceFile::LoadDocTask");
        return buffer.text();
    }

    // --- PiXmlDocumentUser ---
    void onParseComplete(PoXmlDocument*, PoXmlElement* root) override
    {
        if (!root) {
            onParseError(u"No root element", 0);
            return;
        }
        finished_ = true;
        request_ = nullptr;
        if (destination_)
            destination_->swap(root);
        PixRequester* requester = takeRequester();
        requester->onRequestComplete();
        finish();
    }
    void onXmlDocumentReadError(const WChar* text) override { onParseError(text, 0); }
    void onParseError(const WChar* text, u32) override
    {
        // A further report that arrives while the requester is still being told of the first is
        // dropped, so the requester hears one result.
        if (finished_)
            return;
        finished_ = true;
        request_ = nullptr;
        PixRequester* requester = takeRequester();
        // The code is -1 as a 32-bit int, for refused keys and parse errors alike.
        requester->onRequestError(static_cast<int>(0xFFFFFFFFu), text);
        finish();
    }

private:
    ~LoadDocTask() = default;

    // Falls back to the null requester, so callers can report without a test, and clears the field
    // so that the same requester is not taken twice.
    PixRequester* takeRequester()
    {
        PixRequester* requester = requester_ ? requester_ : PixRequester::null();
        requester_ = nullptr;
        return requester;
    }

    // Frees the parsed tree (which holds the destination's former contents after a swap), the
    // document and the task.
    void finish()
    {
        // The root is taken out of the document before it is deleted, so the document does not
        // keep a pointer to it. The user is unset before the release because the task is about to
        // go.
        PoXmlElement* root = document_->rootElement();
        document_->setRootElement(nullptr);
        if (root)
            root->deleteMe();
        document_->setXmlDocumentUser(nullptr);
        document_->release();
        delete this;
    }

    PoXmlDocument* document_;
    PoXmlElement* destination_;
    PixRequester* requester_ = nullptr;
    PixRequest* request_ = nullptr;
    const WChar* refusal_ = u"";
    bool finished_ = false;
};

} // namespace

PoxXmlSourceFile* NewXmlSourceFile()
{
    return new (AllocTag{__FILE__, __LINE__, "XmlSourceFile", SystemNew, false}) PoxXmlSourceFile;
}

void PoxXmlSourceFile::setFileSystem(PiTfsFileSystem* fileSystem) { fileSystem_ = fileSystem; }

PixXmlSource* PoxXmlSourceFile::xmlSource() { return this; }

// Does not return null: a missing file system or a refused key shows up as an error once the task
// is started. The task uses the file system set at this moment.
PixTaskRequest* PoxXmlSourceFile::configure(const StringId& key, PoXmlElement* destination)
{
    auto* task = new (AllocTag{__FILE__, __LINE__, "LoadDocTask", SystemNew, false}) LoadDocTask(destination);
    task->open(fileSystem_, key);
    return task;
}
