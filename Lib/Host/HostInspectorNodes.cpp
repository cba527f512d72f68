// The record, presence and edprop nodes below "thobs".
#include "Host/HostInspectorNodes.h"

#include "Edprop/EdpropTypeDesc.h"
#include "Edprop/EdpropValue.h"
#include "Editor/EdpropFunctions.h"
#include "Editor/PixEditableObject.h"
#include "Fid/Fid.h"
#include "Host/HostMan.h"
#include "Host/HostManDira.h"
#include "Host/HostPresenceFace.h"
#include "LogApi/Log.h"
#include "ScriptHook/ScriptHookValueHelper.h"
#include "UnicodeApi/StdlibU.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/Heap.h"

#include <memory>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"HostMan");
using ULL = unsigned long long;

// Presence indices are 0 to 254.
constexpr int PresenceIndexCount = 255;

PixScriptHookContainedNode* ValueNode(const WChar* text) { return NewScriptHookValueNode(text, true); }

template <typename... A>
std::u16string Format(const WChar* format, const A&... args)
{
    std::u16string out(512, u'\0');
    const int n = SnprintfU(out.data(), out.size(), format, args...);
    out.resize(n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), out.size() - 1));
    return out;
}

// The presence of the record's object at index, asked inside the object's domain.
void* PresenceOf(HostMan* host, u64 doid, int index)
{
    return host->interfaceOfDoid(doid, HostPresenceInterfaceName(), index);
}

// A pointer into an object's domain that clears itself when the domain ends.
class SafeObject final : private FidTerminationWatch::Context
{
public:
    explicit SafeObject(const void* object) : object_(object)
    {
        watch_.setContext(this);
        watch_.watch(object);
    }
    const void* get() const { return object_; }

private:
    void onWatchedFidTerminated() override { object_ = nullptr; }

    const void* object_;
    FidTerminationWatch watch_;
};

class EdpropsContainerNode;

class EdpropNode final : public ScriptHookContainerMixInBase
{
public:
    EdpropNode(EdpropsContainerNode* parent, u32 index, const WChar* name);
    ~EdpropNode() override;

protected:
    PixScriptHookContainedNode* newChildNode(const WChar* name) override;

private:
    EdpropsContainerNode* parent_;
    u32 index_;
    std::u16string name_;
};

class EdpropsContainerNode final : public ScriptHookContainerMixInBase
{
public:
    // The editable face of the record's object; none when it has none.
    EdpropsContainerNode(HostMan* host, u64 doid)
    {
        PixEditableObject* editable = static_cast<PixEditableObject*>(
            host->interfaceOfDoid(doid, InterfaceStringIdFromTypeInfo(typeid(PixEditableObject)), -1));
        if (editable == nullptr)
            ZLOG(sLog, 5, u"EdpropsContainerNode::initEditableFromHostManDira - hmt %llu does not support PixEditableObject\n",
                 ULL(doid));
        init(editable, 0);
    }
    EdpropsContainerNode(PixEditableObject* child, u32 index) { init(child, index); }

    PixEditableObject* editable() const { return static_cast<PixEditableObject*>(const_cast<void*>(object_->get())); }

