/*
 * Collects lines of the log file that hold a search text into one block of text, reading the file
 * chunk by chunk from either end. startFilter picks the direction and first chunk, then loops over
 * a stdio stream or, for a file-system collection, requests one chunk at a time and continues in
 * the read callbacks. Both ways pass chunk_ to scan, which cuts it into lines for examine to test
 * and keep; advance moves to the next chunk. finish builds output_ and calls the sink, while
 * abandon discards everything. A set file_ marks a running file-system collection, during which
 * the search text and line count cannot change.
 */
#include "LogFilter/LogFilter.h"

#include "LogApi/LogSink.h"
#include "Tbuf/PoTbufChain.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t PathBytes = 4096;

// Lower case of a byte of 8-bit text: ASCII and the Latin-1 letters.
inline unsigned char Fold(unsigned char c)
{
    // Adding 32 turns 'A' into 'a' and 0xC0 into 0xE0. 0xD7 is the multiplication sign, not a
    // letter; folding it would give the division sign 0xF7.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<unsigned char>(c + 32);
    return c;
}

class LogFilter1 final : public LogFilter, public PixLogFilter, public PiTfsFileUser
{
public:
    // Set-up.
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    // The environment, file system and sink are borrowed: this class never deletes them, so they
    // must stay alive while set.
    void setFileSystem(PiTfsFileSystem* fileSystem) override { fileSystem_ = fileSystem; }
    PixLogFilter* logFilter() override { return this; }

    // PixLogFilter.
    bool setSearchText(const WChar* text, bool fromFirstMatch) override
    {
        if (busy())
            return false;
        foldedSearch_.clear();
        if (text) {
            // The search text gets the 8-bit form that LogConvertLine produces, so a unit above
            // 255 is searched for as its "0x%04x" text. Text beyond LogFilterSearchMax bytes is
            // cut off. An empty text acts like null and matches every line.
            char converted[LogFilterSearchMax + 1];
            LogConvertLine(text, converted, sizeof converted);
            foldedSearch_ = folded(converted);
        }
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
    // The pointer leads into output_, so it also becomes invalid when abandon runs through
    // stopOperating, clearConfiguredState or releaseResources.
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
        // The copy is limited to chunk_, which is empty once a collection has ended.
        const u32 length = std::min<u32>(TbufChainLength(data), static_cast<u32>(chunk_.size()));
        if (data)
            data->copyChainData(0, chunk_.data(), length);
        // Freed before the file_ test so that data arriving after the collection has ended is
        // released too.
        TbufChainDelete(data, TBUF_HERE);
        if (!file_)
            return;
        const bool passed = scan(length);
        if (passed || !advance())
            finish();
        else
            readDue_ = true;
        // When the read completes inside startRequest, the loop in issueReads is still running and
        // picks up readDue_ itself. Calling it here as well would nest one level deeper for each
        // chunk.
        if (!issuing_)
            issueReads();
    }
    void onReadError(PiTfsFile*, u32, TfsResult, const WChar*) override
    {
        pendingRead_ = nullptr;
        // A failed read still publishes the lines collected so far. After abandon file_ is null
        // and nothing is published.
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
    // Local collections never set file_, because they run to their end inside startFilter.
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
    // Add a run of a line's bytes; true when a finished line passed the maximum.
    bool pieceForwards(const char* from, const char* to, bool ended);
    bool pieceBackwards(const char* from, const char* to, bool ended);
    bool flushLine();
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
            // file_ is cleared before the release, so a callback made during it finds no running
            // collection.
            PiTfsFile* f = file_;
            file_ = nullptr;
            f->releaseTfsFile();
        }
        collected_.clear();
        spans_.clear();
        line_.clear();
        // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
        std::vector<char>().swap(chunk_);
        output_.clear();
        hasOutput_ = false;
    }

    PixEnvironment* environment_ = nullptr;
    PiTfsFileSystem* fileSystem_ = nullptr;
    PiTfsFile* file_ = nullptr;
    LogFilterResultSink* sink_ = nullptr;
    std::string foldedSearch_;
    bool fromFirstMatch_ = false;
    int maxLines_ = -LogFilterMaxLinesLimit;
    int count_ = 0;
    // 1 reads from the start of the file, -1 from its end.
    int direction_ = -1;
    s64 fileSize_ = 0;
    s64 offset_ = 0;
    s64 readLength_ = LogFilterReadGranularity;
    PixRequest* pendingRead_ = nullptr;
    bool local_ = true;
    // True while issueReads is looping.
    bool issuing_ = false;
    // Set when the chunk at offset_ still has to be requested.
    bool readDue_ = false;
    std::vector<char> chunk_;
    // The part of a line read so far that crosses a chunk's edge, in file order.
    std::string line_;
    // The collected lines' bytes in reading order, and each line's place in them.
    std::string collected_;
    // Offset and length rather than pointers, because collected_ may move its bytes as it grows.
    std::vector<std::pair<size_t, size_t>> spans_;
    std::string output_;
    bool hasOutput_ = false;
};

