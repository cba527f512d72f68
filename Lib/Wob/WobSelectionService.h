// The object selection service ("wobSelectionService"): a requester opens a request naming the
// interface it wants; the next left click in the 3-D view picks the nearest object under the
// pointer and the request hands that object's interface to the requester. One request at a time:
// a new one cancels the old one.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class ContentVp1;
class PixEnvironment;
class PixWobScreenPick;
class PixWobViewSize;

// Implemented by whoever asks for an object.
class PixWobSelectionRequester
{
public:
    virtual void onObjectSelected(void* face) = 0;
    virtual void onObjectRequestFailed(const WChar* message) = 0;

protected:
    ~PixWobSelectionRequester() = default;
};

class PixWobSelectionEndListener
{
public:
    virtual void onSelectionRequestEnded() = 0;

protected:
    ~PixWobSelectionEndListener() = default;
};

// A request's main face.
class WobSelectionRequestMain
{
public:
    // Takes the mouse focus and keeps the loading veil and the main menu out of the way.
    virtual void start() = 0;
    // The same as deleteMe.
    virtual void stop() = 0;
    virtual void deleteMe() = 0;
    // 3 makes it operating (from 1); any other mode ends it when it was operating and clears it.
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;

protected:
    ~WobSelectionRequestMain() = default;
};

// The face a requester holds.
class PixWobSelectionRequest
{
public:
    virtual WobSelectionRequestMain* requestMain() = 0;
    virtual void setRequester(PixWobSelectionRequester* requester) = 0;
    virtual void setInterfaceName(const StringId& name) = 0;
    // Whether the lookup passes the picked object's index.
    virtual void setUseIndex(bool useIndex) = 0;
    virtual void setEndListener(PixWobSelectionEndListener* listener) = 0;
    // Fails the request with the message and deletes it.
    virtual void abort(const WChar* message) = 0;
    // Asks for the interface of that doid at once (index 0), as a click would.
    virtual void selectDoid(u64 doid) = 0;

protected:
    ~PixWobSelectionRequest() = default;
};

// The face published as "wobSelectionService".
class PixWobSelectionService
{
public:
    // A new request, operating and current; the previous current request is deleted.
    virtual PixWobSelectionRequest* newSelectionRequest() = 0;

protected:
    ~PixWobSelectionService() = default;
};

class WobSelectionService
{
public:
    // Goes on to the content view provider; takes "uiFocusDistributor", the main menu and the
    // browser-window transition manager.
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setView(PixWobViewSize* view) = 0;
    virtual PixWobSelectionService* selectionService() = 0;
    virtual void deleteMe() = 0;
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    // The viewer's pick through a view pixel.
    virtual void setScreenPick(PixWobScreenPick* pick) = 0;
    virtual ContentVp1* contentViewProvider() = 0;

protected:
    ~WobSelectionService() = default;
};

// Not operating (run mode 1).
WobSelectionService* NewWobSelectionService();

constexpr const WChar* WobSelectionServiceEnvName = u"wobSelectionService";
