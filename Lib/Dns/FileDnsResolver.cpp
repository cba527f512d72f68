#include "Dns/DnsNames.h"
#include "Dns/PoFileDnsResolver.h"

#include "EventApi/PiEventQueue.h"
#include "LogApi/Log.h"
#include "Rnd/RndCrypto.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Utf8.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Dns");

constexpr size_t kMaxText = 99;
constexpr size_t kMaxLookup = 128;

struct Tables
{
    std::map<std::u16string, std::vector<InetAddr>> addresses;
    std::map<std::u16string, std::u16string> roles;
    std::map<std::u16string, std::u16string> keys;
};

Tables& SharedTables()
{
    static Tables* tables = ZAMTA_NEW_LEAKY(Tables)();
    return *tables;
}

std::u16string Lower(std::u16string text)
{
    for (WChar& c : text)
        c = towlowerU(c);
    return text;
}

bool PlainLabelText(const std::u16string& text)
{
    if (text.empty())
        return false;
    for (WChar c : text) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
                        c == u'.' || c == u'_' || c == u':';
        if (!ok)
            return false;
    }
    return true;
}

std::u16string Widen(const std::string& text)
{
    std::u16string out;
    for (unsigned char c : text)
        out += static_cast<WChar>(c);
    return out;
}

// One line of the hosts file, split into tokens.
class LineScanner
{
public:
    explicit LineScanner(const std::string& line) : line_(line) {}

    enum Kind
    {
        End,
        Word,
        Quoted,
        Other,
    };

    Kind next(std::string& token)
    {
        while (at_ < line_.size() && (line_[at_] == ' ' || line_[at_] == '\t' || line_[at_] == '\r'))
            ++at_;
        token.clear();
        if (at_ >= line_.size() || line_[at_] == '#')
            return End;
        const char c = line_[at_];
        if (c == '"') {
            const size_t close = line_.find('"', at_ + 1);
            const size_t end = close == std::string::npos ? line_.size() : close;
            token = line_.substr(at_ + 1, std::min(end - at_ - 1, kMaxText));
            at_ = close == std::string::npos ? line_.size() : close + 1;
            return Quoted;
        }
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        while (at_ < line_.size() && line_[at_] != ' ' && line_[at_] != '\t' && line_[at_] != '\r' &&
               line_[at_] != '#' && line_[at_] != '"')
            token += line_[at_++];
        if (token.size() > kMaxText)
            token.resize(kMaxText);
        return letter ? Word : Other;
    }

private:
    const std::string& line_;
    size_t at_ = 0;
};

class FileDnsResolver;

class FileDnsRequest final : public PixRequest, public PiEventHandler
{
public:
    FileDnsRequest(FileDnsResolver* owner, const WChar* name, int type, PiDnsSingleResultRequester* single,
                   PiDnsSetResultRequester* set)
        : owner_(owner), name_(Lower(name != nullptr ? name : u"")), type_(type), single_(single), set_(set)
    {
    }
    void startRequest() override;
    void cancelRequest() override
    {
        if (event_ != EventIdNull)
            queue_->removeEvent(event_);
        delete this;
    }
    Name name() override { return Name(u"FileDnsRequest"); }
    void onEvent(unsigned) override;

private:
    void fail(int kind, const WChar* text)
    {
        if (set_ != nullptr)
            set_->onDnsError(this, kind, text);
        else
            single_->onDnsError(this, kind, text);
        delete this;
    }

    FileDnsResolver* owner_;
    std::u16string name_;
    int type_;
    PiDnsSingleResultRequester* single_;
    PiDnsSetResultRequester* set_;
    PiEventQueue* queue_ = nullptr;
    unsigned event_ = EventIdNull;
};

class FileDnsUpdateRequest;

