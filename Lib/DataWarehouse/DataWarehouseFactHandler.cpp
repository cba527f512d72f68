#include "DataWarehouse/DataWarehouseFactHandler.h"

#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Fact/FactDatagram.h"
#include "Fact/PoxFactMan.h"
#include "Http/HttpText.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "Os/OsClock.h"
#include "Tbuf/PoTbufChain.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "TimeApi/TimeClock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>

namespace {

LogFacilityHandle sLog(u"DataWarehouse");

// Characters that wait before a write starts.
constexpr size_t WriteThreshold = 128;

std::u16string Widen(const char* text)
{
    return HttpFromLatin1(text, std::strlen(text));
}

std::u16string EnvText(const char* name, bool* set)
{
    const char* value = std::getenv(name);
    *set = value != nullptr;
    if (value == nullptr)
        return {};
    return HttpFromUtf8(value);
}

bool IsNumberChar(char16_t c)
{
    return (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

// "code,doid,x,y,z" as a data-warehouse sender writes it.
bool IsSenderText(const std::u16string& text)
{
    int fields = 1;
    bool fieldHasChars = false;
    for (char16_t c : text) {
        if (c == u',') {
            if (!fieldHasChars)
                return false;
            ++fields;
            fieldHasChars = false;
        } else if (IsNumberChar(c)) {
            fieldHasChars = true;
        } else {
            return false;
        }
    }
    return fields == 5 && fieldHasChars;
}

// A chain of the bytes (null for none).
PoTbufChain* BytesToChain(const std::string& bytes)
{
    constexpr size_t Piece = 32768;
    PoTbufChain* chain = nullptr;
    for (size_t at = 0; at < bytes.size(); at += Piece) {
        const size_t n = std::min(Piece, bytes.size() - at);
        PoTbufChain* piece = PoTbufChain::fromTbuf(FactBytesToTbuf(reinterpret_cast<const u8*>(bytes.data()) + at, n));
        if (chain == nullptr)
            chain = piece;
        else
            chain->append(piece);
    }
    return chain;
}

class DataWarehouseFactHandler final : public PoxDataWarehouseFactHandler, private PixFactSink, private PiTfsFileUser
{
public:
    void registerWith(PoxFactMan* receiver) override
    {
        receiver->addFactHandler(DataWarehouseFactSenderIdentifierStr().chars(), this);
    }
    void setFileSystem(PiTfsFileSystem* fileSystem) override
    {
        retireCurrent();
        fileSystem_ = fileSystem;
        openToday();
    }
    PixFactSink* factSink() override { return this; }
    void setTimeClock(PiTimeClock* clock) override { clock_ = clock; }
    void deleteMe() override
    {
        deleting_ = true;
        ++busy_;
        retireCurrent();
        --busy_;
        deleteIfDone();
    }

private:
    struct DayFile
    {
        PiTfsFile* file = nullptr;
        int year = 0;
        int month = 0;
        int day = 0;
        std::u16string lines;
        bool writing = false;
        bool retiring = false;
    };

    double now() { return (clock_ != nullptr ? clock_ : PlatformDefaultTimeClock())->time(); }

    bool today(OsLocalTimeFields* fields)
    {
        const double t = now();
        return OsLocalTime(t > 0 ? static_cast<u64>(t) : 0, fields);
    }

    void onFact(const WChar*, u64 src, const WChar* handler, PoxHttpQuery* query) override
    {
        if (deleting_)
            return;
        OsLocalTimeFields date{};
        const bool dated = today(&date);
        if (current_ != nullptr && dated &&
            (current_->year != date.year || current_->month != date.month + 1 || current_->day != date.day))
            retireCurrent();
        if (current_ == nullptr)
            openToday();
        if (current_ == nullptr)
            return;

        char time[64];
        std::snprintf(time, sizeof time, "%f,", now());
        std::u16string line = u"\"";
        line += HostAddrString(src, true);
        line += u"\",";
        line += DataWarehouseHandlerField(handler);
        line += u",";
        line += Widen(time);
        line += query != nullptr ? query->queryString() : u"";
        line += u"\n";
        current_->lines += line;
        if (!current_->writing && current_->lines.size() > WriteThreshold)
            write(current_);
    }

    void openToday()
    {
        if (fileSystem_ == nullptr || deleting_)
            return;
        OsLocalTimeFields date{};
        if (!today(&date))
            return;
        files_.emplace_back();
        DayFile* df = &files_.back();
        df->year = date.year;
        df->month = date.month + 1;
        df->day = date.day;
        df->file = fileSystem_->newFile(__FILE__, __LINE__);
        df->file->setName((u"/" + DataWarehouseFactFileName(df->year, df->month, df->day)).c_str());
        df->file->setFileUser(this);
        current_ = df;
    }

    // The current file writes what it holds and goes once its writes have ended.
    void retireCurrent()
    {
        DayFile* df = current_;
        current_ = nullptr;
        if (df == nullptr)
            return;
        df->retiring = true;
        if (df->writing)
            return;
        if (df->lines.empty())
            release(df);
        else
            write(df);  // its end releases the file
    }

    // Starts a write of the waiting lines (none waiting: nothing). The callbacks may come before
    // startRequest returns and may release df.
    void write(DayFile* df)
    {
        if (df->lines.empty())
            return;
        std::string bytes = FactUtf8(df->lines.c_str());
        df->lines.clear();
        df->writing = true;
        PixRequest* request = df->file->newWriteRequest(TfsWriteModeAppend, BytesToChain(bytes));
        request->startRequest();
    }

    void release(DayFile* df)
    {
        df->file->releaseTfsFile();
        for (auto it = files_.begin(); it != files_.end(); ++it) {
            if (&*it == df) {
                files_.erase(it);
                break;
            }
        }
    }

    void deleteIfDone()
    {
        if (deleting_ && busy_ == 0 && files_.empty())
            delete this;
    }

    DayFile* find(PiTfsFile* file)
    {
        for (DayFile& df : files_) {
            if (df.file == file)
                return &df;
        }
        return nullptr;
    }

    void writeEnded(PiTfsFile* file)
    {
        DayFile* df = find(file);
        if (df == nullptr)
            return;
        df->writing = false;
        if (!df->retiring)
            return;
        write(df);
        if (!df->writing) {
            release(df);
            deleteIfDone();
        }
    }

    void onWriteComplete(PiTfsFile* file) override { writeEnded(file); }
    void onWriteError(PiTfsFile* file, u32, TfsResult, const WChar* details) override
    {
        ZLOG(sLog, 4, u"DataWarehouseFactHandler::onWriteError - %s\n", details != nullptr ? details : u"");
        writeEnded(file);
    }
    void onReadComplete(PiTfsFile*, u32, PoTbufChain* data) override
    {
        if (data != nullptr)
            data->deleteMe(__FILE__, __LINE__);
    }
    void onReadError(PiTfsFile*, u32, TfsResult, const WChar*) override {}
    void onEndOfFile(PiTfsFile*) override {}
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

    PiTfsFileSystem* fileSystem_ = nullptr;
    PiTimeClock* clock_ = nullptr;
    std::list<DayFile> files_;
    DayFile* current_ = nullptr;
    bool deleting_ = false;
    // Inside deleteMe (callbacks must not delete the handler yet).
    int busy_ = 0;
};

} // namespace

PoxDataWarehouseFactHandler* NewDataWarehouseFactHandler()
{
    return new DataWarehouseFactHandler;
}

std::u16string DataWarehouseFactFileName(int year, int month, int day)
{
    bool prefixSet = false;
    bool suffixSet = false;
    std::u16string prefix = EnvText("ZAMTADATAWAREHOUSEFACTFILEPREFIX", &prefixSet);
    std::u16string suffix = EnvText("ZAMTADATAWAREHOUSEFACTFILESUFFIX", &suffixSet);
    if (!prefixSet || !suffixSet) {
        prefix = u"datawarehouse";
        suffix = u"txt";
    }
    char date[64];
    std::snprintf(date, sizeof date, ".%.04d%.02d%.02d.", year, month, day);
    return prefix + Widen(date) + suffix;
}

std::u16string DataWarehouseHandlerField(const WChar* text)
{
    std::u16string in = text != nullptr ? text : u"";
    while (!in.empty() && (in.back() == u'\n' || in.back() == u'\0'))
        in.pop_back();
    if (IsSenderText(in))
        return in;
    std::u16string out;
    for (char16_t c : in) {
        switch (c) {
        case u'\\':
            out += u"\\\\";
            break;
        case u'"':
            out += u"\\\"";
            break;
        case u',':
            out += u"\\,";
            break;
        case u'\n':
            out += u"\\n";
            break;
        case u'\r':
            out += u"\\r";
            break;
        case u'\t':
            out += u"\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(c));
                out += Widen(hex);
            } else {
                out += c;
            }
        }
    }
    return out;
}
