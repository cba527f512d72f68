/*
 * Builds and opens a postcard page as a chain of file operations, each started from the completion
 * of the one before. sendImageAsPostcard starts the template read, onReadComplete goes on to the
 * photo and then to writePage, and onWriteComplete opens the page. file_ is the one file in
 * progress, and completions for another file are ignored. readStep_ tells which of the two reads
 * has ended. A failure on the way is logged and ends the chain.
 */
#include "Client/ClientPostcardSender.h"

#include "AppApi/PixGuiManActionFacilitator.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbufChain.h"
#include "UnicodeApi/UnicodeFunctions.h"
#include "Url/PoxUrlGenerator.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaText/Base64.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Client");
constexpr int kPriority = 4;

// Both reads end in the same onReadComplete; the step says whether the bytes are the template or
// the photo.
enum ReadStep
{
    kNoRead = 0,
    kTemplateRead = 1,
    kPhotoRead = 2,
};

// Joins the chain's blocks into one string, since the conversions below need contiguous bytes. An
// empty chain gives an empty string without a copy.
std::string Bytes(const PoTbufChain* data)
{
    std::string bytes(TbufChainLength(data), '\0');
    if (!bytes.empty())
        data->copyChainData(0, bytes.data(), static_cast<u32>(bytes.size()));
    return bytes;
}

const WChar* Shown(const std::u16string& text) { return text.c_str(); }

} // namespace

ClientPostcardSender::ClientPostcardSender() { setRunMode(RunModeFrozen); }

ClientPostcardSender::~ClientPostcardSender() { releaseFile(); }

ClientPostcardSender* NewClientPostcardSender()
{
    return ZAMTA_NEW_TAG("ClientPostcardSender", SystemNew, false) ClientPostcardSender();
}

// The facilitator is fetched once, here, so the environment has to be set before the start;
// without one the sender is not published and openPage has nothing to open a window with.
void ClientPostcardSender::startOperating()
{
    if (!environment_)
        return;
    actionFacilitator_ = GetGuiManActionFacilitator(environment_);
    SetClientPostcardSender(environment_, this);
}

void ClientPostcardSender::stopOperating()
{
    // The variable is cleared only while it still names this sender, so one published later by
    // another sender stays.
    if (environment_ && GetClientPostcardSender(environment_) == this)
        environment_->setVariable(StringId(u"ClientPostcardSender"), nullptr, true);
    releaseFile();
}

void ClientPostcardSender::clearConfiguredState()
{
    releaseFile();
    environment_ = nullptr;
    actionFacilitator_ = nullptr;
    resourceFileSystem_ = localFileSystem_ = nullptr;
    urlGenerator_ = nullptr;
    imageFileName_.clear();
    pageFileName_.clear();
    readStep_ = kNoRead;
    templateText_.clear();
    imageBase64_.clear();
}

// The file's user is cleared before the release, so the file no longer points at this object when
// it is let go. Calling it with no file in progress does nothing.
void ClientPostcardSender::releaseFile()
{
    if (file_) {
        file_->setFileUser(nullptr);
        file_->releaseTfsFile();
        file_ = nullptr;
    }
}

// True means that a path was given and the chain was set off, not that a postcard was made: later
// failures reach the log, not the caller. A call during an earlier postcard replaces it, because
// readFile releases the file then in progress.
bool ClientPostcardSender::sendImageAsPostcard(const WChar* path)
{
    ZLOG(sLog, kPriority, u"ClientPostcardSender::sendImageAsPostcard fileName %s\n", path ? path : u"(Null)");
    if (!path) {
        ZLOG(sLog, kPriority, u"ClientPostcardSender::sendImageAsPostcard NULL filename passed!!\n");
        return false;
    }
    imageFileName_ = path;
    templateText_.clear();
    imageBase64_.clear();
    ZLOG(sLog, kPriority, u"ClientPostcardSender::readPostcardTemplate\n");
    readFile(resourceFileSystem_, ClientPostcardTemplatePath, kTemplateRead);
    return true;
}

void ClientPostcardSender::readFile(PiTfsFileSystem* fileSystem, const WChar* name, int step)
{
    releaseFile();
    // Set before the request starts, so that a completion finds the right step.
    readStep_ = step;
    if (!fileSystem)
        return;
    file_ = fileSystem->newFile(__FILE__, __LINE__);
    file_->setFileUser(this);
    file_->setName(name);
    file_->newReadRequest(TfsReadModeAtomic)->startRequest();
}

