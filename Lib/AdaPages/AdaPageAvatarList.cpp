#include "AdaPages/AdaPageAvatarList.h"

#include "Fid/Fid.h"
#include "GuiElement/GuiElementBorderConstructor.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementFontAttributes.h"
#include "GuiElement/GuiElementListBox1.h"
#include "GuiElement/GuiElementListBoxTextEntry.h"
#include "GuiElement/GuiElementText1.h"
#include "Naming/PixAvatarDirectory.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaRequestApi/Request.h"

#include <string>

namespace {

constexpr int NameCapacity = 32;

struct AvatarListStruct
{
    PoGuiElementListBoxTextEntry* element = nullptr;
    u64 doid = 0;
    WChar name[NameCapacity] = {};
    ListBoxElementId index = 0;
    AvatarListStruct* next = nullptr;
    PixRequest* request = nullptr;
};

// "1 item in list.\n", else the count followed by " items in list.\n".
std::u16string CountLine(int n)
{
    if (n == 1)
        return u"1 item in list.\n";
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end()) + u" items in list.\n";
}

class AdaPageAvatarList final : public PoAdaPageAvatarList, public PixAvatarDirectoryUser
{
public:
    void setAvatarDirectory(PixAvatarDirectory* directory) override { directory_ = directory; }
    void setGuiElementConstructor(PiGuiElementConstructor* constructor) override { constructor_ = constructor; }
    void setWidth(int width) override { width_ = width; }
    void setHeight(int height) override { height_ = height; }
    void setPosition(int x, int y) override
    {
        x_ = x;
        y_ = y;
    }

    void addAvatar(u64 doid) override
    {
        auto* entry = ZAMTA_NEW_TAG("AvatarListStruct", SystemNew, false) AvatarListStruct;
        entry->doid = doid;
        entry->element = NewGuiElementListBoxTextEntry();
        entry->element->setTextValue(u" ");
        entry->element->setSelectedFontColor(0x000FEF);
        entry->element->myGuiElementListBoxEntry()->setGuiElementListBox(listBox_);
        entry->element->setRunMode(RunModeOperating);
        if (listBox_ != nullptr) {
            entry->index = listBox_->addListEntry(entry->element->myGuiElementListBoxEntry(), -1, 0);
            if (doid == selectedDoid_)
                listBox_->setSelected(entry->index, true);
        }
        if (tail_ != nullptr)
            tail_->next = entry;
        else
            head_ = entry;
        tail_ = entry;
        if (directory_ != nullptr) {
            // Kept before it starts: an answer given while it starts finds its entry.
            entry->request = directory_->asynchronousGetName(doid, this);
            if (entry->request != nullptr)
                entry->request->startRequest();
        }
    }

    void clearAvatars() override
    {
        selectedDoid_ = selectedAvatarDoid();
        if (listBox_ != nullptr)
            listBox_->removeAllEntries();
        releaseEntries();
        named_ = 0;
    }

    PiGuiElementListBox* listBoxElement() override { return listBox_; }
    PiGuiElementText* statusTextElement() override { return status_; }

    u64 selectedAvatarDoid() override
    {
        if (listBox_ == nullptr || listBox_->numSelected() != 1)
            return 0;
        ListBoxElementId id = 0;
        if (listBox_->nthSelected(0, &id) == nullptr)
            return 0;
        for (AvatarListStruct* e = head_; e != nullptr; e = e->next)
            if (e->index == id)
                return e->doid;
        return 0;
    }

    void setRunMode(int mode) override
    {
        if (mode == runMode_)
            return;
        if (runMode_ == RunModeReboot) {
            build();
            runMode_ = RunModeOperating;
            return;
        }
        releaseEntries();
        directory_ = nullptr;
        constructor_ = nullptr;
        x_ = y_ = width_ = height_ = -1;
        named_ = 0;
        selectedDoid_ = 0;
        listBox_ = nullptr;
        description_ = nullptr;
        status_ = nullptr;
        runMode_ = RunModeReboot;
    }
    int runMode() override { return runMode_; }
    void deleteMe() override
    {
        releaseEntries();
        delete this;
    }

    // PixAvatarDirectoryUser
    void nameAndDoidResponse(PixRequest* request, const WChar* name, u64) override
    {
        AvatarListStruct* entry = head_;
        while (entry != nullptr && entry->request != request)
            entry = entry->next;
        if (entry == nullptr || request == nullptr)
            return;
        int n = 0;
        for (; name != nullptr && n < NameCapacity - 1 && name[n] != 0; ++n)
            entry->name[n] = name[n];
        entry->name[n] = 0;
        entry->element->setTextValue(entry->name);
        entry->request = nullptr;
        if (constructor_ == nullptr)
            return;
        if (listBox_ != nullptr)
            listBox_->guiElementBasicAttributes()->redraw();
        ++named_;
        if (description_ != nullptr) {
            description_->setTextValue(CountLine(named_).c_str());
            description_->guiElementBasicAttributes()->redraw();
        }
    }

private:
    void build()
    {
        if (constructor_ == nullptr)
            return;
        listBox_ = constructor_->createNewListBoxElement();
        PiGuiElementBasicAttributes* b = listBox_->guiElementBasicAttributes();
        b->setElementId(u"listbox");
        b->setPosition(x_, y_);
        b->setHeight(height_ - 50);
        b->setWidth(width_);
        b->redraw();

        description_ = constructor_->createNewTextElement();
        b = description_->guiElementBasicAttributes();
        b->setElementId(u"listboxdesc");
        b->setPosition(x_, y_ + height_ - 44);
        b->setHeight(16);
        b->setWidth(width_);
        description_->setTextValue(u"Loading...");
        if (PixGuiElementOutlineBorder* border = b->guiElementBorderConstructor()->createNewOutlineBorder())
            border->setThickness(1, 1, 1, 1);
        b->redraw();

        status_ = constructor_->createNewTextElement();
        b = status_->guiElementBasicAttributes();
        b->setElementId(u"listboxstatus");
        b->setPosition(x_, y_ + height_ - 23);
        b->setHeight(14);
        b->setWidth(width_);
        status_->setTextValue(u"Click on an Avatar to select it.");
        status_->guiElementFontAttributes()->setFontColor(0);
        status_->guiElementFontAttributes()->setFontPointSize(14);
        b->redraw();
    }

    void releaseEntries()
    {
        while (head_ != nullptr) {
            AvatarListStruct* e = head_;
            head_ = e->next;
            if (e->request != nullptr)
                e->request->cancelRequest();
            e->element->myGuiElementListBoxEntry()->releaseGuiElementListBoxEntry();
            delete e;
        }
        tail_ = nullptr;
    }

    int runMode_ = RunModeReboot;
    PixAvatarDirectory* directory_ = nullptr;
    PiGuiElementConstructor* constructor_ = nullptr;
    int height_ = -1, width_ = -1, x_ = -1, y_ = -1;
    int named_ = 0;
    u64 selectedDoid_ = 0;
    AvatarListStruct* head_ = nullptr;
    AvatarListStruct* tail_ = nullptr;
    PiGuiElementListBox* listBox_ = nullptr;
    PiGuiElementText* description_ = nullptr;
    PiGuiElementText* status_ = nullptr;
};

}  // namespace

PoAdaPageAvatarList* NewAdaPageAvatarList()
{
    FidSystemScope system;
    return ZAMTA_NEW_TAG("AdaPageAvatarList", SystemNew, false) AdaPageAvatarList;
}
