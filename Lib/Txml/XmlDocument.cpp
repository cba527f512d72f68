#include "TxmlSources/XmlDocument.h"

#include "Fid/Fid.h"
#include "Lex/LexToken.h"
#include "Lex/PoLexTbufChainXmlScanner.h"
#include "LogApi/Log.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "UnicodeApi/StdlibU.h"
#include "UnicodeTextFilters/Ucs2ToUtf8Filter.h"
#include "UnicodeTextFilters/Utf8ToUcs2Filter.h"
#include "ZamtaCore/Heap.h"
#include "Zamta/MemoryBlockPool.h"
#include "ZamtaText/Name.h"
#include "ZamtaText/Utf8Lead.h"

#include <cstring>

static LogFacilityHandle sLog(u"Xml");

namespace {

// Parse states.
enum State : int
{
    StateStart = 0,
    StateWaitingForElement = 1,
    StateWaitingForStartTag = 2,
    StateWaitingForEndStartTag = 3,
    StateParsingAttributes = 4,
    StateAttributeName = 5,
    StateAttributeEquals = 6,
    StateAttributeValue = 7,
    StateDeclaration = 8,
    StateWaitingForValue = 9,
    StateLessThanInContent = 10,
    StateWaitingForEndTag = 11,
    StateTagMayContinue = 12,
    StateEndTagCut = 13,
    StateErrorConverting = 15,
    StateMissingCloseTag = 16,
};

struct StateTexts
{
    const WChar* state;
    const WChar* error;
};

StateTexts TextsOfState(int state)
{
    switch (state) {
    case 1:
        return {u"Waiting for element", u"Weird character before the start of an element"};
    case 2:
        return {u"Waiting for start tag", u"Seen '<', waiting for the rest of a beginning tag!"};
    case 3:
        return {u"Waiting for end start tag", u"Seen '<[tag]' waiting for '>' -- no attributes allowed!"};
    case 4:
        return {u"Parsing attributes", u"Seen '<[tag](whitespace)+' waiting for attribute name or '>'"};
    case 5:
        return {u"Parsing attribute, read name", u"Seen '<[tag](whitespace)+[attribute name]' waiting for '='"};
    case 6:
        return {u"Parsing attribute, read name and '='",
                u"Seen '[attribute name](whitespace*)=(whitespace*)' waiting for quote"};
    case 7:
        return {u"Parsing attribute, read name, '=', and quote",
                u"Seen '[attribute name](whitespace*)=(whitespace*)\"[partial value]*' waiting for end quote"};
    case 9:
        return {u"Waiting for value", u"Reading an element -- no end tag?"};
    case 10:
        return {u"Waiting for value seen less than", u"Stopped after '<'."};
    case 11:
        return {u"Waiting for end tag", u"Seen '</' but nothing valid afterwards!"};
    case 15:
        return {u"Error converting", u"Unable to convert input from UTF-8 to UCS-2"};
    case 16:
        return {u"Missing close tag", u"A close tag is missing"};
    default:
        return {u"default", u"unknown error"};
    }
}

// Tags interned once, in the spelling they get whatever the case of the input.
struct FixedTags
{
    StringId cdata;
    StringId collection;
    StringId special[5];
};

const FixedTags& Tags()
{
    static const FixedTags* tags = [] {
        FidSystemScope system;
        auto* t = ZAMTA_NEW_TAG("XmlDocumentTags", SystemNew, true) FixedTags;
        t->cdata = GetStringId(u"cdata");
        t->collection = GetStringId(u"Collection");
        const WChar* names[5] = {u"WV", u"WAT", u"WA", u"WAVP", u"edpflags"};
        for (int i = 0; i < 5; ++i)
            t->special[i] = GetStringId(names[i]);
        return t;
    }();
    return *tags;
}

// Made at start-up, so that no parse interns them.
[[maybe_unused]] const FixedTags& sTagsAtStartUp = Tags();

WChar AsciiLower(WChar c) { return c >= u'A' && c <= u'Z' ? static_cast<WChar>(c + 32) : c; }

bool EqualsIgnoringCase(const WChar* a, u32 length, const WChar* b)
{
    for (u32 i = 0; i < length; ++i, ++b)
        if (*b == 0 || AsciiLower(a[i]) != AsciiLower(*b))
            return false;
    return *b == 0;
}

StringId TagId(const WChar* tag, u32 length)
{
    for (const StringId& special : Tags().special)
        if (EqualsIgnoringCase(tag, length, special.chars()))
            return special;
    return GetStringId(tag, static_cast<int>(length));
}

// The calling thread's pool of stack records (blocks of two pointers), made on first use.
constinit thread_local MemoryBlockPool2Helper* tStackPool __attribute__((tls_model("initial-exec"))) = nullptr;

MemoryBlockPool2Helper* StackPool()
{
    if (!tStackPool) {
        FidSystemScope system;
        // "XmlDocumentStackElementPool"
        tStackPool = ZAMTA_NEW_TAG("XmlDocumentStackElementPool", SystemNew, true)
            MemoryBlockPool2Helper(__FILE__, __LINE__, false);
        tStackPool->setBlockSize(2 * sizeof(void*));
        tStackPool->setLeaky(true);
    }
    return tStackPool;
}

} // namespace

