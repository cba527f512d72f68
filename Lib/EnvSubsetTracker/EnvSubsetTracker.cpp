#include "EnvSubsetTracker/EnvSubsetTracker.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaProcessApi/LocalFile.h"
#include "ZamtaText/Utf8.h"

#include <vector>

static LogFacilityHandle sLog(u"Env");

namespace {

constexpr size_t kMaxFileName = 191;

// Keeps the tracker's own fault-isolation domain pushed for a scope.
class TrackerDomain
{
public:
    explicit TrackerDomain(const void* object) : token_(FidPushEntryInner(object)) {}
    ~TrackerDomain() { FidPopEntry(token_); }
    TrackerDomain(const TrackerDomain&) = delete;
    TrackerDomain& operator=(const TrackerDomain&) = delete;

private:
    void* token_;
};

class TextSink final : public PixXmlTextSink
{
public:
    void appendText(const WChar* text, size_t length) override { text_.append(text, length); }
    std::u16string text_;
};

const PoXmlElement* FirstChildTagged(const PoXmlElement* e, const char16_t* tag)
{
    for (const PoXmlElement* c = e->firstChild(); c != nullptr; c = c->nextSibling())
        if (c->tag() != nullptr && std::u16string(c->tag()) == tag)
            return c;
    return nullptr;
}

PoXmlElement* AddChild(PoXmlElement* parent, const char16_t* tag, const WChar* value)
{
    PoXmlElement* e = NewXmlElement_(__FILE__, __LINE__);
    e->setTag(tag);
    if (value != nullptr)
        e->setStringValue(value);
    parent->appendChild(e);
    return e;
}

} // namespace

PoxEnvSubsetTracker* NewEnvSubsetTracker()
{
    return new (AllocTag{__FILE__, __LINE__, "EnvSubsetTracker1", SystemNew, false}) PoxEnvSubsetTracker;
}

PoxEnvSubsetTracker::~PoxEnvSubsetTracker() { freeRecords(); }

void PoxEnvSubsetTracker::freeRecords()
{
    while (tracked_ != nullptr) {
        TrackedVar* next = tracked_->next;
        delete tracked_;
        tracked_ = next;
    }
}

void PoxEnvSubsetTracker::setEnvironment(PixEnvironment* environment) { environment_ = environment; }

void PoxEnvSubsetTracker::setFileName(const WChar* name)
{
    fileName_ = name != nullptr ? std::u16string(name) : std::u16string();
    if (fileName_.size() > kMaxFileName)
        fileName_.resize(kMaxFileName);
}

void PoxEnvSubsetTracker::setEventQueue(PiEventQueue* queue) { eventQueue_ = queue; }

PoxEnvSubsetTracker::TrackedVar* PoxEnvSubsetTracker::findOrAdd(const StringId& name)
{
    for (TrackedVar* r = tracked_; r != nullptr; r = r->next)
        if (r->name == name)
            return r;
    auto* r = new (AllocTag{__FILE__, __LINE__, "TrackedVar", SystemNew, false})
        TrackedVar{tracked_, name, 0, nullptr, nullptr};
    tracked_ = r;
    if (runMode() == RunModeOperating && environment_ != nullptr)
        r->watch = environment_->watchVariable(name, this);
    return r;
}

void PoxEnvSubsetTracker::track(const StringId& name, int kind, void* storage)
{
    TrackerDomain domain(this);
    TrackedVar* r = findOrAdd(name);
    r->kind = kind;
    r->storage = storage;
}

void PoxEnvSubsetTracker::trackString(const StringId& name, StringId* storage) { track(name, EnvVarString, storage); }
void PoxEnvSubsetTracker::trackVariable(const StringId& name, void** storage) { track(name, EnvVarPointer, storage); }
void PoxEnvSubsetTracker::trackInteger(const StringId& name, u64* storage) { track(name, EnvVarInteger, storage); }
void PoxEnvSubsetTracker::trackDouble(const StringId& name, double* storage) { track(name, EnvVarDouble, storage); }