void ClientPostcardSender::onReadComplete(PiTfsFile* file, u32 count, PoTbufChain* data)
{
    ZLOG(sLog, kPriority, u"ClientPostcardSender::onReadComplete filename %s, Count %d\n",
         file && file->fileName() ? file->fileName() : u"", static_cast<s32>(count));
    // The bytes are taken and the chain is deleted before the file is compared, so the data of a
    // file no longer in progress is freed too.
    const std::string bytes = Bytes(data);
    TbufChainDelete(data, TBUF_HERE);
    if (file != file_)
        return;
    if (readStep_ == kTemplateRead) {
        // The converted length is measured first and the text sized to it, as the conversion
        // writes into the string's own buffer.
        const u32 length = Utf8ToWcharLength(bytes.data(), static_cast<u32>(bytes.size()));
        templateText_.assign(length, u'\0');
        ConvertUtf8ToWchar(templateText_.data(), length, bytes.data(), static_cast<u32>(bytes.size()));
        ZLOG(sLog, kPriority, u"ClientPostcardSender::readScreenImage FileName %s\n", Shown(imageFileName_));
        const std::u16string photo = imageFileName_;
        readFile(localFileSystem_, photo.c_str(), kPhotoRead);
    } else if (readStep_ == kPhotoRead) {
        // Room for the whole groups of three, four units for a last partial group and one to
        // spare: 10 bytes give 3 * 4 + 5 = 17 units for an encoding of 16. The resize then cuts
        // the text to the length Base64Encode returns.
        std::u16string encoded(bytes.size() / 3 * 4 + 5, u'\0');
        const auto* begin = reinterpret_cast<const u8*>(bytes.data());
        encoded.resize(Base64Encode(begin, begin + bytes.size(), encoded.data(), encoded.data() + encoded.size()));
        imageBase64_ = std::move(encoded);
        writePage();
    }
}

// Runs once both the template and the photo are in memory. The finished photo file is released
// first, because file_ is needed for the page.
void ClientPostcardSender::writePage()
{
    ZLOG(sLog, kPriority, u"ClientPostcardSender::customizeTemplateAndWriteHTML\n");
    releaseFile();
    // Looked up for each page, so a generator published after the sender's start is found as well.
    urlGenerator_ = environment_ ? static_cast<PixUrlGenerate*>(environment_->variable(StringId(u"urlGenerator")))
                                 : nullptr;
    StringId url;
    const Result result = urlGenerator_ ? urlGenerator_->getUrl(&url, u"SendPostcardUrl") : Error;
    if (result != Ok) {
        ZLOG(sLog, kPriority, u"ClientPostcardSender::customizeTemplateAndWriteHTML urlGenerator_->getUrl failed with %d\n",
             static_cast<s32>(result));
        return;
    }
    // The order of the arguments is the order of the template's markers: photo name, address,
    // picture. The name is escaped because a file name may hold characters that HTML reads as
    // markup.
    const std::u16string page = ClientFillPostcardTemplate(templateText_, ClientHtmlEscape(imageFileName_),
                                                           url.chars() ? url.chars() : u"", imageBase64_);
    templateText_.clear();
    imageBase64_.clear();
    // The page goes into the photo's folder: "/photos/a.jpg" keeps "/photos/" and gets the page's
    // name. A path without a slash names no folder and ends the chain.
    const size_t slash = imageFileName_.rfind(u'/');
    if (slash == std::u16string::npos) {
        ZLOG(sLog, kPriority, u"ClientPostcardSender::customizeTemplateAndWriteHTML Could not find last \\ in %s!\n",
             Shown(imageFileName_));
        return;
    }
    pageFileName_ = imageFileName_.substr(0, slash + 1) + ClientPostcardPageName;
    if (!localFileSystem_)
        return;
    // The page as UTF-8, as the template was.
    std::string bytes(WcharToUtf8Length(page.data(), static_cast<u32>(page.size())), '\0');
    ConvertWcharToUtf8(bytes.data(), static_cast<u32>(bytes.size()), page.data(), static_cast<u32>(page.size()));
    PoTbufChain* chain = MakeTbufChain(0, TBUF_HERE);
    // The page is added in blocks of at most 4096 bytes: 10000 bytes go in as 4096, 4096 and 1808.
    for (size_t at = 0; at < bytes.size(); at += 4096) {
        const u32 n = static_cast<u32>(std::min<size_t>(4096, bytes.size() - at));
        std::copy(bytes.data() + at, bytes.data() + at + n, chain->extend(n, TBUF_HERE));
    }
    file_ = localFileSystem_->newFile(__FILE__, __LINE__);
    file_->setFileUser(this);
    file_->setName(pageFileName_.c_str());
    file_->setOwnerOnly();  // the page holds the user's photo
    file_->newWriteRequest(TfsWriteModeTruncateAndReplace, chain)->startRequest();
}