struct PoXmlDocument::StackRecord
{
    PoXmlElement* element;
    StackRecord* below;
};
static_assert(sizeof(PoXmlDocument::MaxDepth) > 0);

PoXmlDocument* NewXmlDocument(const char* file, int line)
{
    FidSystemScope system;
    return new (AllocTag{file, line, "XmlDocument", SystemNew, false}) PoXmlDocument(file, line);
}

PoXmlDocument::PoXmlDocument(const char* file, int line)
    : scanner_(NewLexTbufChainXmlScanner()), sourceFile_(file), sourceLine_(line)
{
}

PoXmlDocument::~PoXmlDocument()
{
    if (root_)
        root_->deleteMe();
    if (fileRequest_)
        fileRequest_->cancelRequest();
    releaseFile();
    popAll();
    delete[] text_;
    delete[] partialTag_;
    scanner_->deleteMe();
}

bool PoXmlDocument::drop()
{
    if (--refCount_ > 0)
        return false;
    delete this;
    return true;
}

void PoXmlDocument::release() { drop(); }

void PoXmlDocument::popAll()
{
    while (stack_) {
        StackRecord* r = stack_;
        stack_ = r->below;
        StackPool()->deleteBlock(r);
    }
    depth_ = 0;
}

// --- Document face ------------------------------------------------------------------------------

void PoXmlDocument::setXmlDocumentUser(PiXmlDocumentUser* user) { user_ = user; }

void PoXmlDocument::setContinuous(bool continuous) { continuous_ = continuous; }

void PoXmlDocument::setAuthDoid(u64 doid) { authDoid_ = doid; }

PoXmlElement* PoXmlDocument::rootElement() { return root_; }

void PoXmlDocument::setRootElement(PoXmlElement* root) { root_ = root; }

PiTfsFileUser* PoXmlDocument::tfsFileUser() { return this; }

void PoXmlDocument::openFile(PiTfsFileSystem* fileSystem, const WChar* name)
{
    if (fileRequest_)
        fileRequest_->cancelRequest();
    releaseFile();
    file_ = fileSystem->newFile(sourceFile_, sourceLine_);
    file_->setFileUser(this);
    file_->setName(name);
    file_->setAuthDoid(authDoid_);
}

void PoXmlDocument::releaseFile()
{
    fileRequest_ = nullptr;
    if (PiTfsFile* file = file_) {
        file_ = nullptr;
        file->releaseTfsFile();
    }
}

PixRequest* PoXmlDocument::newFileReadRequest(PiTfsFileSystem* fileSystem, const WChar* name)
{
    openFile(fileSystem, name);
    cutLength_ = 0;
    fileRequest_ =
        file_->newReadRequest(continuous_ ? TfsReadModeContinuous : TfsReadModeAtomic, 0, TfsReadLengthInfinity);
    return this;
}

PoTbufChain* PoXmlDocument::tbufChain(bool fullEndTags, bool indent)
{
    if (!root_)
        return nullptr;
    return root_->tbufChain(sourceFile_, sourceLine_, fullEndTags, true, indent);
}

