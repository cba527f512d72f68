// Scripts make raster viewers through the "UiGraViewer" package: the window shows the raster's
// copy under the given title, and the script's deleteMe closes it.
#include "UiQt/UiGraViewer.h"

#include "Gra/GraPixels.h"
#include "Script/test/ScriptEngineTestSupport.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "OffscreenApp.h"

namespace {

QWidget* WindowTitled(const QString& title)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == title && w->isVisible())
            return w;
    return nullptr;
}

class UiGraViewerScript : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        EnsureOffscreenApp();
        ScriptEngineFixture::SetUp();
        engine = start(u"System")->myScriptEngine();
    }
    PixScriptEngine* engine = nullptr;
};

TEST(UiGraViewerPackage, IsFiledAtLevelOne) { ExpectPackageFiled("UiGraViewer", 1); }

TEST_F(UiGraViewerScript, AScriptShowsARasterAndClosesItsViewer)
{
    PoGraster* source = NewGraster(40, 30, GraFormatRgba, StringIdNull);
    GraFill(source->desc(), 0xC03018);
    engine->setGlobalUserType("Source", &source->desc(), "GrasterDesc");
    RunOk(engine, "V = MakeUiGraViewer(Source, 'Shown by a script')");
    source->deleteMe();  // the viewer keeps its own copy
    QWidget* window = WindowTitled(QStringLiteral("Shown by a script"));
    ASSERT_NE(window, nullptr);
    QImage shot;
    {
        FidSystemScope system;
        shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The client area shows the copy (5 bits per channel: 0xC03018 stays 0xC03018).
    bool found = false;
    for (int y = 0; y < shot.height() && !found; ++y)
        for (int x = 0; x < shot.width() && !found; ++x)
            found = (shot.pixel(x, y) & 0xF8F8F8) == 0xC03018;
    EXPECT_TRUE(found);
    RunOk(engine, "V:setTitle('Renamed'); V:setPosition(10, 20)");
    EXPECT_NE(WindowTitled(QStringLiteral("Renamed")), nullptr);
    RunOk(engine, "V:deleteMe(); V = nil");
    QCoreApplication::processEvents();
    EXPECT_EQ(WindowTitled(QStringLiteral("Renamed")), nullptr);
    // A raster is required.
    EXPECT_NE(ErrorOf(engine, "MakeUiGraViewer(nil)"), "");
}

}  // namespace
