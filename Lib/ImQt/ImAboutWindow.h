// "About ZamtaIM": a heading, the kernel's build mode and version, and when the messenger was
// built (the commit time of the build, so two builds of one commit read the same).
#pragma once

#include <QFrame>

class PiImAboutOwner
{
public:
    virtual void aboutWindowClosed() = 0;

protected:
    ~PiImAboutOwner() = default;
};

class PoImAboutWindow
{
public:
    // Forgets the owner, then deletes the window.
    virtual void destroy() = 0;
    virtual QWidget* widget() = 0;

protected:
    ~PoImAboutWindow() = default;
};

class ImAboutWindow : public QFrame, public PoImAboutWindow
{
public:
    explicit ImAboutWindow(PiImAboutOwner* owner);
    ~ImAboutWindow() override;

    void destroy() override;
    QWidget* widget() override { return this; }

private:
    PiImAboutOwner* owner_;
};

// "Mmm dd yyyy hh:mm:ss" of the build.
QString ImBuildDateTime();

PoImAboutWindow* NewImAboutWindow(PiImAboutOwner* owner);