PixRequest* PoXmlDocument::newFileWriteRequest(PiTfsFileSystem* fileSystem, const WChar* name, bool append,
                                               bool fullEndTags)
{
    if (!root_) {
        ZLOG(sLog, 3, u"XmlDocument::newFileWriteRequest - no root element to write to \"%s\"\n", name);
        return nullptr;
    }
    PoTbufChain* text = tbufChain(fullEndTags, false);
    PoTbufChain* utf8 = RealConvertUcs2ToUtf8(text, sourceFile_, sourceLine_);
    if (!utf8)
        utf8 = MakeTbufChain(0, sourceFile_, sourceLine_);
    openFile(fileSystem, name);
    fileRequest_ = file_->newWriteRequest(append ? TfsWriteModeAppend : TfsWriteModeTruncateAndReplace, utf8);
    return this;
}

// --- Request face -------------------------------------------------------------------------------

void PoXmlDocument::startRequest()
{
    if (fileRequest_)
        fileRequest_->startRequest();
}

void PoXmlDocument::cancelRequest()
{
    if (fileRequest_)
        fileRequest_->cancelRequest();
    releaseFile();
}

const WChar* PoXmlDocument::name(Name& buffer)
{
    buffer.sprintf(u"XmlDocument");
    return buffer.text();
}

// --- Parsing ------------------------------------------------------------------------------------

bool PoXmlDocument::readFromTbufChain(PoTbufChain* chain)
{
    hold();
    const int held = refCount_;
    state_ = StateWaitingForElement;
    bool ok;
    {
        FidInnerScope domain(this);
        ok = parseChain(chain);
    }
    if (!ok)
        ZLOG(sLog, 3, u"XmlDocument::readFromTbufChain - readChunk indicated an error.\n");
    if (refCount_ != held) {
        ZLOG(sLog, 4, u"XmlDocument::readFromTbufChain.  User deleted me.\n");
        TbufChainDelete(chain, sourceFile_, sourceLine_);
        drop();
        return false;
    }
    drop();
    textLength_ = 0;
    const bool result = !stack_ && root_ && !errorFlag_;
    if (!result)
        ZLOG(sLog, 4, u"XmlDocument::readFromTbufChain parse error on '%Ts'\n", chain);
    TbufChainDelete(chain, sourceFile_, sourceLine_);
    return result;
}

bool PoXmlDocument::parseChain(const PoTbufChain* chain)
{
    scanner_->setChain(chain);
    auto* token = new (AllocTag{__FILE__, __LINE__, "LexXmlToken", SystemNew, false}) LexToken;
    bool ok = true;
    bool read = false;  // whether any token was taken (the end-of-chain rule applies only then)
    for (;;) {
        // Character data and attribute values are taken as one run each: the characters the
        // tokens up to the next markup character would append, one after the other.
        if (state_ == StateWaitingForValue || state_ == StateAttributeValue) {
            if (readTextRun(state_ == StateAttributeValue) > 0) {
                read = true;
                line_ = scanner_->line();
            }
            // Plain start and end tags in content, each in one step, with the states and effects
            // their tokens would have (no line feed inside, so the line stays).
            if (state_ == StateWaitingForValue) {
                if (const int tag = scanner_->readPlainTag(token)) {
                    read = true;
                    line_ = scanner_->line();
                    if (!plainTag(tag, *token)) {
                        ok = false;
                        break;
                    }
                    continue;
                }
            }
        }
        const int type = scanner_->nextToken(token);
        if (type == LexXmlTokenEnd) {
            if (read)
                endOfChain();
            break;
        }
        if (!dispatch(type, *token)) {
            ok = false;
            break;
        }
        read = true;
        line_ = scanner_->line();
    }
    delete token;
    elements_.giveBack();
    return ok;
}

u32 PoXmlDocument::readTextRun(bool quoteEnds)
{
    // Below this much room the buffer grows before the scanner fills it.
    constexpr u32 MinRoom = 32;
    u32 total = 0;
    for (;;) {
        reserveText(MinRoom);
        const u32 room = textCapacity_ - 1 - textLength_;
        const u32 n = scanner_->readText(text_ + textLength_, room, quoteEnds);
        textLength_ += n;
        total += n;
        if (n < room)
            return total;
    }
}

bool PoXmlDocument::plainTag(int tag, const LexToken& token)
{
    flushText();
    if (tag == LexXmlTokenOpen) {
        state_ = StateLessThanInContent;
        if (!openElement(token.text, scanner_->nameLength()))
            return false;
    } else {
        state_ = StateWaitingForEndTag;
        if (!closeElement())
            return false;
    }
    state_ = StateWaitingForValue;
    return true;
}

