// What controls a GUI window's element container: closing the window as its close button would.
#pragma once

class PiGuiElementContainerController
{
public:
    virtual void requestClose() = 0;

protected:
    ~PiGuiElementContainerController() = default;
};
