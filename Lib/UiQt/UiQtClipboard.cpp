// The desktop clipboard over QClipboard, text as UTF-16 directly; and the mouse-button probe over
// the application's button state. The clipboard makes the application object when it is first
// needed; the button probe answers nothing before it exists.
#include "Fid/Fid.h"
#include "UiQt/UiQtApplication.h"
#include "UiWin32/PixPlatformClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>

namespace {

QClipboard* Board()
{
    return PlatformEnsureQtApplication() != nullptr ? QGuiApplication::clipboard() : nullptr;
}

class QtClipboard final : public PixPlatformClipboard
{
public:
    bool text(std::u16string* text) override
    {
        FidSystemScope system;
        QClipboard* board = Board();
        if (board == nullptr)
            return false;
        const QMimeData* data = board->mimeData();
        if (data == nullptr || !data->hasText())
            return false;
        const QString t = data->text();
        text->assign(reinterpret_cast<const char16_t*>(t.utf16()), static_cast<size_t>(t.size()));
        return true;
    }

    bool clear() override
    {
        FidSystemScope system;
        QClipboard* board = Board();
        if (board == nullptr)
            return false;
        board->clear();
        return true;
    }

    bool setText(const std::u16string& text) override
    {
        FidSystemScope system;
        QClipboard* board = Board();
        if (board == nullptr)
            return false;
        board->setText(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
        return true;
    }
};

bool AnyMouseButtonDown()
{
    if (QGuiApplication::instance() == nullptr)
        return false;
    FidSystemScope system;
    return (QGuiApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton)) != 0;
}

QtClipboard sClipboard;

const bool sInstalled = [] {
    Win32SetPlatformClipboard(&sClipboard);
    Win32SetMouseButtonsProbe(&AnyMouseButtonDown);
    return true;
}();

}  // namespace