class FileDnsResolver final : public PoFileDnsResolver,
                              public PiDnsResolver,
                              public PiDnsUpdater,
                              public PiTfsFileUser
{
public:
    FileDnsResolver() : crypto_(NewRndCrypto()) { clearConfiguredState(); }
    ~FileDnsResolver() override { crypto_->deleteMe(); }

    void setName(const WChar* name) override { label_ = std::u16string(name != nullptr ? name : u"").substr(0, 128); }
    void setFileSystem(PiTfsFileSystem* fileSystem) override { fileSystem_ = fileSystem; }
    void setFileName(const WChar* name) override { fileName_ = std::u16string(name != nullptr ? name : u"").substr(0, 192); }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    PiDnsResolver* dnsResolver() override { return this; }
    PiDnsUpdater* dnsUpdater() override { return this; }

    void startOperating() override
    {
        if (fileSystem_ == nullptr)
            return;
        file_ = fileSystem_->newFile(__FILE__, __LINE__);
        file_->setFileUser(this);
        file_->setName(fileName_.c_str());
        file_->newReadRequest(TfsReadModeAtomic)->startRequest();
    }
    void stopOperating() override
    {
        if (file_ != nullptr)
            file_->releaseTfsFile();
        file_ = nullptr;
    }
    void clearConfiguredState() override
    {
        fileSystem_ = nullptr;
        fileName_.clear();
        queue_ = nullptr;
    }

    PixRequest* newSingleResultDnsRequest(const WChar* name, PiDnsSingleResultRequester* requester, int type) override
    {
        return ZAMTA_NEW_TAG("FileDnsRequest", SystemNew, false) FileDnsRequest(this, name, type, requester, nullptr);
    }
    PixRequest* newSetResultDnsRequest(const WChar* name, PiDnsSetResultRequester* requester) override
    {
        return ZAMTA_NEW_TAG("FileDnsRequest", SystemNew, false) FileDnsRequest(this, name, DnsTypeA, nullptr, requester);
    }
    PixRequest* newAddDnsRecordRequest(const WChar* name, const WChar* value, int type, u32 lifetime,
                                       PiDnsUpdateRequester* requester) override;
    PixRequest* newRemoveDnsCnameRecordRequest(const WChar* name, const WChar* value, int type,
                                               PiDnsUpdateRequester* requester) override;

    void onReadComplete(PiTfsFile*, u32, PoTbufChain* data) override
    {
        std::string bytes;
        if (data != nullptr) {
            bytes.resize(data->chainLength());
            data->copyChainData(0, bytes.data(), data->chainLength());
            TbufChainDelete(data, TBUF_HERE);
        }
        parse(bytes);
    }
    void onReadError(PiTfsFile*, u32, TfsResult, const WChar* details) override
    {
        ZLOG(sLog, 2, u"%s: could not read host database %s: %s\n", label_.c_str(), fileName_.c_str(),
             details != nullptr ? details : u"");
    }
    void onEndOfFile(PiTfsFile*) override {}
    void onWriteComplete(PiTfsFile*) override;
    void onWriteError(PiTfsFile*, u32, TfsResult, const WChar* details) override;
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

    PiEventQueue* queue() { return queue_; }
    bool randomBit()
    {
        u8 byte = 0;
        return crypto_->randomBytes(&byte, 1) && (byte & 1) != 0;
    }
    const std::u16string& label() const { return label_; }
    const std::u16string& fileName() const { return fileName_; }
    PiTfsFileSystem* fileSystem() { return fileSystem_; }

    // Writes the tables to a temporary file, then renames it over the database; tells the update
    // when done.
    void write(FileDnsUpdateRequest* update);

private:
    void parse(const std::string& bytes);

    PoRndCrypto* crypto_;
    std::u16string label_;
    PiTfsFileSystem* fileSystem_;
    std::u16string fileName_;
    PiEventQueue* queue_;
    PiTfsFile* file_ = nullptr;
};

void FileDnsRequest::startRequest()
{
    queue_ = owner_->queue();
    event_ = queue_->addEventWithDelay(this, 0.01);
}

