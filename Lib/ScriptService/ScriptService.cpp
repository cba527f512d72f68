#include "ScriptService/PoxScriptServiceFactory.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "HttpQuery/PixStringMap.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Script/PixScriptEngine.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/XmlFunctions.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaRequestApi/Request.h"

#include <string>
#include <typeinfo>
#include <vector>

namespace {

LogFacilityHandle sLog(u"ScriptService");

constexpr const WChar* ServiceName = u"Script";
constexpr const WChar* Commands[] = {u"ExecuteScript", nullptr};

class ScriptServiceSession final : public PixAvManSession,
                                   public PixScriptEngineUser,
                                   public FidTerminationWatch::Context
{
public:
    explicit ScriptServiceSession(PixEnvironment* environment) : environment_(environment)
    {
        guard_.setContext(this);
    }

    void setAuthDoid(u64 doid) override { authDoid_ = doid; }
    void setMethod(int method) override { method_ = method; }
    void setCommand(const WChar* command) override { command_ = command != nullptr ? command : u""; }
    void setQuery(PixStringMap* query) override
    {
        // The session reads its arguments after the host has dropped the query.
        query_.clear();
        for (u32 i = 0; query != nullptr && i < query->numKeys(); ++i) {
            const WChar* key = query->nthKey(i);
            const WChar* value = key != nullptr ? query->value(key) : nullptr;
            if (key != nullptr && query_.value(key) == nullptr)
                query_.setValue(key, value != nullptr ? value : u"", false);
        }
    }
    void setTbufChain(PoTbufChain* body) override
    {
        if (body_ != nullptr)
            TbufChainDelete(body_, TBUF_HERE);
        body_ = body;
    }
    void setRequester(PixAvManRequester* requester) override { requester_ = requester; }
    void startRequest() override;
    void releaseSession() override { end(); }

    void onGetAndExecuteScriptComplete(StringId name, void* userData, ScriptValue result) override;
    void onGetAndExecuteScriptError(StringId name, void* userData, int code, const WChar* text) override;
    void onScriptReload(StringId name, void* userData, ScriptValue result) override;
    void onWatchedFidTerminated() override;

private:
    ~ScriptServiceSession() = default;

    void end();
    void page(PoPrintableTbufChain* chain);
    // "<Answer><Error>..</Error>[<ErrorCode>..</ErrorCode>]</Answer>" as XML; a message that
    // holds outside text is escaped.
    void errorAnswer(const WChar* message, int code, bool escape = false);
    void fail(const WChar* text);
    void executeScript();
    // The script request stays held until the session ends, which cancels it: a request the
    // engine keeps would run again on a reload and call the ended session back.
    void stopGuard() { guard_.watch(nullptr); }
    void cancelScriptRequest();

    PixEnvironment* environment_;
    std::u16string command_;
    u64 authDoid_ = 0;
    int method_ = 0;
    PoxHttpQuery query_;
    PoTbufChain* body_ = nullptr;
    PixAvManRequester* requester_ = nullptr;
    u64 avatarDoid_ = 0;
    std::u16string fileName_;
    std::u16string functionName_;
    PixScriptEngine* engine_ = nullptr;
    PixDoidDiraMap* map_ = nullptr;
    PixTaskRequest* scriptRequest_ = nullptr;
    FidTerminationWatch guard_;
    // Set while the script request starts: tells the starter that the session has ended.
    bool* ended_ = nullptr;
};

class ScriptServiceFactory final : public PoxScriptServiceFactory
{
public:
    void registerWithHost(PixAvManServiceHost* host) override
    {
        if (host != nullptr)
            host->registerAvManService(ServiceName, this);
    }
    PixAvManSession* newAvManSession() override
    {
        FidSystemScope system;
        return ZAMTA_NEW_TAG("ScriptServiceSession", SystemNew, false) ScriptServiceSession(environment_);
    }
    const WChar* description() override { return u"Script service"; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void deleteMe() override
    {
        FidSystemScope system;
        delete this;
    }

private:
    PixEnvironment* environment_ = nullptr;
};

void ScriptServiceSession::cancelScriptRequest()
{
    PixTaskRequest* request = scriptRequest_;
    scriptRequest_ = nullptr;
    if (request != nullptr && engine_ != nullptr)
        FidGuardedCall(engine_, [&] { request->cancelRequest(); });
}

void ScriptServiceSession::end()
{
    if (ended_ != nullptr)
        *ended_ = true;
    guard_.watch(nullptr);
    cancelScriptRequest();
    if (body_ != nullptr)
        TbufChainDelete(body_, TBUF_HERE);
    body_ = nullptr;
    FidSystemScope system;
    delete this;
}

void ScriptServiceSession::page(PoPrintableTbufChain* chain)
{
    PixAvManRequester* requester = requester_;
    PoTbufChain* out = chain->getTbufChain();
    end();
    if (requester != nullptr)
        requester->onAvManResult(out, AvManResultText);
    else if (out != nullptr)
        TbufChainDelete(out, TBUF_HERE);
}

void ScriptServiceSession::errorAnswer(const WChar* message, int code, bool escape)
{
    PoPrintableTbufChain chain(TBUF_HERE);
    chain.appendString(u"<Answer>\n");
    if (escape) {
        chain.print(u"<%s>", u"Error");
        XmlEntityEscapeStringToTbufChain(&chain, message);
        chain.print(u"</%s>\n", u"Error");
    } else {
        chain.print(u"<%s>%s</%s>\n", u"Error", message, u"Error");
    }
    if (code != 0)
        chain.print(u"<%s>%d</%s>\n", u"ErrorCode", code, u"ErrorCode");
    chain.appendString(u"</Answer>\n");
    PixAvManRequester* requester = requester_;
    PoTbufChain* out = chain.getTbufChain();
    end();
    if (requester != nullptr)
        requester->onAvManResult(out, AvManResultXml);
    else if (out != nullptr)
        TbufChainDelete(out, TBUF_HERE);
}

void ScriptServiceSession::fail(const WChar* text)
{
    PixAvManRequester* requester = requester_;
    end();
    if (requester != nullptr)
        requester->onAvManRequestError(text, -1, 0);
}

void ScriptServiceSession::startRequest()
{
    ZLOG(sLog, 4, u"ScriptServiceSession::startRequest: method %d, command %s\n", method_, command_.c_str());
    if (command_.empty()) {
        PoPrintableTbufChain chain(TBUF_HERE);
        chain.appendString(u"<HTML><ul>\n");
        for (const WChar* const* command = Commands; *command != nullptr; ++command)
            chain.print(u"<li><A HREF=/%s/%s>%s</A>\n", ServiceName, *command, *command);
        chain.appendString(u"</ul></HTML>\n");
        page(&chain);
        return;
    }
    if (command_ == Commands[0]) {
        executeScript();
        return;
    }
    errorAnswer(u"Unknown command", 0);
}

void ScriptServiceSession::executeScript()
{
    if (query_.numKeys() == 0) {
        PoPrintableTbufChain chain(TBUF_HERE);
        chain.appendString(u"<title>Execute script in Fid space of Doid</title>\n");
        chain.appendString(u"<h3>Execute script in Fid space of Doid</h3>\n");
        chain.print(u"<FORM METHOD=GET ACTION=/%s/%s>\n", ServiceName, Commands[0]);
        chain.print(u"  Doid: <INPUT NAME=%s><BR></BR>\n", u"doid");
        chain.print(u"  Script filename: <INPUT NAME=%s><BR></BR>\n", u"ScriptFileName");
        chain.print(u"  Function name in script: <INPUT NAME=%s><BR><BR>\n", u"ScriptFunction");
        chain.appendString(u" You may provide 0 or more arguments.  Here are slots for 2.<BR><BR>\n");
        chain.print(u"  Arg 0 variable Name: <INPUT NAME=%s0><BR>\n", u"ScriptArgName");
        chain.print(u"  Arg 0 variable value <INPUT NAME=%s0><BR><BR>\n", u"ScriptArgValue");
        chain.print(u"  Arg 1 variable Name: <INPUT NAME=%s1><BR>\n", u"ScriptArgName");
        chain.print(u"  Arg 1 variable value <INPUT NAME=%s1><BR><BR>\n", u"ScriptArgValue");
        chain.appendString(u"<INPUT TYPE=SUBMIT VALUE=Submit>\n");
        chain.appendString(u"</FORM>\n");
        page(&chain);
        return;
    }
    if (authDoid_ != DoidRoot) {
        errorAnswer(u"Not authorized", 0);
        return;
    }
    if (!query_.numericValue(u"doid", &avatarDoid_)) {
        fail(u"bad/no avatar doid");
        return;
    }
    const WChar* fileName = query_.value(u"ScriptFileName");
    if (fileName == nullptr) {
        fail(u"bad/no script filename");
        return;
    }
    const WChar* functionName = query_.value(u"ScriptFunction");
    if (functionName == nullptr) {
        fail(u"bad/no script function name");
        return;
    }
    fileName_ = fileName;
    functionName_ = functionName;

    map_ = environment_ != nullptr ? static_cast<PixDoidDiraMap*>(environment_->variable(DoidDiraMapEnvName, nullptr))
                                   : nullptr;
    engine_ = map_ != nullptr ? static_cast<PixScriptEngine*>(map_->interfaceOfDoid(
                                    avatarDoid_, InterfaceStringIdFromTypeInfo(typeid(PixScriptEngine)), -1))
                              : nullptr;
    if (engine_ == nullptr) {
        errorAnswer(u"Could not find dira or it doesn't support script engine", ScriptServiceErrorNoEngine);
        return;
    }
    PixScriptEngine* engine = engine_;
    const StringId name(fileName_.c_str());
    PixTaskRequest* request = nullptr;
    // The engine may answer, or its domain end, before the call returns: then the session has
    // ended and nothing of it is touched after.
    bool ended = false;
    ended_ = &ended;
    const bool completed = FidGuardedCall(engine, [&] {
        request = engine->newGetAndExecuteScriptRequest(name, this, nullptr);
        if (request == nullptr)
            return;
        {
            FidSystemScope system;
            guard_.watch(engine);
        }
        scriptRequest_ = request;
        request->startRequest();
    });
    if (ended)
        return;
    ended_ = nullptr;
    if (!completed) {
        // The request went with the fault; it is not touched again.
        stopGuard();
        scriptRequest_ = nullptr;
        errorAnswer(u"request fidded out", 0);
    } else if (request == nullptr) {
        onGetAndExecuteScriptError(name, nullptr, -1, u"no script request");
    }
}

void ScriptServiceSession::onWatchedFidTerminated()
{
    // The request died with the target's domain; it is not called again.
    scriptRequest_ = nullptr;
    errorAnswer(u"request fidded out", 0);
}

void ScriptServiceSession::onGetAndExecuteScriptComplete(StringId, void*, ScriptValue result)
{
    stopGuard();
    PixScriptEngine* engine = engine_;
    PixDoidDiraMap* map = map_;
    FidGuardedCall(engine, [&] {
        ZLOG(sLog, 4, u"ScriptServiceSession::onGetAndExecuteScriptComplete - for AvatarDoid: %llu, FileName: %s.\n",
             static_cast<unsigned long long>(avatarDoid_), fileName_.c_str());
        void* avatar = map->interfaceOfDoid(avatarDoid_, InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar)), -1);
        ScriptValue table = engine->newTable();
        engine->setTableValue(table, ScriptValue("avatar"), engine->makeUserTypeValue(avatar, "PiWobAvatar"));
        for (int n = 0;; ++n) {
            WChar nameKey[64];
            WChar valueKey[64];
            SnprintfU(nameKey, 64, u"%s%d", u"ScriptArgName", n);
            const WChar* name = query_.value(nameKey);
            if (name == nullptr)
                break;
            SnprintfU(valueKey, 64, u"%s%d", u"ScriptArgValue", n);
            const WChar* value = query_.value(valueKey);
            if (value == nullptr)
                break;
            engine->setTableValue(table, ScriptValue(name), ScriptValue(value));
        }
        ScriptValue function = engine->getTableValue(result, ScriptValue(functionName_.c_str()));
        engine->callValue(function, result, table);
    });
    PoPrintableTbufChain chain(TBUF_HERE);
    chain.appendString(u"<Success>1</Success>\n");
    page(&chain);
}

