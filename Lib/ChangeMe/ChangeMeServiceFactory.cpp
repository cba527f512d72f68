/*
 * Loads the configured products in two stages of asynchronous work. The factory reads its
 * configuration file, and each element found with a known product tag becomes a definition that
 * starts two fetches of its own: a file of names and a catalogue record. The two may arrive in
 * either order; each raises readyCount_, and a failed fetch leaves it below the two that ready()
 * asks for. The file system and client factory must be set before startOperating, because
 * definitions receive what the factory holds when the configuration arrives.
 */
#include "ChangeMe/ChangeMeServiceFactory.h"

#include "AvManClient/PoxAvMan.h"
#include "ChangeMe/ChangeMeSession.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "UnicodeApi/StdlibU.h"
#include "UnicodeTextFilters/Utf8ToUcs2Filter.h"

#include <cwctype>

static LogFacilityHandle sLog(u"ChangeMe");

namespace {

// The index is the ChangeMeProduct value, so the order must match the enum: "lookset-refresh" at 2
// is ChangeMeLooksetRefresh.
const WChar* const kProductTags[ChangeMeProductCount] = {u"lookset-male", u"lookset-female", u"lookset-refresh",
                                                          u"outfit-male", u"outfit-female"};

// Both strings must be non-null. The last comparison is true only if both ended together: "Coat"
// against "coats" leaves 0 against 's' and is false.
bool SameIgnoringCase(const WChar* a, const WChar* b)
{
    for (; *a != 0 && *b != 0; ++a, ++b) {
        if (std::towlower(*a) != std::towlower(*b))
            return false;
    }
    return *a == *b;
}

}  // namespace

// --- File reading ------------------------------------------------------------------------------

ChangeMeXmlFileReader::~ChangeMeXmlFileReader() { releaseXmlFile(); }

void ChangeMeXmlFileReader::readXmlFile(PiTfsFileSystem* fs, const WChar* name)
{
    releaseXmlFile();
    name_ = name;
    file_ = fs->newFile(__FILE__, __LINE__);
    file_->setFileUser(this);
    file_->setName(name);
    file_->setAuthDoid(DoidRoot);
    // file_ is set before the request starts, because the result may come before this returns and
    // its handler releases the file through file_.
    file_->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity)->startRequest();
}

void ChangeMeXmlFileReader::releaseXmlFile()
{
    // Clears file_ before the release, so a nested or repeated call finds null and the file is
    // released once.
    if (PiTfsFile* file = file_) {
        file_ = nullptr;
        file->releaseTfsFile();
    }
}

// Releases the finished file before calling onXmlFile, so a read started by that handler is not
// cancelled here. The document is released when the handler returns: what a handler keeps must be
// copied or detached from the tree.
void ChangeMeXmlFileReader::onReadComplete(PiTfsFile*, u32, PoTbufChain* data)
{
    releaseXmlFile();
    PoTbufChain* text = data != nullptr ? RealConvertUtf8ToUcs2(data, __FILE__, __LINE__) : nullptr;
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    const bool parsed = text != nullptr && doc->readFromTbufChain(text);
    onXmlFile(doc->rootElement(), parsed);
    doc->release();
}

void ChangeMeXmlFileReader::onReadError(PiTfsFile*, u32, TfsResult, const WChar* details)
{
    releaseXmlFile();
    onXmlFileError(details);
}

// --- Product definitions -----------------------------------------------------------------------

ChangeMeProductDef::ChangeMeProductDef(PoXmlElement* element)
{
    for (PoXmlElement* c = element->firstChild(); c != nullptr; c = c->nextSibling()) {
        const std::u16string tag = c->tag() ? c->tag() : u"";
        const WChar* text = c->value() ? c->value()->stringValue() : nullptr;
        if (tag == u"edpropnames" && edpropFile_.empty() && text != nullptr)
            edpropFile_ = text;
        else if (tag == u"productid" && text != nullptr)
            (void)c->searchTreeForNumericValue(u"productid", &productId_, 0);
    }
    // Detached only after the loop, which needs the sibling links. The definition outlives the
    // document, so it takes this subtree over and deletes it in dropCharacteristics.
    if ((characteristics_ = element->searchTreeForXmlElement(u"characteristics", 1)) != nullptr)
        element->removeChild(characteristics_, false);
}

