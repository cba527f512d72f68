// Material descriptions of the factory: one load per (file, element, kind), shared by every
// material that names it; XML files through an XML document, scripts run by the factory's own
// script engine, whose global named by the element is the description's table.
#include "Asset/PoxNonPurgableAssetManager.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Material/ImpMaterialFactory1.h"
#include "Material/MaterialFunctions.h"
#include "Ren/PixRenderer.h"
#include "Script/PixScriptEngine.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "ZamtaProcessApi/LocalPath.h"

#include <algorithm>
#include <string>

namespace {

LogFacilityHandle sLog(u"Material");

// File names are cut to this many UTF-16 units before they become part of the key and before the
// file is opened, so two names that agree in their first 191 units share one description.
constexpr size_t KeyFileLimit = 191;
// Limits the whole XML path, with its leading slash and the root. With a root of 10 units, 181
// units are left for the file name.
constexpr size_t PathLimit = 192;
constexpr size_t ElementUtf8Limit = 64;
constexpr int ErrorCapacity = 200;

// The limit counts bytes of output, not characters, and a unit that does not fit whole ends the
// text, so no character is cut in the middle. U+00E9 becomes the two bytes C3 A9; with 63 bytes
// written and a limit of 64 it is left out and the result stays at 63 bytes.
std::string Utf8(const std::u16string& text, size_t limit)
{
    std::string out;
    for (char16_t c : text) {
        std::string unit;
        if (c < 0x80) {
            unit.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            unit.push_back(static_cast<char>(0xC0 | (c >> 6)));
            unit.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            unit.push_back(static_cast<char>(0xE0 | (c >> 12)));
            unit.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            unit.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        if (out.size() + unit.size() > limit)
            break;
        out += unit;
    }
    return out;
}

} // namespace

// One shared load and its result. After a good load either xml or table holds the description;
// after a failed one neither does, and that is how configureFromDescription recognises failure.
// The factory keeps the object in descriptions_ until deleteDescriptions, so a failed load is
// remembered too.
struct MaterialDescription final : public PiXmlDocumentUser
{
    ImpMaterialFactory1* factory = nullptr;
    std::u16string file;  // lower case
    std::u16string element;
    bool isXml = false;
    bool loading = true;
    // The description's own copy of the element, deleted by the destructor.
    PoXmlElement* xml = nullptr;
    ScriptValue table;
    PoXmlDocument* document = nullptr;
    NonPurgableAsset* script = nullptr;
    // Materials to configure when the load ends, not owned. One that goes away earlier has to be
    // taken out through cancelDescription, or completeDescription would write to it.
    std::vector<ImpMaterial1*> waiting;

