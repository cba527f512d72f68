#include "AdaPages/DialogWithEditBox.h"

#include "AdaPages/AdaPagesLook.h"
#include "Client/ClientAboutProductAssistant.h"
#include "Client/ClientViewportSize.h"
#include "Datatype/DatatypeGenericStringChecker.h"
#include "Fid/Fid.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "GuiElement/GuiElementBorderConstructor.h"
#include "GuiElement/GuiElementButton1.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementEditBox1.h"
#include "GuiElement/GuiElementFontAttributes.h"
#include "GuiElement/GuiElementNativeListBox1.h"
#include "GuiElement/GuiElementText1.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "LogApi/Log.h"
#include "Pob/FidSafePtr.h"
#include "UnicodeApi/StdlibU.h"
#include "Wig/WidgitFont.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Ada");

constexpr int TitleCapacity = 128;
constexpr int MessageCapacity = 4096;
constexpr int OkCaptionCapacity = 128;
constexpr int LineHeight = 25;
constexpr int LabelWidthLimit = 121;
constexpr int ButtonWidth = 60;
constexpr int ButtonHeight = 23;
constexpr int PageWidth = 256;
constexpr const char* Face = "Tahoma";

struct Row
{
    std::vector<std::u16string> choices;
    bool choiceBox = false;
    bool hasLabel = false;
    std::u16string label;
    std::u16string defaultText;
    u32 maxTextLength = 0;
    PixDatatypeStringChecker* filter = nullptr;
    u32 numLines = 1;
    PiGuiElementEditBox* edit = nullptr;
    PixGuiElementListBox2* choice = nullptr;
    PiGuiElementText* labelText = nullptr;
};

std::u16string Copy(const WChar* text, size_t capacity)
{
    std::u16string s = text != nullptr ? text : u"";
    if (s.size() > capacity - 1)
        s.resize(capacity - 1);
    return s;
}

