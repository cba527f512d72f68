/*
 * Keeps a world object registered with the viewer while run mode 3 lasts, and hands out the
 * records that the viewer and the object's drawing code share. Setters come first: the subviewable
 * count allocates three parallel arrays, and starting then registers desc_, through which the
 * viewer reads the shown flag and the list of enabled subviewables. Enabling a subviewable links
 * its node into that list and disabling takes it out. Stopping withdraws the registration and then
 * frees the arrays, so a later start needs a new count. A delayed hide runs through the event
 * queue.
 */
#include "Viewer/ViewableHelper1.h"

#include "Dira/PiDira.h"
#include "Dira/PoxSubthobMan.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "Ren/PixRenderer.h"
#include "ZamtaText/Name.h"

namespace {

class ViewableHelper1 final : public PoxViewableHelper1, public PixSubthob, public PiEventHandler
{
public:
    ViewableHelper1() { resetState(); }
    ~ViewableHelper1() { freeArrays(); }

    // --- PoxViewableHelper1 ---
    PixSubthob* subthob() override { return this; }
    void setName(const WChar* name) override { copyName(name_, name); }
    void setNumSubviewables(unsigned count) override
    {
        // Freeing also empties activeList_, whose nodes live in the old array. With a count of 0
        // the arrays stay null and the index checks turn each access away.
        freeArrays();
        numSubs_ = count;
        if (count == 0)
            return;
        subNodes_ = new ViewerSubviewableDescNode[count];
        subEnabled_ = new u8[count]();
        renderDescs_ = new RenderDesc[count];
    }
    unsigned numSubviewables() override { return numSubs_; }
    void setViewable(PixViewable* viewable) override { viewable_ = viewable; }
    void setViewer(PixViewer* viewer) override { viewer_ = viewer; }
    void setEventQueue(PiEventQueue* queue) override { eventQueue_ = queue; }
    void renderSettings(RenderSettingsBlock* out) override { *out = settings_; }
    void setSubviewableEnabled(unsigned index, int on) override
    {
        // A repeated state has to be dropped: linking a node that is already in the list would
        // close the list into a loop.
        if (index >= numSubs_ || (on != 0 && on != 1) || subEnabled_[index] == on)
            return;
        ViewerSubviewableDescNode* node = &subNodes_[index];
        if (on)
            link(node);
        else
            unlink(node);
        subEnabled_[index] = static_cast<u8>(on);
        renderDescs_[index].enabled = static_cast<u8>(on);
    }
    void beginSubviewable(unsigned index) override
    {
        if (index >= numSubs_)
            return;
        if (subNodes_[index].hasOffset && renderer_ != nullptr)
            renderer_->setOriginOffset(subNodes_[index].offset);
        currentSub_ = static_cast<int>(index);
    }
    void endSubviewable(unsigned index) override
    {
        currentSub_ = -1;
        if (index < numSubs_ && subNodes_[index].hasOffset && renderer_ != nullptr)
            renderer_->setOriginOffset(Triple(0, 0, 0));
    }
    void setShown(bool on, double delay) override
    {
        // A hide still waiting is cancelled by whatever call comes next. Showing again during the
        // delay finds the flag still 1 and returns, so the cancelling is its whole effect.
        removeHide();
        if (desc_.shown == (on ? 1 : 0))
            return;
        if (on) {
            desc_.shown = 1;
        } else if (delay > 0.0 && eventQueue_ != nullptr) {
            hideEventId_ = eventQueue_->addEventWithDelay(this, delay);
        } else {
            desc_.shown = 0;
        }
    }
    bool shown() override { return desc_.shown != 0; }
    ViewableDesc* desc() override { return &desc_; }
    ViewerSubviewableDescNode* subviewable(unsigned index) override
    {
        return index < numSubs_ ? &subNodes_[index] : nullptr;
    }
    RenderDesc* renderDesc(unsigned index) override { return index < numSubs_ ? &renderDescs_[index] : nullptr; }
    PixRenSceneContext* renderer() override { return renderer_; }
    int currentSubviewable() override { return currentSub_; }

    // --- PixSubthob ---
    void setRunMode(int mode) override
    {
        if (mode == runMode_)
            return;
        // runMode_ still holds the old mode here, which is how leaving 3 is told from other
        // changes.
        if (mode == 3)
            startOperating();
        else if (runMode_ == 3)
            stopOperating();
        runMode_ = mode;
        if (mode == 1)
            resetState();
    }
    int runMode() override { return runMode_; }
    void releaseSubthob() override
    {
        // The viewer's node points at desc_ inside this object, so it is withdrawn before the
        // memory goes.
        if (runMode_ == 3)
            stopOperating();
        delete this;
    }
    void* queryInterface(const StringId&, s32) override { return nullptr; }
    void setUser(PixSubthobUser* user) override
    {
        if (user == nullptr)
            return;
        viewable_ = static_cast<PixViewable*>(user->queryInterface(InterfaceStringId<PixViewable>(), -1));
        if (auto* dira = static_cast<PiDira*>(user->queryInterface(InterfaceStringId<PiDira>(), -1))) {
            Name name = dira->name();
            copyName(name_, name.text());
        }
    }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setDoid(u64) override {}
    void setDiraType(u32) override {}
    bool readyToGoOperating() override { return true; }
    int step() override { return 0; }

