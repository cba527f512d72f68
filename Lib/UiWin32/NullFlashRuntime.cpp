#include "UiWin32/PiFlashRuntime.h"

#include "LogApi/Log.h"
#include "Os/OsFile.h"

static LogFacilityHandle sLog(u"UiWin32");

namespace {

FlashRuntimeMaker sMaker = nullptr;

std::string& PlayerFolder()
{
    // Made on first use, so it works during static initialisation, and never deleted, so it stays
    // valid during shutdown.
    static std::string* folder = new std::string(FlashPlayerFolder);
    return *folder;
}

// Plays nothing: the host stays not activated.
class NullFlashRuntime final : public PiFlashRuntime
{
public:
    explicit NullFlashRuntime(std::string folder) : folder_(std::move(folder)) {}
    bool load(const std::u16string&, const Variables&, PiFlashRuntimeSink*) override
    {
        ZLOG(sLog, 2, u"Flash movies cannot play: the Flash player's files are missing from %a\n", folder_.c_str());
        return false;
    }
    bool setRects(const UiNativeRect&, const UiNativeRect&) override { return false; }
    bool setVariable(const std::u16string&, const std::u16string&) override { return false; }
    void callFunction(const std::u16string&) override {}
    bool draw(const UiNativeRect&, u32, u8*) override { return false; }
    bool forwardMessage(u32, u64, s64) override { return false; }
    bool hitTest(int, int) override { return false; }
    // The object must come from new and must not be touched after this call.
    void releaseRuntime() override { delete this; }

private:
    std::string folder_;
};

}  // namespace

void Win32SetFlashRuntimeMaker(FlashRuntimeMaker maker)
{
    sMaker = maker;
}

namespace {

PixEnvironment* sFlashEnvironment = nullptr;

}  // namespace

void Win32SetFlashEnvironment(PixEnvironment* environment)
{
    sFlashEnvironment = environment;
}

PixEnvironment* Win32FlashEnvironment()
{
    return sFlashEnvironment;
}

void Win32SetFlashPlayerFolder(const std::string& folder)
{
    PlayerFolder() = folder;
}

const std::string& Win32FlashPlayerFolder()
{
    return PlayerFolder();
}

// Uses only the folder passed in, not the one set above. The file is looked for on each call, and
// the caller ends the result with releaseRuntime().
PiFlashRuntime* NewFlashRuntime(const std::string& playerFolder)
{
    OsFileStatus status;
    if (sMaker != nullptr && OsFileStat((playerFolder + "/ruffle.js").c_str(), &status) == 0)
        return sMaker(playerFolder);
    return new NullFlashRuntime(playerFolder);
}
