// The part of the drawn elements that is the same in each: the faces an element shows its
// container, the widgit it draws with, its place, id, tooltip, visibility and user, and the plain
// operations on them.
#pragma once

#include "Fid/Fid.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementResizeBox.h"
#include "Ui/PiUiFocusDistributor.h"

#include <string>

class GuiElementCommon : public PiGuiElementBasicAttributes,
                         public PiGuiElementUiWidgitAttributes,
                         public PiUiEventSink,
                         public PiUiFocusHolder,
                         public PiUiPresence,
                         public PixGuiElementResizeTarget,
                         public PixTooltipGenerator
{
public:
    explicit GuiElementCommon(PiGuiElementContainer* container) : container_(container) {}
    GuiElementCommon(const GuiElementCommon&) = delete;
    GuiElementCommon& operator=(const GuiElementCommon&) = delete;

    // --- PiGuiElementBasicAttributes
    void setPosition(int x, int y) override
    {
        FidInnerScope entry(this);
        x_ = x;
        y_ = y;
        if (parent_ != nullptr)
            parent_->setChildPosition(x, y, index_);
    }
    int height() override { return widgit_->widgit()->height(); }
    int width() override { return widgit_->widgit()->width(); }
    void setElementId(const WChar* id) override { GuiElementCopyId(id_, id); }
    const WChar* elementId() override { return id_; }
    // A null or empty text leaves the tooltip as it is.
    void setTooltipText(const WChar* text) override
    {
        if (text != nullptr && text[0] != 0)
            tooltip_ = text;
    }
    void setUiFocus(bool) override {}
    bool visible() override { return visible_; }
    void setVisible(bool visible) override
    {
        visible_ = visible;
        widgit_->widgit()->setVisible(visible);
    }
    void setAppData(void* data) override { appData_ = data; }
    void* appData() override { return appData_; }
    void* getInterface(StringId name, int version) override
    {
        return GuiElementPresenceInterface(name, version, static_cast<PiUiEventSink*>(this),
                                           static_cast<PixTooltipGenerator*>(this));
    }

    // --- PiGuiElementUiWidgitAttributes
    PiGuiElementBasicAttributes* guiElementBasicAttributes() override { return this; }
    PiWidgit* myWidgit() override { return widgit_->widgit(); }
    void setGuiElementUser(PiGuiElementUser* user) override { user_ = user; }
    void setWidgitIndex(int index) override { index_ = index; }
    int widgitIndex() override { return index_; }
    PiUiPresence* nearestUiPresence(int, int) override { return this; }
    bool acceptsKeyboardFocus() override { return false; }
    void setInteractable(bool interactable) override { interactable_ = interactable; }
    bool interactable() override { return interactable_; }

    // --- PiUiFocusHolder
    PiUiEventSink* uiEventSink() override { return this; }

protected:
    ~GuiElementCommon() { widgit_->deleteMe(); }

    // The container widgit the element's widgit is a child of; it places, maps and repaints it.
    void setParent(PoGraContainerWidgit* parent)
    {
        parent_ = parent;
        widgit_->setContainer(parent != nullptr ? parent->widgitContainer() : nullptr);
    }
    // Asks the widgit's container to repaint it while the element runs and shows.
    void invalidate()
    {
        if (runMode_ == RunModeOperating && visible_)
            if (PiWidgitContainer* c = widgit_->widgit()->container())
                c->invalidateWidgit(widgit_->widgit());
    }
    // The fields a stop writes back.
    void resetCommon()
    {
        x_ = y_ = width_ = height_ = 0;
        interactable_ = visible_ = true;
        id_[0] = 0;
        tooltip_.clear();
        appData_ = nullptr;
        runMode_ = RunModeReboot;
    }

    int runMode_ = RunModeReboot;
    PiGuiElementContainer* container_;
    PoGraContainerWidgit* parent_ = nullptr;
    PiUiFocusDistributor* focus_ = nullptr;
    PiGuiElementUser* user_ = nullptr;
    PoGraContainerWidgit* widgit_ = NewGraContainerWidgit();
    std::u16string tooltip_;
    WChar id_[GuiElementIdCapacity] = {};
    void* appData_ = nullptr;
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    int index_ = -1;
    bool interactable_ = true;
    bool visible_ = true;
};
