#include "GuiElement/GuiElementResizeBox.h"

#include "Fid/Fid.h"
#include "Gra/GraAssetManager.h"
#include "ZamtaCore/Heap.h"

namespace {

constexpr int DefaultBoxSize = 16;
constexpr int UnanchoredOffset = 2;
constexpr int BoxBackground = 0x00FF041E;
const WChar* const IconName = u"GuiElement/ResizeIcon.png";

class GuiElementResizeBox final : public PoGuiElementResizeBox, public PiUiEventSink
{
public:
    GuiElementResizeBox()
    {
        widgit_ = NewGraContainerWidgit();
        setUpWidgit();
    }

    void setParentGraContainerWidgit(PoGraContainerWidgit* parent) override { parent_ = parent; }
    void setResizeTarget(PixGuiElementResizeTarget* target) override { target_ = target; }
    void setGraAssetSource(PiGraAssetManager* source) override { source_ = source; }
    void setBoxSize(int size) override { size_ = size; }
    void setAnchoredBottomRight(bool anchored) override { anchored_ = anchored; }
    void setVisible(bool visible) override
    {
        FidInnerScope entry(this);
        widgit_->widgit()->setVisible(visible);
        if (parent_ != nullptr && parent_->widgit()->container() != nullptr)
            parent_->widgit()->container()->invalidateWidgit(parent_->widgit());
    }
    PiWidgit* myWidgit() override { return widgit_->widgit(); }
    PiUiEventSink* uiEventSink() override { return this; }
    void setRunMode(int mode) override
    {
        FidInnerScope entry(this);
        if (mode == runMode_)
            return;
        if (runMode_ == RunModeReboot && mode == RunModeOperating)
            start();
        else if (runMode_ == RunModeOperating)
            stop();
    }
    void deleteMe() override
    {
        {
            FidInnerScope entry(this);
            if (runMode_ == RunModeOperating)
                stop();
            widgit_->deleteMe();
        }
        delete this;
    }

    void onUiEvent(UiEvent& event) override
    {
        FidInnerScope entry(this);
        if (event.type == UiEventTypeLeftMouseButton) {
            if (event.value0 == UiButtonStateDown) {
                lastX_ = event.value1;
                lastY_ = event.value2;
                dragging_ = true;
            } else if (event.value0 == UiButtonStateUp) {
                dragging_ = false;
            }
            return;
        }
        if (event.type != UiEventTypeMousePositionChange || !dragging_)
            return;
        const int x = event.value0, y = event.value1;
        const int dx = anchored_ ? x - lastX_ : lastX_ - x;
        const int dy = anchored_ ? y - lastY_ : lastY_ - y;
        lastX_ = x;
        lastY_ = y;
        if (target_ != nullptr)
            target_->resizeBy(dx, dy);
        place();
    }

private:
    void setUpWidgit()
    {
        widgit_->setNumChildren(0);
        widgit_->setBackgroundColor(BoxBackground, 0);
        widgit_->setName(u"<Resize Box>");
        widgit_->setUiEventSink(this);
    }

    void start()
    {
        if (source_ != nullptr) {
            icon_ = source_->getAsset(GetStringId(IconName), 0, 0, StringIdNull);
            if (icon_ != nullptr) {
                icon_->setRunMode(RunModeOperating);
                widgit_->setBackgroundGraAsset(icon_, 0);
            }
        }
        if (parent_ != nullptr) {
            // A parent that never had children counts -1.
            index_ = parent_->numChildren() > 0 ? parent_->numChildren() : 0;
            parent_->setNumChildren(index_ + 1);
            parent_->setChild(widgit_->widgit(), index_);
            place();
        }
        widgit_->setWidth(size_);
        widgit_->setHeight(size_);
        widgit_->setContainer(parent_ != nullptr ? parent_->widgitContainer() : nullptr);
        widgit_->setRunMode(RunModeOperating);
        runMode_ = RunModeOperating;
    }

    // Only the box leaves the parent: the count drops when it is the last child, else its slot
    // is emptied so that children added after it stay.
    void stop()
    {
        if (parent_ != nullptr && index_ >= 0 && index_ < parent_->numChildren() &&
            parent_->widgit()->child(index_) == widgit_->widgit()) {
            if (index_ == parent_->numChildren() - 1)
                parent_->setNumChildren(index_);
            else
                parent_->setChild(nullptr, index_);
        }
        widgit_->setRunMode(RunModeReboot);
        setUpWidgit();
        // The box's own reference; the widgit let go of its own when it stopped.
        if (icon_ != nullptr)
            icon_->releaseRef();
        icon_ = nullptr;
        index_ = -1;
        lastX_ = lastY_ = 0;
        dragging_ = false;
        runMode_ = RunModeReboot;
    }

    void place()
    {
        if (parent_ == nullptr || index_ < 0)
            return;
        if (anchored_)
            parent_->setChildPosition(parent_->widgit()->width() - size_, parent_->widgit()->height() - size_, index_);
        else
            parent_->setChildPosition(UnanchoredOffset, UnanchoredOffset, index_);
    }

    int runMode_ = RunModeReboot;
    PoGraContainerWidgit* parent_ = nullptr;
    PixGuiElementResizeTarget* target_ = nullptr;
    PiGraAssetManager* source_ = nullptr;
    int size_ = DefaultBoxSize;
    bool anchored_ = false;
    int index_ = -1;
    int lastX_ = 0;
    int lastY_ = 0;
    bool dragging_ = false;
    PoGraContainerWidgit* widgit_ = nullptr;
    PiGraAsset* icon_ = nullptr;
};

}  // namespace

PoGuiElementResizeBox* NewGuiElementResizeBox()
{
    return ZAMTA_NEW(GuiElementResizeBox)();
}
