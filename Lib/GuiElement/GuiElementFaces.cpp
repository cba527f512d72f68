#include "GuiElement/GuiElementFaces.h"

#include "Tex/PurgibleTexAssetHelper.h"
#include "Zamta/InterfaceStringId.h"

GuiRunModeStep GuiContainerRunModeStep(int current, int wanted)
{
    if (wanted == RunModeOperating)
        return current == RunModeReboot ? GuiRunModeStep::Start : GuiRunModeStep::None;
    return current == RunModeOperating ? GuiRunModeStep::StopAndReset : GuiRunModeStep::Reset;
}

GuiRunModeStep GuiElementRunModeStep(int current, int wanted)
{
    if (wanted == current)
        return GuiRunModeStep::None;
    return current == RunModeReboot ? GuiRunModeStep::Start : GuiRunModeStep::StopAndReset;
}

StringId GuiElementEventSinkName()
{
    static const StringIdLeaky name = StringIdToStringIdLeaky(InterfaceStringIdFromTypeInfo(typeid(PiUiEventSink)));
    return StringId(name);
}

StringId GuiElementTooltipGeneratorName()
{
    static const StringIdLeaky name =
        StringIdToStringIdLeaky(InterfaceStringIdFromTypeInfo(typeid(PixTooltipGenerator)));
    return StringId(name);
}

void* GuiElementPresenceInterface(StringId name, int version, PiUiEventSink* sink, PixTooltipGenerator* tooltip,
                                  StringId mainName, void* mainFace)
{
    if (version > 0 || name.isNull())
        return nullptr;
    if (name == GuiElementEventSinkName())
        return sink;
    if (name == GuiElementTooltipGeneratorName())
        return tooltip;
    if (!mainName.isNull() && name == mainName)
        return mainFace;
    return nullptr;
}

void GuiElementCopyId(WChar (&buffer)[GuiElementIdCapacity], const WChar* id)
{
    int n = 0;
    for (; id != nullptr && id[n] != 0 && n < GuiElementIdCapacity - 1; ++n)
        buffer[n] = id[n];
    buffer[n] = 0;
}

bool GuiElementIdEquals(const WChar* a, const WChar* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    for (; *a != 0 && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

void GuiElementReleaseTexAssetHelper(PoxPurgibleTexAssetHelper*& helper)
{
    if (helper == nullptr)
        return;
    PoxPurgibleTexAssetHelper* h = helper;
    helper = nullptr;
    h->setRunMode(RunModeFrozen);
    h->deleteMe();
}