    // --- PiEventHandler ---
    void onEvent(unsigned) override
    {
        // The event has fired, so its id is dropped and removeHide will not ask the queue to
        // remove it.
        hideEventId_ = EventIdNull;
        desc_.shown = 0;
    }
    Name name() override { return Name(name_); }

private:
    static void copyName(WChar* out, const WChar* in)
    {
        // Copies at most ViewableNameSize - 1 characters and ends with a zero; a null source gives
        // an empty name.
        size_t i = 0;
        for (; in != nullptr && in[i] != 0 && i + 1 < ViewableNameSize; ++i)
            out[i] = in[i];
        out[i] = 0;
    }
    // back holds the address of whichever pointer leads to the node, activeList_ or the previous
    // node's next, so unlink needs no search and no special case for the head. New nodes go in
    // front: enabling 0 and then 1 gives the order 1, 0.
    void link(ViewerSubviewableDescNode* node)
    {
        node->next = activeList_;
        if (activeList_ != nullptr)
            activeList_->back = &node->next;
        node->back = &activeList_;
        activeList_ = node;
    }
    static void unlink(ViewerSubviewableDescNode* node)
    {
        // A null back marks a node that is in no list.
        if (node->back == nullptr)
            return;
        *node->back = node->next;
        if (node->next != nullptr)
            node->next->back = node->back;
        node->next = nullptr;
        node->back = nullptr;
    }
    void removeHide()
    {
        if (hideEventId_ != EventIdNull && eventQueue_ != nullptr)
            eventQueue_->removeEvent(hideEventId_);
        hideEventId_ = EventIdNull;
    }
    void freeArrays()
    {
        delete[] subNodes_;
        delete[] subEnabled_;
        delete[] renderDescs_;
        subNodes_ = nullptr;
        subEnabled_ = nullptr;
        renderDescs_ = nullptr;
        activeList_ = nullptr;
    }
    void resetState()
    {
        // The hide event goes before eventQueue_ is cleared, as removeHide needs the queue to
        // cancel it.
        removeHide();
        freeArrays();
        numSubs_ = 0;
        environment_ = nullptr;
        eventQueue_ = nullptr;
        registrar_ = nullptr;
        settings_ = RenderSettingsBlock{};
        desc_.hasSphere = desc_.shown = desc_.staticShadowWanted = desc_.staticShadowDirty = 0;
        // The description holds the address of the list head, so a registered viewable's later
        // links show without registering again.
        desc_.activeSubviewables = &activeList_;
    }
    void startOperating()
    {
        if (viewer_ == nullptr && environment_ != nullptr)
            viewer_ = GetViewer(environment_);
        if (viewer_ != nullptr) {
            registrar_ = viewer_->registrar();
            copyName(desc_.name, name_);
            registrar_->addViewable(viewable_, &desc_, &node_, &renderer_);
            setShown(true, 0.0);
            viewer_->renderSettingsBlock(&settings_, node_);
            currentSub_ = -1;
        }
        if (eventQueue_ == nullptr && environment_ != nullptr)
            eventQueue_ = static_cast<PiEventQueue*>(environment_->variable(EventQueueEnvName));
        // Each subviewable starts disabled, so enabling has to follow the switch to run mode 3.
        activeList_ = nullptr;
        for (unsigned i = 0; i < numSubs_; ++i) {
            subEnabled_[i] = 0;
            renderDescs_[i].enabled = 0;
            subNodes_[i].next = nullptr;
            subNodes_[i].back = nullptr;
        }
    }
    void stopOperating()
    {
        // Unregistering comes first: the viewer's walk reads desc_ and, through it, the nodes that
        // freeArrays is about to delete.
        if (registrar_ != nullptr && node_ != nullptr)
            registrar_->removeViewable(node_);
        node_ = nullptr;
        renderer_ = nullptr;
        setShown(false, 0.0);
        freeArrays();
        numSubs_ = 0;
    }

    int runMode_ = 1;
    WChar name_[ViewableNameSize] = {};
    unsigned numSubs_ = 0;
    PixEnvironment* environment_ = nullptr;
    PiEventQueue* eventQueue_ = nullptr;
    PixViewer* viewer_ = nullptr;
    PixViewable* viewable_ = nullptr;
    ViewableDesc desc_;
    unsigned hideEventId_ = EventIdNull;
    ViewerSubviewableDescNode* subNodes_ = nullptr;
    u8* subEnabled_ = nullptr;
    ViewerSubviewableDescNode* activeList_ = nullptr;
    RenderDesc* renderDescs_ = nullptr;
    PixRenSceneContext* renderer_ = nullptr;
    ViewableDescNode* node_ = nullptr;
    RenderSettingsBlock settings_;
    PixViewableRegistrar* registrar_ = nullptr;
    int currentSub_ = -1;
};

} // namespace

PoxViewableHelper1* NewPoxViewableHelper1() { return new ViewableHelper1; }

PoxViewableHelper1* NewOperatingViewableHelper(const WChar* name, PixEnvironment* env, PixViewable* viewable,
                                               RenderSettingsBlock* settings)
{
    PoxViewableHelper1* helper = NewPoxViewableHelper1();
    helper->setName(name);
    helper->setNumSubviewables(1);
    helper->subthob()->setEnvironment(env);
    helper->setViewable(viewable);
    helper->subthob()->setRunMode(RunModeOperating);
    // Placed and enabled after the start, because startOperating clears the enabled flags and the
    // links.
    if (ViewerSubviewableDescNode* node = helper->subviewable(0)) {
        node->centre = Triple(0, 0, 0);
        node->radius = 0;
    }
    helper->setSubviewableEnabled(0, 1);
    if (settings != nullptr)
        helper->renderSettings(settings);
    return helper;
}