void PoXmlDocument::endOfChain()
{
    if (state_ == StateWaitingForEndStartTag) {
        delete[] partialTag_;
        partialTag_ = nullptr;
        const WChar* tag = stack_ ? stack_->element->tag() : nullptr;
        if (tag) {
            const size_t n = std::char_traits<WChar>::length(tag);
            partialTag_ = new WChar[n + 1];
            std::memcpy(partialTag_, tag, (n + 1) * sizeof(WChar));
        }
        state_ = StateTagMayContinue;
    } else if (state_ == StateWaitingForEndTag) {
        delete[] partialTag_;
        partialTag_ = nullptr;
        state_ = StateEndTagCut;
    }
}

bool PoXmlDocument::dispatch(int type, const LexToken& token)
{
    const auto tokenLength = [&] { return scanner_->nameLength(); };
    // Appends a token that the content and attribute-value states keep.
    const auto appendToken = [&]() -> bool {
        switch (type) {
        case LexXmlTokenName:
            appendText(token.text, tokenLength());
            return true;
        case LexXmlTokenChar:
        case LexXmlTokenSpace:
            appendChar(token.character());
            return true;
        case LexXmlTokenSlash:
            appendChar(u'/');
            return true;
        case LexXmlTokenQuote:
            appendChar(u'"');
            return true;
        case LexXmlTokenEquals:
            appendChar(u'=');
            return true;
        default:
            return false;
        }
    };
    const bool isQuestion = type == LexXmlTokenChar && token.character() == u'?';

    bool ok = false;
    switch (state_) {
    case StateWaitingForElement:
        if (type == LexXmlTokenSpace) {
            ok = true;
        } else if (type == LexXmlTokenOpen) {
            flushText();
            state_ = StateWaitingForStartTag;
            ok = true;
        }
        break;
    case StateWaitingForStartTag:
        if (type == LexXmlTokenSpace) {
            ok = true;
        } else if (type == LexXmlTokenName) {
            if (!openElement(token.text, tokenLength()))
                return false;
            state_ = StateWaitingForEndStartTag;
            ok = true;
        } else if (isQuestion) {
            state_ = StateDeclaration;
            ok = true;
        }
        break;
    case StateWaitingForEndStartTag:
        if (type == LexXmlTokenSpace) {
            storeAttribute();
            state_ = StateParsingAttributes;
            ok = true;
        } else if (type == LexXmlTokenClose) {
            state_ = StateWaitingForValue;
            ok = true;
        }
        break;
    case StateParsingAttributes:
        if (type == LexXmlTokenClose) {
            state_ = StateWaitingForValue;
            ok = true;
        } else if (type == LexXmlTokenSpace) {
            ok = true;
        } else if (type == LexXmlTokenName) {
            pendingAttribute_ = &cachedName(token.text, tokenLength(), false);
            state_ = StateAttributeName;
            ok = true;
        }
        break;
    case StateAttributeName:
        if (type == LexXmlTokenSpace) {
            ok = true;
        } else if (type == LexXmlTokenEquals) {
            state_ = StateAttributeEquals;
            ok = true;
        }
        break;
    case StateAttributeEquals:
        if (type == LexXmlTokenSpace) {
            ok = true;
        } else if (type == LexXmlTokenQuote) {
            state_ = StateAttributeValue;
            ok = true;
        }
        break;
    case StateAttributeValue:
        if (type == LexXmlTokenQuote) {
            storeAttribute();
            state_ = StateParsingAttributes;
            ok = true;
        } else if (type != LexXmlTokenOpen && type != LexXmlTokenClose) {
            ok = appendToken();
        }
        break;
    case StateDeclaration:
        if (isQuestion) {
            state_ = StateWaitingForEndStartTag;
            ok = true;
        } else {
            ok = type != LexXmlTokenOpen && type != LexXmlTokenClose;
        }
        break;
    case StateWaitingForValue:
        if (type == LexXmlTokenOpen) {
            flushText();
            state_ = StateLessThanInContent;
            ok = true;
        } else if (type != LexXmlTokenClose) {
            ok = appendToken();
        }
        break;
    case StateLessThanInContent:
        if (type == LexXmlTokenSlash) {
            state_ = StateWaitingForEndTag;
            ok = true;
        } else if (type == LexXmlTokenSpace) {
            state_ = StateWaitingForStartTag;
            ok = true;
        } else if (type == LexXmlTokenName) {
            if (!openElement(token.text, tokenLength()))
                return false;
            state_ = StateWaitingForEndStartTag;
            ok = true;
        } else if (isQuestion) {
            state_ = StateDeclaration;
            ok = true;
        }
        break;
    case StateWaitingForEndTag:
        if (type == LexXmlTokenClose) {
            if (!closeElement())
                return false;
            state_ = StateWaitingForValue;
            ok = true;
        } else if (type == LexXmlTokenSpace || type == LexXmlTokenName) {
            ok = true;
        }
        break;
    case StateTagMayContinue:
        if (type == LexXmlTokenName) {
            if (stack_) {
                // The tag cut by the end of the previous chunk, joined with its continuation.
                const u32 partial = partialTag_ ? static_cast<u32>(std::char_traits<WChar>::length(partialTag_)) : 0;
                const u32 n = tokenLength();
                WChar* joined = new WChar[partial + n + 1];
                if (partial)
                    std::memcpy(joined, partialTag_, partial * sizeof(WChar));
                std::memcpy(joined + partial, token.text, n * sizeof(WChar));
                joined[partial + n] = 0;
                setOpenTag(stack_->element, joined, partial + n);
                delete[] joined;
            }
            state_ = StateWaitingForEndStartTag;
            ok = true;
        } else if (type == LexXmlTokenClose) {
            state_ = StateWaitingForValue;
            ok = true;
        } else if (type == LexXmlTokenSpace) {
            // A blank after a tag that ended with the previous chunk: as in state 3.
            storeAttribute();
            state_ = StateParsingAttributes;
            ok = true;
        }
        break;
    case StateEndTagCut:
        if (type == LexXmlTokenClose) {
            if (!closeElement())
                return false;
            state_ = StateWaitingForValue;
            ok = true;
        } else if (type == LexXmlTokenSpace) {
            ok = true;
        } else if (type == LexXmlTokenName) {
            state_ = StateWaitingForEndTag;
            ok = true;
        }
        break;
    default:
        break;
    }
    if (!ok)
        createAndReportErrorBasedOnState();
    return ok;
}

