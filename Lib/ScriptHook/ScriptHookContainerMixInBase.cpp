#include "ScriptHook/ScriptHookContainerMixInBase.h"

#include "LogApi/Log.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/HashTableTemplateHelper.h"
#include "ZamtaCore/Heap.h"

#include <cstring>
#include <vector>

static LogFacilityHandle sLog(u"ScriptHook");

namespace {

constexpr unsigned TableBuckets = 32;

// Copies at most ScriptHookNameMax units of name into out (terminated); returns the length of
// the whole name.
size_t CopyBoundedName(const WChar* name, WChar (&out)[ScriptHookNameMax + 1])
{
    size_t n = 0;
    while (name[n] != 0) {
        if (n < ScriptHookNameMax)
            out[n] = name[n];
        ++n;
    }
    out[n < ScriptHookNameMax ? n : ScriptHookNameMax] = 0;
    return n;
}

bool NameEquals(const WChar* a, const WChar* b)
{
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

HashTableTemplateHelper* NewTable(const char* name, size_t entrySize)
{
    HashTableTemplateHelper* table = ZAMTA_NEW_TAG(name, SystemNew, false) HashTableTemplateHelper(name);
    table->setDataSize(entrySize);
    table->setBuckets(TableBuckets);
    return table;
}

} // namespace

struct ScriptHookContainerMixInBase::ChildEntry
{
    WChar name[ScriptHookNameMax + 1];
    PixScriptHookContainedNode* node;
    bool owned;
};

struct ScriptHookContainerMixInBase::InfoEntry
{
    WChar name[ScriptHookNameMax + 1];
    ScriptHookNodeType type;
    unsigned version;
};

// Walks the child infos of a container, holding a reference on it.
class ScriptHookNodeInfoTableIterator final : public PixScriptHookContainerIterator
{
public:
    explicit ScriptHookNodeInfoTableIterator(ScriptHookContainerMixInBase* container) : container_(container)
    {
        container_->acquireScriptHookNodeRef();
    }

    void reset(ScriptHookNodeType typeFilter) override
    {
        filter_ = typeFilter;
        index_ = 0;
    }

    int next(const ScriptHookChildInfo** info, ScriptHookNodeType* type) override
    {
        HashTableTemplateHelper* table = container_->infoTable_;
        while (table != nullptr && index_ < table->members()) {
            auto* entry = static_cast<ScriptHookContainerMixInBase::InfoEntry*>(table->nthMember(index_++));
            if (filter_ != ScriptHookNodeTypeNull && entry->type != filter_)
                continue;
            std::memcpy(current_.name, entry->name, sizeof current_.name);
            current_.type = entry->type;
            current_.version = entry->version;
            if (info != nullptr)
                *info = &current_;
            if (type != nullptr)
                *type = entry->type;
            return 0;
        }
        return 1;
    }

    void deleteMe() override
    {
        ScriptHookContainerMixInBase* container = container_;
        delete this;
        container->releaseScriptHookNodeRef();
    }

private:
    ~ScriptHookNodeInfoTableIterator() = default;

