// A movie host's user that hands the movie's commands to a recording page's user, as the plug-in
// window does: the command and its arguments as a query. It keeps what the movie sent.
#pragma once

#include "GuiMan/GuiManPageFaces.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "UiWin32/Win32UiFlashMovie.h"

#include "RecordingGuiManPages.h"
#include "UiQtWeb/test/RecordingFlashMovieUser.h"

#include <string>

class PageCommandsToUser final : public PixUiFlashMovieUser
{
public:
    explicit PageCommandsToUser(RecordingGuiManPage* page) : page_(page) {}
    RecordingFlashMovieUser seen;
    void activate() override {}
    void closeWindow(const std::u16string& args) override { seen.closeWindow(args); }
    void moveWindowBy(int, int) override {}
    void invalidate(const GraPointRect&) override {}
    void onFlashMessage(const std::u16string& command, const std::u16string& args) override
    {
        seen.onFlashMessage(command, args);
        PoxHttpQuery* query = NewHttpQuery();
        query->setQueryString(args.c_str());
        page_->user->onPageCommand(page_, StringId(command.c_str()), query);
        query->deleteMe();
    }

private:
    RecordingGuiManPage* page_;
};
