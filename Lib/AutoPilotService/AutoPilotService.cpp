#include "AutoPilotService/AutoPilotService.h"

#include "AvManSession/AvManSessionMixIn.h"
#include "Env/PixEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "UnicodeApi/StdlibU.h"
#include "Zamta/InterfaceStringId.h"

namespace {

LogFacilityHandle sLog(u"AutoPilotService");

constexpr int ErrorNoInterface = 1200000;
constexpr int ErrorSyntax = 1200001;
constexpr int ErrorUnknown = 1200002;

class AutoPilotHttpSession final : public AvManSessionMixIn
{
public:
    explicit AutoPilotHttpSession(AutoPilotServiceFactory* factory) : factory_(factory) {}
    void startRequest() override;

private:
    void exec();

    AutoPilotServiceFactory* factory_;
};

void AutoPilotHttpSession::startRequest()
{
    setTbufChain(nullptr);
    ZLOG(sLog, 6, u"AutoPilotHttpSession::startRequest: method %d, command %s\n", method_, command_.c_str());
    if (command_.empty()) {
        std::u16string page = u"<HTML><ul>\n";
        page += StaticBufPrintfU(u"<li><A HREF=\"/%s/%s?%s=run\">Start pilot running</A>\n", u"AutoPilot", u"exec",
                                 u"cmd");
        page += StaticBufPrintfU(u"<li><A HREF=\"/%s/%s?%s=stop\">Stop pilot</A>\n", u"AutoPilot", u"exec", u"cmd");
        page += u"</ul></HTML>\n";
        sendAnswer(page, AvManResultText);
        return;
    }
    if (method_ != 1) {
        sendRequestError(u"bad method");
        return;
    }
    if (command_ != u"exec") {
        sendRequestError(u"bad command");
        return;
    }
    exec();
}

void AutoPilotHttpSession::exec()
{
    if (!query_ || query_->numKeys() == 0) {
        std::u16string page = u"<HTML>\n";
        page += StaticBufPrintfU(u"  <FORM METHOD=GET ACTION=/%s/%s>\n", u"AutoPilot", u"exec");
        page += StaticBufPrintfU(u"    Command? <INPUT NAME=%s WIDTH=50><BR>\n", u"cmd");
        page += u"    <P><INPUT TYPE=SUBMIT VALUE=Submit>\n";
        page += u"  </FORM>\n";
        page += u"</HTML>\n";
        sendAnswer(page, AvManResultText);
        return;
    }
    const WChar* command = query_->value(u"cmd");
    if (!command || !*command) {
        sendRequestError(u"bad command");
        return;
    }
    PixDoidDiraMap* map = factory_->doidDiraMap();
    auto* pilot = map ? static_cast<PixAv3AutoPilot*>(map->interfaceOfDoid(
                            factory_->pilotDoid(), InterfaceStringIdFromTypeInfo(typeid(PixAv3AutoPilot)), -1))
                      : nullptr;
    if (!pilot) {
        sendErrorAnswer(ErrorNoInterface, u"Could not get AutoPilot interface from pilot");
        return;
    }
    const int result = pilot->executeCommand(command);
    if (result == 0)
        sendAnswer(u"<Success>1</Success>", AvManResultXml);
    else if (result == 1)
        sendErrorAnswer(ErrorSyntax, u"Syntax error in command");
    else
        sendErrorAnswer(ErrorUnknown, u"Unknown error while executing command");
}

}  // namespace

void AutoPilotServiceFactory::registerWithHost(PixAvManServiceHost* host)
{
    host->registerAvManService(u"AutoPilot", this);
}

PixAvManSession* AutoPilotServiceFactory::newAvManSession()
{
    return new AutoPilotHttpSession(this);
}

void AutoPilotServiceFactory::setEnvironment(PixEnvironment* environment)
{
    environment_ = environment;
    map_ = environment ? static_cast<PixDoidDiraMap*>(environment->variable(GetStringId(u"doidDiraMap"))) : nullptr;
}
