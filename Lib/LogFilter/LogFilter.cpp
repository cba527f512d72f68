#include "LogFilter/LogFilter.h"

#include "LogApi/LogSink.h"
#include "Tbuf/PoTbufChain.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace {

constexpr size_t PathBytes = 4096;

// Lower case of a byte of 8-bit text: ASCII and the Latin-1 letters.
inline unsigned char Fold(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<unsigned char>(c + 32);
    return c;
}

class LogFilter1 final : public LogFilter, public PixLogFilter, public PiTfsFileUser
{
public:
    // Set-up.
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setFileSystem(PiTfsFileSystem* fileSystem) override { fileSystem_ = fileSystem; }
    PixLogFilter* logFilter() override { return this; }

    // PixLogFilter.
    bool setSearchText(const WChar* text, bool fromFirstMatch) override
    {
        if (busy())
            return false;
        search_.clear();
        if (text) {
            char converted[LogFilterSearchMax + 1];
            LogConvertLine(text, converted, sizeof converted);
            search_ = converted;
        }
        foldedSearch_ = folded(search_);
        fromFirstMatch_ = fromFirstMatch;
        return true;
    }
    bool setMaxLines(int count) override
    {
        if (busy())
            return false;
        maxLines_ = std::clamp(count, -LogFilterMaxLinesLimit, LogFilterMaxLinesLimit);
        return true;
    }
    void setResultSink(LogFilterResultSink* sink) override { sink_ = sink; }
    bool startFilter(bool local) override;
    const char* filteredText(u32* length) override
    {
        if (length)
            *length = hasOutput_ ? static_cast<u32>(output_.size()) : 0;
        return hasOutput_ ? output_.c_str() : nullptr;
    }

    // Run modes.
    void stopOperating() override { abandon(); }
    void clearConfiguredState() override
    {
        abandon();
        environment_ = nullptr;
        fileSystem_ = nullptr;
        sink_ = nullptr;
        search_.clear();
        foldedSearch_.clear();
        fromFirstMatch_ = false;
        maxLines_ = -LogFilterMaxLinesLimit;
        local_ = true;
    }
    void releaseResources() override { abandon(); }

    // PiTfsFileUser: the reads of a file-system collection.
    void onReadComplete(PiTfsFile*, u32, PoTbufChain* data) override
    {
        pendingRead_ = nullptr;
        const u32 length = std::min<u32>(TbufChainLength(data), static_cast<u32>(chunk_.size()));
        if (data)
            data->copyChainData(0, chunk_.data(), length);
        TbufChainDelete(data, TBUF_HERE);
        if (!file_)
            return;
        const bool passed = scan(length);
        if (passed || !advance())
            finish();
        else
            readDue_ = true;
        if (!issuing_)
            issueReads();
    }
    void onReadError(PiTfsFile*, u32, TfsResult, const WChar*) override
    {
        pendingRead_ = nullptr;
        if (file_)
            finish();
    }
    void onEndOfFile(PiTfsFile*) override
    {
        pendingRead_ = nullptr;
        if (file_)
            finish();
    }
    void onWriteComplete(PiTfsFile*) override {}
    void onWriteError(PiTfsFile*, u32, TfsResult, const WChar*) override {}
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

private:
    bool busy() const { return file_ != nullptr; }
    static std::string folded(const std::string& text)
    {
        std::string out = text;
        for (char& c : out)
            c = static_cast<char>(Fold(static_cast<unsigned char>(c)));
        return out;
    }

    // Scans the chunk's first length bytes; true when the maximum is passed.
    bool scan(u32 length);
    // Adds one byte in reading order; true when a finished line passed the maximum.
    bool take(char c);
    bool examine(const char* line, size_t length);
    // Moves to the next chunk; false when there is none.
    bool advance();
    void issueReads();
    void finish();
    // Ends a running collection without a result and frees what it holds.
    void abandon()
    {
        if (pendingRead_) {
            PixRequest* r = pendingRead_;
            pendingRead_ = nullptr;
            r->cancelRequest();
        }
        if (file_) {
            PiTfsFile* f = file_;
            file_ = nullptr;
            f->releaseTfsFile();
        }
        lines_.clear();
        line_.clear();
        std::vector<char>().swap(chunk_);
        output_.clear();
        hasOutput_ = false;
    }

    PixEnvironment* environment_ = nullptr;
    PiTfsFileSystem* fileSystem_ = nullptr;
    PiTfsFile* file_ = nullptr;
    LogFilterResultSink* sink_ = nullptr;
    std::string search_;
    std::string foldedSearch_;
    bool fromFirstMatch_ = false;
    int maxLines_ = -LogFilterMaxLinesLimit;
    int count_ = 0;
    int direction_ = -1;
    s64 fileSize_ = 0;
    s64 offset_ = 0;
    s64 readLength_ = LogFilterReadGranularity;
    PixRequest* pendingRead_ = nullptr;
    bool local_ = true;
    bool issuing_ = false;
    bool readDue_ = false;
    std::vector<char> chunk_;
    // The line being assembled: forwards its bytes in order, backwards in reverse order.
    std::string line_;
    std::deque<std::string> lines_;
    std::string output_;
    bool hasOutput_ = false;
};