bool LogFilter1::startFilter(bool local)
{
    if (busy())
        return false;
    // The previous result is dropped before anything below can fail, so after a failed start
    // filteredText returns null.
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
        // ftell returns -1 on failure, which then counts as an empty file. The size is taken once,
        // so lines appended to the log during the collection are not read.
        fileSize_ = std::max<s64>(0, static_cast<s64>(std::ftell(stream)));
    } else {
        if (!fileSystem_)
            return false;
        file_ = fileSystem_->newFile(__FILE__, __LINE__);
        file_->setFileUser(this);
        std::u16string name;
        // The name is widened byte by byte. Without the cast a byte such as 0xE4 would become
        // 0xFFE4 where char is signed.
        for (const char* p = LogFileName(); *p; ++p)
            name += static_cast<unsigned char>(*p);
        file_->setName(name.c_str());
        fileSize_ = file_->size();
    }
    chunk_.assign(LogFilterReadGranularity, 0);
    line_.clear();
    collected_.clear();
    spans_.clear();
    // At most 1 MiB is reserved up front, however large the file; collected_ grows beyond that
    // only if the matches need it.
    collected_.reserve(static_cast<size_t>(std::min<s64>(fileSize_, 1 << 20)));
    spans_.reserve(static_cast<size_t>(std::min(std::abs(maxLines_), LogFilterMaxLinesLimit) + 1));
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
            // A failed seek leaves got at 0; scan then finds nothing and the loop moves on to the
            // next chunk.
            if (readLength_ > 0 && std::fseek(stream, static_cast<long>(offset_), SEEK_SET) == 0)
                got = std::fread(chunk_.data(), 1, static_cast<size_t>(readLength_), stream);
            if (scan(static_cast<u32>(got)) || !advance())
                break;
        }
        std::fclose(stream);
        finish();
        return true;
    }
    // An empty file has nothing to request, so no callback would come to finish the collection.
    if (fileSize_ == 0) {
        finish();
        return true;
    }
    readDue_ = true;
    issueReads();
    return true;
}

// Requests chunks one at a time. A read that completes inside startRequest sets readDue_ again and
// the loop goes round; otherwise the loop ends and onReadComplete calls this method later.
void LogFilter1::issueReads()
{
    issuing_ = true;
    while (readDue_ && file_) {
        readDue_ = false;
        // pendingRead_ is set before the start because the completion callback, which clears it,
        // may run inside startRequest. The file_ test in the loop stops it once finish or abandon
        // has run.
        pendingRead_ = file_->newReadRequest(TfsReadModeAtomic, static_cast<u32>(offset_), static_cast<u32>(readLength_));
        pendingRead_->startRequest();
    }
    issuing_ = false;
}

// With a granularity of G, a file of 2G + 10 bytes is read backwards at offsets G + 10, 10 and 0
// with lengths G, G and 10. Forwards the offsets are 0, G and 2G with the same lengths. The chunks
// never overlap, so no byte is examined twice.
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
        const char* at = data;
        const char* end = data + length;
        while (at < end) {
            // The bytes after the chunk's last line feed go in with ended false and wait in line_
            // for the next chunk.
            const char* nl = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
            if (pieceForwards(at, nl ? nl : end, nl != nullptr))
                return true;
            at = nl ? nl + 1 : end;
        }
        return false;
    }
    const char* at = data + length;
    while (at > data) {
        const char* nl = static_cast<const char*>(memrchr(data, '\n', static_cast<size_t>(at - data)));
        if (pieceBackwards(nl ? nl + 1 : data, at, nl != nullptr))
            return true;
        // The line feed itself is left out: the next search covers only the bytes before it.
        at = nl ? nl : data;
    }
    return false;
}

