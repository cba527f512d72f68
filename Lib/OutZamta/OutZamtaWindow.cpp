#include "OutZamta/OutZamtaWindow.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "OutZamta/OutZamtaWindowNames.h"
#include "LogApi/Log.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "UnicodeApi/StdlibU.h"

#include <algorithm>
#include <string>

namespace {

LogFacilityHandle sLog(u"OutZamta");

std::u16string Cut(const WChar* text, size_t units)
{
    return std::u16string(text, std::min<size_t>(WcslenU(text), units - 1));
}

class OutZamtaWindow final : public PoxOutZamtaWindow, private PixOutZamtaWindowUser
{
public:
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setIdNameId(StringId id) override { idNameId_ = id; }
    void setIdName(const WChar* name) override { name_ = name != nullptr ? Cut(name, OutZamtaWindowIdNameLength) : u""; }
    void setPositionAdvice(const OutZamtaPositionAdvice& advice) override { advice_ = advice; }
    void setFlags(u32 flags) override { flags_ = flags; }
    void setUrl(const WChar* url) override
    {
        if (url == nullptr)
            return;
        url_ = Cut(url, OutZamtaWindowUrlLength);
        if (window_ != nullptr)
            window_->setUrl(url_.c_str());
    }
    void setMinimized(bool minimized) override
    {
        minimized_ = minimized;
        if (window_ != nullptr)
            window_->setMinimized(minimized);
    }
    void setOutZamtaWindowUser(PixOutZamtaWindowUser* user) override { user_ = user; }
    StringId idNameId() override { return idNameId_; }
    const WChar* idName() override { return name_.c_str(); }
    const WChar* url() override { return url_.c_str(); }
    PixOutZamtaWindow* outZamtaWindow() override { return window_; }

    void startOperating() override
    {
        auto* spawner = environment_ != nullptr
                            ? static_cast<PixOutZamtaWindowSpawner*>(environment_->variable(OutZamtaWindowSpawnerEnvName))
                            : nullptr;
        if (spawner == nullptr) {
            ZLOG(sLog, 2, u"OutZamtaWindow: no window spawner, the window stays closed\n");
            return;
        }
        OutZamtaWindowCreator creator;
        creator.idNameId_ = idNameId_;
        creator.idName_ = name_.empty() ? nullptr : name_.c_str();
        creator.urlString_ = url_.empty() ? nullptr : url_.c_str();
        creator.advice_ = advice_;
        creator.flags_ = flags_;
        creator.user_ = this;
        window_ = spawner->newOutZamtaWindow(creator);
        if (window_ != nullptr && minimized_)
            window_->setMinimized(true);
    }
    void stopOperating() override
    {
        // The window answers with onOutZamtaWindowClosing, which forgets it.
        if (window_ != nullptr)
            window_->releaseOutZamtaWindow();
        window_ = nullptr;
    }

private:
    // PixOutZamtaWindowUser of the open window: passed on to this window's user.
    bool onOutZamtaWindowNavigate(const WChar* url) override
    {
        return user_ == nullptr || user_->onOutZamtaWindowNavigate(url);
    }
    void onOutZamtaWindowClosing(PixOutZamtaWindow* window) override
    {
        if (window != window_)
            return;
        window_ = nullptr;
        if (user_ != nullptr)
            user_->onOutZamtaWindowClosing(window);
    }

    PixEnvironment* environment_ = nullptr;
    StringId idNameId_;
    std::u16string name_;
    std::u16string url_;
    OutZamtaPositionAdvice advice_;
    u32 flags_ = 0;
    bool minimized_ = false;
    PixOutZamtaWindowUser* user_ = nullptr;
    PixOutZamtaWindow* window_ = nullptr;
};

} // namespace

PoxOutZamtaWindow* NewOutZamtaWindow()
{
    auto* window = new OutZamtaWindow();
    window->setRunMode(RunModeFrozen);
    return window;
}
