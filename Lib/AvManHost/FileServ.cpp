#include "AvManHost/FileServ.h"

#include "AvManHost/FileServPath.h"

#include "AvMan/PixAvManSession.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "Html/PoxHtmlPageBuilder.h"
#include "Http/HttpText.h"
#include "HttpQuery/PixStringMap.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "TfsApi/PiTfsFileSystem.h"

#include <map>
#include <memory>
#include <string>

namespace {

LogFacilityHandle sLog(u"FileServ");

using Text = std::u16string;

Text Number(u64 n)
{
    Text out;
    do {
        out.insert(out.begin(), static_cast<char16_t>(u'0' + n % 10));
        n /= 10;
    } while (n);
    return out;
}

PoTbufChain* WideChain(const Text& text)
{
    return HttpChainFromBytes(text.data(), text.size() * sizeof(char16_t));
}

class FileServ;

class FileServSession final : public PiTfsFileUser, public PixTfsDirUser, public PixDobHomeRequester
{
public:
    FileServSession(FileServ* owner, u64 authDoid, FileServPlan plan, Text localName, PiTfsFileSystem* tfs,
                    PoTbufChain* body, PixAvManRequester* resultUser)
        : owner_(owner), authDoid_(authDoid), plan_(std::move(plan)), localName_(std::move(localName)), tfs_(tfs),
          body_(body), resultUser_(resultUser)
    {
    }
    ~FileServSession()
    {
        if (homeRequest_)
            homeRequest_->cancelRequest();
        if (file_)
            file_->releaseTfsFile();
        if (dirRequest_)
            dirRequest_->cancelRequest();
        TbufChainDelete(body_, TBUF_HERE);
        TbufChainDelete(data_, TBUF_HERE);
    }

    // Finds the owner's home first when the path is a user folder.
    void go();
    void onDobHomeResult(PixTaskRequest*, u64 doid, u64 homeHostAddr) override;
    void onDobHomeError(PixTaskRequest*, u64 doid, const WChar* text) override;
    // Drops the result user: no answer goes out after a cancel.
    void cancel() { resultUser_ = nullptr; }

    // PiTfsFileUser
    void onReadComplete(PiTfsFile*, u32, PoTbufChain* data) override;
    void onReadError(PiTfsFile*, u32, TfsResult, const WChar* details) override;
    void onEndOfFile(PiTfsFile*) override;
    void onWriteComplete(PiTfsFile*) override;
    void onWriteError(PiTfsFile*, u32, TfsResult, const WChar* details) override;
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

    // PixTfsDirUser
    void onTfsStatComplete(PixTfsStatRequest*, TfsStatBuf stat) override;
    void onTfsStatError(PixTfsStatRequest*, TfsStatErrorCode, const WChar* details) override;
    void onTfsDirListPartial(PixTfsDirListRequest*, const TfsDirectoryEntry* entries, u32 count) override;
    void onTfsDirListError(PixTfsDirListRequest*, const WChar* details) override;
    void onTfsDirOpComplete(PixTfsDirOpRequest*, const WChar* name) override;
    void onTfsDirOpError(PixTfsDirOpRequest*, const WChar* details) override;

private:
    void answer(PoTbufChain* chain, int type);
    void answerText(const Text& text) { answer(WideChain(text), AvManResultText); }
    void fail(const Text& text);
    void startFile();
    void startOperation();

    FileServ* owner_;
    u64 authDoid_;
    FileServPlan plan_;
    Text localName_;
    PiTfsFileSystem* tfs_;
    PoTbufChain* body_;
    PixAvManRequester* resultUser_;
    PiTfsFile* file_ = nullptr;
    PixRequest* dirRequest_ = nullptr;
    PixTaskRequest* homeRequest_ = nullptr;
    PoTbufChain* data_ = nullptr;
    bool sentPartial_ = false;
    Text listing_;
};

class FileServ final : public PoxFileServ
{
public:
    void setName(const WChar* name) override { name_ = name ? name : u""; }
    void setUsrRoot(const WChar* root) override { usrRoot_ = root ? root : u""; }
    void setResourcesRoot(const WChar* root) override { resourcesRoot_ = root ? root : u""; }
    void setLocalTfs(PiTfsFileSystem* tfs) override { localTfs_ = tfs; }
    void setUserTfs(PiTfsFileSystem* tfs) override { userTfs_ = tfs; }
    void setCacheTimeout(double seconds) override { cacheTimeout_ = seconds; }
    void setAvMan(PoxAvMan* host) override { host_ = host; }
    void setForwardTfs(PiTfsFileSystem* tfs) override { forwardTfs_ = tfs; }
    void setDobHomeService(PixDobHomeService* service) override { homes_ = service; }
    void setRunMode(int mode) override;
    int runMode() override { return runMode_; }
    int numSessions() override { return static_cast<int>(sessions_.size()); }
    void deleteMe() override
    {
        sessions_.clear();
        delete this;
    }