// Stops both fetches while the object is whole, since each would call back into it. The base
// destructor releases the file too, but by then this class's handlers are gone.
ChangeMeProductDef::~ChangeMeProductDef()
{
    releaseXmlFile();
    if (PixRequest* r = productRequest_) {
        productRequest_ = nullptr;
        r->cancelRequest();
    }
    dropCharacteristics();
}

void ChangeMeProductDef::dropCharacteristics()
{
    if (characteristics_ != nullptr)
        characteristics_->deleteMe();
    characteristics_ = nullptr;
}

// A null collaborator skips its fetch, and the definition then cannot become ready.
void ChangeMeProductDef::start(PiTfsFileSystem* fs, PoxAvManClientFactory* clients)
{
    if (clients != nullptr) {
        PixAvManClient* c = clients->newAvManClient(__FILE__, __LINE__);
        c->setAuthDoid(DoidRoot);
        c->setService(u"Product");
        c->setCommand(u"getproducts");
        c->httpQuery()->setNumericValue(u"ProductId", productId_, true);
        c->setXmlUser(this);
        productRequest_ = c->avManClientRequest();
    }
    if (fs != nullptr) {
        WChar name[192];
        SnprintfU(name, 192, u"/ChangeMe/%s", edpropFile_.c_str());
        readXmlFile(fs, name);
    }
    // Started only now that productRequest_ is set: a result that comes at once clears it, and
    // storing the request afterwards would leave a finished one for the destructor to cancel.
    if (productRequest_ != nullptr)
        productRequest_->startRequest();
}

void ChangeMeProductDef::onXmlFile(PoXmlElement* root, bool parsed)
{
    if (!parsed)
        ZLOG(sLog, 1, u"ChangeMeProductDef - unable to parse init resource %s!\n", xmlFileName());
    // Every "name" element in document order.
    struct Walk
    {
        static void Names(PoXmlElement* e, std::vector<StringId>& out)
        {
            // Siblings are walked by the loop and children by recursion, so a name comes before
            // those nested in it. A null root gives no names.
            for (; e != nullptr; e = e->nextSibling()) {
                if (e->tag() != nullptr && std::u16string(e->tag()) == u"name" && e->value() != nullptr &&
                    e->value()->stringValue() != nullptr)
                    out.push_back(GetStringId(e->value()->stringValue()));
                Names(e->firstChild(), out);
            }
        }
    };
    Walk::Names(root, edpropNames_);
    ++readyCount_;
}

void ChangeMeProductDef::onXmlFileError(const WChar*)
{
    ZLOG(sLog, 1, u"ChangeMeProductDef: unable to read edprop def file %s\n", xmlFileName());
    dropCharacteristics();
}

void ChangeMeProductDef::onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root)
{
    productRequest_ = nullptr;
    const WChar* found = root != nullptr ? root->searchTreeForStringValue(u"ShortName", -1) : nullptr;
    const WChar* expected =
        characteristics_ != nullptr ? characteristics_->searchTreeForStringValue(u"shortname", -1) : nullptr;
    // Null is tested first because SameIgnoringCase dereferences both names. A mismatch is only
    // logged, and the price is read all the same.
    if (found == nullptr || expected == nullptr || !SameIgnoringCase(found, expected))
        ZLOG(sLog, 2, u"tag=8e60d320 ChangeMeProductDef misconfigured - expecting product shortname %s, found %s\n",
             expected != nullptr ? expected : u"(null)", found != nullptr ? found : u"(null)");
    if (root == nullptr || !root->searchTreeForNumericValue(u"Price", &price_, 2)) {
        price_ = 0;
        ZLOG(sLog, 2, u"tag=f3b05f45 price of pid %llu not found\n", static_cast<unsigned long long>(productId_));
    }
    ++readyCount_;
    // The expected short name comes from this subtree, so the subtree goes only after the
    // comparison and its log line.
    dropCharacteristics();
}