const StringId& PoXmlDocument::cachedName(const WChar* text, u32 length, bool tag)
{
    const int kind = tag ? 0 : 1;
    const auto intern = [&] { return tag ? TagId(text, length) : GetStringId(text, static_cast<int>(length)); };
    constexpr u32 kUnits = sizeof(NameCacheEntry::text) / sizeof(WChar);
    if (length == 0 || length > kUnits) {
        uncached_[kind] = intern();
        return uncached_[kind];
    }
    u32 h = length;
    for (u32 i = 0; i < length; ++i)
        h = h * 31 + text[i];
    const u32 set = (h ^ h >> 7) % NameCacheSets;
    NameCacheEntry* const ways = names_[kind][set];
    for (u8 w = 0; w < 2; ++w) {
        if (ways[w].length == length && std::memcmp(ways[w].text, text, length * sizeof(WChar)) == 0) {
            lastUsedWay_[kind][set] = w;
            return ways[w].id;
        }
    }
    StringId id = intern();
    // A name with a 0 unit inside is interned only up to it: not cached.
    bool plain = id.chars() != nullptr;
    for (u32 i = 0; i < length && plain; ++i)
        plain = text[i] != 0;
    if (!plain) {
        uncached_[kind] = std::move(id);
        return uncached_[kind];
    }
    // The way not used last gives way.
    const u8 w = lastUsedWay_[kind][set] ^ 1;
    NameCacheEntry& e = ways[w];
    e.id = std::move(id);
    e.length = length;
    std::memcpy(e.text, text, length * sizeof(WChar));
    lastUsedWay_[kind][set] = w;
    return e.id;
}

void PoXmlDocument::setOpenTag(PoXmlElement* element, const WChar* tag, u32 length)
{
    element->setTag(cachedName(tag, length, true));
}