    void startAvManRequest(u64 authDoid, int method, const WChar* command, PixStringMap* query, PoTbufChain* body,
                           PixAvManRequester* resultUser) override;
    void cancelAvManRequest(PixAvManRequester* resultUser) override;

    // Ends the session of this result user (after its final answer).
    void finish(PixAvManRequester* resultUser) { sessions_.erase(resultUser); }
    const Text& name() const { return name_; }
    double cacheTimeout() const { return cacheTimeout_; }
    PixDobHomeService* homes() const { return homes_; }
    PoxAvMan* host() const { return host_; }
    PiTfsFileSystem* forwardTfs() const { return forwardTfs_; }

private:
    Text name_;
    Text usrRoot_;
    Text resourcesRoot_;
    PiTfsFileSystem* localTfs_ = nullptr;
    PiTfsFileSystem* userTfs_ = nullptr;
    double cacheTimeout_ = -1.0;
    PoxAvMan* host_ = nullptr;
    PiTfsFileSystem* forwardTfs_ = nullptr;
    PixDobHomeService* homes_ = nullptr;
    int runMode_ = 1;
    std::map<PixAvManRequester*, std::unique_ptr<FileServSession>> sessions_;
};

void FileServ::setRunMode(int mode)
{
    if (mode == runMode_)
        return;
    runMode_ = mode;
    if (mode == 3) {
        if (host_) {
            host_->setAvManSessionFactory(u"", static_cast<PixAvManRequestHandler*>(this));
            host_->setDoidRootOnly(u"", false);
            host_->setAllowDoidNull(u"", true);
            host_->setHideTopLevelPage(u"", false);
            // Servers reach it, and it changes files.
            host_->setLocalOnly(u"", false);
            host_->setStateChanging(u"", true);
        }
        return;
    }
    sessions_.clear();
    usrRoot_.clear();
    resourcesRoot_.clear();
    localTfs_ = userTfs_ = forwardTfs_ = nullptr;
    host_ = nullptr;
    homes_ = nullptr;
    cacheTimeout_ = -1.0;
}

void FileServ::startAvManRequest(u64 authDoid, int method, const WChar* command, PixStringMap* query,
                                 PoTbufChain* body, PixAvManRequester* resultUser)
{
    FileServPlan plan;
    const auto lookup = [query](const WChar* key) -> const WChar* { return query ? query->value(key) : nullptr; };
    if (!FileServReadRequest(authDoid, method, command, lookup, &plan)) {
        if (plan.error == FileServInvalidPath)
            ZLOG(sLog, 4, u"tag=63aa2536 FileServ::checkPathValidity: error, invalid path \"%s\", .. is not allowed\n",
                 plan.path.c_str());
        else if (!plan.reason.empty())
            ZLOG(sLog, 4, u"%s: %s\n", name_.c_str(), HttpFromUtf8(plan.reason).c_str());
        TbufChainDelete(body, TBUF_HERE);
        resultUser->onAvManRequestError(plan.error.c_str(), -1, 0);
        return;
    }
    const bool usr = plan.path.rfind(u"/usr/", 0) == 0;
    PiTfsFileSystem* tfs = usr ? userTfs_ : localTfs_;
    const Text& root = plan.root == FileServRoot::Resources ? resourcesRoot_ : usrRoot_;
    if (!tfs) {
        TbufChainDelete(body, TBUF_HERE);
        resultUser->onAvManRequestError(u"unable to fulfill request", -1, 0);
        return;
    }
    Text localName = root + plan.path;
    auto session = std::make_unique<FileServSession>(this, authDoid, std::move(plan), std::move(localName), tfs, body,
                                                     resultUser);
    FileServSession* s = session.get();
    sessions_[resultUser] = std::move(session);
    s->go();
}

void FileServ::cancelAvManRequest(PixAvManRequester* resultUser)
{
    auto it = sessions_.find(resultUser);
    if (it == sessions_.end()) {
        ZLOG(sLog, 4, u"FileServ::onAvManRequestCancelled Did NOT find session for requester 0x%x\n",
             static_cast<u32>(reinterpret_cast<uintptr_t>(resultUser)));
        return;
    }
    it->second->cancel();
    sessions_.erase(it);
}

void FileServSession::answer(PoTbufChain* chain, int type)
{
    PixAvManRequester* user = resultUser_;
    resultUser_ = nullptr;
    if (user)
        user->onAvManResult(chain, type);
    else
        TbufChainDelete(chain, TBUF_HERE);
    owner_->finish(user);
}

void FileServSession::fail(const Text& text)
{
    PixAvManRequester* user = resultUser_;
    resultUser_ = nullptr;
    if (user)
        user->onAvManRequestError(text.c_str(), -1, 0);
    owner_->finish(user);
}

void FileServSession::go()
{
    if (!plan_.hasOwner)
        return startOperation();
    if (!owner_->homes())
        return fail(u"unable to find the home for this doid");
    PixTaskRequest* r = owner_->homes()->newHomeAvManRequest(plan_.ownerDoid, this);
    if (!r)
        return fail(u"unable to find the home for this doid");
    homeRequest_ = r;
    r->startRequest();
}

void FileServSession::onDobHomeResult(PixTaskRequest*, u64, u64 homeHostAddr)
{
    homeRequest_ = nullptr;
    PoxAvMan* host = owner_->host();
    if (host && host->isLocalHostAddr(homeHostAddr))
        return startOperation();
    tfs_ = owner_->forwardTfs();
    if (!tfs_)
        return fail(u"unable to fulfill request");
    localName_ = Text(u"http://") + HostAddrString(homeHostAddr, true) + plan_.path;
    ZLOG(sLog, 5, u"%s::forwarding request for file as '%s' with authDoid %llu\n", owner_->name().c_str(),
         localName_.c_str(), static_cast<unsigned long long>(authDoid_));
    startOperation();
}

void FileServSession::onDobHomeError(PixTaskRequest*, u64, const WChar*)
{
    homeRequest_ = nullptr;
    fail(u"unable to find the home for this doid");
}

void FileServSession::startOperation()
{
    switch (plan_.op) {
    case FileServOp::Stat: {
        PixTfsStatRequest* r = tfs_->newTfsStatRequest(__FILE__, __LINE__);
        if (!r)
            return fail(u"unable to fulfill request");
        r->setName(localName_.c_str());
        r->setUser(this);
        dirRequest_ = r->request();
        dirRequest_->startRequest();
        return;
    }
    case FileServOp::List: {
        PixTfsDirListRequest* r = tfs_->newTfsDirListRequest(__FILE__, __LINE__);
        if (!r)
            return fail(u"unable to fulfill request");
        r->setName(localName_.c_str());
        r->setUser(this);
        r->setStatFiles(plan_.extendedList);
        dirRequest_ = r->request();
        dirRequest_->startRequest();
        return;
    }
    case FileServOp::Mkdir:
    case FileServOp::Rmdir:
    case FileServOp::Unlink:
    case FileServOp::Tmpfile: {
        PixTfsDirOpRequest* r = tfs_->newTfsDirOpRequest(__FILE__, __LINE__);
        if (!r)
            return fail(u"unable to fulfill request");
        static const TfsDirOpType types[] = {TfsDirOpTypeMkdir, TfsDirOpTypeRmdir, TfsDirOpTypeUnlink,
                                             TfsDirOpTypeTmpfile};
        r->setName(localName_.c_str());
        r->setUser(this);
        r->setOpType(types[static_cast<int>(plan_.op) - static_cast<int>(FileServOp::Mkdir)]);
        r->setAuthDoid(authDoid_);
        dirRequest_ = r->request();
        dirRequest_->startRequest();
        return;
    }
    case FileServOp::File:
        startFile();
        return;
    }
}

void FileServSession::startFile()
{
    ZLOG(sLog, 6, u"%s::initiateRequest: file '%s', authDoid %llu\n", owner_->name().c_str(), localName_.c_str(),
         static_cast<unsigned long long>(authDoid_));
    if (plan_.writeMode != TfsWriteModeNull && TbufChainLength(body_) == 0)
        return answer(nullptr, AvManResultNone);
    file_ = tfs_->newFile(__FILE__, __LINE__);
    file_->setFileUser(this);
    file_->setName(localName_.c_str());
    file_->setCacheTimeout(owner_->cacheTimeout());
    file_->setAuthDoid(authDoid_);
    if (plan_.writeMode != TfsWriteModeNull) {
        PoTbufChain* body = body_;
        body_ = nullptr;
        file_->newWriteRequest(plan_.writeMode, body)->startRequest();
        return;
    }
    if (plan_.offset > 0xffffffffu)
        return fail(u"offset beyond the end of the file");
    const TfsReadMode mode = plan_.readMode == TfsReadModeContinuous ? TfsReadModeContinuous : TfsReadModeAtomic;
    file_->newReadRequest(mode, static_cast<u32>(plan_.offset))->startRequest();
}

void FileServSession::onReadComplete(PiTfsFile*, u32, PoTbufChain* data)
{
    if (plan_.readMode != TfsReadModeContinuous)
        return answer(data, AvManResultNone);
    TbufChainAppend(&data_, data);
}

void FileServSession::onEndOfFile(PiTfsFile*)
{
    if (plan_.readMode != TfsReadModeContinuous)
        return;
    if (data_ || !sentPartial_) {
        PoTbufChain* chain = data_;
        data_ = nullptr;
        sentPartial_ = true;
        if (resultUser_)
            resultUser_->onAvManPartialResult(chain, AvManResultNone);
        else
            TbufChainDelete(chain, TBUF_HERE);
    }
}

void FileServSession::onReadError(PiTfsFile*, u32, TfsResult, const WChar* details)
{
    ZLOG(sLog, 4, u"%s::onReadError: Rread error on file \"%s\": %s\n", owner_->name().c_str(), localName_.c_str(),
         details ? details : u"");
    fail(details ? details : u"read error");
}

void FileServSession::onWriteComplete(PiTfsFile*)
{
    answer(nullptr, AvManResultNone);
}

void FileServSession::onWriteError(PiTfsFile*, u32, TfsResult, const WChar* details)
{
    ZLOG(sLog, 4, u"%s::onWriteError: write error on file \"%s\": %s\n", owner_->name().c_str(), localName_.c_str(),
         details ? details : u"");
    fail(details ? details : u"write error");
}

void FileServSession::onTfsStatComplete(PixTfsStatRequest*, TfsStatBuf stat)
{
    dirRequest_ = nullptr;
    // Sizes and times go out as whole unsigned numbers.
    Text text = u"<result>\n";
    text += u"<p></p>File: <file>" + HtmlEscape(plan_.path.c_str()) + u"</file>";
    text += u"<p></p>Size: <size>" + Number(stat.size) + u"</size>";
    text += u"<p></p>IsDir: <isdir>" + Number(stat.isDir) + u"</isdir>";
    text += u"<p></p>IsReg: <isregfile>" + Number(stat.isRegFile) + u"</isregfile>";
    text += u"<p></p>ModificationTime: <modificationTime>" + Number(stat.modificationTime) + u"</modificationTime>";
    text += u"</result>\n";
    answerText(text);
}

void FileServSession::onTfsStatError(PixTfsStatRequest*, TfsStatErrorCode, const WChar* details)
{
    dirRequest_ = nullptr;
    fail(details ? details : u"stat error");
}

void FileServSession::onTfsDirListPartial(PixTfsDirListRequest*, const TfsDirectoryEntry* entries, u32 count)
{
    if (count == 0) {
        dirRequest_ = nullptr;
        return answerText(u"<result>\n" + listing_ + u"</result>\n");
    }
    for (u32 i = 0; i < count; ++i) {
        const TfsDirectoryEntry& e = entries[i];
        listing_ += u"<p>file: <file>" + HtmlEscape(e.name) + u"</file>, ";
        if (e.hasStat) {
            listing_ += u"size: <size>" + Number(e.stat.size) + u"</size>, ";
            listing_ += u"isDir: <isdir>" + Number(e.stat.isDir) + u"</isdir>, ";
            listing_ += u"isRegFile: <isregfile>" + Number(e.stat.isRegFile) + u"</isregfile>, ";
            listing_ += u"modificationTime: <modificationTime>" + Number(e.stat.modificationTime) +
                        u"</modificationTime>, ";
        } else {
            listing_ += u"stat info unavailable";
        }
        listing_ += u"</p>\n";
    }
}

void FileServSession::onTfsDirListError(PixTfsDirListRequest*, const WChar* details)
{
    dirRequest_ = nullptr;
    fail(details ? details : u"list error");
}

void FileServSession::onTfsDirOpComplete(PixTfsDirOpRequest*, const WChar* name)
{
    dirRequest_ = nullptr;
    static const WChar* const lines[] = {u"mkdir succeeded <success></success>", u"rmdir succeeded <success></success>",
                                         u"unlink succeeded <success></success>",
                                         u"tmpfile succeeded <success></success>"};
    const int index = static_cast<int>(plan_.op) - static_cast<int>(FileServOp::Mkdir);
    if (index < 0 || index > 3)
        return fail(u"internal error: unexpected onTfsDirOpComplete");
    const Text file = plan_.op == FileServOp::Tmpfile && name ? Text(name) : plan_.path;
    answerText(u"<result>\n<p></p>File: <file>" + HtmlEscape(file.c_str()) + u"</file><p></p>" + lines[index] +
               u"</result>\n");
}

void FileServSession::onTfsDirOpError(PixTfsDirOpRequest*, const WChar* details)
{
    dirRequest_ = nullptr;
    fail(details ? details : u"directory operation error");
}

} // namespace

PoxFileServ* NewFileServ()
{
    return new FileServ();
}