bool LogFilter1::startFilter(bool local)
{
    if (busy())
        return false;
    output_.clear();
    hasOutput_ = false;
    local_ = local;
    std::FILE* stream = nullptr;
    if (local) {
        char path[PathBytes];
        if (!LogFilePath(ZamtaRootPath(), LogFileName(), path, sizeof path))
            return false;
        stream = std::fopen(path, "rb");
        if (!stream)
            return false;
        std::fseek(stream, 0, SEEK_END);
        fileSize_ = std::max<s64>(0, static_cast<s64>(std::ftell(stream)));
    } else {
        if (!fileSystem_)
            return false;
        file_ = fileSystem_->newFile(__FILE__, __LINE__);
        file_->setFileUser(this);
        std::u16string name;
        for (const char* p = LogFileName(); *p; ++p)
            name += static_cast<unsigned char>(*p);
        file_->setName(name.c_str());
        fileSize_ = file_->size();
    }
    chunk_.assign(LogFilterReadGranularity, 0);
    line_.clear();
    lines_.clear();
    count_ = 0;
    readLength_ = std::min<s64>(LogFilterReadGranularity, fileSize_);
    if (maxLines_ < 0) {
        direction_ = -1;
        maxLines_ = -maxLines_;
        offset_ = fileSize_ - readLength_;
    } else {
        direction_ = 1;
        offset_ = 0;
    }
    if (local) {
        for (;;) {
            size_t got = 0;
            if (readLength_ > 0 && std::fseek(stream, static_cast<long>(offset_), SEEK_SET) == 0)
                got = std::fread(chunk_.data(), 1, static_cast<size_t>(readLength_), stream);
            if (scan(static_cast<u32>(got)) || !advance())
                break;
        }
        std::fclose(stream);
        finish();
        return true;
    }
    if (fileSize_ == 0) {
        finish();
        return true;
    }
    readDue_ = true;
    issueReads();
    return true;
}

void LogFilter1::issueReads()
{
    issuing_ = true;
    while (readDue_ && file_) {
        readDue_ = false;
        pendingRead_ = file_->newReadRequest(TfsReadModeAtomic, static_cast<u32>(offset_), static_cast<u32>(readLength_));
        pendingRead_->startRequest();
    }
    issuing_ = false;
}

bool LogFilter1::advance()
{
    if (direction_ < 0) {
        if (offset_ <= 0)
            return false;
        readLength_ = std::min<s64>(LogFilterReadGranularity, offset_);
        offset_ -= readLength_;
        return true;
    }
    offset_ += readLength_;
    if (offset_ >= fileSize_)
        return false;
    readLength_ = std::min<s64>(LogFilterReadGranularity, fileSize_ - offset_);
    return true;
}

bool LogFilter1::scan(u32 length)
{
    const char* data = chunk_.data();
    if (direction_ > 0) {
        for (u32 i = 0; i < length; ++i)
            if (take(data[i]))
                return true;
    } else {
        for (u32 i = length; i-- > 0;)
            if (take(data[i]))
                return true;
    }
    return false;
}

bool LogFilter1::take(char c)
{
    if (c != '\n') {
        line_ += c;
        // A line longer than the line buffer counts as pieces of its size.
        if (line_.size() < LogFilterLineMax)
            return false;
    }
    // Backwards the line was gathered from its end.
    if (direction_ < 0)
        std::reverse(line_.begin(), line_.end());
    const bool passed = examine(line_.data(), line_.size());
    line_.clear();
    return passed;
}

bool LogFilter1::examine(const char* line, size_t length)
{
    bool match = foldedSearch_.empty();
    if (!match && foldedSearch_.size() <= length) {
        const size_t n = foldedSearch_.size();
        for (size_t at = 0; at + n <= length && !match; ++at) {
            size_t k = 0;
            while (k < n && Fold(static_cast<unsigned char>(line[at + k])) ==
                                static_cast<unsigned char>(foldedSearch_[k]))
                ++k;
            match = k == n;
        }
    }
    if (match) {
        if (direction_ > 0)
            lines_.emplace_back(line, length);
        else
            lines_.emplace_front(line, length);
        ++count_;
        if (fromFirstMatch_) {
            search_.clear();
            foldedSearch_.clear();
        }
    }
    return count_ > maxLines_;
}

void LogFilter1::finish()
{
    if (file_) {
        PiTfsFile* f = file_;
        file_ = nullptr;
        f->releaseTfsFile();
    }
    size_t total = 0;
    for (const std::string& l : lines_)
        total += l.size() + 1;
    std::vector<char>().swap(chunk_);
    std::string().swap(line_);
    output_.clear();
    output_.reserve(total);
    while (!lines_.empty()) {
        output_ += lines_.front();
        output_ += '\n';
        lines_.pop_front();
    }
    hasOutput_ = true;
    if (sink_)
        sink_->onFilteredText(output_.c_str(), static_cast<u32>(output_.size()));
}

}  // namespace

LogFilter* NewLogFilter()
{
    return new LogFilter1();
}