    ~MaterialDescription()
    {
        if (xml != nullptr)
            xml->deleteMe();
    }
    void onParseComplete(PoXmlDocument* doc, PoXmlElement* root) override
    {
        const PoXmlElement* found = root != nullptr ? root->searchTreeForXmlElement(element.c_str(), -1) : nullptr;
        if (found != nullptr) {
            // Copied because the found element belongs to the document, which finish releases.
            xml = NewXmlElement();
            xml->setTag(found->tag());
            xml->copyElement(__FILE__, __LINE__, found);
        } else {
            ZLOG(sLog, 2, u"Bad material description XML: tag='%s' missing from file='%s'\n", element.c_str(),
                 file.c_str());
        }
        finish(doc);
    }
    void onXmlDocumentReadError(const WChar* text) override
    {
        ZLOG(sLog, 2, u"Missing material description XML: error=%s file='%s' element='%s'\n", text, file.c_str(),
             element.c_str());
        finish(document);
    }
    void onParseError(const WChar* text, u32) override
    {
        ZLOG(sLog, 2, u"Malformed material description XML: error=%s file='%s' element='%s'\n", text, file.c_str(),
             element.c_str());
        finish(document);
    }

private:
    // The common end of the three callbacks. Clearing the document pointer keeps
    // deleteDescriptions from releasing it a second time, and it happens before the factory starts
    // to configure materials.
    void finish(PoXmlDocument* doc)
    {
        if (doc != nullptr)
            doc->release();
        document = nullptr;
        factory->completeDescription(this);
    }
};

PixMaterial* ImpMaterialFactory1::newMaterialFromDescription(const WChar* fileName, const WChar* elementName,
                                                             const StringId& model,
                                                             PixMaterialReferenceResolver* resolver)
{
    ImpMaterial1* m = make(fileName, model);
    if (resolver != nullptr && m->addReferenceResolver(resolver) != 0)
        FidGuardedCall(resolver, [resolver] { resolver->release(); });
    FidInnerScope entry(this);
    std::u16string file = MaterialLower(fileName);
    const std::u16string element = elementName != nullptr ? elementName : u"";
    // The extension starts at the first dot, not the last: "rock.xml" is XML, but "rock.v2.xml"
    // gives ".v2.xml" and is loaded as a script, as is a name without a dot.
    const size_t dot = file.find(u'.');
    const std::u16string extension = dot == std::u16string::npos ? u"" : file.substr(dot);
    const bool isXml = extension == u".xml" || extension == u".txt";
    // The cut comes after the extension is read, so a long name keeps its kind even when its
    // extension is cut off.
    if (file.size() > KeyFileLimit)
        file.resize(KeyFileLimit);
    m->loadingFromFile_ = true;
    // The separators keep pairs such as "ab" with "c" and "a" with "bc" apart. The file part is in
    // lower case, while the element keeps its case.
    const std::u16string key = file + u'\x01' + element + u'\x01' + (isXml ? u'x' : u's');
    auto it = descriptions_.find(key);
    if (it != descriptions_.end()) {
        MaterialDescription* d = it->second;
        if (d->loading) {
            d->waiting.push_back(m);
            m->pendingDescription = d;
        } else {
            m->loadingFromFile_ = false;
            configureFromDescription(m, d);
        }
        return m;
    }
    auto* d = new MaterialDescription;
    d->factory = this;
    d->file = file;
    d->element = element;
    d->isXml = isXml;
    // The material is queued and the description registered before the load starts, since
    // startDescriptionLoad can complete it before returning.
    d->waiting.push_back(m);
    m->pendingDescription = d;
    descriptions_[key] = d;
    startDescriptionLoad(d);
    return m;
}

void ImpMaterialFactory1::startDescriptionLoad(MaterialDescription* d)
{
    // Names from models and scripts stay below the root.
    if (d->file.empty() || !LocalPathNameStaysBelow(d->file.c_str(), d->file.size())) {
        ZLOG(sLog, 2, u"Material description file %s is not a resource name\n", d->file.c_str());
        completeDescription(d);
        return;
    }
    if (d->isXml) {
        std::u16string path = u"/" + root_ + d->file;
        if (path.size() > PathLimit)
            path.resize(PathLimit);
        d->document = NewXmlDocument(__FILE__, __LINE__);
        // The user is set before any request, so that every outcome reaches the description.
        d->document->setXmlDocumentUser(d);
        if (fs_ == nullptr) {
            // Calling the error callback directly gives the same log line, release and completion
            // as a failed read.
            d->onXmlDocumentReadError(u"no file system");
            return;
        }
        if (PixRequest* request = d->document->newFileReadRequest(fs_, path.c_str()))
            request->startRequest();
        else
            d->onXmlDocumentReadError(u"cannot read");
        return;
    }
    // Without an asset manager the script stays null, which finishScriptLoad reports as a missing
    // file. It is called at once because the asset may be loaded already; otherwise
    // stepDescriptions calls it again.
    d->script = dds_ != nullptr ? dds_->getAsset(d->file.c_str(), FidActiveFidId()) : nullptr;
    finishScriptLoad(d);
}

void ImpMaterialFactory1::finishScriptLoad(MaterialDescription* d)
{
    if (d->script != nullptr && !d->script->failed() && d->script->state() != NonPurgableAssetLoaded)
        return;  // still loading: the step looks again
    const WChar* error = nullptr;
    if (d->script == nullptr || d->script->failed()) {
        error = u"file not found";
    } else if (descriptionEngine() == nullptr) {
        error = u"no script engine";
    } else {
        u32 length = 0;
        const char* text = static_cast<const char*>(d->script->data(&length));
        PixScriptEngine* engine = engine_->myScriptEngine();
        const std::string chunk = Utf8(d->file, 255);
        const std::string global = Utf8(d->element, ElementUtf8Limit);
        // The copy puts a zero after the text, which the asset's data, known only by its length,
        // need not have.
        if (engine->runBuffer(std::string(text, length).c_str(), static_cast<int>(length), chunk.c_str()) != 0) {
            error = u"script error";
        } else {
            d->table = engine->getGlobal(global.c_str());
            // The table is kept in the description and the global is cleared, so a later script
            // that fails to set the same name cannot pick up this one's table.
            engine->setGlobal(global.c_str(), ScriptValue::nil());
        }
    }
    if (error != nullptr)
        ZLOG(sLog, 2, u"Missing or malformed material description script: error=%s file='%s' element='%s'\n", error,
             d->file.c_str(), d->element.c_str());
    // The asset is released after success and failure alike. The null pointer also takes the
    // description out of later steps.
    if (d->script != nullptr) {
        FidInnerScope entry(this);
        d->script->releaseAsset(FidActiveFidId());
        d->script = nullptr;
    }
    completeDescription(d);
}

void ImpMaterialFactory1::completeDescription(MaterialDescription* d)
{
    ZLOG(sLog, 4, u"fileLoadComplete: file=%s element=%s num=%d (%s)\n", d->file.c_str(), d->element.c_str(),
         static_cast<int>(d->waiting.size()), d->isXml ? u"XML format" : u"ZS format");
    // The flag changes and the list is swapped out before any material is configured. A request
    // for the same description made during the loop is then served directly and does not alter the
    // list being walked.
    d->loading = false;
    std::vector<ImpMaterial1*> waiting;
    waiting.swap(d->waiting);
    for (ImpMaterial1* m : waiting) {
        m->pendingDescription = nullptr;
        m->loadingFromFile_ = false;
        configureFromDescription(m, d);
    }
}

void ImpMaterialFactory1::configureFromDescription(ImpMaterial1* m, MaterialDescription* d)
{
    WChar error[ErrorCapacity] = {};
    // Stays 1 when the load left no element or table. The error text is then empty and nothing
    // more is logged, since the failed load has had its own line.
    int result = 1;
    if (d->isXml && d->xml != nullptr)
        result = ConfigureMaterialFromXml(d->xml, m, error, ErrorCapacity, m->modelName());
    else if (!d->isXml && d->table.isTable())
        result = ConfigureMaterialFromScriptValue(d->table, m, error, ErrorCapacity, m->modelName());
    if (result != 0 && error[0] != 0)
        ZLOG(sLog, 3, u"Material load error: file=%s element=%s model=%s error=%s\n", d->file.c_str(),
             d->element.c_str(), m->modelName().isNull() ? u"" : m->modelName().chars(), error);
    m->updateMaterial();
    // The update starts by clearing fileNotFound: a failed description marks it afterwards, so
    // the material draws with the default texture and counts as loaded.
    if (result != 0) {
        m->fileNotFound_ = true;
        m->effectiveDrawMode_ = RenDrawModeOpaque;
    }
}

// The load itself goes on for the other waiting materials and for later requests. A material with
// no pending description only has its fields reset.
void ImpMaterialFactory1::cancelDescription(ImpMaterial1* m)
{
    auto* d = static_cast<MaterialDescription*>(m->pendingDescription);
    if (d != nullptr)
        d->waiting.erase(std::remove(d->waiting.begin(), d->waiting.end(), m), d->waiting.end());
    m->pendingDescription = nullptr;
    m->loadingFromFile_ = false;
}

void ImpMaterialFactory1::deleteDescriptions()
{
    for (auto& kv : descriptions_) {
        MaterialDescription* d = kv.second;
        // Only a load still under way holds a document or an asset, because both are cleared on
        // completion.
        if (d->document != nullptr)
            d->document->release();
        if (d->script != nullptr)
            d->script->releaseAsset(FidActiveFidId());
        delete d;
    }
    descriptions_.clear();
}

void ImpMaterialFactory1::stepDescriptions()
{
    // Collected first because finishing a load configures materials, and a new description made
    // meanwhile would change the map under the loop. XML descriptions have no script and complete
    // through their callbacks instead.
    std::vector<MaterialDescription*> loading;
    for (auto& kv : descriptions_)
        if (kv.second->loading && kv.second->script != nullptr)
            loading.push_back(kv.second);
    for (MaterialDescription* d : loading)
        finishScriptLoad(d);
}
