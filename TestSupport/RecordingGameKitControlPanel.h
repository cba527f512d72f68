// The control panel as a kit sees it, for tests: every call on the panel and on the HUD windows it
// made, as text ("hud1 addTextCell 0 1 Score"), with element indexes counted from 1 per window.
#pragma once

#include "GameKitApi/PixGameKitControlPanel.h"
#include "TxmlSources/PoXmlElement.h"

#include "NarrowText.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class RecordingGameKitControlPanel final : public PixGameKitControlPanel
{
public:
    class Window final : public PixGameKitHudWindow
    {
    public:
        Window(RecordingGameKitControlPanel* panel, int number) : panel_(panel), name_("hud" + std::to_string(number)) {}
        void setEnvironment(PixEnvironment* env) override { note(env ? "setEnvironment" : "setEnvironment null"); }
        void setGrid(int rows, const int* heights, int columns, const int* widths) override
        {
            note("setGrid " + List(rows, heights) + " " + List(columns, widths));
        }
        void setPositionAndName(int x, int y, const WChar* name) override
        {
            note("setPositionAndName " + std::to_string(x) + " " + std::to_string(y) + " " + NarrowText(name));
        }
        void setNextTextFont(PoXmlElement* font) override
        {
            const WChar* face = font->searchTreeForStringValue(u"Face", 1);
            note("setNextTextFont " + NarrowText(face ? face : u"?"));
        }
        int addTextCell(int row, int column, const WChar* text) override
        {
            note("addTextCell " + std::to_string(row) + " " + std::to_string(column) + " " + NarrowText(text));
            return ++elements_;
        }
        int addTextRect(int l, int t, int r, int b, const WChar* text) override
        {
            note("addTextRect " + Rect(l, t, r, b) + " " + NarrowText(text));
            return ++elements_;
        }
        int addPictureCell(int row, int column, const WChar* file) override
        {
            note("addPictureCell " + std::to_string(row) + " " + std::to_string(column) + " " + NarrowText(file));
            return ++elements_;
        }
        int addPictureRect(int l, int t, int r, int b, const WChar* file) override
        {
            note("addPictureRect " + Rect(l, t, r, b) + " " + NarrowText(file));
            return ++elements_;
        }
        void setElementText(int element, const WChar* text) override
        {
            note("setElementText " + std::to_string(element) + " " + NarrowText(text));
        }
        void setVisible(bool visible) override { note(visible ? "setVisible 1" : "setVisible 0"); }
        void setTranslucency(int t) override { note("setTranslucency " + std::to_string(t)); }
        void enableTranslucency(bool on) override { note(on ? "enableTranslucency 1" : "enableTranslucency 0"); }
        void release() override
        {
            note("release");
            released_ = true;
        }
        bool released() const { return released_; }
        static std::string ListText(int n, const int* v) { return List(n, v); }
        static std::string RectText(int l, int t, int r, int b) { return Rect(l, t, r, b); }

    private:
        static std::string List(int n, const int* v)
        {
            std::string s = std::to_string(n) + " [";
            for (int i = 0; i < n; ++i)
                s += (i ? "," : "") + std::to_string(v[i]);
            return s + "]";
        }
        static std::string Rect(int l, int t, int r, int b)
        {
            return std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," + std::to_string(b);
        }
        void note(const std::string& s) { panel_->calls.push_back(name_ + " " + s); }
        RecordingGameKitControlPanel* panel_;
        std::string name_;
        int elements_ = 0;
        bool released_ = false;
    };

    // A form window as a kit fills it: its elements by id with their texts, selections and
    // choices, and the calls on it ("form1 addButton update Update 155 40 45 15"). The test plays
    // the user: it types into boxes, picks entries and choices, and clicks buttons.
    class Form final : public PixGameKitFormWindow
    {
    public:
        Form(RecordingGameKitControlPanel* panel, int number, PixGameKitFormWindowUser* user)
            : panel_(panel), name_("form" + std::to_string(number)), user_(user)
        {
        }
        void setGrid(int rows, const int* heights, int columns, const int* widths) override
        {
            note("setGrid " + Window::ListText(rows, heights) + " " + Window::ListText(columns, widths));
        }
        void setPositionAndTitle(int x, int y, const WChar* t) override
        {
            title = NarrowText(t);
            note("setPositionAndTitle " + std::to_string(x) + " " + std::to_string(y) + " " + title);
        }
        void setFont(const WChar* face, int color, int size, int attributes) override
        {
            note("setFont " + NarrowText(face) + " " + std::to_string(color) + " " + std::to_string(size) + " " +
                 std::to_string(attributes));
        }
        void setStatusText(const WChar* t) override
        {
            status = NarrowText(t);
            note("setStatusText " + status);
        }
        void addLabel(int l, int t, int r, int b, const WChar* text) override
        {
            note("addLabel " + Window::RectText(l, t, r, b) + " " + NarrowText(text));
        }
        void addButton(const WChar* id, const WChar* text, int x, int y, int w, int h) override
        {
            buttons.push_back(NarrowText(id));
            note("addButton " + NarrowText(id) + " " + NarrowText(text) + " " + Window::RectText(x, y, w, h));
        }
        void addEditBox(const WChar* id, int x, int y, int w, int h) override
        {
            boxes[NarrowText(id)] = u"";
            note("addEditBox " + NarrowText(id) + " " + Window::RectText(x, y, w, h));
        }
        void addListBox(const WChar* id, int x, int y, int w, int row, int h) override
        {
            lists[NarrowText(id)];
            note("addListBox " + NarrowText(id) + " " + Window::RectText(x, y, w, h) + " row " + std::to_string(row));
        }
        void addListEntry(const WChar* id, const WChar* text) override
        {
            lists[NarrowText(id)].push_back(NarrowText(text));
            note("addListEntry " + NarrowText(id) + " " + NarrowText(text));
        }
        void selectListEntry(const WChar* id, int index) override
        {
            selected[NarrowText(id)] = index;
            note("selectListEntry " + NarrowText(id) + " " + std::to_string(index));
        }
        int selectedListEntry(const WChar* id) override
        {
            auto it = selected.find(NarrowText(id));
            return it == selected.end() ? -1 : it->second;
        }
        void addChoiceBox(const WChar* id, int x, int y, int w, int count, const WChar* const* texts, const int* values,
                          int sel) override
        {
            std::string line = "addChoiceBox " + NarrowText(id) + " " + std::to_string(x) + "," + std::to_string(y) +
                               "," + std::to_string(w);
            std::vector<std::pair<std::string, int>>& c = choices[NarrowText(id)];
            for (int i = 0; i < count; ++i) {
                c.emplace_back(NarrowText(texts[i]), values[i]);
                line += " " + NarrowText(texts[i]) + "=" + std::to_string(values[i]);
            }
            choice[NarrowText(id)] = sel;
            note(line + " selected " + std::to_string(sel));
        }
        int selectedChoiceValue(const WChar* id) override
        {
            auto it = choices.find(NarrowText(id));
            return it == choices.end() ? 0 : it->second.at(static_cast<size_t>(choice[NarrowText(id)])).second;
        }
        const WChar* text(const WChar* id) override
        {
            auto it = boxes.find(NarrowText(id));
            return it == boxes.end() ? u"" : it->second.c_str();
        }
        void setText(const WChar* id, const WChar* t) override
        {
            boxes[NarrowText(id)] = t ? t : u"";
            note("setText " + NarrowText(id) + " " + NarrowText(t));
        }
        void setVisible(bool v) override
        {
            shown = v;
            note(v ? "setVisible 1" : "setVisible 0");
        }
        bool visible() override { return shown; }
        void release() override
        {
            released = true;
            note("release");
        }
        // The user's doings.
        void type(const std::string& id, const std::u16string& t) { boxes.at(id) = t; }
        void pick(const std::string& id, const std::string& text)
        {
            const auto& c = choices.at(id);
            for (size_t i = 0; i < c.size(); ++i)
                if (c[i].first == text)
                    choice[id] = static_cast<int>(i);
        }
        void click(const std::string& id)
        {
            const std::u16string wide(id.begin(), id.end());
            user_->onFormButtonLeftClick(wide.c_str());
        }

        std::string title, status;
        bool shown = false, released = false;
        std::vector<std::string> buttons;
        std::map<std::string, std::u16string> boxes;
        std::map<std::string, std::vector<std::string>> lists;
        std::map<std::string, int> selected;
        std::map<std::string, std::vector<std::pair<std::string, int>>> choices;
        std::map<std::string, int> choice;

    private:
        void note(const std::string& s) { panel_->calls.push_back(name_ + " " + s); }
        RecordingGameKitControlPanel* panel_;
        std::string name_;
        PixGameKitFormWindowUser* user_;
    };

    PixGameKitFormWindow* newFormWindowFor(const void* owner, PixGameKitFormWindowUser* user) override
    {
        windowHolders.push_back(owner);
        forms.push_back(std::make_unique<Form>(this, static_cast<int>(forms.size()) + 1, user));
        calls.push_back("newFormWindow");
        return forms.back().get();
    }
    void viewportSize(int* width, int* height) override
    {
        *width = 800;
        *height = 600;
    }
    // The last form of that title not released, or null.
    Form* form(const std::string& title)
    {
        for (auto it = forms.rbegin(); it != forms.rend(); ++it)
            if ((*it)->title == title && !(*it)->released)
                return it->get();
        return nullptr;
    }

    PixGameKitHudWindow* newHudWindow() override
    {
        windows.push_back(std::make_unique<Window>(this, static_cast<int>(windows.size()) + 1));
        calls.push_back("newHudWindow");
        return windows.back().get();
    }
    // Recorded as newHudWindow; the holder is kept.
    PixGameKitHudWindow* newHudWindowFor(const void* owner) override
    {
        windowHolders.push_back(owner);
        return newHudWindow();
    }
    void claimGuideArrow(const void* user) override
    {
        holder = user;
        calls.push_back("claimGuideArrow");
    }
    void releaseGuideArrow(const void* user) override
    {
        if (user == holder)
            holder = nullptr;
        calls.push_back("releaseGuideArrow");
    }
    void setGuideArrowTarget(const Triple& p) override
    {
        calls.push_back("setGuideArrowTarget " + std::to_string(static_cast<int>(p.x())) + " " +
                        std::to_string(static_cast<int>(p.y())) + " " + std::to_string(static_cast<int>(p.z())));
    }
    void setGuideArrowSubject(u64 doid) override { calls.push_back("setGuideArrowSubject " + std::to_string(doid)); }
    void showGuideArrow(bool visible) override { calls.push_back(visible ? "showGuideArrow 1" : "showGuideArrow 0"); }

    std::vector<std::string> calls;
    std::vector<std::unique_ptr<Form>> forms;      // kept after release
    std::vector<std::unique_ptr<Window>> windows;  // kept after release, so late calls stay visible
    const void* holder = nullptr;
    std::vector<const void*> windowHolders;  // the holders given with each window made for one
};
