#include "GuiMan/GuiManFlashHelper.h"

#include "Env/EnvAccessors.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "GuiMan/GuiManGuiCommands.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/PixSysMesgSender.h"
#include "World/PixWorld.h"

#include <string>

void GuiManFlashHelper::showFlashSystemMessage(PixGuiManFlashResponder* responder, const std::u16string& text,
                                               const std::u16string& button1, const std::u16string& button2,
                                               const StringId& tag)
{
    PixWobLocatarDirectory* locatars = env_ != nullptr ? GetWobLocatarDirectory(env_) : nullptr;
    const u64 pilot = locatars != nullptr ? locatars->pilotDoid() : 0;
    if (pilot == 0)
        return;
    PoxHttpQuery first;
    PoxHttpQuery second;
    first.setValue(u"action", u"flashresponse", true);
    second.setValue(u"action", u"flashresponse", true);
    if (responder != nullptr) {
        const std::string number = std::to_string(next_++);
        const std::u16string id(number.begin(), number.end());
        if (commands_ != nullptr)
            commands_->addPendingFlashResponse(StringId(id.c_str()), responder, tag);
        first.setValue(u"id", id.c_str(), true);
        second.setValue(u"id", id.c_str(), true);
    }
    first.setValue(u"button", u"0", true);
    second.setValue(u"button", u"1", true);
    PixSysMesgSender* sender = GetSysMesgSender(env_);
    if (sender == nullptr)
        return;
    const bool two = !button2.empty();
    sender->sendGuiCommand(pilot, text.c_str(), first.queryString(),
                           button1.empty() ? GuiConstantsCommonWordOk.text() : button1.c_str(), two,
                           GuiManFlashMessageTimeout, 0.0, button2.c_str(), two ? second.queryString() : nullptr);
}

void GuiManFlashHelper::cancelFlashSystemMessages(PixGuiManFlashResponder* responder)
{
    if (commands_ != nullptr && responder != nullptr)
        commands_->cancelPendingFlashResponses(responder);
}