// Bytes [from, to) of a line read forwards; ended when a line feed follows them. A line that
// reaches the line buffer's size counts as a piece by itself.
bool LogFilter1::pieceForwards(const char* from, const char* to, bool ended)
{
    while (from < to) {
        // Between calls line_ is shorter than LogFilterLineMax, since a full one is flushed at
        // once. So room is never 0 and each pass consumes bytes.
        const size_t room = LogFilterLineMax - line_.size();
        const size_t n = std::min(room, static_cast<size_t>(to - from));
        // A full-size piece is examined where it lies, without a copy into line_. With a limit of
        // M, a line of 2M + 5 bytes in one chunk gives two such pieces and 5 bytes that go through
        // line_.
        if (line_.empty() && n == room) {
            from += n;
            if (examine(from - n, n))
                return true;
            continue;
        }
        line_.append(from, n);
        from += n;
        if (line_.size() == LogFilterLineMax && flushLine())
            return true;
    }
    if (!ended)
        return false;
    return flushLine();
}

// Bytes [from, to) in front of the line gathered so far, read backwards; ended when a line feed
// precedes them. Pieces of the line buffer's size are cut from the line's end.
bool LogFilter1::pieceBackwards(const char* from, const char* to, bool ended)
{
    while (from < to) {
        const size_t room = LogFilterLineMax - line_.size();
        const size_t n = std::min(room, static_cast<size_t>(to - from));
        if (line_.empty() && n == room) {
            to -= n;
            if (examine(to, n))
                return true;
            continue;
        }
        // Inserted at the front, because bytes read later in this direction stand earlier in the
        // file.
        line_.insert(0, to - n, n);
        to -= n;
        if (line_.size() == LogFilterLineMax && flushLine())
            return true;
    }
    if (!ended)
        return false;
    return flushLine();
}

bool LogFilter1::flushLine()
{
    const bool passed = examine(line_.data(), line_.size());
    line_.clear();
    return passed;
}

bool LogFilter1::examine(const char* line, size_t length)
{
    bool match = foldedSearch_.empty();
    if (!match && foldedSearch_.size() <= length) {
        const size_t n = foldedSearch_.size();
        const unsigned char first = static_cast<unsigned char>(foldedSearch_[0]);
        // Only the line's bytes are folded here; the search text was folded when it was set.
        // Searching "err" in "an Error" stops at position 3, where 'E' folds to 'e' and the next
        // two bytes agree.
        for (size_t at = 0; at + n <= length && !match; ++at) {
            if (Fold(static_cast<unsigned char>(line[at])) != first)
                continue;
            size_t k = 1;
            while (k < n && Fold(static_cast<unsigned char>(line[at + k])) ==
                                static_cast<unsigned char>(foldedSearch_[k]))
                ++k;
            match = k == n;
        }
    }
    if (match) {
        // Kept in reading order; finishing puts them in file order.
        spans_.emplace_back(collected_.size(), length);
        collected_.append(line, length);
        ++count_;
        if (fromFirstMatch_) {
            foldedSearch_.clear();
        }
    }
    return count_ > maxLines_;
}

// Runs at the end of both kinds of collection; a local one has no file_ to release.
void LogFilter1::finish()
{
    if (file_) {
        PiTfsFile* f = file_;
        file_ = nullptr;
        f->releaseTfsFile();
    }
    std::vector<char>().swap(chunk_);
    std::string().swap(line_);
    output_.clear();
    // One extra byte per span for the line feed added to it.
    output_.reserve(collected_.size() + spans_.size());
    auto add = [this](const std::pair<size_t, size_t>& span) {
        output_.append(collected_, span.first, span.second);
        output_ += '\n';
    };
    // A backward collection found the last line first, so walking its spans in reverse restores
    // file order: "c", "b", "a" becomes "a", "b", "c".
    if (direction_ > 0)
        std::for_each(spans_.begin(), spans_.end(), add);
    else
        std::for_each(spans_.rbegin(), spans_.rend(), add);
    std::string().swap(collected_);
    std::vector<std::pair<size_t, size_t>>().swap(spans_);
    hasOutput_ = true;
    // The sink is called last, with file_ null and hasOutput_ set, so inside the callback
    // filteredText already returns the new text.
    if (sink_)
        sink_->onFilteredText(output_.c_str(), static_cast<u32>(output_.size()));
}

}  // namespace

// The caller owns the new object. It needs setFileSystem before startFilter(false) can succeed; a
// local collection does not.
LogFilter* NewLogFilter()
{
    return new LogFilter1();
}
