// The strip at the top of the buddy window that shows system messages one at a time: the local
// time in front of each, arrows to step through the messages received so far, a close button
// and, for questions, up to three answer buttons. It hides 30 seconds after the newest message.
// Every text is shown as plain text.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "ImSysMesg/ImInfoMessageFaces.h"
#include "ZamtaRequestApi/Request.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

class CustomButton;
class InfoMessageResponseHandler;
class QPushButton;
class QTextEdit;

// What the strip asks of the window that hosts it.
class PiImInfoMessageHost
{
public:
    virtual void showInfoMessages() = 0;
    virtual void hideInfoMessages(bool closedByUser) = 0;

protected:
    ~PiImInfoMessageHost() = default;
};

class PoImInfoMessageDisplay
{
public:
    virtual void setInfoMessageHost(PiImInfoMessageHost* host) = 0;
    virtual void destroy() = 0;
    virtual QWidget* widget() = 0;
    virtual PiImInfoMessageSink* infoMessageSink() = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;

protected:
    ~PoImInfoMessageDisplay() = default;
};

// Seconds after the newest message until the strip hides.
constexpr double InfoMessageShowSeconds = 30.0;
constexpr int InfoMessageDisplayMaxHeight = 61;

// "hh:mm " of the local time.
QString InfoMessageTimePrefix(const QTime& time);

// One shown message.
struct InfoMessage
{
    QString text;
    QString labels[3];
    const WChar* commands[3] = {};
    QString identifier;
    // -1 not answered yet, -2 no answer, 0 to 2 the button.
    int chosenAnswer = -1;
    InfoMessageResponseHandler* handler = nullptr;
    bool notifyAfterRead = false;
    // 8 for a message shown through a response handler.
    int kind = 0;
    // Tells the strip's copies of one message apart from all others.
    quint64 serial = 0;
};

class InfoMessageDisplay : public QWidget,
                           public PiImInfoMessageSink,
                           public PoImInfoMessageDisplay,
                           public PiEventHandler
{
    Q_OBJECT

public:
    InfoMessageDisplay();
    ~InfoMessageDisplay() override;

    // PiImInfoMessageSink
    void doInfoMessage(SysMesgMessage* message) override;
    PiImInfoMessageResponse* getResponseHandler(SysMesgMessage* message) override;
    // PoImInfoMessageDisplay
    void setInfoMessageHost(PiImInfoMessageHost* host) override { host_ = host; }
    void destroy() override { delete this; }
    QWidget* widget() override { return this; }
    PiImInfoMessageSink* infoMessageSink() override { return this; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    // PiEventHandler
    void onEvent(unsigned id) override;
    Name name() override { return Name(u"ImBuddyWindow"); }

    // The clock of the time prefix (the local time by default).
    void setNow(std::function<QTime()> now) { now_ = std::move(now); }

    // Parts, for the tests.
    QTextEdit* textView() const { return text_; }
    CustomButton* upArrow() const { return up_; }
    CustomButton* downArrow() const { return down_; }
    CustomButton* closeButton() const { return close_; }
    QPushButton* answerButton(int i) const { return buttons_[i]; }
    int messageCount() const { return static_cast<int>(messages_.size()); }
    int currentIndex() const { return current_; }

    // For the response handlers.
    void append(const InfoMessage& record);
    void replace(const InfoMessage& record);
    void showCurrent();
    void flash();

public slots:
    void showNextMessage();
    void showPreviousMessage();
    void stopShowing();
    void button0Pushed();
    void button1Pushed();
    void button2Pushed();

private:
    void answer(int i);
    void updateArrows();
    InfoMessage newRecord(const SysMesgMessage* message, bool question);

    QList<InfoMessage> messages_;
    int current_ = -1;
    QTextEdit* text_;
    CustomButton* up_;
    CustomButton* down_;
    CustomButton* close_;
    QPushButton* buttons_[3];
    unsigned pending_ = EventIdNull;
    PiEventQueue* queue_ = nullptr;
    PiImInfoMessageHost* host_ = nullptr;
    std::function<QTime()> now_;
    quint64 nextSerial_ = 1;
};

// One question to the user, started by the system-message manager.
class InfoMessageResponseHandler final : public PiImInfoMessageResponse, public PixTaskRequest
{
public:
    InfoMessageResponseHandler(InfoMessageDisplay* display, const InfoMessage& record);

    // PiImInfoMessageResponse
    PixTaskRequest* taskRequest() override { return this; }
    // A question still waiting is given up: its requester hears an error and sends nothing.
    void deleteMe() override;
    int responseKind() override { return record_.kind; }
    const WChar* responseText() override;
    int chosenAnswer() override { return record_.chosenAnswer; }
    bool notifyAfterRead() override { return record_.notifyAfterRead; }
    void noResponse() override;
    // PixTaskRequest
    void startRequest() override;
    void cancelRequest() override { noResponse(); }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override;

    // The user pushed answer i.
    void answer(int i);

private:
    InfoMessage record_;
    PixRequester* requester_ = nullptr;
    InfoMessageDisplay* display_;
    std::u16string text_;
};

PoImInfoMessageDisplay* NewInfoMessageDisplay();
