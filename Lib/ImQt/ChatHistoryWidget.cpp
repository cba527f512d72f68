/*
 * Draws a chat history as coloured paragraphs in a text document and keeps the lines behind them
 * in a model, so that the drawing can be redone. A message from messageReceived finds or makes its
 * member, goes to the model with the member's participant index, and comes back through addLine as
 * a drawn row. Lines refer to participants by index, which is why participants are not removed and
 * why a new name reaches old rows through refreshName and render. Drawn rows and model lines have
 * to stay in step, so lines are added and dropped through the model.
 */
#include "ImQt/ChatHistoryWidget.h"

#include "Gra/GraColor.h"
#include "Gra/Graster.h"

#include <QLinearGradient>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextFrame>

namespace {

constexpr u64 SystemDoid = 1;
constexpr double NameLighten = 0.3;
constexpr double NameDarken = 0.7;

QColor Rgb(u32 c)
{
    // Takes 0xRRGGBB: 0xFF8000 becomes red 255, green 128, blue 0, and bits above the low 24 are
    // ignored.
    return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

const QLinearGradient& GreyRow()
{
    static const QLinearGradient g = [] {
        QLinearGradient r(0, 0, 0, 1);
        r.setCoordinateMode(QGradient::ObjectBoundingMode);
        r.setColorAt(0, QColor(238, 238, 238));
        r.setColorAt(0.2, QColor(233, 233, 233));
        r.setColorAt(0.3, QColor(218, 218, 218));
        r.setColorAt(0.7, QColor(201, 201, 201));
        r.setColorAt(1, QColor(201, 201, 201));
        return r;
    }();
    return g;
}

const QLinearGradient& WhiteRow()
{
    static const QLinearGradient g = [] {
        QLinearGradient r(0, 0, 0, 1);
        r.setCoordinateMode(QGradient::ObjectBoundingMode);
        r.setColorAt(0, QColor(255, 255, 255));
        r.setColorAt(1, QColor(239, 239, 239));
        return r;
    }();
    return g;
}

} // namespace

int ChatHistoryModel::addParticipant(const QString& name, u32 textColour, u32 nameBaseColour)
{
    participants_.push_back({name, textColour, nameBaseColour});
    return static_cast<int>(participants_.size()) - 1;
}

// The pointer goes into the vector's storage, so it is good until the next addParticipant, whose
// push_back may move the elements.
ChatHistoryModel::Participant* ChatHistoryModel::participant(int index)
{
    return index >= 0 && index < static_cast<int>(participants_.size()) ? &participants_[static_cast<size_t>(index)]
                                                                        : nullptr;
}

void ChatHistoryModel::addLine(int participant, const QString& text)
{
    const Participant* p = this->participant(participant);
    if (p == nullptr)
        return;
    lines_.push_back({participant, text});
    // Draws before trimming: with a limit of 2000 the 2001st line is drawn with line number 2000,
    // then the oldest line leaves both the deque and the display.
    display_->addLine(p->name, text, p->textColour, p->nameBaseColour, lineCount() - 1);
    if (lines_.size() > lineLimit_) {
        lines_.pop_front();
        display_->removeOldestLine();
    }
}

void ChatHistoryModel::render()
{
    display_->clear();
    for (size_t i = 0; i < lines_.size(); ++i)
        if (const Participant* p = participant(lines_[i].participant))
            display_->addLine(p->name, lines_[i].text, p->textColour, p->nameBaseColour, static_cast<int>(i));
}

// The model receives this object as its display while it is still under construction; it just
// stores the pointer and draws nothing before the first line.
ChatHistoryWidget::ChatHistoryWidget(QWidget* parent, int lineLimit) : QTextEdit(parent), model_(this, lineLimit)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    setReadOnly(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setPlaceholderText(QStringLiteral("Click on the 3D view below and start typing to send a message."));
    const u32 colour = GraLightenRgb(GraColorForDoid(SystemDoid), NameLighten);
    const int index = model_.addParticipant(QStringLiteral("System"), 0, colour);
    members_[SystemDoid] = {SystemDoid, QStringLiteral("System"), colour, 0, index, true};
}

const ChatHistoryWidget::Member* ChatHistoryWidget::member(u64 doid) const
{
    auto it = members_.find(doid);
    return it != members_.end() ? &it->second : nullptr;
}

QString ChatHistoryWidget::lookupName(u64 doid)
{
    if (names_ == nullptr)
        return {};
    const ChatNameRecord r = names_->lookupChatName(doid);
    if (!r.valid || r.name == nullptr)
        return {};
    return QString::fromUtf16(r.name);
}

// A returning member keeps its participant index, so its earlier lines stay tied to it. A first
// entry may store an empty name when the directory has none; messageReceived then asks again.
void ChatHistoryWidget::participantEntered(u64 doid)
{
    auto it = members_.find(doid);
    if (it != members_.end()) {
        it->second.present = true;
        refreshName(it->second);
        return;
    }
    const QString name = lookupName(doid);
    const u32 colour = GraLightenRgb(GraColorForDoid(doid), NameLighten);
    const int index = model_.addParticipant(name, 0, colour);
    members_[doid] = {doid, name, colour, 0, index, true};
}

// The entry is marked, not erased, because drawn lines and a later return still need its index and
// colours.
void ChatHistoryWidget::participantLeft(u64 doid)
{
    auto it = members_.find(doid);
    if (it != members_.end())
        it->second.present = false;
}

// Affects rows drawn from now on; rows already in the document keep their text colour until a
// render. An unknown doid is ignored.
void ChatHistoryWidget::setParticipantColour(u64 doid, u32 colour)
{
    auto it = members_.find(doid);
    if (it == members_.end())
        return;
    it->second.assignedColour = colour;
    if (ChatHistoryModel::Participant* p = model_.participant(it->second.participant))
        p->textColour = colour;
}

void ChatHistoryWidget::refreshName(Member& m)
{
    if (names_ == nullptr)
        return;
    const ChatNameRecord r = names_->lookupChatName(m.doid);
    if (!r.valid || r.name == nullptr)
        return;
    const QString name = QString::fromUtf16(r.name);
    if (name == m.name)
        return;
    ChatHistoryModel::Participant* p = model_.participant(m.participant);
    if (p == nullptr)
        return;
    // The member's copy serves the comparison above and the participant's copy serves the drawing,
    // so both change before render.
    m.name = name;
    p->name = name;
    model_.render();
}

void ChatHistoryWidget::messageReceived(u64 doid, const WChar* text)
{
    if (members_.find(doid) == members_.end())
        participantEntered(doid);
    QScrollBar* bar = verticalScrollBar();
    // Measured before the line goes in, since the new row raises the maximum. A reader who has
    // scrolled up by 6 or more is left in place.
    const bool atBottom = std::abs(bar->maximum() - bar->value()) < 6;
    Member& m = members_[doid];
    if (m.name.isEmpty())
        refreshName(m);
    model_.addLine(m.participant, QString::fromUtf16(text != nullptr ? text : u""));
    emit messageAdded();
    if (atBottom)
        bar->setValue(bar->maximum());
}

void ChatHistoryWidget::addLine(const QString& name, const QString& text, u32 textColour, u32 nameBaseColour, int)
{
    if (placeholderShown_) {
        placeholderShown_ = false;
        setPlaceholderText(QString());
    }
    // Speakers are told apart by name. Counting from 0, the first speaker gives 1 and a white row,
    // the next speaker 2 and a grey row; further lines under the same name keep the gradient.
    if (name != lastSpeaker_) {
        lastSpeaker_ = name;
        ++rowCounter_;
    }
    // A row: the gradient inside a 1-pixel grey edge; the edges of neighbouring rows collapse.
    QTextBlockFormat row;
    row.setBackground(QBrush(rowCounter_ % 2 == 1 ? WhiteRow() : GreyRow()));
    row.setTopMargin(1);
    row.setBottomMargin(1);
    row.setLeftMargin(1);
    row.setRightMargin(1);
    QTextCursor cursor;
    if (rows_ == nullptr) {
        // The empty paragraph in front of the frame takes no height.
        cursor = QTextCursor(document());
        QTextBlockFormat lead;
        lead.setLineHeight(0, QTextBlockFormat::FixedHeight);
        cursor.setBlockFormat(lead);
        QTextFrameFormat format;
        format.setBackground(QColor(207, 207, 207));
        format.setBorder(0);
        format.setMargin(0);
        format.setPadding(0);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 99));
        rows_ = cursor.insertFrame(format);
        cursor = rows_->firstCursorPosition();
        // A new frame already holds one empty block, which becomes the first row; later rows
        // insert their own block.
        cursor.setBlockFormat(row);
    } else {
        cursor = rows_->lastCursorPosition();
        cursor.insertBlock(row);
    }
    QTextCharFormat nameFormat;
    nameFormat.setBackground(QColor(255, 255, 255, 0));
    nameFormat.setForeground(Rgb(GraScaleRgb(nameBaseColour, NameDarken)));
    nameFormat.setFontWeight(QFont::Normal);
    nameFormat.setFontPointSize(9);
    cursor.insertText(QStringLiteral(" ") + name + QStringLiteral(": "), nameFormat);
    QTextCharFormat textFormat;
    textFormat.setForeground(Rgb(textColour));
    textFormat.setFontWeight(QFont::Normal);
    cursor.insertText(text, textFormat);
}

void ChatHistoryWidget::clear()
{
    lastSpeaker_.clear();
    rowCounter_ = 0;
    // The rows go with the frame; the next line makes a new one.
    document()->clear();
    // Clearing the document destroys the frame, so the pointer must go too; addLine takes null as
    // the sign to build a new frame.
    rows_ = nullptr;
}

void ChatHistoryWidget::removeOldestLine()
{
    if (rows_ == nullptr)
        return;
    QTextBlock first = rows_->firstCursorPosition().block();
    QTextBlock second = first.next();
    // The block after the last row lies outside the frame, so a position beyond the frame's end
    // means there was a single row. The model draws before it trims, so even with a limit of 1 it
    // calls this with two rows drawn.
    if (!second.isValid() || second.position() > rows_->lastPosition()) {
        clear();
        return;
    }
    // The second row's paragraph mark goes with the first row's text; its look is put back.
    const QTextBlockFormat format = second.blockFormat();
    QTextCursor cursor(first);
    cursor.setPosition(second.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.setBlockFormat(format);
}

void ChatHistoryWidget::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    // Every resize shows the newest line, also when the reader had scrolled up.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}
