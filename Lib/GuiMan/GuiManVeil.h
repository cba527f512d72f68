// The loading veil: darkens the 3-D view while the world behind it is not fit to be seen, shows
// up to two pages over it and lifts when the viewer is ready or a time limit runs out. At most one
// request is current; a new one takes over without a visible jump. The veil also serves a random
// teleporting hint to pages through the versioned XML service "veilHints".
#pragma once

#include "AppApi/PixGuiManVeilManager.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "VersionedXmlService/VersionedXmlService.h"
#include "ZamtaCore/StringId.h"

#include <string>

class PiTimeClock;
class PixGuiManPageMaker;
class PixRequest;
class PixRequester;
class PoXmlElement;
class PoxHttpQuery;
class Triple;

// What the veil asks of the viewer.
class PixGuiManViewer
{
public:
    // True: the viewer stops drawing the 3-D world.
    virtual void setIgnoreWorld(bool ignore) = 0;
    virtual void setViewPositionHold(bool hold) = 0;
    virtual void setViewPosition(const Triple& position) = 0;
    // Not ignoring the world, or more than 10 consecutive ready frames drawn.
    virtual bool viewerReady() = 0;

protected:
    ~PixGuiManViewer() = default;
};

class GuiManVeilRequest;

constexpr int GuiManVeilPageDepthRank = 3;
constexpr int GuiManVeilSecondPageY = 300;

class GuiManVeil final : public PixGuiManVeilManager, public PixVersionedXmlUser, public PiTfsFileUser
{
public:
    GuiManVeil() = default;
    ~GuiManVeil();
    GuiManVeil(const GuiManVeil&) = delete;
    GuiManVeil& operator=(const GuiManVeil&) = delete;

    void setClock(PiTimeClock* clock) { clock_ = clock; }
    void setViewer(PixGuiManViewer* viewer) { viewer_ = viewer; }
    void setPageMaker(PixGuiManPageMaker* maker) { pages_ = maker; }
    void setServiceManager(PixVersionedXmlServiceMan* services) { services_ = services; }
    void setPilotDoid(u64 doid) { pilot_ = doid; }
    // Opens the teleporting hints file and starts reading it.
    void openHints(PiTfsFileSystem* fileSystem);
    // Once per frame: steps the current request.
    void step();
    // The current request's opacity now (0 clear, 1 full); 0 without one.
    double opacity();
    // Deletes the current request, unregisters the service and drops the hints file.
    void stop();

    // PixGuiManVeilManager
    PixGuiManVeilRequest* newVeilRequest() override;
    bool veilActive() override { return current_ != nullptr; }
    void extendVeil(double seconds) override;
    void fadeWhenViewerReady() override;

    // PixVersionedXmlUser ("veilHints")
    void requestXmlData(PixVersionedXmlServiceMan* manager, VersionedXmlCommand* command,
                        VersionedXmlOpenRequest* request, u64 doid, PoxHttpQuery* query) override;

    // PiTfsFileUser (the hints file)
    void onReadComplete(PiTfsFile* file, u32 offset, PoTbufChain* data) override;
    void onReadError(PiTfsFile* file, u32 offset, TfsResult result, const WChar* details) override;
    void onEndOfFile(PiTfsFile*) override {}
    void onWriteComplete(PiTfsFile*) override {}
    void onWriteError(PiTfsFile*, u32, TfsResult, const WChar*) override {}
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

    // For the requests.
    double now();
    PixGuiManViewer* viewer() const { return viewer_; }
    PixGuiManPageMaker* pageMaker() const { return pages_; }
    void start(GuiManVeilRequest* request);
    bool isCurrent(const GuiManVeilRequest* request) const { return current_ == request; }

private:
    void releaseHintsFile();

    PiTimeClock* clock_ = nullptr;
    PixGuiManViewer* viewer_ = nullptr;
    PixGuiManPageMaker* pages_ = nullptr;
    PixVersionedXmlServiceMan* services_ = nullptr;
    VersionedXmlCommand* hintsCommand_ = nullptr;
    GuiManVeilRequest* current_ = nullptr;
    PiTfsFile* hintsFile_ = nullptr;
    PoXmlElement* hints_ = nullptr;
    std::u16string hint_;
    u64 pilot_ = 0;
};

// Where the teleporting hints are read from, on the resources file system.
constexpr const WChar* GuiManVeilHintsFileName = u"/resources/hints/teleportinghints.xml";
