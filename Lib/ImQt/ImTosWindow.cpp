/*
 * Shows the terms in a dialog and reports the user's choice to the sink. The two buttons go
 * through answer(), while closing the dialog deletes it and leaves the destructor to decline. Both
 * paths clear sink_ before calling it, so whichever runs first gives the answer and the other
 * finds no sink.
 */
#include "ImQt/ImTosWindow.h"

#include "ImQt/ImUrlLauncher.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// Images and style sheets named by the terms are requested here. The empty QVariant makes names
// with another scheme, or with none, load nothing.
QVariant ImTosBrowser::loadResource(int type, const QUrl& name)
{
    if (name.scheme() == QStringLiteral("qrc"))
        return QTextBrowser::loadResource(type, name);
    return QVariant();
}

ImTosWindow::ImTosWindow() : QDialog(nullptr)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(640, 480);
    setMaximumSize(800, 600);
    setWindowTitle(tr("ZamtaIM Terms of Service"));
    hide();
    accept_ = new QPushButton(tr("Accept"), this);
    accept_->setFixedSize(accept_->sizeHint());
    decline_ = new QPushButton(tr("Decline"), this);
    decline_->setFixedSize(decline_->sizeHint());
    connect(accept_, &QPushButton::clicked, this, &ImTosWindow::accepted);
    connect(decline_, &QPushButton::clicked, this, &ImTosWindow::declined);
    browser_ = new ImTosBrowser(this);
    // Links open outside, through the launcher that takes only http and https.
    browser_->setOpenLinks(false);
    browser_->setOpenExternalLinks(false);
    connect(browser_, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { ImOpenUrl(url); });
    buttons_ = new QHBoxLayout;
    buttons_->addWidget(decline_);
    buttons_->addWidget(accept_);
    layout_ = new QVBoxLayout(this);
    layout_->addWidget(browser_);
    layout_->addLayout(buttons_);
}

ImTosWindow::~ImTosWindow()
{
    // Closed or destroyed without an answer: that declines.
    if (ImTosAnswerSink* sink = sink_) {
        sink_ = nullptr;
        sink->termsAnswered(false);
    }
}

void ImTosWindow::setShown(bool shown)
{
    setVisible(shown);
}

void ImTosWindow::setTermsHtml(const char* utf8)
{
    browser_->setHtml(QString::fromUtf8(utf8 != nullptr ? utf8 : ""));
}

void ImTosWindow::accepted()
{
    answer(true);
}

void ImTosWindow::declined()
{
    answer(false);
}

void ImTosWindow::answer(bool accepted)
{
    if (ImTosAnswerSink* sink = sink_) {
        // Cleared before the call, so that the destructor, which runs later through deleteLater(),
        // does not decline after an accept.
        sink_ = nullptr;
        sink->termsAnswered(accepted);
    }
    // Answered from a button's signal: the dialog goes once the signal has returned.
    hide();
    // WA_DeleteOnClose acts when the dialog is closed, not when it is hidden, so the deletion has
    // to be requested here.
    deleteLater();
}

PoImTosWindow* NewImTosWindow()
{
    return new ImTosWindow;
}
