// What game kits use of the control panel: XML heads-up windows of the client's domain and the
// guide arrow, over the panel's guide arrow. The client's start-up publishes it under
// GameKitControlPanelEnvName beside the arrow.
#pragma once

#include "GameKitApi/PixGameKitControlPanel.h"

#include <memory>
#include <vector>

class ControlPanelGameKitForm;
class PixControlPanelGuideArrow;
class PixEnvironment;
class PixGuiWindowXmlHud;

class ControlPanelGameKitPanel final : public PixGameKitControlPanel
{
public:
    // The windows go to the environment's window manager; the arrow must outlive the panel.
    ControlPanelGameKitPanel(PixEnvironment* environment, PixControlPanelGuideArrow* arrow);
    // Closes the windows still open.
    ~ControlPanelGameKitPanel();
    ControlPanelGameKitPanel(const ControlPanelGameKitPanel&) = delete;
    ControlPanelGameKitPanel& operator=(const ControlPanelGameKitPanel&) = delete;

    PixGameKitControlPanel* gameKitControlPanel() { return this; }
    // Windows made and still showing (not released, their holder's domain alive).
    size_t openHudWindows() const;
    // Form windows made and not released.
    size_t openFormWindows() const { return forms_.size(); }
    // The XML window behind a window this panel made (null for another, or once closed).
    PixGuiWindowXmlHud* xmlHud(PixGameKitHudWindow* window) const;

    // PixGameKitControlPanel
    PixGameKitHudWindow* newHudWindow() override;
    PixGameKitHudWindow* newHudWindowFor(const void* holder) override;
    PixGameKitFormWindow* newFormWindowFor(const void* holder, PixGameKitFormWindowUser* user) override;
    void viewportSize(int* width, int* height) override;
    void claimGuideArrow(const void* user) override;
    void releaseGuideArrow(const void* user) override;
    void setGuideArrowTarget(const Triple& position) override;
    void setGuideArrowSubject(u64 doid) override;
    void showGuideArrow(bool visible) override;

private:
    class Window;
    void close(Window* window);

    PixEnvironment* environment_;
    PixControlPanelGuideArrow* arrow_;
    std::vector<std::unique_ptr<Window>> windows_;
    std::vector<std::unique_ptr<ControlPanelGameKitForm>> forms_;
};