void ScriptServiceSession::onGetAndExecuteScriptError(StringId, void*, int, const WChar* text)
{
    stopGuard();
    ZLOG(sLog, 3, u"ScriptServiceSession::onGetAndExecuteScriptError - for AvatarDoid: %llu, FileName: %s.  Error: %s.\n",
         static_cast<unsigned long long>(avatarDoid_), fileName_.c_str(), text != nullptr ? text : u"");
    std::vector<WChar> message(fileName_.size() + (text != nullptr ? WcslenU(text) : 0) + 128);
    SnprintfU(message.data(), message.size(), u"Error executing scriptFileName %s for AvatarDoid: %llu - error: %s",
              fileName_.c_str(), static_cast<unsigned long long>(avatarDoid_), text != nullptr ? text : u"");
    errorAnswer(message.data(), ScriptServiceErrorScript, true);
}

void ScriptServiceSession::onScriptReload(StringId, void*, ScriptValue)
{
    stopGuard();
    std::vector<WChar> message(fileName_.size() + 128);
    SnprintfU(message.data(), message.size(), u"Error - I got an onScriptReload for scriptFileName %s, AvatarDoid: %llu",
              fileName_.c_str(), static_cast<unsigned long long>(avatarDoid_));
    errorAnswer(message.data(), ScriptServiceErrorScript, true);
}

}  // namespace

PoxScriptServiceFactory* NewScriptServiceFactory()
{
    FidSystemScope system;
    return ZAMTA_NEW_TAG("ScriptServiceFactory", SystemNew, false) ScriptServiceFactory;
}