bool PoXmlDocument::openElement(const WChar* tag, u32 length)
{
    if (depth_ >= MaxDepth) {
        reportError(u"Elements nested too deep");
        return false;
    }
    auto* record = static_cast<StackRecord*>(StackPool()->newBlock());
    PoXmlElement* element = elements_.newElement(sourceFile_, sourceLine_);
    if (stack_) {
        stack_->element->appendChild(element);
    } else if (!root_) {
        root_ = element;
    } else if (root_->tag() != Tags().collection.chars()) {
        PoXmlElement* collection = elements_.newElement(sourceFile_, sourceLine_);
        collection->setTag(Tags().collection);
        collection->appendChild(root_);
        collection->appendChild(element);
        root_ = collection;
    } else {
        root_->appendChild(element);
    }
    record->element = element;
    record->below = stack_;
    stack_ = record;
    ++depth_;
    setOpenTag(element, tag, length);
    return true;
}

bool PoXmlDocument::closeElement()
{
    if (!stack_) {
        reportError(u"Unbalanced close tags");
        return false;
    }
    StackRecord* r = stack_;
    stack_ = r->below;
    --depth_;
    StackPool()->deleteBlock(r);
    return true;
}

void PoXmlDocument::reserveText(u32 more)
{
    if (textLength_ + more + 1 <= textCapacity_)
        return;
    u32 capacity = textCapacity_;
    if (capacity == 0)
        capacity = more + 1 > TextInitialCapacity ? more + 1 : TextInitialCapacity;
    while (textLength_ + more + 1 > capacity)
        capacity *= 2;
    WChar* grown = new WChar[capacity];
    if (textLength_)
        std::memcpy(grown, text_, textLength_ * sizeof(WChar));
    delete[] text_;
    text_ = grown;
    textCapacity_ = capacity;
}

void PoXmlDocument::appendText(const WChar* text, u32 length)
{
    reserveText(length);
    std::memcpy(text_ + textLength_, text, length * sizeof(WChar));
    textLength_ += length;
}

void PoXmlDocument::flushText()
{
    if (textLength_ > 0 && stack_ && !(textLength_ == 1 && text_[0] == u'\n')) {
        text_[textLength_] = 0;
        PoXmlElement* cdata = elements_.newElement(sourceFile_, sourceLine_);
        cdata->setTag(Tags().cdata);
        XmlEntityUnescapeInPlace(text_);
        cdata->setStringValue(text_);
        stack_->element->appendChild(cdata);
    }
    textLength_ = 0;
}

void PoXmlDocument::storeAttribute()
{
    if (textLength_ > 0 && stack_ && pendingAttribute_ && pendingAttribute_->chars()) {
        text_[textLength_] = 0;
        XmlEntityUnescapeInPlace(text_);
        stack_->element->setAttribute(*pendingAttribute_, text_);
    }
    textLength_ = 0;
}

// --- Errors -------------------------------------------------------------------------------------

void PoXmlDocument::createAndReportErrorBasedOnState()
{
    const StateTexts texts = TextsOfState(state_);
    ZLOG(sLog, 3, u"XmlDocument::createAndReportErrorBasedOnState - state: '%s', ErrorLine: %u, Error: %s\n",
         texts.state, line_, texts.error);
    if (user_)
        reportError(texts.error);
    else
        ZLOG(sLog, 5,
             u"XmlDocument::createAndReportErrorBasedOnState no user for callback (this is not a problem - error "
             u"can be checked other ways).\n");
}

void PoXmlDocument::reportError(const WChar* text)
{
    ZLOG(sLog, 3, u"XmlDocument::reportError: ErrorLine: %u, ErrorString: %s\n", line_, text);
    errorFlag_ = true;
    if (user_)
        callParseError(text, line_);
}

// --- Calls into the user ------------------------------------------------------------------------

void PoXmlDocument::callParseComplete(PoXmlElement* root)
{
    if (!user_)
        return;
    hold();
    PiXmlDocumentUser* user = user_;
    FidGuardedCall(user, [&] { user->onParseComplete(this, root); });
    drop();
}

void PoXmlDocument::callReadError(const WChar* text)
{
    if (!user_)
        return;
    PiXmlDocumentUser* user = user_;
    FidGuardedCall(user, [&] { user->onXmlDocumentReadError(text); });
}