void FileDnsRequest::onEvent(unsigned)
{
    event_ = EventIdNull;
    if (name_.size() >= kMaxLookup || !DnsNameLengthCheck(name_.c_str())) {
        fail(5, StaticBufPrintfU(u"Lookup \"%s\" is too long", name_.c_str()));
        return;
    }
    Tables& tables = SharedTables();
    if (type_ == DnsTypeA) {
        std::vector<InetAddr> found;
        const auto entry = tables.addresses.find(name_);
        if (entry != tables.addresses.end())
            for (InetAddr a : entry->second)
                if (a != 0)
                    found.push_back(a);
        if (found.empty()) {
            ZLOG(sLog, 4, u"%s::startSingleResultRequest: unable to resolve %s\n", owner_->label().c_str(), name_.c_str());
            fail(3, u"can't resolve address");
            return;
        }
        if (set_ != nullptr) {
            for (InetAddr a : found)
                set_->onDnsAddress(this, a);
            set_->onDnsComplete(this);
            delete this;
            return;
        }
        InetAddr pick = found.back();
        for (InetAddr a : found) {
            if (owner_->randomBit()) {
                pick = a;
                break;
            }
        }
        const std::u16string text(InetAddrString(pick));
        ZLOG(sLog, 6, u"FileDnsResolver::onDnsResult %s is result for '%s'.\n", text.c_str(), name_.c_str());
        single_->onDnsResult(this, text.c_str());
        delete this;
        return;
    }
    if (set_ == nullptr && (type_ == DnsTypeSrv || type_ == DnsTypeCname)) {
        const auto& table = type_ == DnsTypeSrv ? tables.roles : tables.keys;
        const auto entry = table.find(name_);
        if (entry == table.end()) {
            fail(3, u"can't resolve address");
            return;
        }
        const std::u16string text = entry->second;
        single_->onDnsResult(this, text.c_str());
        delete this;
        return;
    }
    fail(4, u"unknown RR type");
}

void FileDnsResolver::parse(const std::string& bytes)
{
    Tables& tables = SharedTables();
    size_t begin = 0;
    while (begin < bytes.size()) {
        size_t end = bytes.find('\n', begin);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string line = bytes.substr(begin, end - begin);
        begin = end + 1;
        LineScanner scanner(line);
        std::string word;
        const LineScanner::Kind kind = scanner.next(word);
        if (kind == LineScanner::End)
            continue;
        if (kind != LineScanner::Word) {
            ZLOG(sLog, 3, u"%s: bad hosts entry.\n", label_.c_str());
            continue;
        }
        std::string first;
        std::string second;
        const bool hasFirst = scanner.next(first) == LineScanner::Quoted;
        const LineScanner::Kind secondKind = hasFirst ? scanner.next(second) : LineScanner::End;
        const WChar* error = nullptr;
        if (word == "A") {
            const InetAddr address = secondKind == LineScanner::Other ? ParseInetAddr(Widen(second).c_str()) : 0;
            if (!hasFirst)
                error = u"Error finding the asset for a A entry";
            else if (address == 0)
                error = u"Error finding the IpAddr for an A entry";
            else {
                auto& list = tables.addresses[Widen(first)];
                if (std::find(list.begin(), list.end(), address) == list.end())
                    list.push_back(address);
            }
        } else if (word == "S") {
            if (!hasFirst)
                error = u"Error finding the role for an S entry";
            else if (secondKind != LineScanner::Quoted)
                error = u"Error finding the AssetAndPort for a S entry";
            else
                tables.roles[Widen(first)] = Widen(second);
        } else if (word == "C") {
            if (!hasFirst)
                error = u"Error finding the value name for a C entry";
            else if (secondKind != LineScanner::Quoted)
                error = u"Error finding the key for a C entry";
            else
                tables.keys[Lower(Widen(second))] = Widen(first);
        } else {
            error = u"Unknown host entry type";
        }
        if (error != nullptr)
            ZLOG(sLog, 3, u"%s: error `%s`.\n", label_.c_str(), error);
    }
}

class FileDnsUpdateRequest final : public PixRequest, public PixTfsDirUser
{
public:
    FileDnsUpdateRequest(FileDnsResolver* owner, bool add, const WChar* name, const WChar* value, int type,
                         PiDnsUpdateRequester* requester)
        : owner_(owner), add_(add), name_(Lower(name != nullptr ? name : u"")),
          value_(Lower(value != nullptr ? value : u"")), type_(type), requester_(requester)
    {
    }
    void startRequest() override;
    void cancelRequest() override
    {
        if (writing_)
            canceled_ = true;
        else
            delete this;
    }

