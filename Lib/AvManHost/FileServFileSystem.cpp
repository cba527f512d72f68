// The file service as a file system for in-process callers.
#include "AvManHost/FileServFileSystem.h"

#include "AvMan/PixAvManSession.h"
#include "AvManClient/PoxAvMan.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"FileServ");

class FileServFile;

// The untyped answers go the typed ways.
class TypedRequester : public PixAvManRequester
{
public:
    void onAvManRequestResult(PoTbufChain* answer, int final) override
    {
        if (final)
            onAvManResult(answer, AvManResultNone);
        else
            onAvManPartialResult(answer, AvManResultNone);
    }

protected:
    ~TypedRequester() = default;
};

// One read or write of a file, run as a request to the service.
class FileServFileRequest final : public PixRequest, public TypedRequester
{
public:
    FileServFileRequest(PixAvManRequestHandler* handler, FileServFile* file, bool read, TfsReadMode readMode,
                        u32 offset, TfsWriteMode writeMode, PoTbufChain* data)
        : handler_(handler), file_(file), read_(read), readMode_(readMode), offset_(offset), writeMode_(writeMode),
          data_(data)
    {
    }
    void startRequest() override;
    void cancelRequest() override
    {
        handler_->cancelAvManRequest(this);
        delete this;
    }

    void onAvManResult(PoTbufChain* answer, int type) override;
    void onAvManPartialResult(PoTbufChain* answer, int type) override;
    void onAvManRequestError(const WChar* text, int, int) override;

private:
    ~FileServFileRequest();

    PixAvManRequestHandler* handler_;
    FileServFile* file_;
    bool read_;
    TfsReadMode readMode_;
    u32 offset_;
    TfsWriteMode writeMode_;
    PoTbufChain* data_;
    PoxHttpQuery query_;
};

class FileServFile final : public PiTfsFile
{
public:
    explicit FileServFile(PixAvManRequestHandler* handler) : handler_(handler) {}

    void setFileUser(PiTfsFileUser* user) override { user_ = user; }
    void setName(const WChar* name) override { name_ = name != nullptr ? name : u""; }
    const WChar* fileName() override { return name_.c_str(); }
    void setAuthDoid(u64 doid) override { authDoid_ = doid; }
    void setCacheTimeout(double) override {}
    void useDownloadManager() override {}
    void setAnticipatoryFlag() override {}
    void setTbufSink(PiTbufSink*) override {}
    u32 size() override { return 0; }
    PixRequest* newReadRequest(TfsReadMode mode, u32 offset, u32) override
    {
        return new FileServFileRequest(handler_, this, true, mode, offset, TfsWriteModeNull, nullptr);
    }
    PixRequest* newWriteRequest(TfsWriteMode mode, PoTbufChain* data) override
    {
        return new FileServFileRequest(handler_, this, false, TfsReadModeNull, 0, mode, data);
    }
    PixRequest* newCacheInvalidateRequest() override { return nullptr; }
    // Requests still running (a continuous read runs until cancelled) end with the file.
    void releaseTfsFile() override
    {
        while (!running_.empty())
            running_.back()->cancelRequest();
        delete this;
    }

    PiTfsFileUser* user() const { return user_; }
    void started(FileServFileRequest* r) { running_.push_back(r); }
    void ended(FileServFileRequest* r) { std::erase(running_, r); }
    u64 authDoid() const { return authDoid_; }
    const std::u16string& name() const { return name_; }

private:
    PixAvManRequestHandler* handler_;
    PiTfsFileUser* user_ = nullptr;
    std::u16string name_;
    u64 authDoid_ = 0;
    std::vector<FileServFileRequest*> running_;
};

FileServFileRequest::~FileServFileRequest()
{
    if (data_ != nullptr)
        TbufChainDelete(data_, TBUF_HERE);
    file_->ended(this);
}

void FileServFileRequest::startRequest()
{
    int method = 1;
    if (read_) {
        if (readMode_ == TfsReadModeContinuous)
            query_.setNumericValue(u"contread", 1, true);
        if (offset_ != 0)
            query_.setNumericValue(u"tfsoffset", offset_, true);
    } else {
        method = writeMode_ == TfsWriteModeTruncateAndReplace ? 2 : 3;
    }
    PoTbufChain* body = data_;
    data_ = nullptr;
    file_->started(this);
    handler_->startAvManRequest(file_->authDoid(), method, file_->name().c_str(), &query_, body, this);
}

void FileServFileRequest::onAvManResult(PoTbufChain* answer, int)
{
    FileServFile* file = file_;
    PiTfsFileUser* user = file->user();
    const bool read = read_;
    const bool continuous = readMode_ == TfsReadModeContinuous;
    const u32 offset = offset_;
    delete this;
    if (user == nullptr) {
        TbufChainDelete(answer, TBUF_HERE);
        return;
    }
    if (!read) {
        TbufChainDelete(answer, TBUF_HERE);
        user->onWriteComplete(file);
        return;
    }
    user->onReadComplete(file, offset, answer);
    if (continuous)
        user->onEndOfFile(file);
}

