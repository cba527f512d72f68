/*
 * Carries out the commands of a Flash movie that need the environment: it sends facts, launches
 * the browser and makes system message texts. The three fact types live in one function-local
 * static that both start-up and flashFactType reach through Facts(), so a code is looked up only
 * among types already registered. sendFact joins that type with the pilot and the sender found
 * through the environment.
 */
#include "GuiMan/GuiManFlashServices.h"

#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/EnvAccessors.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "UiWin32/Win32UiFunctions.h"
#include "World/PixWorld.h"

static LogFacilityHandle sLog(u"UiWin32");

namespace {

constexpr const WChar* kFactFields = u"pilotDoid=20100010&eventStr=301000030&timeElapsed=301000030";

struct FlashFacts
{
    RegisteredFactData* opened;
    RegisteredFactData* pressed;
    RegisteredFactData* closed;
};

// The static is built on the first call, so the types are registered once, even if another file's
// start-up code calls flashFactType before sFacts is initialised.
const FlashFacts& Facts()
{
    static const FlashFacts facts{
        RegisterFactType(Win32UiFlashCommands::FactQuickstartGuideOpened, u"Flash:QuickstartGuideOpened", kFactFields,
                         DataWarehouseFactOriginFixedHost),
        RegisterFactType(Win32UiFlashCommands::FactQuickstartButtonPressed, u"Flash:QuickstartButtonPressed",
                         kFactFields, DataWarehouseFactOriginFixedHost),
        RegisterFactType(Win32UiFlashCommands::FactQuickstartGuideClosed, u"Flash:QuickstartGuideClosed", kFactFields,
                         DataWarehouseFactOriginFixedHost),
    };
    return facts;
}

// Registered at start-up.
const FlashFacts& sFacts = Facts();

}  // namespace

const RegisteredFactData* GuiManFlashServices::flashFactType(int code)
{
    const FlashFacts& f = Facts();
    // A type whose registration gave null is skipped, so its code is then treated like an unknown
    // one.
    for (const RegisteredFactData* type : {f.opened, f.pressed, f.closed})
        if (type != nullptr && static_cast<int>(type->factCode) == code)
            return type;
    return nullptr;
}

std::u16string GuiManFlashServices::sysMesgText(const std::u16string& format,
                                                const std::vector<std::pair<std::u16string, std::u16string>>& arguments)
{
    return Win32UiFlashCommands::sysMesgText(format, arguments);
}

void GuiManFlashServices::sendFact(int factType, const std::u16string& query)
{
    const RegisteredFactData* type = flashFactType(factType);
    PixWobLocatarDirectory* locatars = environment_ != nullptr ? GetWobLocatarDirectory(environment_) : nullptr;
    PixDataWarehouseFactSender* facts = environment_ != nullptr ? GetDataWarehouseFactSender(environment_) : nullptr;
    // Everything is checked before the query object is made, so this early return has nothing to
    // release.
    if (type == nullptr || locatars == nullptr || facts == nullptr)
        return;
    const float position[3] = {0, 0, 0};
    PoxHttpQuery* fields = NewHttpQuery();
    fields->setQueryString(query.c_str());
    facts->sendRegisteredFact(type, locatars->pilotDoid(), position, PlatformDefaultTimeClock()->time(), fields);
    // The query belongs to this method and is released here, after the send has used it.
    fields->deleteMe();
}

void GuiManFlashServices::spawnBrowser(const std::u16string& url)
{
    PlatformDefaultUiLaunchBrowser(url.c_str());
}

void GuiManFlashServices::showSysMesg(const std::u16string& format,
                                      const std::vector<std::pair<std::u16string, std::u16string>>& arguments,
                                      const std::u16string&, const std::u16string&, const std::u16string&)
{
    // The button labels and the Flash variable are ignored; only the text reaches the log.
    const std::u16string text = sysMesgText(format, arguments);
    ZLOG(sLog, 3, u"Flash system message not shown (no Flash helper): %s\n", text.c_str());
}
