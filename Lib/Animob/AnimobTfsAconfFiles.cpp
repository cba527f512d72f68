/*
 * Reads one configuration file at a time for a caller that polls: readAconf starts the read for a
 * name and answers pending until a file callback has set done_ or failed_. The callbacks only
 * gather text and state; the next readAconf call releases the file and hands out the result.
 */
#include "Animob/AnimobTfsAconfFiles.h"

#include "Tbuf/PoTbufChain.h"
#include "UnicodeApi/UnicodeFunctions.h"

AnimobTfsAconfFiles::~AnimobTfsAconfFiles()
{
    release();
}

void AnimobTfsAconfFiles::release()
{
    if (file_ != nullptr) file_->releaseTfsFile();
    file_ = nullptr;
}

AnimobAconfRead AnimobTfsAconfFiles::readAconf(const std::u16string& name, std::string* text, std::string* error)
{
    if (fileSystem_ == nullptr) {
        *error = "no file system";
        return AnimobAconfRead::Failed;
    }
    // A finished name keeps its text or error, so asking again repeats the answer without a new
    // read. After cancelAconf has cut a read short, the same name starts afresh.
    if (name != name_ || (file_ == nullptr && !done_ && !failed_)) {
        release();
        name_ = name;
        text_.clear();
        error_.clear();
        done_ = failed_ = false;
        file_ = fileSystem_->newFile(__FILE__, __LINE__);
        file_->setFileUser(this);
        const std::u16string path = directory_.empty() ? name_ : directory_ + u"/" + name_;
        file_->setName(path.c_str());
        file_->newReadRequest(TfsReadModeAtomic)->startRequest();
    }
    // Tested after the start, as the callback may already have come inside startRequest.
    if (!done_ && !failed_) return AnimobAconfRead::Pending;
    release();
    if (failed_) {
        *error = error_;
        return AnimobAconfRead::Failed;
    }
    *text = text_;
    return AnimobAconfRead::Done;
}

void AnimobTfsAconfFiles::onReadComplete(PiTfsFile*, u32, PoTbufChain* data)
{
    if (data != nullptr) {
        const size_t at = text_.size();
        text_.resize(at + data->chainLength());
        data->copyChainData(0, text_.data() + at, data->chainLength());
        TbufChainDelete(data, TBUF_HERE);
    }
    done_ = true;
}

void AnimobTfsAconfFiles::onEndOfFile(PiTfsFile*)
{
    done_ = true;
}

void AnimobTfsAconfFiles::onReadError(PiTfsFile*, u32, TfsResult result, const WChar* details)
{
    failed_ = true;
    error_ = "read error " + std::to_string(static_cast<int>(result));
    if (details != nullptr && details[0] != 0) {
        std::u16string wide(details);
        // A UTF-16 unit needs at most three UTF-8 bytes: 10 units get 31.
        std::string utf8(wide.size() * 3 + 1, '\0');
        utf8.resize(ConvertWcharToUtf8(utf8.data(), static_cast<u32>(utf8.size()), wide.data(), static_cast<u32>(wide.size())));
        error_ += ": " + utf8;
    }
}
