/*
 * Loads the rule sets' names and descriptions into a fixed table indexed by Id and answers lookups
 * from it. start opens the file and queues one read; the outcome arrives later in onReadComplete
 * or onReadError, and both give the file back. Lookups may come at any time, so they test loaded_
 * and the table's bounds before they touch an entry.
 */
#include "GunGameLogic/GunRulesHelper.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "UnicodeTextFilters/Utf8ToUcs2Filter.h"

#include <cstdlib>

static LogFacilityHandle sLog(u"GameKit");

namespace {

// Depth first over the element, its descendants and its following siblings, so the first match in
// document order wins. A null element gives null, which also ends the recursion.
const PoXmlElement* FindElement(const PoXmlElement* element, const char16_t* tag)
{
    for (; element != nullptr; element = element->nextSibling()) {
        const WChar* t = element->tag();
        if (t != nullptr && std::u16string_view(t) == tag)
            return element;
        if (const PoXmlElement* found = FindElement(element->firstChild(), tag))
            return found;
    }
    return nullptr;
}

// Looks at direct children only, so a tag nested deeper is not mistaken for the parent's own. The
// parent must not be null.
const PoXmlElement* Child(const PoXmlElement* parent, const char16_t* tag)
{
    for (const PoXmlElement* c = parent->firstChild(); c != nullptr; c = c->nextSibling()) {
        const WChar* t = c->tag();
        if (t != nullptr && std::u16string_view(t) == tag)
            return c;
    }
    return nullptr;
}

// Keeps two cases apart: a missing element gives no value, an element without text gives an empty
// string. ruleName returns null for the first and an empty text for the second.
std::optional<std::u16string> Text(const PoXmlElement* element)
{
    if (element == nullptr)
        return std::nullopt;
    const PiXmlValue* value = element->value();
    const WChar* text = value != nullptr ? value->stringValue() : nullptr;
    return std::u16string(text != nullptr ? text : u"");
}

}  // namespace

GunRulesHelper::~GunRulesHelper()
{
    // A read may still be open here, and the file holds this object as its user.
    releaseFile();
}

void GunRulesHelper::releaseFile()
{
    if (file_ != nullptr)
        file_->releaseTfsFile();
    // Cleared so that a second call does nothing and start no longer sees an open read.
    file_ = nullptr;
}

void GunRulesHelper::start(PixEnvironment* environment)
{
    if (environment == nullptr || file_ != nullptr)
        return;
    auto* fs = static_cast<PiTfsFileSystem*>(environment->variable(FileSystemResourcesEnvName));
    if (fs == nullptr)
        return;
    file_ = fs->newFile(__FILE__, __LINE__);
    // Set before the request starts, so that its outcome is reported to this object.
    file_->setFileUser(this);
    file_->setName(FileName);
    file_->newReadRequest(TfsReadModeAtomic)->startRequest();
}

void GunRulesHelper::onReadComplete(PiTfsFile*, u32, PoTbufChain* data)
{
    PoTbufChain* text = data != nullptr ? ConvertUtf8ToUcs2(data) : nullptr;
    PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
    if (text == nullptr || !document->readFromTbufChain(text)) {
        ZLOG(sLog, 2, u"GunRulesHelper: could not parse config file %s\n", FileName);
        document->release();
        releaseFile();
        return;
    }
    // Must run before the document is released, since it walks the document's elements; the
    // entries keep their own copies of the texts.
    readGames(document->rootElement());
    document->release();
    releaseFile();
    loaded_ = true;
}

void GunRulesHelper::readGames(const PoXmlElement* root)
{
    const PoXmlElement* games = FindElement(root, u"Games");
    if (games == nullptr)
        return;
    for (const PoXmlElement* game = games->firstChild(); game != nullptr; game = game->nextSibling()) {
        const WChar* tag = game->tag();
        if (tag == nullptr || std::u16string_view(tag) != u"Game")
            continue;
        const PoXmlElement* id = Child(game, u"Id");
        if (id == nullptr)
            continue;
        // An Id element without a value counts as 0.
        const int index = id->value() != nullptr ? id->value()->intValue() : 0;
        // Guards the table index on both sides: Id 100 is the last one kept, 101 and -1 are logged
        // and skipped.
        if (index < 0 || index >= static_cast<int>(Entries)) {
            ZLOG(sLog, 3, u"GunRulesHelper: rule set Id %d outside 0..100 ignored\n", index);
            continue;
        }
        // A repeated Id replaces the earlier entry entirely, clearing the name if the later one
        // has none.
        entries_[index].name = Text(Child(game, u"Name"));
        entries_[index].description = Text(Child(game, u"Desc"));
    }
}

void GunRulesHelper::onReadError(PiTfsFile*, u32, TfsResult, const WChar* details)
{
    ZLOG(sLog, 2, u"GunWeaponClassHelper: read error on config file %s: %s\n", FileName,
         details != nullptr ? details : u"");
    releaseFile();
    // Ends the waiting even though this read filled nothing: on a table still empty, titleName(5)
    // changes from "Custom Rules" to an empty text.
    loaded_ = true;
}

// The pointer refers to the entry's own string, so it lasts only until that entry is replaced or
// the helper is destroyed.
const char16_t* GunRulesHelper::ruleName(u32 index) const
{
    if (index == 0)
        return u"Custom Rules";
    if (!loaded_ || index >= Entries || !entries_[index].name)
        return nullptr;
    return entries_[index].name->c_str();
}

const char16_t* GunRulesHelper::ruleDescription(u32 index) const
{
    if (!loaded_ || index >= Entries || !entries_[index].description)
        return nullptr;
    return entries_[index].description->c_str();
}

std::u16string GunRulesHelper::titleName(u32 index) const
{
    if (index == 0 || !loaded_)
        return u"Custom Rules";
    if (index >= Entries) {
        ZLOG(sLog, 3, u"GunRulesHelper: ruleIndex %d outside 0..100 ignored\n", static_cast<int>(index));
        return u"Custom Rules";
    }
    // Index 0 and indexes past the table are already dealt with, so null here means a set without
    // a name.
    const char16_t* name = ruleName(index);
    return name != nullptr ? name : u"";
}
