/*
 * Keeps the run switch and the pending jump set by commands and turns them into input actions, one
 * for each step in which either is set.
 */
#include "Av3/Av3AutoPilot.h"

#include "Av3/AvatarUi1.h"
#include "Sui/PoxSuiTunnel.h"

#include <string_view>

int Av3AutoPilot::executeCommand(const WChar* command)
{
    if (!command)
        return 2;
    const std::u16string_view text(command);
    if (text == u"run")
        run_ = true;
    else if (text == u"stop")
        run_ = false;
    else if (text == u"jump")
        jump_ = true;
    else
        return 1;
    return 0;
}

void Av3AutoPilot::step()
{
    if (!run_ && !jump_)
        return;
    PoxSuiTunnel* tunnel = owner_->tunnel();
    // Without a tunnel the pending jump is kept, because it is cleared only on the way to being
    // sent.
    if (!tunnel)
        return;
    SuiAction action{};
    action.type_ = SuiActionTypeLargeInt;
    action.largeInt = run_ ? static_cast<u32>(Av3InputRun) : 0u;
    if (jump_) {
        // A jump is sent once, in place of the run flag.
        action.largeInt = Av3InputJump;
        jump_ = false;
    }
    tunnel->addAction(owner_->preparedStep(), AvatarUi1FlagsChannel, action);
}