class DialogWithEditBox final : public RunModeMixIn,
                                public PixNoticeDialogWithEditBox,
                                public PixNoticeDialogWithEditBoxResult,
                                public PiGuiWindowUser,
                                public PiGuiElementUser
{
public:
    void configure(const AdaPagesDialogWithEditBoxesCreatorStruct& c)
    {
        manager_ = c.guiWindowManager_;
        spawner_ = c.outZamtaWindowSpawner_;
        user_ = c.user_;
        userId_ = c.userId_;
        external_ = c.external_;
        messageColor_ = c.messageColor_;
        x_ = c.x_;
        y_ = c.y_;
        title_ = Copy(c.title_, TitleCapacity);
        message_ = Copy(c.message_, MessageCapacity);
        if (c.okButtonText_ != nullptr && c.okButtonText_[0] != 0)
            okCaption_ = Copy(c.okButtonText_, OkCaptionCapacity);
        hasHelp_ = c.helpLabel_ != nullptr;
        helpLabel_ = c.helpLabel_ != nullptr ? c.helpLabel_ : u"";
        helpUrl_ = c.helpUrl_ != nullptr ? c.helpUrl_ : u"";
        const u32 n = c.numEditBoxes_ != 0 && c.editBoxConfig_ != nullptr ? c.numEditBoxes_ : 1;
        const AdaPagesEditBoxConfig defaults;
        rows_.resize(n);
        for (u32 i = 0; i < n; ++i) {
            const AdaPagesEditBoxConfig& from = c.numEditBoxes_ != 0 && c.editBoxConfig_ != nullptr ? c.editBoxConfig_[i] : defaults;
            Row& row = rows_[i];
            row.choiceBox = from.choices_ != nullptr;
            for (u32 k = 0; row.choiceBox && k < from.numChoices_; ++k)
                row.choices.emplace_back(from.choices_[k].chars() != nullptr ? from.choices_[k].chars() : u"");
            row.hasLabel = from.label_ != nullptr;
            row.label = from.label_ != nullptr ? from.label_ : u"";
            row.defaultText = from.defaultText_ != nullptr ? from.defaultText_ : u"";
            row.maxTextLength = from.maxTextLength_;
            row.filter = from.filter_;
            row.numLines = std::max<u32>(1, from.numLines_);
        }
    }
    void setDefaultText(const WChar* text) { rows_[0].defaultText = text != nullptr ? text : u""; }

    // RunModeMixIn
    void startOperating() override
    {
        setAllowRefCountedDelete(true);
        if (manager_ == nullptr) {
            ZLOG(sLog, 2, u"a dialog with edit boxes without a window manager stays hidden");
            return;
        }
        frame_ = AdaPagesNewWindow(manager_, external_);
        frame_.show();
        window_ = frame_.window();
        PiGuiWindowBasicAttributes* basic = window_->guiWindowBasicAttributes();
        basic->setGuiWindowVisible(false);
        basic->setTitleBar(true);
        basic->setTitleBarText(title_.c_str());
        basic->setMinimizeButton(false);
        basic->setMaximizeButton(false);
        basic->setCloseButton(false);
        basic->setGuiWindowBackgroundColor(AdaPagesWindowColor);
        window_->guiWindowAdvancedAttributes()->setGuiWindowUser(this);
        PiGuiElementConstructor* constructor = window_->guiElementConstructor();

        PiGuiElementText* text = constructor->createNewTextElement();
        text->guiElementBasicAttributes()->setElementId(u"Text");
        text->guiElementBasicAttributes()->setPosition(6, 4);
        text->guiElementBasicAttributes()->setHeight(40);
        text->guiElementBasicAttributes()->setWidth(242);
        font(text->guiElementFontAttributes(), messageColor_, static_cast<int>(AdaPagesWindowColor));
        text->setTextValue(message_.c_str());
        int w = 0, h = 0;
        text->getRenderedDimensionsOfText(&w, &h);
        text->guiElementBasicAttributes()->setHeight(h);
        text->guiElementFontAttributes()->setFontAlignment(FontAlignmentCenterLeft);
        int y = h + 10;

        for (size_t i = 0; i < rows_.size(); ++i)
            y = buildRow(constructor, i, y);
        focusRow(0, true);
        y += 2;

        if (hasHelp_) {
            PiGuiElementText* help = constructor->createNewTextElement();
            help->guiElementBasicAttributes()->setElementId(u"HelpLink");
            help->guiElementBasicAttributes()->setPosition(6, y);
            help->guiElementBasicAttributes()->setHeight(40);
            help->guiElementBasicAttributes()->setWidth(242);
            font(help->guiElementFontAttributes(), 0x0000FF, static_cast<int>(AdaPagesWindowColor));
            help->guiElementFontAttributes()->setFontUnderline(true);
            help->setInteractable(true);
            help->setTextValue(helpLabel_.c_str());
            help->getRenderedDimensionsOfText(&w, &h);
            help->guiElementBasicAttributes()->setHeight(h);
            help->guiElementFontAttributes()->setFontAlignment(FontAlignmentCenterLeft);
        }

        const WChar* cancelWord = GuiConstantsCommonWordCancel.text();
        PiGuiElementButton* cancel = button(constructor, cancelWord, cancelWord);
        const int cancelWidth = cancel->guiElementBasicAttributes()->width();
        cancel->guiElementBasicAttributes()->setPosition(244 - cancelWidth, y);
        ok_ = button(constructor, GuiConstantsCommonWordOk.text(),
                     okCaption_.empty() ? GuiConstantsCommonWordOk.text() : okCaption_.c_str());
        const int okWidth = ok_->guiElementBasicAttributes()->width();
        ok_->guiElementBasicAttributes()->setPosition(236 - cancelWidth - okWidth, y);

        built_ = true;
        checkRows();

        basic->setHeight(basic->windowHeightForInsetHeight(y + ok_->guiElementBasicAttributes()->height() + 6));
        basic->setWidth(basic->windowWidthForInsetWidth(PageWidth));
        const int height = basic->height();
        const int width = basic->width();
        const int top = y_ != -1 ? y_ : (static_cast<int>(ViewportClientAreaHeight()) - height) / 2;
        const int left = x_ != -1 ? x_ : (static_cast<int>(ViewportClientAreaWidth()) - width) / 2;
        frame_.setPosition(left, top);
        basic->setGuiWindowVisible(true);
    }
    void stopOperating() override
    {
        user_ = nullptr;
        for (size_t i = 0; i < rows_.size(); ++i)
            focusRow(i, false);
        if (window_ != nullptr)
            window_->guiWindowAdvancedAttributes()->setGuiWindowUser(nullptr);
        frame_.release();
        window_ = nullptr;
        ok_ = nullptr;
        built_ = false;
        rows_.clear();
    }

    // PixNoticeDialogWithEditBox
    PiGuiWindow* guiWindow() override { return window_; }
    void deleteMe() override { RunModeMixIn::deleteMe(); }

    // PixNoticeDialogWithEditBoxResult
    u32 numEditBoxes() override { return static_cast<u32>(rows_.size()); }
    const WChar* editBoxText(u32 index) override
    {
        if (index >= rows_.size())
            return u"";
        Row& row = rows_[index];
        if (row.edit != nullptr)
            return row.edit->textValue() != nullptr ? row.edit->textValue() : u"";
        if (row.choice != nullptr && row.choice->numSelected() > 0) {
            const int value = row.choice->nthSelected(0);
            if (value >= 0 && static_cast<size_t>(value) < row.choices.size())
                return row.choices[static_cast<size_t>(value)].c_str();
        }
        return u"";
    }

    // PiGuiWindowUser
    void onChangedKeyboardFocus(bool gained, PiGuiWindow*) override
    {
        if (gained)
            focusRow(0, true);
    }
    void onStringEntered(const WChar* id, const WChar*, PiGuiWindow*) override { entered(id); }
    void onLeftClick(const WChar* id, PiGuiWindow*) override
    {
        FidGuardedCall(this, [&] { click(id); });
    }
    void onRightClick(const WChar*, PiGuiWindow*) override {}
    void onDoubleClick(const WChar*, PiGuiWindow*) override {}
    void onGuiWindowRequestDestroy(PiGuiWindow*) override
    {
        tellCancel();
        deleteMe();
    }
    void onGuiWindowDestroyed(PiGuiWindow* window) override { onLeftClick(GuiConstantsCommonWordCancel.text(), window); }
    void onGuiWindowResized(int, int, PiGuiWindow*) override {}
    void onGuiWindowMoved(int, int, PiGuiWindow*) override {}

    // PiGuiElementUser: what the boxes report.
    void onElementStringEntered(const WChar* id, const WChar*, PiGuiElementContainer*) override { entered(id); }
    void onElementTextChanged(const WChar*) override { checkRows(); }
    void onElementTab(const WChar* id, PiGuiElementContainer*) override
    {
        const int n = rowOf(id);
        if (n < 0)
            return;
        focusRow(static_cast<size_t>(n), false);
        focusRow((static_cast<size_t>(n) + 1) % rows_.size(), true);
    }
    void onElementLeftClick(const WChar*, PiGuiElementContainer*) override {}
    void onElementRightClick(const WChar*, PiGuiElementContainer*) override {}
    void onElementDoubleClick(const WChar*, PiGuiElementContainer*) override {}

private:
    static void font(PiGuiElementFontAttributes* f, int color, int background)
    {
        f->setFont(Face);
        f->setFontAttributes(0);
        f->setFontPointSize(AdaPagesFontSize);
        f->setFontColor(color);
        f->setFontBackgroundColor(background);
    }

    PiGuiElementButton* button(PiGuiElementConstructor* constructor, const WChar* id, const WChar* caption)
    {
        PiGuiElementButton* b = constructor->createNewButtonElement();
        b->guiElementBasicAttributes()->setElementId(id);
        b->guiElementBasicAttributes()->setHeight(ButtonHeight);
        b->guiElementBasicAttributes()->setWidth(ButtonWidth);
        b->guiElementFontAttributes()->setFontAlignment(FontAlignmentCenterCenter);
        b->guiElementFontAttributes()->setFontBackgroundColor(static_cast<int>(AdaPagesButtonColor));
        b->setButtonText(caption);
        return b;
    }

    int buildRow(PiGuiElementConstructor* constructor, size_t i, int y)
    {
        Row& row = rows_[i];
        int x = 7, width = 242;
        if (row.hasLabel) {
            row.labelText = constructor->createNewTextElement();
            PiGuiElementBasicAttributes* b = row.labelText->guiElementBasicAttributes();
            font(row.labelText->guiElementFontAttributes(), messageColor_, static_cast<int>(AdaPagesWindowColor));
            row.labelText->guiElementFontAttributes()->setFontAlignment(FontAlignmentTopCenter);
            b->setPosition(7, y);
            b->setWidth(238);
            row.labelText->setTextValue(row.label.c_str());
            int w = 0, h = 0;
            row.labelText->getRenderedDimensionsOfText(&w, &h);
            w = std::min(w, LabelWidthLimit);
            b->setWidth(w);
            b->setHeight(h);
            row.labelText->setRunMode(RunModeOperating);
            b->redraw();
            x = w + 11;
            width = 238 - w;
        }
        WChar id[GuiElementIdCapacity];
        const std::u16string name = u"Editbox" + std::u16string(NumberText(static_cast<int>(i)));
        GuiElementCopyId(id, name.c_str());
        PiGuiElementBasicAttributes* basic = nullptr;
        PiGuiElementFontAttributes* fontOf = nullptr;
        PiGuiElementUiWidgitAttributes* widgit = nullptr;
        if (row.choiceBox)
            row.choice = constructor->createNewNativeComboBoxElement();
        if (row.choice != nullptr) {
            row.choice->setDropDownHeight(100);
            basic = row.choice->guiElementBasicAttributes();
            fontOf = row.choice->guiElementFontAttributes();
            widgit = row.choice->guiElementUiWidgitAttributes();
        } else {
            if (row.choiceBox)
                ZLOG(sLog, 3, u"no choice boxes in this window: row %d takes an edit box", static_cast<int>(i));
            row.edit = constructor->createNewNativeEditBoxElement();
            if (row.edit == nullptr)
                row.edit = constructor->createNewEditBoxElement();
            basic = row.edit->guiElementBasicAttributes();
            fontOf = row.edit->guiElementFontAttributes();
            widgit = row.edit->guiElementUiWidgitAttributes();
        }
        widgit->setGuiElementUser(this);
        basic->setElementId(id);
        basic->setPosition(x, y);
        const int height = static_cast<int>(row.numLines) * LineHeight;
        basic->setHeight(row.choice != nullptr ? height - 6 : height);
        basic->setWidth(width);
        if (row.edit != nullptr && row.numLines > 1) {
            row.edit->setMultiLine(true);
            row.edit->setAutoHorizontalScroll(false);
            row.edit->setAutoVertScroll(true);
        }
        font(fontOf, 0, 0xFFFFFF);
        if (row.edit != nullptr) {
            if (PixGuiElementOutlineBorder* border = basic->guiElementBorderConstructor()->createNewOutlineBorder()) {
                border->setColor(0xFFFFFF, 0xBBE6EE, 0x404040);
                border->setThickness(3, 3, 3, 3);
                border->setGuiElementOutlineBorderRunMode(RunModeOperating);
            }
        }
        // A native box makes its control here: its default text and limit come after.
        if (row.edit != nullptr)
            row.edit->setEditBoxRunMode(RunModeOperating);
        if (row.choice != nullptr) {
            row.choice->setListBox2RunMode(RunModeOperating);
            for (size_t k = 0; k < row.choices.size(); ++k)
                row.choice->addItem(row.choices[k].c_str(), static_cast<int>(k));
        }
        if (!row.defaultText.empty()) {
            if (row.edit != nullptr) {
                row.edit->setTextValue(row.defaultText.c_str());
            } else {
                for (size_t k = 0; k < row.choices.size(); ++k)
                    if (row.choices[k] == row.defaultText) {
                        row.choice->setSelected(static_cast<int>(k));
                        break;
                    }
            }
        }
        if (row.edit != nullptr && row.maxTextLength != 0)
            row.edit->setTextLimit(static_cast<int>(row.maxTextLength));
        basic->redraw();
        return y + static_cast<int>(row.numLines) * LineHeight + 4;
    }

    static std::u16string NumberText(int n)
    {
        const std::string s = std::to_string(n);
        return std::u16string(s.begin(), s.end());
    }

    PiGuiElementBasicAttributes* rowBasic(size_t i)
    {
        if (i >= rows_.size())
            return nullptr;
        if (rows_[i].edit != nullptr)
            return rows_[i].edit->guiElementBasicAttributes();
        if (rows_[i].choice != nullptr)
            return rows_[i].choice->guiElementBasicAttributes();
        return nullptr;
    }
    void focusRow(size_t i, bool focus)
    {
        if (PiGuiElementBasicAttributes* b = rowBasic(i))
            b->setUiFocus(focus);
    }

    // The row of an id "Editbox" followed by a number, or -1.
    int rowOf(const WChar* id) const
    {
        static const std::u16string prefix = u"Editbox";
        if (id == nullptr || std::u16string(id).compare(0, prefix.size(), prefix) != 0 ||
            std::u16string(id).size() == prefix.size())
            return -1;
        const u32 n = StrtoulU(id + prefix.size(), nullptr, 0);
        return n < rows_.size() ? static_cast<int>(n) : -1;
    }

    void entered(const WChar* id)
    {
        const int n = rowOf(id);
        if (n < 0 || static_cast<size_t>(n) != rows_.size() - 1 || ok_ == nullptr || ok_->buttonUsability() != 0)
            return;
        onLeftClick(GuiConstantsCommonWordOk.text(), window_);
    }

    void checkRows()
    {
        if (!built_ || ok_ == nullptr)
            return;
        bool pass = true;
        for (size_t i = 0; i < rows_.size() && pass; ++i)
            if (rows_[i].filter != nullptr)
                pass = rows_[i].filter->checkString(editBoxText(static_cast<u32>(i)));
        const int wanted = pass ? 0 : 1;
        if (ok_->buttonUsability() != wanted) {
            ok_->setButtonUsability(wanted);
            ok_->guiElementBasicAttributes()->redraw();
        }
    }

    void click(const WChar* id)
    {
        if (GuiElementIdEquals(id, GuiConstantsCommonWordOk.text())) {
            if (PixNoticeDialogWithEditBoxUser* user = user_.get()) {
                PixNoticeDialogWithEditBoxResult* result = this;
                FidGuardedCall(user, [&] { user->onNoticeDialogWithEditBoxOk(result, userId_); });
            }
            unlockMe();
        } else if (GuiElementIdEquals(id, GuiConstantsCommonWordCancel.text())) {
            tellCancel();
            unlockMe();
        } else if (GuiElementIdEquals(id, u"HelpLink")) {
            if (spawner_ != nullptr)
                spawner_->spawnWindow(helpUrl_.c_str(), u"Zamta_Help", true);
        }
    }

    void tellCancel()
    {
        if (PixNoticeDialogWithEditBoxUser* user = user_.get())
            FidGuardedCall(user, [&] { user->onNoticeDialogWithEditBoxCancel(userId_); });
    }

    PiGuiWindowManager* manager_ = nullptr;
    PixOutZamtaWindowSpawner* spawner_ = nullptr;
    FidSafePtr<PixNoticeDialogWithEditBoxUser> user_;
    int userId_ = 0;
    bool external_ = false;
    int messageColor_ = 0;
    int x_ = -1, y_ = -1;
    std::u16string title_, message_, okCaption_, helpLabel_, helpUrl_;
    bool hasHelp_ = false;
    std::vector<Row> rows_;
    AdaPagesWindow frame_;
    PiGuiWindow* window_ = nullptr;
    PiGuiElementButton* ok_ = nullptr;
    bool built_ = false;
};

}  // namespace