void PoxEnvSubsetTracker::startOperating()
{
    if (!fileName_.empty())
        load();
    if (environment_ == nullptr)
        return;
    for (TrackedVar* r = tracked_; r != nullptr; r = r->next) {
        r->watch = environment_->watchVariable(r->name, this);
        if (environment_->variablePresence(r->name) == EnvVarUnset || r->storage == nullptr)
            continue;
        switch (r->kind) {
        case EnvVarInteger:
            *static_cast<u64*>(r->storage) = environment_->integerVariable(r->name, 0);
            break;
        case EnvVarDouble:
            *static_cast<double*>(r->storage) = environment_->doubleVariable(r->name, 0.0);
            break;
        case EnvVarString:
            *static_cast<StringId*>(r->storage) = environment_->stringVariable(r->name, StringIdNull);
            break;
        default:
            *static_cast<void**>(r->storage) = environment_->variable(r->name, nullptr);
            break;
        }
    }
}

void PoxEnvSubsetTracker::stopOperating()
{
    if (pendingSave_ != 0) {
        if (eventQueue_ != nullptr)
            eventQueue_->removeEvent(pendingSave_);
        pendingSave_ = 0;
        save();
    }
    for (TrackedVar* r = tracked_; r != nullptr; r = r->next) {
        if (r->watch != nullptr && environment_ != nullptr)
            environment_->cancelWatch(r->watch);
        r->watch = nullptr;
    }
}

void PoxEnvSubsetTracker::clearConfiguredState()
{
    environment_ = nullptr;
    eventQueue_ = nullptr;
    pendingSave_ = 0;
    fileName_.clear();
    freeRecords();
}

void PoxEnvSubsetTracker::onStringVariableChanged(PixEnvironment*, const StringId& name, const StringId& value)
{
    TrackerDomain domain(this);
    TrackedVar* r = findOrAdd(name);
    if (r->kind == EnvVarString && r->storage != nullptr)
        *static_cast<StringId*>(r->storage) = value;
    scheduleSave();
}

void PoxEnvSubsetTracker::onVariableChanged(PixEnvironment*, const StringId& name, void* value)
{
    TrackerDomain domain(this);
    TrackedVar* r = findOrAdd(name);
    if (r->kind == EnvVarPointer && r->storage != nullptr)
        *static_cast<void**>(r->storage) = value;
}

void PoxEnvSubsetTracker::onIntegerVariableChanged(PixEnvironment*, const StringId& name, u64 value)
{
    TrackerDomain domain(this);
    TrackedVar* r = findOrAdd(name);
    if (r->storage != nullptr) {
        if (r->kind == EnvVarInteger)
            *static_cast<u64*>(r->storage) = value;
        else if (r->kind == EnvVarDouble)
            *static_cast<double*>(r->storage) = static_cast<double>(static_cast<s64>(value));
    }
    scheduleSave();
}

void PoxEnvSubsetTracker::onDoubleVariableChanged(PixEnvironment*, const StringId& name, double value)
{
    TrackerDomain domain(this);
    TrackedVar* r = findOrAdd(name);
    if (r->storage != nullptr) {
        if (r->kind == EnvVarInteger)
            *static_cast<u64*>(r->storage) = static_cast<u64>(static_cast<s64>(value));
        else if (r->kind == EnvVarDouble)
            *static_cast<double*>(r->storage) = value;
    }
    scheduleSave();
}

void PoxEnvSubsetTracker::onEvent(unsigned)
{
    pendingSave_ = 0;
    save();
}

void PoxEnvSubsetTracker::scheduleSave()
{
    if (fileName_.empty() || pendingSave_ != 0)
        return;
    if (eventQueue_ == nullptr) {
        save();
        return;
    }
    pendingSave_ = eventQueue_->addEventWithDelay(this, 10.0);
}