    // The database was written (text empty) or could not be.
    void onWritten(const WChar* error)
    {
        writing_ = false;
        if (canceled_) {
            delete this;
            return;
        }
        if (error != nullptr) {
            fail(1, error);
            return;
        }
        requester_->onDnsUpdateComplete(this);
        delete this;
    }

    void onTfsStatComplete(PixTfsStatRequest*, TfsStatBuf) override {}
    void onTfsStatError(PixTfsStatRequest*, TfsStatErrorCode, const WChar*) override {}
    void onTfsDirListPartial(PixTfsDirListRequest*, const TfsDirectoryEntry*, u32) override {}
    void onTfsDirListError(PixTfsDirListRequest*, const WChar*) override {}
    void onTfsDirOpComplete(PixTfsDirOpRequest*, const WChar*) override { onWritten(nullptr); }
    void onTfsDirOpError(PixTfsDirOpRequest*, const WChar* details) override
    {
        ZLOG(sLog, 2, u"%s: could not write host database %s: %s\n", owner_->label().c_str(),
             owner_->fileName().c_str(), details != nullptr ? details : u"");
        onWritten(u"could not write the host database");
    }

private:
    void fail(int kind, const WChar* text)
    {
        requester_->onDnsUpdateError(this, kind, text);
        delete this;
    }

    FileDnsResolver* owner_;
    bool add_;
    std::u16string name_;
    std::u16string value_;
    int type_;
    PiDnsUpdateRequester* requester_;
    bool writing_ = false;
    bool canceled_ = false;
};

void FileDnsUpdateRequest::startRequest()
{
    if (name_.size() >= kMaxLookup || !DnsNameLengthCheck(name_.c_str())) {
        fail(5, StaticBufPrintfU(u"Domain \"%s\" is too long.", name_.c_str()));
        return;
    }
    if (!PlainLabelText(name_) || !PlainLabelText(value_)) {
        fail(1, u"Names and values of the hosts database must be plain label characters");
        return;
    }
    Tables& tables = SharedTables();
    if (type_ == DnsTypeA) {
        const InetAddr address = ParseInetAddr(value_.c_str());
        if (address == 0) {
            fail(1, u"The value of an A record must be an IPv4 address");
            return;
        }
        auto& list = tables.addresses[name_];
        if (add_) {
            if (std::find(list.begin(), list.end(), address) == list.end())
                list.push_back(address);
        } else {
            for (InetAddr& a : list)
                if (a == address)
                    a = 0;
        }
    } else if (type_ == DnsTypeCname) {
        const auto entry = tables.keys.find(name_);
        if (add_) {
            if (entry != tables.keys.end()) {
                fail(2, u"Key is already mapped");
                return;
            }
            tables.keys[name_] = value_;
        } else {
            if (entry == tables.keys.end()) {
                fail(3, u"Remove failed because key does not exist.");
                return;
            }
            if (Lower(entry->second) != value_) {
                fail(4, u"Remove failed because key does not map to given value.");
                return;
            }
            tables.keys.erase(entry);
        }
    }
    writing_ = true;
    owner_->write(this);
}

PixRequest* FileDnsResolver::newAddDnsRecordRequest(const WChar* name, const WChar* value, int type, u32,
                                                    PiDnsUpdateRequester* requester)
{
    return ZAMTA_NEW_TAG("FileDnsUpdateRequest", SystemNew, false)
        FileDnsUpdateRequest(this, true, name, value, type, requester);
}

PixRequest* FileDnsResolver::newRemoveDnsCnameRecordRequest(const WChar* name, const WChar* value, int type,
                                                            PiDnsUpdateRequester* requester)
{
    return ZAMTA_NEW_TAG("FileDnsUpdateRequest", SystemNew, false)
        FileDnsUpdateRequest(this, false, name, value, type, requester);
}

