// The GUI manager's generic dialog as a recording: each call is a line of the log, and the maker
// hands out one dialog at a time and remembers its user.
#pragma once

#include "AppApi/PixGuiManGenericDialog.h"
#include "NarrowText.h"

#include <string>
#include <vector>

// Records how a dialog is built, shown and closed, without drawing anything. The maker creates the
// dialogs, owns them and passes each the address of its own log, so lines of several dialogs stand
// in one list in call order. A test reads that log, or takes the latest dialog from the maker and
// answers through the stored user.
class RecordingGenericDialog final : public PixGuiManGenericDialog
{
public:
    explicit RecordingGenericDialog(std::vector<std::string>* log) : log_(log) {}
    void setEnvironment(PixEnvironment*) override { add("setEnvironment"); }
    void setUser(PixGuiManGenericDialogUser* u) override
    {
        user = u;
        add("setUser");
    }
    void setTitle(const WChar* title) override { add("setTitle " + text(title)); }
    void setRelativeHorizontalDialogPosition(int p) override { add("horizontal " + std::to_string(p)); }
    void setRelativeVerticalDialogPosition(int p) override { add("vertical " + std::to_string(p)); }
    void beginGroup(int layout) override { add("beginGroup " + std::to_string(layout)); }
    void endGroup() override { add("endGroup"); }
    int addTextItem(const WChar* t, int a, int b) override
    {
        add("text " + text(t) + " " + std::to_string(a) + " " + std::to_string(b));
        // Texts and buttons share one counter that starts at 1: a text, a button and a text get 1,
        // 2 and 3. The number in a "default" line refers to these ids.
        return ++items_;
    }
    int addButtonItem(const WChar* t, int choice, int b) override
    {
        add("button " + text(t) + " " + std::to_string(choice) + " " + std::to_string(b));
        return ++items_;
    }
    void setDefaultItem(int item) override { add("default " + std::to_string(item)); }
    void showDialog() override
    {
        // Set once and not reset by closeDialog, so after a full run both `shown` and `closed` are
        // true.
        shown = true;
        add("show");
    }
    void closeDialog() override
    {
        closed = true;
        add("close");
    }

    PixGuiManGenericDialogUser* user = nullptr;
    bool shown = false;
    bool closed = false;

private:
    // A null text is logged as "<null>", which keeps it distinct from an empty one.
    static std::string text(const WChar* t) { return t != nullptr ? NarrowText(t) : std::string("<null>"); }
    void add(const std::string& line) { log_->push_back(line); }
    std::vector<std::string>* log_;
    int items_ = 0;
};

class RecordingGenericDialogMaker final : public PixGuiManGenericDialogMaker
{
public:
    PixGuiManGenericDialog* newGenericDialog() override
    {
        dialogs.emplace_back(new RecordingGenericDialog(&log));
        return dialogs.back();
    }
    ~RecordingGenericDialogMaker()
    {
        // The maker owns the dialogs, closed ones included, so pointers to them are valid only
        // while it lives.
        for (RecordingGenericDialog* d : dialogs)
            delete d;
    }
    // Null until the first dialog has been made.
    RecordingGenericDialog* last() { return dialogs.empty() ? nullptr : dialogs.back(); }

    std::vector<RecordingGenericDialog*> dialogs;
    std::vector<std::string> log;
};