    // Hands (index, descriptor) of the edprops from first to last to visit until it answers false.
    template <class Visit>
    void iterateEdprops(u32 first, u32 last, Visit&& visit)
    {
        PixEditableObject* e = editable();
        if (e == nullptr)
            return;
        std::vector<std::pair<u32, EdpropTypeDesc>> found;
        const bool ok = FidGuardedCall(e, [&] {
            const u32 count = e->numEdprops();
            const EdpropTypeDesc* descs = e->edpropTypeDescs();
            for (u32 i = first; count > 0 && descs != nullptr && i <= std::min(count - 1, last); ++i)
                found.push_back({i, descs[i]});
        });
        if (!ok)
            ZLOG(sLog, 3, u"EdpropsContainerNode::iterateEdprops - hit exception iterating edprops\n");
        for (const auto& [i, desc] : found)
            if (!visit(i, desc))
                return;
    }
    // Hands (index, name, child) of the child editables until visit answers false.
    template <class Visit>
    void iterateChildEditables(Visit&& visit)
    {
        PixEditableObject* e = editable();
        if (e == nullptr)
            return;
        struct Child
        {
            u32 index;
            std::u16string name;
            PixEditableObject* child;
        };
        std::vector<Child> found;
        const bool ok = FidGuardedCall(e, [&] {
            const u32 count = e->numChildren();
            for (u32 i = 0; i < count && i <= 100000; ++i) {
                const WChar* name = e->childEditableName(i);
                std::u16string bounded = name != nullptr ? std::u16string(name).substr(0, 32) : u"";
                found.push_back({i, std::move(bounded), e->child(i)});
            }
        });
        if (!ok)
            ZLOG(sLog, 3, u"EdpropsContainerNode::iterateChildEditables - hit exception iterating child editables\n");
        for (const Child& c : found)
            if (!visit(c.index, c.name, c.child))
                return;
    }
    bool value(u32 index, EdpropValue* out)
    {
        PixEditableObject* e = editable();
        bool got = false;
        if (e != nullptr && !FidGuardedCall(e, [&] { got = e->getEdpropValue(index, out); }))
            ZLOG(sLog, 3, u"EdpropsContainerNode::nthEdpropValue - hit exception\n");
        return got;
    }

protected:
    PixScriptHookContainedNode* newChildNode(const WChar* name) override
    {
        const std::u16string wanted = name;
        PixScriptHookContainedNode* made = nullptr;
        iterateEdprops(0, 100000, [&](u32 i, const EdpropTypeDesc& d) {
            if (NameOf(d) != wanted)
                return true;
            made = ZAMTA_NEW(EdpropNode)(this, i, name);
            return false;
        });
        if (made != nullptr)
            return made;
        iterateChildEditables([&](u32 i, const std::u16string& childName, PixEditableObject* child) {
            if (childName != wanted)
                return true;
            made = ZAMTA_NEW(EdpropsContainerNode)(child, i);
            return false;
        });
        return made;
    }

private:
    static std::u16string NameOf(const EdpropTypeDesc& d)
    {
        const WChar* n = d.name != nullptr ? d.name : d.editableId;
        return n != nullptr ? std::u16string(n).substr(0, 64) : u"";
    }
    void init(PixEditableObject* editable, u32 index)
    {
        index_ = index;
        object_ = std::make_unique<SafeObject>(editable);
        removeAllChildren();
        iterateEdprops(0, 100000, [&](u32, const EdpropTypeDesc& d) {
            addChildInfo(NameOf(d).c_str(), ScriptHookNodeTypeContainer);
            return true;
        });
        iterateChildEditables([&](u32, const std::u16string& childName, PixEditableObject*) {
            addChildInfo(childName.c_str(), ScriptHookNodeTypeContainer);
            return true;
        });
    }

    std::unique_ptr<SafeObject> object_;
    [[maybe_unused]] u32 index_ = 0;
};

EdpropNode::EdpropNode(EdpropsContainerNode* parent, u32 index, const WChar* name)
    : parent_(parent), index_(index), name_(std::u16string(name).substr(0, 64))
{
    parent_->acquireScriptHookNodeRef();
    addChildInfo(u"type", ScriptHookNodeTypeValue);
    addChildInfo(u"value", ScriptHookNodeTypeValue);
}

EdpropNode::~EdpropNode() { parent_->releaseScriptHookNodeRef(); }

PixScriptHookContainedNode* EdpropNode::newChildNode(const WChar* name)
{
    const std::u16string wanted = name;
    if (wanted == u"type") {
        EdpropType type = static_cast<EdpropType>(12);
        parent_->iterateEdprops(index_, index_, [&](u32, const EdpropTypeDesc& d) {
            type = d.type;
            return false;
        });
        if (static_cast<int>(type) == 12) {
            ZLOG(sLog, 3, u"EdpropNode::makeChild - parent did not return edprop for index %d\n", static_cast<int>(index_));
            return nullptr;
        }
        return ValueNode(EdpropStringFromType(type));
    }
    if (wanted == u"value") {
        EdpropValue v;
        if (!parent_->value(index_, &v)) {
            ZLOG(sLog, 3, u"EdpropNode::makeChild - unable to read the value of edprop %d\n", static_cast<int>(index_));
            return nullptr;
        }
        if (v.type == EdpropTypePosOrDel) {
            const EdpropPosOrDel& p = v.posOrDel;
            switch (p.posMode) {
            case 0:
                return ValueNode(Format(u"OutAndAbout ( %f, %f, %f )", p.position.x(), p.position.y(), p.position.z()).c_str());
            case 1:
                return ValueNode(Format(u"Hidden ( %f, %f, %f )", p.position.x(), p.position.y(), p.position.z()).c_str());
            case 2:
                return ValueNode(Format(u"CarriedAndOut by %llu", ULL(p.posDelegate)).c_str());
            case 3:
                return ValueNode(Format(u"CarriedAndHidden by %llu", ULL(p.posDelegate)).c_str());
            default:
                return ValueNode(u"");
            }
        }
        if (v.type == EdpropTypeNamedAttribute) {
            const EdpropNamedAttribute& a = v.namedAttribute;
            if (a.type == 0)
                return ValueNode(u"unused");
            const WChar* n = a.name.chars();
            const WChar* t = a.value.chars();
            return ValueNode(Format(u"%s = %s", n != nullptr ? n : u"", t != nullptr ? t : u"").c_str());
        }
        return ValueNode(EdpropValueToString(v));
    }
    ZLOG(sLog, 3, u"EdpropNode::makeChild - I don't have a child named '%s'!\n", name);
    return nullptr;
}

