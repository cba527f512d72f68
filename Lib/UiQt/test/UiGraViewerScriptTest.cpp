// Scripts make raster viewers through the "UiGraViewer" package: the window shows the raster's
// copy under the given title, and the script's deleteMe closes it; the platform package's two forms
// of MakeUiGraViewer and its raster windows and painters made by the Qt layer.
#include "UiQt/PoxGraUiWindow.h"
#include "UiQt/UiGraViewer.h"
#include "UiQt/UiQtRenUiWindowPainter.h"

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

TEST_F(UiGraViewerScript, TheOneAndTwoArgumentForms)
{
    PoGraster* source = NewGraster(8, 8, GraFormatRgba, StringIdNull);
    engine->setGlobalUserType("Source", &source->desc(), "GrasterDesc");
    // A raster alone: an untitled viewer; with a text: the titled one.
    const size_t before = QApplication::topLevelWidgets().size();
    RunOk(engine, "A = MakeUiGraViewer(Source); B = MakeUiGraViewer(Source, 'Second form')");
    EXPECT_EQ(Eval(engine, "tolua.type(A) .. ' ' .. tolua.type(B)"), "PixUiGraViewer PixUiGraViewer");
    EXPECT_NE(WindowTitled(QStringLiteral("Second form")), nullptr);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before + 2);
    // Anything else, a number for the title too, falls to the one-argument form, whose check names
    // the extra argument; no viewer is made.
    const char* failing[] = {"MakeUiGraViewer(Source, 5)", "MakeUiGraViewer(Source, {})",
                             "MakeUiGraViewer(Source, 'T', 1)", "MakeUiGraViewer(5)"};
    const char* argument[] = {"#2 is 'number'; '[no object]'", "#2 is 'table'; '[no object]'",
                              "#2 is 'string'; '[no object]'", "#1 is 'number'; 'const GrasterDesc'"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ErrorOf(engine, failing[i]), std::string("error in function 'MakeUiGraViewer'. in func "
                                                           "toluaI_Ui_MakeUiGraViewer00\n     argument ") +
                                                   argument[i] + " expected.\n")
            << failing[i];
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before + 2);
    EXPECT_EQ(WindowTitled(QStringLiteral("5")), nullptr);
    RunOk(engine, "A:deleteMe(); B:deleteMe(); A = nil; B = nil");
    source->deleteMe();
    QCoreApplication::processEvents();
    EXPECT_EQ(WindowTitled(QStringLiteral("Second form")), nullptr);
}

TEST_F(UiGraViewerScript, RasterWindowsAndPaintersComeFromTheQtLayer)
{
    RunOk(engine, "W = NewGraUiWindow(); G = NewGraUiWindowPainter(); R = NewRenUiWindowPainter()");
    EXPECT_EQ(Eval(engine, "tolua.type(W) .. ' ' .. tolua.type(G) .. ' ' .. tolua.type(R)"),
              "PoxGraUiWindow PiGraUiWindowPainter PiRenUiWindowPainter");
    static_cast<PoxGraUiWindow*>(static_cast<void*>(engine->getGlobal("W")))->deleteMe();
    static_cast<UiQtGraUiWindowPainter*>(static_cast<PiGraUiWindowPainter*>(static_cast<void*>(engine->getGlobal("G"))))->deleteMe();
    static_cast<UiQtRenUiWindowPainter*>(static_cast<PiRenUiWindowPainter*>(static_cast<void*>(engine->getGlobal("R"))))->deleteMe();
}

}  // namespace