void FileServFileRequest::onAvManPartialResult(PoTbufChain* answer, int)
{
    PiTfsFileUser* user = file_->user();
    if (!read_ || readMode_ != TfsReadModeContinuous || user == nullptr) {
        TbufChainDelete(answer, TBUF_HERE);
        return;
    }
    user->onReadComplete(file_, offset_, answer);
    user->onEndOfFile(file_);
}

void FileServFileRequest::onAvManRequestError(const WChar* text, int, int)
{
    FileServFile* file = file_;
    PiTfsFileUser* user = file->user();
    const bool read = read_;
    const u32 offset = offset_;
    delete this;
    if (user == nullptr)
        return;
    if (read)
        user->onReadError(file, offset, TfsResultHardError, text);
    else
        user->onWriteError(file, offset, TfsResultHardError, text);
}

// A directory operation, run as a GET with its query key.
class FileServDirOp final : public PixTfsDirOpRequest, public PixRequest, public TypedRequester
{
public:
    explicit FileServDirOp(PixAvManRequestHandler* handler) : handler_(handler) {}
    void setName(const WChar* name) override { name_ = name != nullptr ? name : u""; }
    void setNewName(const WChar*) override {}
    void setTimes(u32, u32) override {}
    void setUser(PixTfsDirUser* user) override { user_ = user; }
    void setOpType(TfsDirOpType type) override { type_ = type; }
    void setAuthDoid(u64 doid) override { authDoid_ = doid; }
    PixRequest* request() override { return this; }

    void startRequest() override
    {
        const WChar* key = type_ == TfsDirOpTypeMkdir    ? u"tfsmkdir"
                           : type_ == TfsDirOpTypeRmdir  ? u"tfsrmdir"
                           : type_ == TfsDirOpTypeUnlink ? u"tfsunlink"
                           : type_ == TfsDirOpTypeTmpfile ? u"tfstmpfile"
                                                          : nullptr;
        if (key == nullptr) {
            if (user_ != nullptr)
                user_->onTfsDirOpError(this, u"unsupported directory operation");
            delete this;
            return;
        }
        query_.setNumericValue(key, 1, true);
        handler_->startAvManRequest(authDoid_, 1, name_.c_str(), &query_, nullptr, this);
    }
    void cancelRequest() override
    {
        handler_->cancelAvManRequest(this);
        delete this;
    }

    void onAvManResult(PoTbufChain* answer, int) override
    {
        TbufChainDelete(answer, TBUF_HERE);
        if (user_ != nullptr)
            user_->onTfsDirOpComplete(this, name_.c_str());
        delete this;
    }
    void onAvManPartialResult(PoTbufChain* answer, int) override
    {
        TbufChainDelete(answer, TBUF_HERE);
        delete this;
    }
    void onAvManRequestError(const WChar* text, int, int) override
    {
        if (user_ != nullptr)
            user_->onTfsDirOpError(this, text != nullptr ? text : u"");
        delete this;
    }

private:
    ~FileServDirOp() = default;

    PixAvManRequestHandler* handler_;
    PixTfsDirUser* user_ = nullptr;
    std::u16string name_;
    TfsDirOpType type_ = TfsDirOpTypeNull;
    u64 authDoid_ = 0;
    PoxHttpQuery query_;
};

class FileServFileSystem final : public PoxFileServFileSystem, public PiTfsFileSystem
{
public:
    explicit FileServFileSystem(PixAvManRequestHandler* handler) : handler_(handler) {}

    PiTfsFileSystem* fileSystem() override { return this; }
    void deleteMe() override { delete this; }

    void setEventQueue(PiEventQueue*) override {}
    PiTfsFile* newFile(const char*, int) override { return new FileServFile(handler_); }
    PixTfsStatRequest* newTfsStatRequest(const char*, int) override { return nullptr; }
    PixTfsDirListRequest* newTfsDirListRequest(const char*, int) override { return nullptr; }
    PixTfsDirOpRequest* newTfsDirOpRequest(const char*, int) override { return new FileServDirOp(handler_); }
    void cacheInvalidate(const WChar*) override {}
    bool removeFile(const WChar*) override
    {
        ZLOG(sLog, 3, u"FileServ::removeFile - not implemented.\n");
        return false;
    }
    TfsResult mkdir(const WChar*) override { return TfsResultHardError; }
    void setRoot(const WChar*) override {}
    const WChar* getRoot() override { return nullptr; }

private:
    PixAvManRequestHandler* handler_;
};

}  // namespace

PoxFileServFileSystem* NewFileServFileSystem(PixAvManRequestHandler* handler)
{
    return new FileServFileSystem(handler);
}
