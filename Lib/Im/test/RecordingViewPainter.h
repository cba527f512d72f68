// A window painter that records what the chat window and its view ask of it, installed as the
// chat windows' painter while an object of RecordingViewPainters lives.
#pragma once

#include "ImQt/ImChatWindow.h"
#include "Ren/PixRenderSystem.h"
#include "UiWin32/PiRenUiWindowPainter.h"

#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

// Stands in for the real painter and writes down the calls that reach it, so a test can check
// their order and arguments. The windows get it through the maker function that
// RecordingViewPainters installs; each new painter takes its target and draws settings from the
// living recorder. deleteMe() only notes the deletion, and the recorder frees the painters when it
// goes itself, so a test may still read one its owner has given up.
class RecordingViewPainter final : public PiRenUiWindowPainter
{
public:
    PiUiEventSink* uiEventSink() override { return nullptr; }
    void deleteMe() override;
    PixRenderSystem* renderer() override { return runMode_ == RunModeOperating ? target : nullptr; }
    PixRenPlatform* renPlatform() override { return nullptr; }
    void setScenePainter(PixRenScenePainter* painter) override
    {
        subject = painter;
        calls.push_back(painter != nullptr ? "subject" : "subject none");
    }
    PixRenScenePainter* scenePainter() override { return subject; }
    void setEnvironment(PixEnvironment* environment) override
    {
        this->environment = environment;
        calls.push_back("environment");
    }
    void setRunMode(RunMode mode) override
    {
        runMode_ = mode;
        calls.push_back("run " + std::to_string(mode));
        // Noted at each change to a mode other than Operating, the latest one counting. It tells
        // whether the widget still existed when the painter was stopped.
        if (mode != RunModeOperating)
            handleAliveAtStop = handle != nullptr;
    }
    RunMode runMode() const override { return runMode_; }
    void setUiWindow(PiUiWindow*) override { calls.push_back("ui window"); }
    PiUiWindow* uiWindow() override { return nullptr; }
    void setWindowHandle(void* h) override
    {
        // A void pointer carries no type, so the caller must have passed a QWidget pointer.
        handle = static_cast<QWidget*>(h);
        calls.push_back("window");
    }
    void* windowHandle() override { return handle.data(); }
    void updateViewport() override { calls.push_back("viewport"); }
    void repaintRect(int, int, int, int) override { calls.push_back("repaint rect"); }
    void repaintAll() override
    {
        // Counted even when nothing is drawn, and kept out of calls.
        ++repaints;
        // The scene is painted only after beginFrame() succeeds, and only then is endFrame()
        // called.
        if (draws && subject != nullptr && target != nullptr && target->beginFrame()) {
            drawn = subject->paintScene(target, 0.0);
            target->endFrame();
        }
    }
    PixCompatibilitySysInfo* compatibilityInfo() override { return nullptr; }
    void freezeRenderSystem() override {}
    void resumeRenderSystem() override {}
    void setGraphicsPlatform(u32 setting) override { calls.push_back("platform " + std::to_string(setting)); }
    void setPlatformFlags(u32) override { calls.push_back("flags"); }
    u32 platformFlags() override { return 0; }

    // What renderer() answers while Operating; with draws, repaints draw the subject into it.
    PixRenderSystem* target = nullptr;
    bool draws = false;
    PixRenScenePainter* subject = nullptr;
    PixEnvironment* environment = nullptr;
    // Becomes null by itself when the widget is destroyed, which handleAliveAtStop relies on.
    QPointer<QWidget> handle;
    bool handleAliveAtStop = false;
    bool drawn = false;
    int repaints = 0;
    std::vector<std::string> calls;

private:
    RunMode runMode_ = RunModeReboot;
};

// The painters made while it lives, newest last; what they answer as renderer.
struct RecordingViewPainters
{
    explicit RecordingViewPainters(PixRenderSystem* target = nullptr, bool draws = false)
    {
        // Set before the maker is installed, because make() reads its settings from current().
        current() = this;
        this->target = target;
        this->draws = draws;
        ImSetViewPainterMaker(&make);
    }
    ~RecordingViewPainters()
    {
        // The maker goes first, so no painter can be added while the list is being freed.
        ImSetViewPainterMaker(nullptr);
        for (RecordingViewPainter* p : made)
            delete p;
        current() = nullptr;
    }
    // Returns a reference, so the constructor and destructor can assign through it.
    static RecordingViewPainters*& current()
    {
        static RecordingViewPainters* painters = nullptr;
        return painters;
    }
    // The maker is a plain function pointer without an object, hence static and the way through
    // current().
    static PiRenUiWindowPainter* make()
    {
        auto* p = new RecordingViewPainter;
        p->target = current()->target;
        p->draws = current()->draws;
        current()->made.push_back(p);
        return p;
    }
    bool deleted(const RecordingViewPainter* p) const
    {
        // Comparing addresses is enough: painters stay allocated until the end, so no address is
        // used twice.
        for (const RecordingViewPainter* d : gone)
            if (d == p)
                return true;
        return false;
    }
    RecordingViewPainter* last() const { return made.empty() ? nullptr : made.back(); }

    PixRenderSystem* target = nullptr;
    bool draws = false;
    // Owns the painters, including those also listed in gone.
    std::vector<RecordingViewPainter*> made;
    // Deleted by their owner: kept until this goes, so that the test can read them afterwards.
    std::vector<const RecordingViewPainter*> gone;
};

inline void RecordingViewPainter::deleteMe()
{
    calls.push_back("deleted");
    // With no recorder alive nobody would free the painter later, so it deletes itself.
    if (RecordingViewPainters::current() != nullptr)
        RecordingViewPainters::current()->gone.push_back(this);
    else
        delete this;
}