void ClientPostcardSender::onWriteComplete(PiTfsFile* file)
{
    ZLOG(sLog, kPriority, u"ClientPostcardSender::onWriteComplete filename %s\n", Shown(pageFileName_));
    if (file != file_)
        return;
    // Released before the browser is asked for the page, so this sender no longer holds the file
    // when it is opened.
    releaseFile();
    openPage();
}

void ClientPostcardSender::openPage()
{
    ZLOG(sLog, kPriority, u"ClientPostcardSender::openBrowserWithHTML\n");
    if (!actionFacilitator_)
        return;
    const std::u16string address = ClientFileAddress(pageFileName_);
    PoxHttpQuery* query = ZAMTA_NEW_TAG("PoxHttpQuery", SystemNew, false) PoxHttpQuery();
    query->setValue(u"action", u"browse", true);
    query->setValue(u"url", address.c_str(), true);
    actionFacilitator_->performQuery(query);
    // The query belongs to this method and lives no longer than the call above.
    query->deleteMe();
}

// Ends the chain. A template already read stays in memory until the next sendImageAsPostcard
// clears it.
void ClientPostcardSender::onReadError(PiTfsFile* file, u32 count, TfsResult result, const WChar* details)
{
    ZLOG(sLog, kPriority, u"ClientPostcardSender::onReadError file %s Count %d Result %d Error %s\n",
         file && file->fileName() ? file->fileName() : u"", static_cast<s32>(count), static_cast<s32>(result),
         details ? details : u"");
    if (file == file_)
        releaseFile();
    readStep_ = kNoRead;
}

// The chain ends here without openPage, so a page that was not fully written is not shown.
void ClientPostcardSender::onWriteError(PiTfsFile* file, u32 count, TfsResult result, const WChar* details)
{
    ZLOG(sLog, kPriority, u"ClientPostcardSender::onWriteError File %s Count %d Result %d Error %s\n",
         Shown(pageFileName_), static_cast<s32>(count), static_cast<s32>(result), details ? details : u"");
    if (file == file_)
        releaseFile();
}

// One pass over the template alone: a "%s" inside an inserted text is copied, not replaced.
// "a%sb%s" with "X%s" and "Y" gives "aX%sbY". Texts left over when the template has fewer markers
// are dropped.
std::u16string ClientFillPostcardTemplate(const std::u16string& pageTemplate, const std::u16string& first,
                                          const std::u16string& second, const std::u16string& third)
{
    const std::u16string* texts[] = {&first, &second, &third};
    std::u16string out;
    out.reserve(pageTemplate.size() + first.size() + second.size() + third.size());
    size_t used = 0;
    for (size_t i = 0; i < pageTemplate.size(); ++i) {
        if (used < 3 && pageTemplate[i] == u'%' && i + 1 < pageTemplate.size() && pageTemplate[i + 1] == u's') {
            out += *texts[used++];
            ++i;
        } else {
            out.push_back(pageTemplate[i]);
        }
    }
    return out;
}

// Each character of the input is looked at once, so the ampersand that begins an added reference
// is not escaped again.
std::u16string ClientHtmlEscape(const std::u16string& text)
{
    std::u16string out;
    for (WChar c : text) {
        switch (c) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        case u'\'': out += u"&#39;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// Escapes work on UTF-8 bytes, not on characters: a space becomes %20, and an e with an acute
// accent, two bytes, becomes %c3%a9. The percent sign is not among the kept characters, so one in
// a file name becomes %25 and cannot be taken for an escape.
std::u16string ClientFileAddress(const std::u16string& path)
{
    std::string bytes(WcharToUtf8Length(path.data(), static_cast<u32>(path.size())), '\0');
    ConvertWcharToUtf8(bytes.data(), static_cast<u32>(bytes.size()), path.data(), static_cast<u32>(path.size()));
    static constexpr char kHex[] = "0123456789abcdef";
    static constexpr std::string_view kKept = "$&*,-./:;=?@_";
    std::u16string out = u"file://";
    // The byte is unsigned so that c >> 4 stays between 0 and 15 for values above 0x7F; a negative
    // one would index outside kHex.
    for (unsigned char c : bytes) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            kKept.find(static_cast<char>(c)) != std::string_view::npos) {
            out.push_back(c);
        } else {
            out.push_back(u'%');
            out.push_back(static_cast<WChar>(kHex[c >> 4]));
            out.push_back(static_cast<WChar>(kHex[c & 15]));
        }
    }
    return out;
}
