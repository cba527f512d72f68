// Shared set-up of the decorated-window tests: the application on the offscreen platform, a
// scratch installation root holding the messenger's style sheet, a scratch settings folder, and
// an owner that records what windows report.
#pragma once

#include "ImQt/CustomDecorWindow.h"
#include "ImQt/ZamtaQtApp.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>
#include <vector>

inline ZamtaQtApp* ImTestApp()
{
    unsetenv("DISPLAY");
    return ZamtaQtApp::instance();
}

inline void SetRootPath(const QString& path)
{
    SetZamtaRootPath(reinterpret_cast<const WChar*>(path.utf16()));
}

// The root holds "resources/im/imstylesheet.txt" copied from the source tree (or nothing).
inline void FillRoot(const QTemporaryDir& root, bool withStyleSheet)
{
    const QString dir = root.path() + QStringLiteral("/resources/im");
    QDir().mkpath(dir);
    const QString target = dir + QStringLiteral("/imstylesheet.txt");
    QFile::remove(target);
    if (withStyleSheet)
        QFile::copy(QString::fromUtf8(ZAMTA_TEST_DATA_DIR) + QStringLiteral("/../../../../resources/im/imstylesheet.txt"), target);
}

// Points the root and the settings folder at scratch folders for the life of the object.
class ImScratchPlace
{
public:
    explicit ImScratchPlace(bool withStyleSheet = true)
    {
        ImTestApp();
        FillRoot(root_, withStyleSheet);
        SetRootPath(root_.path());
        previousConfig_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
        ImForgetStyleSheet();
    }
    ~ImScratchPlace()
    {
        if (previousConfig_.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", previousConfig_);
    }
    const QTemporaryDir& root() const { return root_; }
    QString configPath() const { return config_.path(); }

private:
    QTemporaryDir root_;
    QTemporaryDir config_;
    QByteArray previousConfig_;
};

// The messenger's style sheet on the application for the life of the object, as the first
// decorated window sets it; then the application's earlier sheet again. For windows that take the
// sheet from the application, so that their look does not depend on the tests run before them.
class ImAppStyleSheetScope
{
public:
    ImAppStyleSheetScope() : before_(qApp->styleSheet())
    {
        ImStyleSheet();
    }
    ~ImAppStyleSheetScope()
    {
        qApp->setStyleSheet(before_);
        ImForgetStyleSheet();
    }

private:
    ImScratchPlace place_;
    QString before_;
};

// Records the window's reports as lines.
class RecordingWindowOwner final : public PiImWindowManager
{
public:
    void tabTornOff(QWidget* widget, int x, int y) override { add("tabTornOff", widget, x, y); }
    void tabDragMoved(CustomDecorWindow*, QWidget* widget, int x, int y) override { add("tabDragMoved", widget, x, y); }
    void tabDropped(QWidget* widget, int x, int y) override { add("tabDropped", widget, x, y); }
    void windowMoved(CustomDecorWindow*, int x, int y) override { add("windowMoved", nullptr, x, y); }
    void snappedWindowMoved(CustomDecorWindow*, CustomDecorWindow*, int x, int y) override
    {
        add("snappedWindowMoved", nullptr, x, y);
    }
    void windowDestroyed(CustomDecorWindow*) override { add("windowDestroyed", nullptr, 0, 0); }
    void widgetActivated(QWidget* widget) override { add("widgetActivated", widget, 0, 0); }
    void widgetDeactivated(QWidget* widget) override { add("widgetDeactivated", widget, 0, 0); }
    void widgetHovered(QWidget* widget) override { add("widgetHovered", widget, 0, 0); }
    void rememberWindowPosition(int x, int y) override { lastRemembered = QPoint(x, y); }

    // The calls named so, in order.
    std::vector<std::string> named(const std::string& what) const
    {
        std::vector<std::string> out;
        for (const std::string& line : lines)
            if (line.rfind(what, 0) == 0)
                out.push_back(line);
        return out;
    }
    // Widgets are named by their object names.
    std::vector<std::string> lines;
    QPoint lastRemembered{-1, -1};

private:
    void add(const char* what, QWidget* widget, int x, int y)
    {
        std::string line = what;
        line += " " + (widget != nullptr ? widget->objectName().toStdString() : std::string("null"));
        line += " " + std::to_string(x) + " " + std::to_string(y);
        lines.push_back(line);
    }
};
