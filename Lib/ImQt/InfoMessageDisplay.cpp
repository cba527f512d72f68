/*
 * Keeps received system messages in a list and shows the one at current_ as plain text. Plain
 * messages enter through doInfoMessage, which restarts the hide timer; a question gets an
 * InfoMessageResponseHandler from getResponseHandler and joins the list only when its startRequest
 * runs. The list holds copies of records, so a handler that changes its own record_ must push it
 * back with replace, matched by serial, and then redraw with showCurrent. A pushed button travels
 * from the display's answer to the handler's answer, which tells the requester. Showing and hiding
 * the strip is left to host_.
 */
#include "ImQt/InfoMessageDisplay.h"

#include "ImQt/CustomButton.h"
#include "LogApi/Log.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

LogFacilityHandle sLog(u"ImInfoMessageDisplay");

// Copies up to the terminating zero, so the source may be freed afterwards; null gives a null
// QString.
QString FromWide(const WChar* text)
{
    return text != nullptr ? QString::fromUtf16(text) : QString();
}

// The direction becomes part of the resource path: "up" loads ":/im-ui/scroll_up-arrow_normal.png"
// and its siblings. The button starts disabled because there is nothing to step through until
// updateArrows runs.
CustomButton* NewArrowButton(QWidget* parent, const QString& direction)
{
    auto* button = new CustomButton(parent);
    const QString base = QStringLiteral(":/im-ui/scroll_") + direction + QStringLiteral("-arrow_");
    QIcon icon;
    icon.addFile(base + QStringLiteral("normal.png"), QSize(), QIcon::Normal);
    icon.addFile(base + QStringLiteral("over.png"), QSize(), QIcon::Active);
    icon.addFile(base + QStringLiteral("down.png"), QSize(), QIcon::Selected);
    icon.addFile(base + QStringLiteral("disabled.png"), QSize(), QIcon::Disabled);
    button->setIcon(icon);
    button->setIconSize(icon.actualSize(QSize(CustomButtonIconExtent, CustomButtonIconExtent)));
    button->setFixedSize(button->iconSize());
    button->setEnabled(false);
    return button;
}

}  // namespace

QString InfoMessageTimePrefix(const QTime& time)
{
    // Both numbers are padded to two digits, so five past nine gives "09:05 " with the trailing
    // space that separates it from the message.
    return QString::asprintf("%02d:%02d ", time.hour(), time.minute());
}

