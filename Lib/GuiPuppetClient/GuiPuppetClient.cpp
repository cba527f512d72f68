#include "GuiPuppetClient/GuiPuppetClient.h"

#include "Env/EnvAccessors.h"
#include "EtpConnection/EtpServiceLeave.h"
#include "EtpConnection/EtpControlId.h"
#include "EtpConnection/PixEtpConnection.h"
#include "LogApi/Log.h"
#include "Organizer/PixOrganizer.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "UnicodeTextFilters/Utf8ToUcs2Filter.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

LogFacilityHandle sLog(u"GuiPuppetClient");

constexpr size_t MaxUnknownNames = 256;

class GuiPuppetClient final : public PixEtpService,
                              public PixEtpSession,
                              public PixGuiCommandClient,
                              public PoxGuiPuppetClient
{
public:
    ~GuiPuppetClient() override { leave(); }

    // PoxGuiPuppetClient and PixGuiCommandClient
    void addGuiCommandHandler(const StringId& command, PixGuiCommandHandler* handler) override
    {
        if (static_cast<int>(handlers_.size()) < GuiPuppetClientMaxHandlers)
            handlers_.emplace_back(command, handler);
    }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    PixGuiCommandClient* commandClient() override { return this; }
    void startOperating() override
    {
        PixEtpServiceManager* services = environment_ != nullptr ? GetEtpServiceManager(environment_) : nullptr;
        if (services != nullptr) {
            services->addEtpService(this);
            registered_ = services;
        }
    }
    void stopOperating() override { leave(); }
    void clearConfiguredState() override
    {
        environment_ = nullptr;
        endpoint_ = nullptr;
        handlers_.clear();
    }

    // PixEtpService
    void onEtpConnectionOpened(PixEtpConnection* connection) override
    {
        endpoint_ = connection->newEtpEndpoint(EtpControlIDGuiPuppet, this);
    }

    // PixEtpSession
    void receiveTbufChain(PoTbufChain* chain) override
    {
        PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
        PoTbufChain* text = chain != nullptr ? ConvertUtf8ToUcs2(chain) : nullptr;
        PoXmlElement* root = (text != nullptr && document->readFromTbufChain(text)) ? document->rootElement() : nullptr;
        if (root == nullptr) {
            ZLOG(sLog, 3, u"GuiPuppetClient::receiveTbufChain: no valid xml in chain\n");
            document->release();
            return;
        }
        const WChar* name = root->searchTreeForStringValue(u"GuiCommand", -1);
        const StringId command(name != nullptr ? name : u"");
        document->release();
        bool handled = false;
        // Handlers may add handlers: walk a copy.
        const auto handlers = handlers_;
        for (const auto& [registered, handler] : handlers)
            if (registered == command) {
                handled = true;
                handler->onGuiCommand();
            }
        if (handled || std::find(unknown_.begin(), unknown_.end(), command) != unknown_.end())
            return;
        // Each unknown name is logged once; the names remembered are bounded.
        if (unknown_.size() < MaxUnknownNames)
            unknown_.push_back(command);
        ZLOG(sLog, 4, u"GuiPuppetClient::receiveTbufChain: no handler for command %s\n", command.chars());
    }
    void onEtpConnectionClosed() override { endpoint_ = nullptr; }

private:
    void leave() { EtpLeaveService(this, registered_, endpoint_); }

    PixEnvironment* environment_ = nullptr;
    PixEtpServiceManager* registered_ = nullptr;
    PixEtpEndpoint* endpoint_ = nullptr;
    std::vector<std::pair<StringId, PixGuiCommandHandler*>> handlers_;
    std::vector<StringId> unknown_;
};

} // namespace

PoxGuiPuppetClient* NewGuiPuppetClient()
{
    return ZAMTA_NEW(GuiPuppetClient)();
}
