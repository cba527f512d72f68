/*
 * Wraps one browser window so that its settings can be given before it exists and mostly changed
 * while it is open. On starting, it fills a creator record from those settings, asks the
 * environment's spawner for the window and looks up the matching handle in the registry. Simple
 * requests go to the window's face; visibility, top-most and browser element requests go through
 * the handle, which is checked against the registry before such use. The object makes itself the
 * window's user and passes the questions and the closing notice on to its own user.
 */
#include "OutZamta/OutZamtaWindow.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "OutZamta/OutZamtaManager.h"
#include "OutZamta/OutZamtaWindowNames.h"
#include "LogApi/Log.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "UnicodeApi/StdlibU.h"

#include <algorithm>
#include <string>

namespace {

LogFacilityHandle sLog(u"OutZamta");

// units counts the terminator, so at most units - 1 are kept: with units 64, a text of 70 is cut
// to 63. The text must not be null; the callers test that first.
std::u16string Cut(const WChar* text, size_t units)
{
    return std::u16string(text, std::min<size_t>(WcslenU(text), units - 1));
}

class OutZamtaWindow final : public PoxOutZamtaWindow, private PixOutZamtaWindowUser
{
public:
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setOutZamtaWindowRegistry(PixOutZamtaWindowRegistry* registry) override { registry_ = registry; }
    void setIdNameId(StringId id) override { idNameId_ = id; }
    void setIdName(const WChar* name) override { name_ = name != nullptr ? Cut(name, OutZamtaWindowIdNameLength) : u""; }
    void setPositionAdvice(const OutZamtaPositionAdvice& advice) override { advice_ = advice; }
    void setFlags(u32 flags) override { flags_ = flags; }
    void setUrl(const WChar* url) override
    {
        // Null keeps the former address. Otherwise the cut copy is stored for the next opening and
        // also sent to a window that is already open.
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
    void setVisible(bool visible) override
    {
        // Remembered even when no registered window can take it; startOperating hides a new window
        // if this is false.
        visible_ = visible;
        if (PixOutZamtaBrowserWindow* window = registryHandle())
            window->setWindowVisible(visible);
    }
    void adoptBrowserElement(PixUiBrowser* browser) override
    {
        // With a registered window the element moves over now. Otherwise the pointer is only held
        // until the next start, so the element has to stay alive until then.
        if (PixOutZamtaBrowserWindow* window = registryHandle())
            window->adoptBrowserElement(browser);
        else
            adopted_ = browser;
    }
    PixUiBrowser* giveUpBrowserElement() override
    {
        PixOutZamtaBrowserWindow* window = registryHandle();
        return window != nullptr ? window->giveUpBrowserElement() : nullptr;
    }
    void makeTopMost() override
    {
        if (PixOutZamtaBrowserWindow* window = registryHandle())
            window->makeTopMost();
    }
    void setOutZamtaWindowUser(PixOutZamtaWindowUser* user) override { user_ = user; }
    StringId idNameId() override { return idNameId_; }
    const WChar* idName() override { return name_.c_str(); }
    const WChar* url() override { return url_.c_str(); }
    PixOutZamtaWindow* outZamtaWindow() override { return window_; }
    // The window kept from its opening, while the registry still holds it.
    PixOutZamtaBrowserWindow* registryHandle() override
    {
        // The registry is asked each time because a window can leave it while handle_ still holds
        // the old pointer. The pointers are compared before handle_ is used, so callers get either
        // the registered window or null.
        PixOutZamtaWindowRegistry* registry = windowRegistry();
        if (handle_ == nullptr || registry == nullptr || registry->registeredWindow(window_) != handle_)
            return nullptr;
        return handle_;
    }
    PixUiBrowser* browserElement() override
    {
        PixOutZamtaBrowserWindow* window = registryHandle();
        return window != nullptr ? window->browserElement() : nullptr;
    }
    int parentType() override
    {
        PixOutZamtaBrowserWindow* window = registryHandle();
        return window != nullptr ? window->parentType() : OutZamtaWindowParentTypeDesktop;
    }

    void startOperating() override
    {
        // The cast is unchecked: the variable must hold a pointer published as exactly this
        // interface.
        auto* spawner = environment_ != nullptr
                            ? static_cast<PixOutZamtaWindowSpawner*>(environment_->variable(OutZamtaWindowSpawnerEnvName))
                            : nullptr;
        if (spawner == nullptr) {
            ZLOG(sLog, 2, u"OutZamtaWindow: no window spawner, the window stays closed\n");
            return;
        }
        OutZamtaWindowCreator creator;
        creator.idNameId_ = idNameId_;
        // The record points into name_ and url_ without copying them, and an empty text is passed
        // as null.
        creator.idName_ = name_.empty() ? nullptr : name_.c_str();
        // An adopted element brings its page: the window's own element loads nothing.
        creator.urlString_ = adopted_ != nullptr ? u"about:blank" : url_.empty() ? nullptr : url_.c_str();
        creator.advice_ = advice_;
        creator.flags_ = flags_;
        // The window reports to this object, not to user_, so user_ can be changed while the
        // window is open.
        creator.user_ = this;
        window_ = spawner->newOutZamtaWindow(creator);
        // The minimised state needs only the window's face; visibility and adoption need the
        // handle and so wait for the registry lookup.
        if (window_ != nullptr && minimized_)
            window_->setMinimized(true);
        PixOutZamtaWindowRegistry* registry = windowRegistry();
        handle_ = registry != nullptr ? registry->registeredWindow(window_) : nullptr;
        PixOutZamtaBrowserWindow* window = handle_;
        if (window != nullptr && !visible_)
            window->setWindowVisible(false);
        // The window is hidden before it adopts the element, so a window meant to be invisible
        // does not first show the adopted page.
        if (window != nullptr && adopted_ != nullptr)
            window->adoptBrowserElement(adopted_);
        // An element serves for one opening; unless another is given, the next start loads url_
        // again.
        adopted_ = nullptr;
    }
    void stopOperating() override
    {
        // The window may outlive this object (its deletion waits for the event queue or a
        // download): it stops telling this object first.
        if (handle_ != nullptr)
            handle_->setOutZamtaWindowUser(nullptr);
        handle_ = nullptr;
        PixOutZamtaWindow* window = window_;
        // Cleared before the release: if the release reports the closing, onOutZamtaWindowClosing
        // finds a different pointer and returns, and the user hears of it just once, from the call
        // at the end.
        window_ = nullptr;
        if (window == nullptr)
            return;
        window->releaseOutZamtaWindow();
        if (user_ != nullptr)
            user_->onOutZamtaWindowClosing(window);
    }

private:
    PixOutZamtaWindowRegistry* windowRegistry()
    {
        // A registry set directly wins. Otherwise the environment is asked at each call and the
        // result is not kept, so one published later is still found.
        if (registry_ == nullptr && environment_ != nullptr)
            return static_cast<PixOutZamtaWindowRegistry*>(
                environment_->variable(StringId(OutZamtaWindowRegistryVariableName)));
        return registry_;
    }

    // PixOutZamtaWindowUser of the open window: passed on to this window's user.
    bool onOutZamtaWindowNavigate(const WChar* url) override
    {
        // Without a user the answer is true.
        return user_ == nullptr || user_->onOutZamtaWindowNavigate(url);
    }
    void onOutZamtaWindowClosing(PixOutZamtaWindow* window) override
    {
        // Notices about a window no longer held are dropped, such as one arriving during
        // stopOperating. For the current window both pointers are cleared before the user is told,
        // so calls the user makes from the notice already see it closed, and a later stop does not
        // release it again.
        if (window != window_)
            return;
        window_ = nullptr;
        handle_ = nullptr;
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
    bool visible_ = true;
    PixOutZamtaWindowRegistry* registry_ = nullptr;
    PixUiBrowser* adopted_ = nullptr;
    PixOutZamtaWindowUser* user_ = nullptr;
    PixOutZamtaWindow* window_ = nullptr;
    PixOutZamtaBrowserWindow* handle_ = nullptr;
};

} // namespace

PoxOutZamtaWindow* NewOutZamtaWindow()
{
    auto* window = new OutZamtaWindow();
    window->setRunMode(RunModeFrozen);
    return window;
}
