/*
 * Mouse moves and left or right button events are offered to a container's children from the last
 * to the first, and the first visible child that is hit ends the search. Buttons that hit no child
 * go to a fallback sink. The widgit and the fallback are borrowed pointers, dropped when the
 * object leaves operating mode.
 */
#include "Wig/WidgitContainerUiEventDistributor.h"

#include "Fid/Fid.h"
#include "ZamtaCore/Heap.h"

namespace {

class WidgitContainerUiEventDistributor final : public PiWidgitContainerUiEventDistributor, public PiUiEventSink
{
public:
    PiUiEventSink* uiEventSink() override { return this; }
    void setWidgit(PiWidgit* widgit) override { widgit_ = widgit; }
    void setFallbackUiEventSink(PiUiEventSink* sink) override { fallback_ = sink; }
    void setRunMode(RunMode mode) override
    {
        if (mode == runMode_)
            return;
        if (runMode_ == RunModeReboot) {
            runMode_ = RunModeOperating;
            return;
        }
        // Both pointers have to be set again before the next use.
        runMode_ = RunModeReboot;
        widgit_ = nullptr;
        fallback_ = nullptr;
    }
    void deleteMe() override { delete this; }
    RunMode runMode() override { return runMode_; }

    void onUiEvent(UiEvent& event) override
    {
        FidInnerScope entry(this);
        if (event.type != UiEventTypeMousePositionChange && event.type != UiEventTypeLeftMouseButton &&
            event.type != UiEventTypeRightMouseButton)
            return;
        if (widgit_ != nullptr) {
            // Later children count as lying on top, hence the backward walk.
            for (int i = widgit_->numChildren() - 1; i >= 0; --i) {
                PiWidgit* c = widgit_->child(i);
                if (c == nullptr || !c->visible() || !WidgitHitByUiEvent(c, event))
                    continue;
                if (PiUiEventSink* sink = c->uiEventSink())
                    sink->onUiEvent(event);
                // A hit child without a sink still swallows the event, so nothing beneath it and
                // no fallback sees it.
                return;
            }
        }
        // Moves over empty space are dropped. Without a widgit, button events come straight here.
        if (event.type != UiEventTypeMousePositionChange && fallback_ != nullptr)
            fallback_->onUiEvent(event);
    }

private:
    RunMode runMode_ = RunModeReboot;
    PiWidgit* widgit_ = nullptr;
    PiUiEventSink* fallback_ = nullptr;
};

}  // namespace

PiWidgitContainerUiEventDistributor* NewWidgitContainerUiEventDistributor()
{
    return ZAMTA_NEW(WidgitContainerUiEventDistributor)();
}
