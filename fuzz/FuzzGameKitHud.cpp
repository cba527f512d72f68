// A HUD description as a game logic or kit script hands it to a kit: the input is the XML text,
// one code unit a byte, built into a HUD through a recording control panel; then every cell id is
// looked up and given a text.
#include "GameKit/GameKitFramework1.h"

#include "GameKitTestHost.h"
#include "RecordingGameKitControlPanel.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 65536)
        return 0;
    std::u16string text(data, data + size);
    RecordingGameKitControlPanel panel;
    TestWobClock clock;
    GameKitTestHost host(&clock);
    host.env->setVariable(StringId(GameKitControlPanelEnvName), static_cast<PixGameKitControlPanel*>(&panel));
    GameKitFramework1* kit = host.makeKit(GameKitClob);
    kit->setRunMode(RunModeOperating);
    kit->createHudFromDescription(static_cast<int>(size % 9), text.c_str());
    for (u32 cell = 0; cell <= GameKitHudCells; ++cell) {
        const int element = kit->hudElementIndex(size % 9, cell);
        if (element == 0 || element < -1)
            __builtin_trap();
        kit->updateHudCellText(size % 9, cell, u"x");
    }
    kit->updateHudAlpha(static_cast<int>(size % 9), 0.5f);
    kit->destroyAllHuds();
    kit->setRunMode(RunModeFrozen);
    return 0;
}
