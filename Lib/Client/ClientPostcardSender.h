// Turns a photo into a postcard page: the resource template "/resources/postcard/template.html"
// gets the photo's name, the "SendPostcardUrl" address and the photo in Base64 in place of its
// three "%s", is written as "zamta.postcard.temp.html" beside the photo and opened in a browser
// window through the GUI's action facilitator. The page, not the client, sends the postcard.
#pragma once

#include "AppApi/PiClientPostcardSender.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "ZamtaCore/RunMode.h"

#include <string>

class PixEnvironment;
class PixGuiManActionFacilitator;
class PixUrlGenerate;

constexpr const WChar* ClientPostcardTemplatePath = u"/resources/postcard/template.html";
constexpr const WChar* ClientPostcardPageName = u"zamta.postcard.temp.html";

class ClientPostcardSender final : public RunModeMixIn, public PiClientPostcardSender, private PiTfsFileUser
{
public:
    ClientPostcardSender();

    void setResourceFileSystem(PiTfsFileSystem* fileSystem) { resourceFileSystem_ = fileSystem; }
    void setEnvironment(PixEnvironment* environment) { environment_ = environment; }
    void setLocalFileSystem(PiTfsFileSystem* fileSystem) { localFileSystem_ = fileSystem; }
    void setUrlGenerator(PixUrlGenerate* generator) { urlGenerator_ = generator; }
    PiClientPostcardSender* postcardSender() { return this; }

    bool sendImageAsPostcard(const WChar* path) override;

protected:
    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;

private:
    ~ClientPostcardSender() override;
    void onReadComplete(PiTfsFile* file, u32 offset, PoTbufChain* data) override;
    void onReadError(PiTfsFile* file, u32 offset, TfsResult result, const WChar* details) override;
    void onEndOfFile(PiTfsFile*) override {}
    void onWriteComplete(PiTfsFile* file) override;
    void onWriteError(PiTfsFile* file, u32 offset, TfsResult result, const WChar* details) override;
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

    void readFile(PiTfsFileSystem* fileSystem, const WChar* name, int step);
    void writePage();
    void openPage();
    void releaseFile();

    PixEnvironment* environment_ = nullptr;
    PixGuiManActionFacilitator* actionFacilitator_ = nullptr;
    PiTfsFileSystem* resourceFileSystem_ = nullptr;
    PiTfsFileSystem* localFileSystem_ = nullptr;
    PixUrlGenerate* urlGenerator_ = nullptr;
    std::u16string imageFileName_;
    std::u16string pageFileName_;
    int readStep_ = 0;
    std::u16string templateText_;
    std::u16string imageBase64_;
    PiTfsFile* file_ = nullptr;
};

ClientPostcardSender* NewClientPostcardSender();

// The template with its first three "%s" replaced, in order, by the texts; every other '%' is
// copied as it stands.
std::u16string ClientFillPostcardTemplate(const std::u16string& pageTemplate, const std::u16string& first,
                                          const std::u16string& second, const std::u16string& third);
// Text with '&', '<', '>', '"' and '\'' as HTML character references.
std::u16string ClientHtmlEscape(const std::u16string& text);
// "file://" and the absolute path with every byte outside A-Z a-z 0-9 and "$&*,-./:;=?@_" (after
// UTF-8) as a "%xx" escape.
std::u16string ClientFileAddress(const std::u16string& path);