    ScriptHookContainerMixInBase* container_;
    ScriptHookNodeType filter_ = ScriptHookNodeTypeNull;
    unsigned index_ = 0;
    ScriptHookChildInfo current_{};
};

ScriptHookContainerMixInBase::ScriptHookContainerMixInBase() { setScriptHookContainer(this); }

ScriptHookContainerMixInBase::~ScriptHookContainerMixInBase()
{
    // deleteMe empties and frees the tables; a container destroyed otherwise must not leak them.
    delete childTable_;
    delete infoTable_;
}

ScriptHookContainerMixInBase::ChildEntry* ScriptHookContainerMixInBase::findChild(const WChar* name) const
{
    if (childTable_ == nullptr)
        return nullptr;
    for (auto* e = static_cast<ChildEntry*>(childTable_->firstMember(StringHash(name))); e != nullptr;
         e = static_cast<ChildEntry*>(childTable_->nextMember(e))) {
        if (NameEquals(e->name, name))
            return e;
    }
    return nullptr;
}

ScriptHookContainerMixInBase::InfoEntry* ScriptHookContainerMixInBase::findInfo(const WChar* name) const
{
    if (infoTable_ == nullptr)
        return nullptr;
    for (auto* e = static_cast<InfoEntry*>(infoTable_->firstMember(StringHash(name))); e != nullptr;
         e = static_cast<InfoEntry*>(infoTable_->nextMember(e))) {
        if (NameEquals(e->name, name))
            return e;
    }
    return nullptr;
}

ScriptHookContainerMixInBase::ChildEntry* ScriptHookContainerMixInBase::addChildEntry(
    const WChar* name, PixScriptHookContainedNode* node, bool owned)
{
    if (childTable_ == nullptr)
        childTable_ = NewTable("ScriptHookNodeTable", sizeof(ChildEntry));
    auto* e = static_cast<ChildEntry*>(childTable_->addMember(StringHash(name)));
    std::memcpy(e->name, name, sizeof e->name);
    e->node = node;
    e->owned = owned;
    return e;
}

ScriptHookContainerMixInBase::InfoEntry* ScriptHookContainerMixInBase::addInfoEntry(
    const WChar* name, ScriptHookNodeType type, unsigned version)
{
    if (infoTable_ == nullptr)
        infoTable_ = NewTable("ScriptHookNodeInfoTable", sizeof(InfoEntry));
    auto* e = static_cast<InfoEntry*>(infoTable_->addMember(StringHash(name)));
    std::memcpy(e->name, name, sizeof e->name);
    e->type = type;
    e->version = version;
    return e;
}

PixScriptHookContainedNode* ScriptHookContainerMixInBase::child(const WChar* name)
{
    if (name == nullptr || infoTable_ == nullptr)
        return nullptr;
    WChar bounded[ScriptHookNameMax + 1];
    CopyBoundedName(name, bounded);
    if (ChildEntry* e = findChild(bounded)) {
        e->node->acquireScriptHookNodeRef();
        return e->node;
    }
    PixScriptHookContainedNode* node = newChildNode(bounded);
    if (node == nullptr)
        return nullptr;
    // A child made again continues from the last version it had.
    if (InfoEntry* info = findInfo(bounded); info != nullptr && info->version > node->version())
        node->setInitialVersion(info->version);
    addChildEntry(bounded, node, false);
    acquireChildRef();
    node->setParent(this);
    return node;
}

PixScriptHookContainerIterator* ScriptHookContainerMixInBase::children()
{
    return ZAMTA_NEW_TAG("ScriptHookNodeInfoTableIterator", SystemNew, false) ScriptHookNodeInfoTableIterator(this);
}

Result ScriptHookContainerMixInBase::addChild(const WChar* name, PixScriptHookContainedNode* node)
{
    if (node == nullptr || name == nullptr || name[0] == 0)
        return Error;
    WChar bounded[ScriptHookNameMax + 1];
    const size_t length = CopyBoundedName(name, bounded);
    if (length > ScriptHookNameMax) {
        ZLOG(sLog, 2, u"ScriptHookContainer::addChild: name of %d characters refused (at most %d): %.64s\n",
             static_cast<int>(length), static_cast<int>(ScriptHookNameMax), bounded);
        return Error;
    }
    if (node->parent() != nullptr || node == static_cast<PixScriptHookContainedNode*>(this)) {
        ZLOG(sLog, 2, u"ScriptHookContainer::addChild: %s: the node is already in a tree\n", bounded);
        return Error;
    }
    if (findChild(bounded) != nullptr)
        return Error;
    addChildEntry(bounded, node, true);
    node->setParent(this);
    if (findInfo(bounded) == nullptr)
        addInfoEntry(bounded, node->type(), 0);
    incrementVersion();
    return Ok;
}

Result ScriptHookContainerMixInBase::removeChild(const WChar* name)
{
    if (name == nullptr)
        return Error;
    WChar bounded[ScriptHookNameMax + 1];
    CopyBoundedName(name, bounded);
    ChildEntry* e = findChild(bounded);
    if (e == nullptr)
        return Error;
    PixScriptHookContainedNode* node = e->node;
    const bool owned = e->owned;
    childTable_->removeMember(e, nullptr);
    if (InfoEntry* info = findInfo(bounded))
        infoTable_->removeMember(info, nullptr);
    // A child made on demand stays with its holders; it still counts as this container's child
    // until it is deleted.
    if (owned) {
        node->setParent(nullptr);
        node->releaseScriptHookNodeRef();
    }
    incrementVersion();
    return Ok;
}

void ScriptHookContainerMixInBase::dropAllChildren(bool deleteTables)
{
    std::vector<PixScriptHookContainedNode*> owned;
    if (childTable_ != nullptr) {
        for (unsigned i = 0; i < childTable_->members(); ++i) {
            auto* e = static_cast<ChildEntry*>(childTable_->nthMember(i));
            if (e->owned)
                owned.push_back(e->node);
        }
        childTable_->removeAllMembers(nullptr);
    }
    if (infoTable_ != nullptr)
        infoTable_->removeAllMembers(nullptr);
    if (deleteTables) {
        delete childTable_;
        childTable_ = nullptr;
        delete infoTable_;
        infoTable_ = nullptr;
    }
    for (PixScriptHookContainedNode* node : owned) {
        node->setParent(nullptr);
        node->releaseScriptHookNodeRef();
    }
}

void ScriptHookContainerMixInBase::removeAllChildren()
{
    acquireScriptHookNodeRef();
    dropAllChildren(false);
    incrementVersion();
    releaseScriptHookNodeRef();
}

void ScriptHookContainerMixInBase::releaseChildRef(PixScriptHookContainedNode* node)
{
    if (childTable_ != nullptr) {
        for (unsigned i = 0; i < childTable_->members(); ++i) {
            auto* e = static_cast<ChildEntry*>(childTable_->nthMember(i));
            if (e->node != node || e->owned)
                continue;
            if (InfoEntry* info = findInfo(e->name))
                info->version = node->version();
            childTable_->removeMember(e, nullptr);
            break;
        }
    }
    if (childRefs_ > 0 && --childRefs_ == 0)
        releaseScriptHookNodeRef();
}

void ScriptHookContainerMixInBase::acquireChildRef()
{
    if (childRefs_++ == 0)
        acquireScriptHookNodeRef();
}

void ScriptHookContainerMixInBase::childChanged(const WChar* name)
{
    if (name == nullptr)
        return;
    WChar bounded[ScriptHookNameMax + 1];
    CopyBoundedName(name, bounded);
    if (InfoEntry* info = findInfo(bounded))
        ++info->version;
}

unsigned ScriptHookContainerMixInBase::numChildren() const
{
    return childTable_ != nullptr ? childTable_->members() : 0;
}

Result ScriptHookContainerMixInBase::addChildInfo(const WChar* name, ScriptHookNodeType type)
{
    if (name == nullptr || name[0] == 0)
        return Error;
    WChar bounded[ScriptHookNameMax + 1];
    if (CopyBoundedName(name, bounded) > ScriptHookNameMax || findInfo(bounded) != nullptr)
        return Error;
    addInfoEntry(bounded, type, 0);
    return Ok;
}

PixScriptHookContainedNode* ScriptHookContainerMixInBase::newChildNode(const WChar*) { return nullptr; }

void ScriptHookContainerMixInBase::deleteMe()
{
    dropAllChildren(true);
    ScriptHookNodeMixIn::deleteMe();
}

namespace {

class ScriptHookContainerHelper final : public ScriptHookContainerMixInBase
{
};

} // namespace

ScriptHookContainerMixInBase* NewScriptHookContainerNode()
{
    return ZAMTA_NEW_TAG("ScriptHookContainerHelper", SystemNew, false) ScriptHookContainerHelper;
}