class WobPresenceNode final : public ScriptHookContainerMixInBase
{
public:
    WobPresenceNode(void* presence, u64 recordDoid, int) : presence_(presence), doid_(recordDoid)
    {
        FidGuardedCall(presence, [&] { doid_ = HostPresenceDoid(presence); });
        addChildInfo(u"interactions", ScriptHookNodeTypeContainer);
        addChildInfo(u"position", ScriptHookNodeTypeValue);
    }

protected:
    PixScriptHookContainedNode* newChildNode(const WChar* name) override;

private:
    SafeObject presence_;
    u64 doid_;
};

// No object of this program offers interactions to the user's avatar, so only the title is shown.
class InteractionsContainerNode final : public ScriptHookContainerMixInBase
{
public:
    InteractionsContainerNode() { addChildInfo(u"labelTitle", ScriptHookNodeTypeValue); }

protected:
    PixScriptHookContainedNode* newChildNode(const WChar* name) override
    {
        if (std::u16string(name) == u"labelTitle")
            return ValueNode(u"not available");
        return nullptr;
    }
};

PixScriptHookContainedNode* WobPresenceNode::newChildNode(const WChar* name)
{
    void* presence = const_cast<void*>(presence_.get());
    if (presence == nullptr)
        return nullptr;
    const std::u16string wanted = name;
    if (wanted == u"interactions")
        return ZAMTA_NEW(InteractionsContainerNode)();
    if (wanted == u"position") {
        Triple at(0, 0, 0);
        FidGuardedCall(presence, [&] { at = HostPresencePosition(presence); });
        return ValueNode(Format(u"( %f, %f, %f )", at.x(), at.y(), at.z()).c_str());
    }
    ZLOG(sLog, 3, u"WobPresenceNode::makeChild - I don't have a child named '%s'\n", name);
    return nullptr;
}

class HostManDiraNode final : public ScriptHookContainerMixInBase
{
public:
    HostManDiraNode(HostMan* host, u64 doid) : host_(host), doid_(doid)
    {
        addChildInfo(u"clide", ScriptHookNodeTypeValue);
        addChildInfo(u"state", ScriptHookNodeTypeValue);
        addChildInfo(u"edprops", ScriptHookNodeTypeContainer);
        for (int i = 0; i < PresenceIndexCount; ++i)
            if (PresenceOf(host_, doid_, i) != nullptr)
                addChildInfo(Format(u"presence%d", i).c_str(), ScriptHookNodeTypeContainer);
    }

protected:
    PixScriptHookContainedNode* newChildNode(const WChar* name) override
    {
        HostManDira* dira = host_->findDira(doid_);
        if (dira == nullptr)
            return nullptr;
        const std::u16string wanted = name;
        if (wanted == u"clide")
            return ValueNode(HostClideText(dira->clide()));
        if (wanted == u"state")
            return ValueNode(DiraStateName(dira->state()));
        if (wanted == u"edprops")
            return ZAMTA_NEW(EdpropsContainerNode)(host_, doid_);
        if (wanted.rfind(u"presence", 0) == 0) {
            const u64 n = StrtoullU(name + 8, nullptr, 10);
            const int first = static_cast<int>(n % 256);
            if (first == 255)
                return nullptr;
            for (int i = first; i < PresenceIndexCount; ++i)
                if (void* p = PresenceOf(host_, doid_, i))
                    return ZAMTA_NEW(WobPresenceNode)(p, doid_, i);
        }
        return nullptr;
    }

private:
    HostMan* host_;
    u64 doid_;
};

}  // namespace

HostManNode::HostManNode(HostMan* host) : host_(host)
{
    for (HostManDira* dira : host->diras())
        addRecord(dira->doid());
}

void HostManNode::addRecord(u64 doid)
{
    addChildInfo(Format(u"%llu", ULL(doid)).c_str(), ScriptHookNodeTypeContainer);
}

PixScriptHookContainedNode* HostManNode::newChildNode(const WChar* name)
{
    if (host_ == nullptr || name == nullptr)
        return nullptr;
    WChar* end = nullptr;
    const u64 doid = StrtoullU(name, &end, 10);
    if (end == name || host_->findDira(doid) == nullptr)
        return nullptr;
    return ZAMTA_NEW(HostManDiraNode)(host_, doid);
}