void ChangeMeProductDef::onAvManClientXmlUserError(PixRequest*, const WChar* text)
{
    productRequest_ = nullptr;
    ZLOG(sLog, 1,
         u"ChangeMeProductDef::onAvManClientXmlUserError - unable to retrieve changeme product, error = %s\n",
         text != nullptr ? text : u"");
    dropCharacteristics();
}

// --- Factory -----------------------------------------------------------------------------------

ChangeMeServiceFactory* NewChangeMeServiceFactory() { return new ChangeMeServiceFactory(); }

ChangeMeServiceFactory::~ChangeMeServiceFactory() { releaseXmlFile(); }

void ChangeMeServiceFactory::deleteMe() { delete this; }

int ChangeMeServiceFactory::ProductSlot(const WChar* tag)
{
    if (tag == nullptr)
        return -1;
    for (int i = 0; i < ChangeMeProductCount; ++i) {
        if (std::u16string(tag) == kProductTags[i])
            return i;
    }
    return -1;
}

void ChangeMeServiceFactory::registerWithHost(PixAvManServiceHost* host)
{
    FidInnerScope scope(this);
    host_ = host;
    if (host != nullptr)
        host->registerAvManService(u"ChangeMe", this);
}

// Registration runs in the factory's own domain: what the host keeps for the service is not
// left in the heap of whoever registers it.
void ChangeMeServiceFactory::registerWithAvMan(PoxAvMan* host)
{
    FidInnerScope scope(this);
    if (host == nullptr)
        return;
    host->setAvManSessionFactory(u"ChangeMe", static_cast<PixAvManSessionFactory*>(this));
    host->setDoidRootOnly(u"ChangeMe", false);
}

PixAvManSession* ChangeMeServiceFactory::newAvManSession() { return new ChangeMeSession(this); }

void ChangeMeServiceFactory::startOperating()
{
    if (fs_ != nullptr)
        readXmlFile(fs_, u"/ChangeMe/avmanconfig.xml");
}

// Stops only the factory's own read; definitions already made go on with their fetches.
void ChangeMeServiceFactory::stopOperating() { releaseXmlFile(); }

// The configuration read stops first, so it can create no more definitions. Those that exist
// cancel their fetches as they are destroyed, before the clients and file system are forgotten.
// The collaborators must be set again before the next start.
void ChangeMeServiceFactory::reinitialize()
{
    releaseXmlFile();
    for (auto& p : products_)
        p.reset();
    host_ = nullptr;
    activityLog_ = nullptr;
    clients_ = nullptr;
    fs_ = nullptr;
    factSender_ = nullptr;
}

void ChangeMeServiceFactory::onXmlFileError(const WChar*)
{
    ZLOG(sLog, 1, u"ChangeMeServiceFactory: unable to read avmanconfig file %s\n", xmlFileName());
}

void ChangeMeServiceFactory::onXmlFile(PoXmlElement* root, bool parsed)
{
    if (!parsed)
        ZLOG(sLog, 1, u"ChangeMeServiceFactory - unable to parse avmanconfig resource %s!\n", xmlFileName());
    defineProducts(root);
}

// Searches at any depth but does not enter a matching element, whose children belong to its
// definition. If a tag occurs twice, the later definition replaces the earlier one, whose
// destructor cancels its fetches.
void ChangeMeServiceFactory::defineProducts(PoXmlElement* e)
{
    for (; e != nullptr; e = e->nextSibling()) {
        const int slot = ProductSlot(e->tag());
        if (slot >= 0) {
            products_[slot] = std::make_unique<ChangeMeProductDef>(e);
            products_[slot]->start(fs_, clients_);
        } else {
            defineProducts(e->firstChild());
        }
    }
}
