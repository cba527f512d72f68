/*
 * Shows build mode, version and build time in a window that deletes itself when closed and tells
 * its owner so.
 */
#include "ImQt/ImAboutWindow.h"

#include "ImBuildTime.h"
#include "ZamtaProcessApi/ZamtaVersion.h"

#include <QLabel>
#include <QVBoxLayout>

QString ImBuildDateTime()
{
    return QStringLiteral(ZAMTA_IM_BUILD_DATE " " ZAMTA_IM_BUILD_TIME);
}

ImAboutWindow::ImAboutWindow(PiImAboutOwner* owner) : QFrame(nullptr), owner_(owner)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("About ZamtaIM"));
    setProperty("shadowborder", true);
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(tr("About ZamtaIM"), this);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    // asprintf reads %s as UTF-8, hence the conversion of the UTF-16 version string.
    layout->addWidget(new QLabel(QString::asprintf("%s: %s", ZamtaBuildModeName(),
                                                   QString::fromUtf16(ZamtaVersionString()).toUtf8().constData()),
                                 this));
    layout->addWidget(new QLabel(ImBuildDateTime(), this));
    layout->addStretch(1);
}

ImAboutWindow::~ImAboutWindow()
{
    // A close by the user leads here too, through WA_DeleteOnClose; owner_ is already null by the
    // time the owner is called.
    PiImAboutOwner* owner = owner_;
    owner_ = nullptr;
    if (owner != nullptr)
        owner->aboutWindowClosed();
}

void ImAboutWindow::destroy()
{
    // With owner_ cleared the destructor makes no callback, so the owner isn't told of a deletion
    // it asked for.
    owner_ = nullptr;
    delete this;
}

PoImAboutWindow* NewImAboutWindow(PiImAboutOwner* owner)
{
    return new ImAboutWindow(owner);
}
