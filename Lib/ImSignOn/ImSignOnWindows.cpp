// The messenger's windows as an optional service of the application, registered at start: the
// application finds them in its service registry.
#include "Font/FontWidgitFace.h"
#include "Im/ImServices.h"
#include "ImQt/ImQtSignOnWindows.h"
#include "Wig/WidgitFont.h"

namespace {

class WindowsService final : public PixImService
{
public:
    // The widgits draw their text with the font module while the windows are up.
    void configure(const ImServiceContext& context) override
    {
        if (!fontInstalled_) {
            previousFont_ = FontInstallWidgitFont();
            fontInstalled_ = true;
        }
        windows_->start(context.eventQueue);
    }
    void setOperating() override {}
    void step() override { windows_->tick(); }
    void release() override
    {
        windows_->deleteMe();
        if (fontInstalled_)
            WidgitSetFont(previousFont_);
        delete this;
    }
    ImSessionWindows* sessionWindows() override { return windows_->active() ? windows_ : nullptr; }
    ImSessionDialogs* sessionDialogs() override { return windows_->active() ? windows_ : nullptr; }
    PiImBuddyWindowController* newBuddyWindowController() override
    {
        return windows_->newBuddyWindowController();
    }
    void alertChatWindow(u32 windowId) override { windows_->alertChatWindow(windowId); }
    void* chatWindowManager() override { return windows_->active() ? windows_->windowManager() : nullptr; }
    void setChatWindowReports(PiImChatWindowReports* reports) override { windows_->setChatWindowReports(reports); }

private:
    PoImQtSignOnWindows* windows_ = NewImQtSignOnWindows();
    PiWidgitFont* previousFont_ = nullptr;
    bool fontInstalled_ = false;
};

PixImService* NewWindowsService()
{
    return new WindowsService;
}

[[maybe_unused]] const bool sRegistered = ImRegisterService(ImServiceWindows, &NewWindowsService);

}  // namespace
