// The pilot's side of a trade with another avatar: trade records on the channel (control id
// Trade), the trade window, the trade's property subtree "/p_Trade" and the set of the pilot's
// items on offer, served to the window as the versioned XML command "tradeVerCommand".
//
//     PoxTradeClientManager* t = NewTradeClientManager();
//     t->setEtpServiceManager(services); t->setOidpropManager(oidprops);
//     t->setSysMesgSender(sender); t->setPluginWindowMaker(windows);
//     t->setVersionedXmlServiceMan(xml); t->setEnvironment(env); t->setPilotDoid(pilot);
//     t->setRunMode(RunModeOperating);
//     SetTradeClientManager(env, t->tradeClientManager());
#pragma once

#include "Env/EnvAccessors.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PixEtpServiceManager;
class PixOidpropManager;
class PixSysMesgSender;
class PixVersionedXmlServiceMan;
class PoxHttpQuery;
class PixPluginWindow;

// Receives the commands a plug-in window's page sends.
class PixPluginMessageReceiver
{
public:
    virtual void onPluginMessage(PixPluginWindow* window, const StringId& command, PoxHttpQuery* query) = 0;
    // The window asks to close; true lets it close.
    virtual bool requestPluginWindowClose(PixPluginWindow* window) = 0;

protected:
    ~PixPluginMessageReceiver() = default;
};

// A window showing a page, made by the window manager and released by its owner.
class PixPluginWindow
{
public:
    // Keeps the window inside its parent.
    virtual void setPositionClamping(bool on) = 0;
    virtual void setGuiWindowVisible(bool visible) = 0;
    virtual void setUrl(const WChar* url) = 0;
    virtual void setPluginMessageReceiver(PixPluginMessageReceiver* receiver) = 0;
    virtual void setName(const WChar* name) = 0;
    virtual void release() = 0;

protected:
    ~PixPluginWindow() = default;
};

// The part of the GUI window manager that makes plug-in windows.
class PixPluginWindowMaker
{
public:
    // Null when no window could be made.
    virtual PixPluginWindow* createNewGuiWindowPlugin() = 0;

protected:
    ~PixPluginWindowMaker() = default;
};

class PixTradeClientManager
{
public:
    virtual bool isInTrade() = 0;
    // Offers firstObject (a poid, 0 for none) and the amount (0 for none) once the trade begins.
    virtual void createNewTrade(u64 otherAvatarDoid, u64 firstObjectToTrade, u64 zamtabucksToOffer) = 0;
    virtual bool isPoidInTrade(u64 poid) = 0;
    virtual void addPoidToTrade(u64 poid) = 0;
    virtual void removePoidFromTrade(u64 poid) = 0;
    virtual void setZamtabucksToTrade(u64 amount) = 0;

protected:
    ~PixTradeClientManager() = default;
};

class PoxTradeClientManager : public RunModeMixIn
{
public:
    virtual void setEtpServiceManager(PixEtpServiceManager* services) = 0;
    virtual void setOidpropManager(PixOidpropManager* oidprops) = 0;
    virtual void setSysMesgSender(PixSysMesgSender* sender) = 0;
    virtual void setPluginWindowMaker(PixPluginWindowMaker* windows) = 0;
    virtual void setVersionedXmlServiceMan(PixVersionedXmlServiceMan* xml) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setPilotDoid(u64 doid) = 0;
    virtual PixTradeClientManager* tradeClientManager() = 0;
};

PoxTradeClientManager* NewTradeClientManager();

// The versioned XML command under which the trade is served.
inline constexpr const WChar* TradeVerCommandName = u"tradeVerCommand";

