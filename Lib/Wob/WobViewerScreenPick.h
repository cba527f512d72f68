// The viewer's pick through a pixel of the 3-D view, as the object services ask for it.
#pragma once

class PixWobScreenPick;

// The environment name under which the start-up publishes the pick.
constexpr const char16_t* WobScreenPickEnvName = u"wobScreenPick";

// The one shared pick; it holds no state.
PixWobScreenPick* WobViewerScreenPick();
