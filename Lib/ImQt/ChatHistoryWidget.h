// The read-only history of a chat window: one row of a one-column table per line, the speaker's
// name in a dark tint of the speaker's colour and the text in the speaker's text colour, the row
// background switching between two gradients at each change of speaker. Every change of a name
// renders the whole table again from the model. The participant "System" (doid 1) speaks the
// window's own notices.
#pragma once

#include "ImTransport/ImChatSourceFaces.h"

#include <QString>
#include <QTextCursor>
#include <QTextEdit>

#include <map>
#include <vector>

// What the model draws on.
class ChatHistoryDisplay
{
public:
    virtual void addLine(const QString& name, const QString& text, u32 textColour, u32 nameBaseColour, int line) = 0;
    virtual void clear() = 0;

protected:
    ~ChatHistoryDisplay() = default;
};

// The participants and lines of a history; both only grow.
class ChatHistoryModel
{
public:
    struct Participant
    {
        QString name;
        u32 textColour;
        u32 nameBaseColour;
    };
    struct Line
    {
        int participant;
        QString text;
    };

    explicit ChatHistoryModel(ChatHistoryDisplay* display) : display_(display) {}
    int addParticipant(const QString& name, u32 textColour, u32 nameBaseColour);
    // Null when the index is out of range.
    Participant* participant(int index);
    // Appends the line and draws it.
    void addLine(int participant, const QString& text);
    // Draws every line again.
    void render();
    int lineCount() const { return static_cast<int>(lines_.size()); }

private:
    ChatHistoryDisplay* display_;
    std::vector<Participant> participants_;
    std::vector<Line> lines_;
};

class ChatHistoryWidget : public QTextEdit, public PiChatHistorySink, public ChatHistoryDisplay
{
    Q_OBJECT

public:
    struct Member
    {
        u64 doid;
        QString name;
        u32 colour;
        u32 assignedColour;
        int participant;
        bool present;
    };

    explicit ChatHistoryWidget(QWidget* parent = nullptr);

    void setNameDirectory(PiChatNameDirectory* directory) { names_ = directory; }
    PiChatHistorySink* historySink() { return this; }
    const Member* member(u64 doid) const;
    // Rows rendered since the last clear, and the speaker changes counted.
    int rowCounter() const { return rowCounter_; }

    // PiChatHistorySink
    void participantEntered(u64 doid) override;
    void participantLeft(u64 doid) override;
    void setParticipantColour(u64 doid, u32 colour) override;
    void messageReceived(u64 doid, const WChar* text) override;

    // ChatHistoryDisplay
    void addLine(const QString& name, const QString& text, u32 textColour, u32 nameBaseColour, int line) override;
    void clear() override;

signals:
    void messageAdded();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshName(Member& member);
    QString lookupName(u64 doid);

    std::map<u64, Member> members_;
    ChatHistoryModel model_{this};
    QString lastSpeaker_;
    int rowCounter_ = 0;
    PiChatNameDirectory* names_ = nullptr;
    bool placeholderShown_ = true;
    bool hasInsertCursor_ = false;
    QTextCursor insertCursor_;
};