void PoxEnvSubsetTracker::load()
{
    u64 length = 0;
    u8* bytes = LocalFileBloadAsPathName(fileName_.c_str(), &length);
    if (bytes == nullptr) {
        ZLOG(sLog, 2, u"tag=8e59dda3 ATTN OPS: Warning: cannot open '%s' for reading\n", fileName_.c_str());
        return;
    }
    std::string utf8(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    delete[] bytes;
    if (utf8.find_first_not_of(" \t\r\n") == std::string::npos)
        return; // an empty file holds nothing yet
    std::u16string text(utf8.size() + 1, u'\0');
    text.resize(Utf8ToWchars(text.data(), text.size(), utf8.c_str()));
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    chain.appendString(text.c_str());
    PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
    if (!document->readFromTbufChain(chain.getTbufChain())) {
        // A damaged file is refused whole: the environment keeps what it had.
        ZLOG(sLog, 2, u"tag=8e59dda4 ATTN OPS: Warning: '%s' is not well-formed; ignored\n", fileName_.c_str());
        document->release();
        return;
    }
    const PoXmlElement* root = document->rootElement();
    int index = 0;
    for (const PoXmlElement* e = root != nullptr ? root->firstChild() : nullptr; e != nullptr;
         e = e->nextSibling(), ++index) {
        const std::u16string tag = e->tag() != nullptr ? e->tag() : u"";
        const PoXmlElement* n = FirstChildTagged(e, u"N");
        const PoXmlElement* v = FirstChildTagged(e, u"V");
        const WChar* value = v != nullptr && v->value() != nullptr ? v->value()->stringValue() : nullptr;
        if (tag != u"I" && tag != u"D" && tag != u"S") {
            ZLOG(sLog, 4, u"Unknown XML tag '%s' in file '%s' at root index %d\n", tag.c_str(), fileName_.c_str(), index);
            continue;
        }
        const WChar* nameText = n != nullptr && n->value() != nullptr ? n->value()->stringValue() : nullptr;
        if (nameText == nullptr || environment_ == nullptr)
            continue;
        const StringId name = GetStringId(nameText);
        if (tag == u"S") {
            environment_->setStringVariable(name, GetStringId(value != nullptr ? value : u""), false);
        } else if (value != nullptr) {
            if (tag == u"I")
                environment_->setIntegerVariable(name, StrtoullU(value, nullptr, 10), false);
            else
                environment_->setDoubleVariable(name, StrtodU(value, nullptr), false);
        }
    }
    document->release();
}

void PoxEnvSubsetTracker::save()
{
    PoXmlElement* root = NewXmlElement_(__FILE__, __LINE__);
    root->setTag(u"Environment");
    for (TrackedVar* r = tracked_; r != nullptr && environment_ != nullptr; r = r->next) {
        if (environment_->variablePresence(r->name) == EnvVarUnset)
            continue;
        WChar value[1100];
        const char16_t* tag = nullptr;
        if (r->kind == EnvVarInteger) {
            tag = u"I";
            SnprintfU(value, 1100, u"%llu", static_cast<unsigned long long>(environment_->integerVariable(r->name, 0)));
        } else if (r->kind == EnvVarDouble) {
            tag = u"D";
            SnprintfU(value, 1100, u"%.14f", environment_->doubleVariable(r->name, 0.0));
        } else if (r->kind == EnvVarString) {
            tag = u"S";
            const StringId s = environment_->stringVariable(r->name, StringIdNull);
            SnprintfU(value, 1100, u"%s", s.chars() != nullptr ? s.chars() : u"");
        } else {
            continue;
        }
        PoXmlElement* entry = AddChild(root, tag, nullptr);
        AddChild(entry, u"N", r->name.chars());
        AddChild(entry, u"V", value);
    }
    TextSink sink;
    root->printToSink(sink, false, true, true);
    root->deleteMe();
    std::string utf8(WcharsToUtf8NumBytes(sink.text_.c_str()) + 1, '\0');
    utf8.resize(WcharsToUtf8(utf8.data(), utf8.size(), sink.text_.c_str()));
    if (!LocalFileBsaveAsPathName(fileName_.c_str(), utf8.data(), utf8.size())) {
        std::string narrow(fileName_.begin(), fileName_.end());
        ZLOG(sLog, 2, u"tag=64125d82 ATTN OPS: Warning: cannot open '%a' for writing!\n", narrow.c_str());
    }
}
