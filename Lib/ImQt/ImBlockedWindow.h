// "Blocked Users": the user blocks an avatar by typing its name and unblocks the names selected
// in the buddy window's blocked list, which the window borrows and gives back when it goes.
#pragma once

#include <QWidget>

class QAbstractItemView;
class QLineEdit;
class QListWidget;
class QPushButton;
class QVBoxLayout;

// What the window asks of the buddy window.
class PiImBlockUser
{
public:
    virtual void blockName(const char* utf8Name) = 0;
    virtual void unblockName(const char* utf8Name) = 0;
    virtual void blockedWindowClosed() = 0;

protected:
    ~PiImBlockUser() = default;
};

class PoImBlockedWindow
{
public:
    // Forgets the user, then deletes the window.
    virtual void destroy() = 0;
    virtual QWidget* widget() = 0;
    virtual void setBlockUser(PiImBlockUser* user) = 0;
    // Accepted and ignored.
    virtual void setStatusText(const char* text) = 0;

protected:
    ~PoImBlockedWindow() = default;
};

class ImBlockedWindow : public QWidget, public PoImBlockedWindow
{
    Q_OBJECT

public:
    explicit ImBlockedWindow(QListWidget* list);
    ~ImBlockedWindow() override;

    void destroy() override;
    QWidget* widget() override { return this; }
    void setBlockUser(PiImBlockUser* user) override { user_ = user; }
    void setStatusText(const char*) override {}

    QLineEdit* nameField() const { return name_; }
    QPushButton* blockButton() const { return block_; }
    QPushButton* unblockButton() const { return unblock_; }

public slots:
    void blockInputName();
    void unblockListName();
    void inputBoxTextChanged(const QString& text);
    void itemSelectionChanged();

private:
    QListWidget* list_;
    QVBoxLayout* layout_;
    QLineEdit* name_;
    QPushButton* block_;
    QPushButton* unblock_;
    PiImBlockUser* user_ = nullptr;
};

PoImBlockedWindow* NewImBlockedWindow(QListWidget* list);
