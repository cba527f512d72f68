// The control panel made by the client's start-up.
#pragma once

class ControlPanelCompass;
class ControlPanelGameKitPanel;
class ControlPanelGuideArrow;
class ControlPanelVolumeSliders;
class PixClientControlPanelSubsystem;
class SpeedControlPanelManager1;

// Each is null until the first pilot, and for a null subsystem; the subsystem must be one the
// registered maker made.
SpeedControlPanelManager1* ControlPanelSubsystemSpeedGauge(PixClientControlPanelSubsystem* subsystem);
ControlPanelGuideArrow* ControlPanelSubsystemGuideArrow(PixClientControlPanelSubsystem* subsystem);
ControlPanelGameKitPanel* ControlPanelSubsystemGameKitPanel(PixClientControlPanelSubsystem* subsystem);
// The volume sliders and the compass, made with the subsystem.
ControlPanelVolumeSliders* ControlPanelSubsystemVolumeSliders(PixClientControlPanelSubsystem* subsystem);
ControlPanelCompass* ControlPanelSubsystemCompass(PixClientControlPanelSubsystem* subsystem);
