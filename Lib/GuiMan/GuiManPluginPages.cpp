#include "GuiMan/GuiManPluginPages.h"

#include "Fid/Fid.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "GuiWindow/GuiWindowPlugin.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <string>
#include <utility>

class GuiManPluginPages::Page final : public PixGuiManPage,
                                      private PiGuiWindowPluginUser,
                                      private GuiWindowUserIgnoringAll
{
public:
    Page(GuiManPluginPages* owner, PixGuiWindowPlugin* window) : owner_(owner), window_(window)
    {
        window_->setGuiWindowPluginUser(this);
        window_->myGuiWindow()->guiWindowAdvancedAttributes()->setGuiWindowUser(this);
    }
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    // The maker goes: the window closes, the page stays until its user closes it.
    void lose()
    {
        owner_ = nullptr;
        closeWindow();
    }

    // --- PixGuiManPage ------------------------------------------------------------------------
    void setPageUser(PixGuiManPageUser* user) override { user_ = user; }
    void setPluginName(const WChar* name) override
    {
        if (window_ == nullptr)
            return;
        FidSystemScope system;
        window_->setPluginName(StringId(name));
        named_ = name != nullptr && name[0] != 0;
        if (!named_)
            return;
        std::vector<std::pair<std::u16string, std::u16string>> pending;
        pending.swap(pending_);
        for (const auto& [key, value] : pending)
            window_->setFlashVariable(StringId(key.c_str()), StringId(value.c_str()));
    }
    void setFlashVariables(const WChar* query) override
    {
        if (query == nullptr)
            return;
        PoxHttpQuery pairs;
        pairs.setCaseSensitive(true);
        pairs.setQueryString(query);
        for (u32 i = 0; i < pairs.numKeys(); ++i) {
            const WChar* key = pairs.nthKey(i);
            setFlashVariable(key, pairs.value(key));
        }
    }
    void setFlashVariable(const WChar* key, const WChar* value) override
    {
        if (key == nullptr || key[0] == 0 || window_ == nullptr)
            return;
        const WChar* text = value != nullptr ? value : u"";
        if (!named_) {
            pending_.emplace_back(key, text);
            return;
        }
        FidSystemScope system;
        window_->setFlashVariable(StringId(key), StringId(text));
    }
    void setPosition(int x, int y) override
    {
        if (window_ != nullptr)
            window_->setPosition(x, y);
    }
    void setRenderedDepthRank(int rank) override
    {
        if (window_ != nullptr)
            basic()->setRenderedWindowDepthRank(rank);
    }
    int pageHeight() override { return window_ != nullptr ? basic()->height() : 0; }
    void setVisible(bool visible) override
    {
        if (window_ != nullptr)
            basic()->setGuiWindowVisible(visible);
    }
    // The user sizes its own page: it is not told of it.
    void setSize(int width, int height) override
    {
        if (window_ == nullptr)
            return;
        ownResize_ = true;
        window_->setWidth(std::max(width, 0));
        window_->setHeight(std::max(height, 0));
        ownResize_ = false;
    }
    void setWindowName(const WChar* name) override
    {
        if (window_ == nullptr || owner_ == nullptr || owner_->manager_ == nullptr)
            return;
        PiGuiWindowManager* manager = owner_->manager_;
        PiGuiWindow* window = window_->myGuiWindow();
        if (!name_.empty() && manager->guiWindowName(name_.c_str()) == window)
            manager->removeGuiWindowName(name_.c_str());
        name_ = name != nullptr ? name : u"";
        if (!name_.empty())
            manager->addGuiWindowName(name_.c_str(), window);
    }
    void setKeepOnScreen(bool keep) override
    {
        if (window_ != nullptr)
            window_->setKeepInViewport(keep);
    }
    // The plug-in window shows the movie's stage as it is: it has no display modes.
    void setDisplayMode(int) override {}
    void close() override
    {
        if (alive_ != nullptr)
            *alive_ = false;
        user_ = nullptr;
        closeWindow();
        forgetMe();
        delete this;
    }

private:
    ~Page() = default;

    PiGuiWindowBasicAttributes* basic() { return window_->myGuiWindow()->guiWindowBasicAttributes(); }

    void closeWindow()
    {
        PixGuiWindowPlugin* window = window_;
        window_ = nullptr;
        if (window == nullptr)
            return;
        FidSystemScope system;
        window->myGuiWindow()->guiWindowAdvancedAttributes()->setGuiWindowUser(nullptr);
        window->setGuiWindowPluginUser(nullptr);
        window->close();
    }
    void forgetMe()
    {
        if (owner_ == nullptr)
            return;
        auto& pages = owner_->pages_;
        pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
        owner_ = nullptr;
    }

    // --- PiGuiWindowPluginUser: the movie's commands and its close ----------------------------
    void onGuiWindowPluginCommand(PixGuiWindowPlugin*, const StringId& command, PoxHttpQuery* query) override
    {
        if (user_ != nullptr)
            user_->onPageCommand(this, command, query);
    }
    // A user that answers false keeps the page open; otherwise the page goes with its window. A
    // user that closes the page while it is asked has closed it.
    bool onGuiWindowPluginClose(PixGuiWindowPlugin*, const StringId&) override
    {
        if (user_ != nullptr) {
            bool alive = true;
            alive_ = &alive;
            const bool mayClose = user_->requestPageClose(this);
            if (!alive)
                return true;
            alive_ = nullptr;
            if (!mayClose)
                return false;
        }
        user_ = nullptr;
        allowedClose_ = true;
        return true;
    }

    // --- PiGuiWindowUser: the window's size and its end ---------------------------------------
    // The window closed by itself (its movie's close, a logout): the page shows nothing from now
    // on; after a close its user allowed, the page goes too.
    void onGuiWindowDestroyed(PiGuiWindow*) override
    {
        window_ = nullptr;
        if (!allowedClose_)
            return;
        forgetMe();
        delete this;
    }
    void onGuiWindowResized(int, int, PiGuiWindow*) override
    {
        if (!ownResize_ && user_ != nullptr)
            user_->onPageResized(this);
    }

    GuiManPluginPages* owner_;
    PixGuiWindowPlugin* window_;
    PixGuiManPageUser* user_ = nullptr;
    bool named_ = false;
    bool ownResize_ = false;
    bool allowedClose_ = false;
    // Set while the user is asked about a close: cleared when the user closes the page.
    bool* alive_ = nullptr;
    std::u16string name_;
    std::vector<std::pair<std::u16string, std::u16string>> pending_;
};

GuiManPluginPages::~GuiManPluginPages()
{
    std::vector<Page*> pages;
    pages.swap(pages_);
    for (Page* page : pages)
        page->lose();
}

PixGuiManPage* GuiManPluginPages::createNewGuiWindowPlugin()
{
    if (manager_ == nullptr)
        return nullptr;
    // The windows and pages belong to no object's domain.
    FidSystemScope system;
    PixGuiWindowPlugin* window = manager_->createNewGuiWindowPlugin();
    if (window == nullptr)
        return nullptr;
    auto* page = ZAMTA_NEW_TAG("GuiManPluginPage", SystemNew, false) Page(this, window);
    pages_.push_back(page);
    return page;
}