InfoMessageDisplay::InfoMessageDisplay() : QWidget(nullptr)
{
    setObjectName(QStringLiteral("infoMessageDisplay"));
    setMaximumHeight(InfoMessageDisplayMaxHeight);
    text_ = new QTextEdit(this);
    text_->setReadOnly(true);
    text_->setAcceptRichText(false);
    // One pixel less than the strip's own limit: 60 against 61.
    text_->setMaximumHeight(InfoMessageDisplayMaxHeight - 1);

    close_ = new CustomButton(this);
    close_->setObjectName(QStringLiteral("infoMessageClose"));
    QIcon closeIcon;
    closeIcon.addFile(QStringLiteral(":/im-ui/close_circle_normal.png"), QSize(), QIcon::Normal);
    closeIcon.addFile(QStringLiteral(":/im-ui/close_circle_over.png"), QSize(), QIcon::Active);
    closeIcon.addFile(QStringLiteral(":/im-ui/close_circle_down.png"), QSize(), QIcon::Selected);
    close_->setIcon(closeIcon);
    close_->setIconSize(closeIcon.actualSize(QSize(CustomButtonIconExtent, CustomButtonIconExtent)));
    close_->setFixedSize(close_->iconSize());
    up_ = NewArrowButton(this, QStringLiteral("up"));
    down_ = NewArrowButton(this, QStringLiteral("down"));

    auto* answers = new QHBoxLayout;
    answers->setContentsMargins(2, 2, 2, 2);
    answers->setSpacing(2);
    // This stretch and the one after the loop keep the visible answer buttons centred, whether
    // one, two or three are shown.
    answers->addStretch();
    for (int i = 0; i < 3; ++i) {
        buttons_[i] = new QPushButton(this);
        buttons_[i]->hide();
        answers->addWidget(buttons_[i]);
    }
    answers->addStretch();
    connect(buttons_[0], &QPushButton::clicked, this, &InfoMessageDisplay::button0Pushed);
    connect(buttons_[1], &QPushButton::clicked, this, &InfoMessageDisplay::button1Pushed);
    connect(buttons_[2], &QPushButton::clicked, this, &InfoMessageDisplay::button2Pushed);
    // Up leads to newer messages and down to older ones, since append puts the newest at the end
    // of the list.
    connect(up_, &QAbstractButton::clicked, this, &InfoMessageDisplay::showNextMessage);
    connect(down_, &QAbstractButton::clicked, this, &InfoMessageDisplay::showPreviousMessage);
    connect(close_, &QAbstractButton::clicked, this, &InfoMessageDisplay::stopShowing);

    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    left->addWidget(text_);
    left->addLayout(answers);
    auto* right = new QVBoxLayout;
    right->setContentsMargins(2, 2, 2, 2);
    right->setSpacing(1);
    right->addWidget(close_, 0, Qt::AlignHCenter);
    right->addWidget(up_, 0, Qt::AlignHCenter);
    right->addWidget(down_, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addLayout(left);
    row->addLayout(right);
}

InfoMessageDisplay::~InfoMessageDisplay()
{
    // The queue holds a pointer to this object as the event's handler, so a timer still running
    // must be taken out before the object goes.
    if (queue_ != nullptr && pending_ != EventIdNull)
        queue_->removeEvent(pending_);
    pending_ = EventIdNull;
    // deleteMe calls out to requesters, which may reach back into the display. Walking a copy
    // while messages_ is already empty keeps such calls from changing the list under the loop.
    const QList<InfoMessage> records = messages_;
    messages_.clear();
    for (const InfoMessage& r : records)
        if (r.handler != nullptr)
            r.handler->deleteMe();
}

InfoMessage InfoMessageDisplay::newRecord(const SysMesgMessage* message, bool question)
{
    const int type = static_cast<int>(message->type_);
    // The log's %s gets an empty string instead of null; FromWide below deals with null by itself.
    const WChar* text = message->text != nullptr ? message->text : u"";
    if (question)
        ZLOG(sLog, 4, u"InfoMessageDisplay::getResponseHandler Adding Type %d message %s", type, text);
    else
        ZLOG(sLog, 4, u"InfoMessageDisplay::doInfoMessage Adding Type %d message %s", type, text);
    InfoMessage r;
    r.text = InfoMessageTimePrefix(now_ ? now_() : QTime::currentTime()) + FromWide(message->text);
    r.identifier = FromWide(message->identifier);
    r.notifyAfterRead = message->notifyAfterRead;
    // Serials start at 1 and are not reused within a display, so two messages with equal text in
    // the same minute can still be told apart by replace.
    r.serial = nextSerial_++;
    return r;
}

void InfoMessageDisplay::doInfoMessage(SysMesgMessage* message)
{
    if (message == nullptr)
        return;
    append(newRecord(message, false));
    // Takes ownership of the message. The record has to be built first, and it stays valid because
    // its strings are copies.
    delete message;
    if (queue_ != nullptr) {
        // One hide event at most is pending: a message arriving 20 seconds after the last one
        // drops the old event and gives the strip a full 30 seconds again.
        if (pending_ != EventIdNull)
            queue_->removeEvent(pending_);
        pending_ = queue_->addEventWithDelay(this, InfoMessageShowSeconds);
    }
    flash();
}

PiImInfoMessageResponse* InfoMessageDisplay::getResponseHandler(SysMesgMessage* message)
{
    if (message == nullptr)
        return nullptr;
    InfoMessage r = newRecord(message, true);
    // The non-null responses are counted first and then read from index 0, so they are expected to
    // stand before any null. With "Yes", "No" and null the count is 2 and the third label stays
    // empty. Responses after the third are not taken.
    int count = 0;
    for (const WChar* response : message->possibleResponses)
        count += response != nullptr ? 1 : 0;
    for (int i = 0; i < count && i < 3; ++i) {
        r.labels[i] = FromWide(message->possibleResponses[i]);
        // Labels are copied, but commands keep the message's own pointers and depend on the
        // lifetime of those strings.
        r.commands[i] = message->possibleResponseCommands[i];
    }
    // Nothing is shown yet; the question appears when startRequest is called on the handler.
    auto* handler = new InfoMessageResponseHandler(this, r);
    return handler;
}

void InfoMessageDisplay::onEvent(unsigned id)
{
    // An event that is not the latest timer is ignored, so it can't hide the strip early.
    if (id != pending_)
        return;
    // The event has fired, so its id is forgotten; otherwise the next message or the destructor
    // would try to remove it again.
    pending_ = EventIdNull;
    if (host_ != nullptr)
        host_->hideInfoMessages(false);
}

void InfoMessageDisplay::flash()
{
    QApplication::alert(this);
    if (host_ != nullptr)
        host_->showInfoMessages();
}

void InfoMessageDisplay::append(const InfoMessage& record)
{
    messages_.append(record);
    // A new message takes over the view even when the user was reading an older one.
    current_ = static_cast<int>(messages_.size()) - 1;
    showCurrent();
}

void InfoMessageDisplay::replace(const InfoMessage& record)
{
    // Searches from the newest end. When no serial matches, as for a question that was never
    // started, the list stays as it is.
    for (qsizetype i = messages_.size() - 1; i >= 0; --i)
        if (messages_[i].serial == record.serial) {
            messages_[i] = record;
            return;
        }
}

void InfoMessageDisplay::showCurrent()
{
    // Buttons of the previously shown message are cleared first, so a plain message or an answered
    // question leaves none behind.
    for (QPushButton* b : buttons_) {
        b->hide();
        b->setText(QString());
    }
    if (current_ < 0 || current_ >= messages_.size()) {
        text_->clear();
        updateArrows();
        return;
    }
    const InfoMessage& r = messages_[current_];
    text_->setPlainText(r.text);
    // Only an open question (-1) offers buttons; a chosen answer (0 to 2) or no response (-2)
    // shows the text alone. The loop stops at the first empty label.
    if (r.handler != nullptr && r.chosenAnswer == -1)
        for (int i = 0; i < 3 && !r.labels[i].isEmpty(); ++i) {
            buttons_[i]->setText(r.labels[i]);
            buttons_[i]->show();
        }
    updateArrows();
}

void InfoMessageDisplay::updateArrows()
{
    // With three messages and current_ at 2, only down is enabled; at 0, only up. An empty list
    // has current_ at -1 and disables both.
    down_->setEnabled(current_ > 0);
    up_->setEnabled(current_ >= 0 && current_ < messages_.size() - 1);
}

void InfoMessageDisplay::showNextMessage()
{
    if (current_ + 1 < messages_.size()) {
        ++current_;
        showCurrent();
    }
}

void InfoMessageDisplay::showPreviousMessage()
{
    if (current_ > 0) {
        --current_;
        showCurrent();
    }
}

void InfoMessageDisplay::stopShowing()
{
    // True marks a close by the user, while the timer passes false. The messages and a running
    // timer are left alone.
    if (host_ != nullptr)
        host_->hideInfoMessages(true);
}

void InfoMessageDisplay::button0Pushed() { answer(0); }
void InfoMessageDisplay::button1Pushed() { answer(1); }
void InfoMessageDisplay::button2Pushed() { answer(2); }

void InfoMessageDisplay::answer(int i)
{
    if (current_ < 0 || current_ >= messages_.size())
        return;
    // The handler's answer overwrites this very list element through replace, so r must not be
    // relied on for the old values after that call.
    const InfoMessage& r = messages_[current_];
    if (r.handler != nullptr && r.chosenAnswer == -1 && !r.labels[i].isEmpty())
        r.handler->answer(i);
}

InfoMessageResponseHandler::InfoMessageResponseHandler(InfoMessageDisplay* display, const InfoMessage& record)
    : record_(record), display_(display)
{
    // Copies of record_ placed in the list carry this pointer, which is how a pushed button finds
    // its handler.
    record_.handler = this;
}

void InfoMessageResponseHandler::deleteMe()
{
    // A requester is still set only while the question waits, so answered or cancelled questions
    // report no error here. The object deletes itself and must not be used after the call.
    PixRequester* requester = requester_;
    requester_ = nullptr;
    if (requester != nullptr)
        requester->onRequestError(-1, u"The message display was closed.");
    delete this;
}

const WChar* InfoMessageResponseHandler::responseText()
{
    // The copy in text_ keeps the returned pointer valid until the next call or the handler's end.
    // The text includes the time prefix and any "Response sent" suffix.
    text_ = std::u16string(reinterpret_cast<const char16_t*>(record_.text.utf16()),
                           static_cast<size_t>(record_.text.size()));
    return text_.c_str();
}

void InfoMessageResponseHandler::noResponse()
{
    // The requester is dropped without being called; cancelRequest also ends up here.
    requester_ = nullptr;
    record_.text += QStringLiteral(" : Response sent: User did not respond.");
    record_.chosenAnswer = -2;
    display_->replace(record_);
    // Redraws whichever message is current, which need not be this question.
    display_->showCurrent();
}

void InfoMessageResponseHandler::startRequest()
{
    record_.kind = SysMesgMessageTypeAnswerFromUser;
    display_->append(record_);
    display_->flash();
}

const WChar* InfoMessageResponseHandler::name(Name& buffer)
{
    buffer.sprintf(u"InfoMessageResponseHandler");
    return buffer.text();
}

void InfoMessageResponseHandler::answer(int i)
{
    // An answered question reads like "09:05 Continue? : Response sent: Yes" from now on, also
    // when the user steps back to it.
    record_.text += QStringLiteral(" : Response sent: ") + record_.labels[i];
    record_.chosenAnswer = i;
    display_->replace(record_);
    display_->showCurrent();
    PixRequester* requester = requester_;
    // Cleared before the call, so a later deleteMe does not report an error for a question that
    // was already answered.
    requester_ = nullptr;
    if (requester != nullptr)
        requester->onRequestComplete();
}

PoImInfoMessageDisplay* NewInfoMessageDisplay()
{
    return new InfoMessageDisplay;
}