// One rewrite of the database: the temporary file, then the rename.
class DatabaseWrite final : public PiTfsFileUser
{
public:
    DatabaseWrite(FileDnsResolver* owner, FileDnsUpdateRequest* update) : owner_(owner), update_(update) {}

    void start(const std::string& bytes)
    {
        temporary_ = owner_->fileName() + u".tmp";
        file_ = owner_->fileSystem()->newFile(__FILE__, __LINE__);
        file_->setFileUser(this);
        file_->setName(temporary_.c_str());
        PoTbufChain* chain = PoTbufChain::fromTbuf(NewTbuf());
        for (size_t at = 0; at < bytes.size(); at += 4096) {
            const u32 n = static_cast<u32>(std::min<size_t>(4096, bytes.size() - at));
            std::copy(bytes.data() + at, bytes.data() + at + n, chain->extend(n, TBUF_HERE));
        }
        file_->newWriteRequest(TfsWriteModeTruncateAndReplace, chain)->startRequest();
    }

    void onReadComplete(PiTfsFile*, u32, PoTbufChain* data) override { TbufChainDelete(data, TBUF_HERE); }
    void onReadError(PiTfsFile*, u32, TfsResult, const WChar*) override {}
    void onEndOfFile(PiTfsFile*) override {}
    void onWriteComplete(PiTfsFile*) override
    {
        release();
        PixTfsDirOpRequest* rename = owner_->fileSystem()->newTfsDirOpRequest(__FILE__, __LINE__);
        rename->setOpType(TfsDirOpTypeRename);
        rename->setName(temporary_.c_str());
        rename->setNewName(owner_->fileName().c_str());
        rename->setUser(update_);
        PixRequest* request = rename->request();
        delete this;
        request->startRequest();
    }
    void onWriteError(PiTfsFile*, u32, TfsResult, const WChar* details) override
    {
        ZLOG(sLog, 2, u"%s: could not write host database %s: %s\n", owner_->label().c_str(), temporary_.c_str(),
             details != nullptr ? details : u"");
        release();
        FileDnsUpdateRequest* update = update_;
        delete this;
        update->onWritten(u"could not write the host database");
    }
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

private:
    void release()
    {
        if (file_ != nullptr)
            file_->releaseTfsFile();
        file_ = nullptr;
    }

    FileDnsResolver* owner_;
    FileDnsUpdateRequest* update_;
    std::u16string temporary_;
    PiTfsFile* file_ = nullptr;
};

void FileDnsResolver::write(FileDnsUpdateRequest* update)
{
    std::u16string text;
    Tables& tables = SharedTables();
    for (const auto& entry : tables.addresses)
        for (InetAddr a : entry.second)
            if (a != 0)
                text += u"A \"" + entry.first + u"\" " + InetAddrString(a) + u"\n";
    for (const auto& entry : tables.roles)
        text += u"S \"" + entry.first + u"\" \"" + entry.second + u"\"\n";
    for (const auto& entry : tables.keys)
        text += u"C \"" + entry.second + u"\" \"" + entry.first + u"\"\n";
    if (fileSystem_ == nullptr) {
        update->onWritten(u"the hosts database has no file system");
        return;
    }
    std::string bytes;
    for (WChar c : text)
        bytes += static_cast<char>(c);  // each unit is one of the file's bytes or an ASCII update text
    auto* write = ZAMTA_NEW_TAG("FileDnsDatabaseWrite", SystemNew, false) DatabaseWrite(this, update);
    write->start(bytes);
}

void FileDnsResolver::onWriteComplete(PiTfsFile*) {}
void FileDnsResolver::onWriteError(PiTfsFile*, u32, TfsResult, const WChar*) {}

} // namespace

PoFileDnsResolver* NewFileDnsResolver() { return ZAMTA_NEW_TAG("FileDnsResolver", SystemNew, false) FileDnsResolver(); }

void FileDnsResolverClearTables()
{
    Tables& tables = SharedTables();
    tables.addresses.clear();
    tables.roles.clear();
    tables.keys.clear();
}