PixNoticeDialogWithEditBox* NewAdaPagesDialogWithEditBoxes(const AdaPagesDialogWithEditBoxesCreatorStruct& creator)
{
    FidSystemScope system;
    auto* dialog = ZAMTA_NEW_TAG("DialogWithEditBox", SystemNew, false) DialogWithEditBox;
    dialog->configure(creator);
    dialog->setRunMode(RunModeOperating);
    return dialog;
}

PixNoticeDialogWithEditBox* CreateDialogWithEditBox(PiGuiWindowManager* manager, const WChar* title,
                                                    const WChar* message, const WChar* defaultText,
                                                    const WChar* okButtonText, int userId,
                                                    PixNoticeDialogWithEditBoxUser* user, bool external,
                                                    int messageColor, int, int x, int y)
{
    FidSystemScope system;
    AdaPagesDialogWithEditBoxesCreatorStruct creator;
    creator.guiWindowManager_ = manager;
    creator.title_ = title;
    creator.message_ = message;
    creator.okButtonText_ = okButtonText;
    creator.userId_ = userId;
    creator.user_ = user;
    creator.external_ = external;
    creator.messageColor_ = messageColor;
    creator.x_ = x;
    creator.y_ = y;
    auto* dialog = ZAMTA_NEW_TAG("DialogWithEditBox", SystemNew, false) DialogWithEditBox;
    dialog->configure(creator);
    dialog->setDefaultText(defaultText);
    dialog->setRunMode(RunModeOperating);
    return dialog;
}