void PoXmlDocument::callParseError(const WChar* text, u32 line)
{
    PiXmlDocumentUser* user = user_;
    FidGuardedCall(user, [&] { user->onParseError(text, line); });
}

// --- File-user face -----------------------------------------------------------------------------

PoTbufChain* PoXmlDocument::joinCutSequences(PoTbufChain* data)
{
    PoTbufChain* combined = data;
    if (cutLength_) {
        PoPrintableTbufChain joined(sourceFile_, sourceLine_);
        joined.appendData(cutSequence_, cutLength_);
        joined.appendTbufChain(data);
        combined = joined.getTbufChain();
        cutLength_ = 0;
    }
    const u32 length = TbufChainLength(combined);
    if (length == 0) {
        TbufChainDelete(combined, sourceFile_, sourceLine_);
        return nullptr;
    }
    // Where a sequence cut by the end of this chunk starts, if one is.
    u32 keep = length;
    for (u32 back = 1; back <= 6 && back <= length; ++back) {
        u8 b = 0;
        combined->copyChainData(length - back, &b, 1);
        if (Utf8Continuation(b))
            continue;  // continuation byte: look further back
        if (static_cast<u32>(Utf8FilterSequenceLength(b)) > back)
            keep = length - back;
        break;
    }
    if (keep == length)
        return combined;
    cutLength_ = length - keep;
    combined->copyChainData(keep, cutSequence_, cutLength_);
    if (keep == 0) {
        TbufChainDelete(combined, sourceFile_, sourceLine_);
        return nullptr;
    }
    combined->setChainLength(keep, sourceFile_, sourceLine_);
    return combined;
}

void PoXmlDocument::onReadComplete(PiTfsFile*, u32, PoTbufChain* data)
{
    if (state_ == StateStart)
        state_ = StateWaitingForElement;
    if (!continuous_) {
        releaseFile();
    } else {
        data = joinCutSequences(data);
        if (!data)
            return;  // nothing but part of one character so far
    }
    PoTbufChain* text = RealConvertUtf8ToUcs2(data, sourceFile_, sourceLine_);
    if (!text) {
        state_ = StateErrorConverting;
        createAndReportErrorBasedOnState();
        return;
    }
    hold();
    const int held = refCount_;
    bool ok;
    {
        FidInnerScope domain(this);
        ok = parseChain(text);
    }
    if (refCount_ != held) {
        ZLOG(sLog, 4, u"XmlDocument::onReadComplete.  User deleted me.\n");
        drop();
        TbufChainDelete(text, __FILE__, __LINE__);
        return;
    }
    drop();
    TbufChainDelete(text, sourceFile_, sourceLine_);
    if (ok && !continuous_)
        checkXmlDocument();
}

void PoXmlDocument::onEndOfFile(PiTfsFile*)
{
    cutLength_ = 0;
    checkXmlDocument();
}

void PoXmlDocument::checkXmlDocument()
{
    if (state_ == StateStart && !root_) {
        callParseComplete(nullptr);
        return;
    }
    if (state_ != StateWaitingForValue) {
        // An atomic read that ended inside markup or before any element would otherwise never
        // be answered.
        if (!continuous_ && state_ != StateStart)
            createAndReportErrorBasedOnState();
        return;
    }
    if (stack_) {
        if (!continuous_) {
            ZLOG(sLog, 4, u"XmlDocument::checkXmlDocument.  topParseStack_ is non-NULL, but we're not bContinuous_\n");
            state_ = StateMissingCloseTag;
            createAndReportErrorBasedOnState();
        }
        return;
    }
    PoXmlElement* root = root_;
    if (continuous_) {
        state_ = StateStart;
        root_ = nullptr;
    }
    callParseComplete(root);
}

void PoXmlDocument::onReadError(PiTfsFile*, u32, TfsResult, const WChar* details)
{
    releaseFile();
    callReadError(details);
}

void PoXmlDocument::onWriteComplete(PiTfsFile*)
{
    releaseFile();
    callParseComplete(nullptr);
}

void PoXmlDocument::onWriteError(PiTfsFile*, u32, TfsResult, const WChar* details)
{
    releaseFile();
    WChar text[192];
    SnprintfU(text, 192, u"onWriteError: %s", details ? details : u"");
    line_ = 0;
    reportError(text);
}
