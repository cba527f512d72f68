// The terms-of-service dialog: the terms as HTML (UTF-8) with "Decline" and "Accept"; exactly one
// answer reaches the sink, and closing the dialog declines. Links go to the browser launcher (http
// and https only); the text loads no resource but the program's own ("qrc:").
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <QDialog>
#include <QTextBrowser>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

class ImTosAnswerSink
{
public:
    virtual void termsAnswered(bool accepted) = 0;

protected:
    ~ImTosAnswerSink() = default;
};

class PoImTosWindow
{
public:
    virtual void setShown(bool shown) = 0;
    virtual void setTermsHtml(const char* utf8) = 0;
    virtual void setAnswerSink(ImTosAnswerSink* sink) = 0;
    virtual void destroy() = 0;

protected:
    ~PoImTosWindow() = default;
};

// A browser that fetches nothing the terms name, except the program's own resources.
class ImTosBrowser : public QTextBrowser
{
    Q_OBJECT

public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int type, const QUrl& name) override;
};

class ImTosWindow final : public QDialog, public PoImTosWindow
{
    Q_OBJECT

public:
    ImTosWindow();
    ~ImTosWindow() override;

    void setShown(bool shown) override;
    void setTermsHtml(const char* utf8) override;
    void setAnswerSink(ImTosAnswerSink* sink) override { sink_ = sink; }
    void destroy() override { delete this; }

    QPushButton* acceptButton() const { return accept_; }
    QPushButton* declineButton() const { return decline_; }
    ImTosBrowser* browser() const { return browser_; }

public slots:
    void accepted();
    void declined();

private:
    void answer(bool accepted);

    ImTosAnswerSink* sink_ = nullptr;
    QPushButton* accept_;
    QPushButton* decline_;
    QHBoxLayout* buttons_;
    QVBoxLayout* layout_;
    ImTosBrowser* browser_;
};

PoImTosWindow* NewImTosWindow();
