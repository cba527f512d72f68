// The read-only history of a chat window: one row per line on a grey ground, the speaker's name in
// a dark tint of the speaker's colour and the text in the speaker's text colour, the row
// background switching between two gradients at each change of speaker. Every change of a name
// renders every row again from the model. The participant "System" (doid 1) speaks the window's
// own notices. The history keeps the last ChatHistoryLinesMax lines; a row is a paragraph of one
// frame (not a table row, whose insertion costs time growing with the table), so that adding a
// line costs the same however long the history is.
#pragma once

#include "ImTransport/ImChatSourceFaces.h"

#include <QString>
#include <QTextCursor>
#include <QTextEdit>

#include <deque>
#include <map>
#include <vector>

class QTextFrame;

// The lines a history keeps; older ones are dropped.
constexpr int ChatHistoryLinesMax = 2000;

// What the model draws on.
class ChatHistoryDisplay
{
public:
    virtual void addLine(const QString& name, const QString& text, u32 textColour, u32 nameBaseColour, int line) = 0;
    virtual void clear() = 0;
    virtual void removeOldestLine() = 0;

protected:
    ~ChatHistoryDisplay() = default;
};

// The participants and lines of a history: the participants only grow, the lines are the last
// lineLimit added.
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

    explicit ChatHistoryModel(ChatHistoryDisplay* display, int lineLimit = ChatHistoryLinesMax)
        : display_(display), lineLimit_(lineLimit > 0 ? static_cast<size_t>(lineLimit) : 1)
    {
    }
    int addParticipant(const QString& name, u32 textColour, u32 nameBaseColour);
    // Null when the index is out of range.
    Participant* participant(int index);
    // Appends the line and draws it; past the limit the oldest line goes.
    void addLine(int participant, const QString& text);
    // Draws every line again.
    void render();
    int lineCount() const { return static_cast<int>(lines_.size()); }

private:
    ChatHistoryDisplay* display_;
    size_t lineLimit_;
    std::vector<Participant> participants_;
    std::deque<Line> lines_;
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

    // lineLimit: the lines kept (ChatHistoryLinesMax unless a benchmark asks for fewer).
    explicit ChatHistoryWidget(QWidget* parent = nullptr, int lineLimit = ChatHistoryLinesMax);

    void setNameDirectory(PiChatNameDirectory* directory) { names_ = directory; }
    PiChatHistorySink* historySink() { return this; }
    const Member* member(u64 doid) const;
    // The speaker changes counted since the last clear.
    int rowCounter() const { return rowCounter_; }
    // The frame that holds the rows, one block each (null before the first line).
    QTextFrame* rowFrame() const { return rows_; }
    int lineCount() const { return model_.lineCount(); }

    // PiChatHistorySink
    void participantEntered(u64 doid) override;
    void participantLeft(u64 doid) override;
    void setParticipantColour(u64 doid, u32 colour) override;
    void messageReceived(u64 doid, const WChar* text) override;

    // ChatHistoryDisplay
    void addLine(const QString& name, const QString& text, u32 textColour, u32 nameBaseColour, int line) override;
    void clear() override;
    void removeOldestLine() override;

signals:
    void messageAdded();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshName(Member& member);
    QString lookupName(u64 doid);

    std::map<u64, Member> members_;
    ChatHistoryModel model_;
    QString lastSpeaker_;
    int rowCounter_ = 0;
    PiChatNameDirectory* names_ = nullptr;
    bool placeholderShown_ = true;
    QTextFrame* rows_ = nullptr;
};
