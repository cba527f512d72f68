// The environment and logging pages of the local service host over any request: the command and
// the query come from the input, the environment is a real one and the log service a small double.
//
// Input: byte 0 picks the page (bit 0), the method (bits 1-2: GET, PUT, POST, other) and whether a
// variable of each kind is set first (bit 3); the rest is the command, a line feed, and the query
// string.
//
// Must keep: exactly one answer per request; no text from the input comes back unescaped (the
// markers "<zz" and "zz\"zz", which no page writes itself, never appear in a page); a secret's value
// never shows unless the input itself holds it.
#include "EnvService/EnvService.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "LogMgmtService/LogMgmtService.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaCore/StringId.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Text = std::u16string;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

class Recorder final : public PixAvManRequester
{
public:
    void onAvManRequestResult(PoTbufChain* answer, int) override
    {
        ++answers;
        const u32 n = TbufChainLength(answer);
        page.assign(n / 2, u'\0');
        if (answer && n >= 2)
            answer->copyChainData(0, page.data(), (n / 2) * 2);
        TbufChainDelete(answer, TBUF_HERE);
    }
    void onAvManRequestError(const WChar*, int code, int) override
    {
        ++answers;
        Require(code == -1);
    }
    int answers = 0;
    Text page;
};

class Facility final : public PixLogFacility
{
public:
    explicit Facility(Text n) : name_(std::move(n)) {}
    const WChar* name() override { return name_.c_str(); }
    int level(int p) override
    {
        Require(p >= 0 && p < LogPriorityCount);
        return levels_[p];
    }
    void setLevel(int p, int l) override
    {
        Require(p >= 0 && p < LogPriorityCount);
        levels_[p] = l;
    }

private:
    Text name_;
    int levels_[LogPriorityCount] = {};
};

class Sink final : public PixLogSink
{
public:
    explicit Sink(Text n) : name_(std::move(n)) {}
    void write(PixLogFacility*, int, const WChar*) override {}
    const WChar* name() override { return name_.c_str(); }

private:
    Text name_;
};

class LogService final : public PixLogService
{
public:
    LogService()
    {
        for (const Text n : {u"Null", u"File", u"Console"})
            sinks_.push_back(std::make_unique<Sink>(n));
        for (const Text n : {u"Net", u"Ui"})
            facilities_.push_back(std::make_unique<Facility>(n));
    }
    void setEnvironment(PixEnvironment*) override {}
    void setCausalityFactory(PixCausalityFactory*) override {}
    PixEnvironment* environment() override { return nullptr; }
    int defaultLevel(int) override { return 1; }
    void addSink(PixLogSink*) override {}
    int sinkCount() override { return static_cast<int>(sinks_.size()); }
    PixLogSink* sink(int i) override { return sinks_.at(i).get(); }
    PixLogFacility* lookupFacility(const WChar*) override
    {
        Require(false);  // the page never makes a facility
        return nullptr;
    }
    PixLogFacility* firstFacility() override { return facilities_[0].get(); }
    PixLogFacility* nextFacility(PixLogFacility* f) override
    {
        return f == facilities_[0].get() ? facilities_[1].get() : nullptr;
    }
    void saveConfig() override {}
    void setLogTags(const WChar*) override {}
    PixLogFacility* facility(const WChar*) override
    {
        Require(false);
        return nullptr;
    }

private:
    std::vector<std::unique_ptr<Sink>> sinks_;
    std::vector<std::unique_ptr<Facility>> facilities_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static PoxHashingEnvironment* hashing = [] {
        PoxHashingEnvironment* h = NewHashingEnvironment();
        h->setRunMode(RunModeOperating);
        return h;
    }();
    static LogService logService;
    PixEnvironment* env = hashing->environment();
    const u8 flags = data[0];
    Text command, query;
    bool inQuery = false;
    for (size_t i = 1; i < size; ++i) {
        const WChar c = data[i];
        if (c == u'\n' && !inQuery) {
            inQuery = true;
            continue;
        }
        (inQuery ? query : command) += c;
    }
    const StringId secret(u"userPassword");
    env->setStringVariable(secret, StringId(u"s3cr3t"), true);
    if (flags & 8) {
        env->setIntegerVariable(StringId(u"count"), 7, true);
        env->setDoubleVariable(StringId(u"ratio"), 0.5, true);
        env->setStringVariable(StringId(u"label"), StringId(u"text"), true);
    }
    PoxHttpQuery q;
    q.setQueryString(query.c_str());
    EnvServiceFactory envFactory;
    envFactory.setEnvironment(env);
    LogMgmtServiceFactory logFactory(&logService);
    PixAvManSession* session = (flags & 1) ? logFactory.newAvManSession() : envFactory.newAvManSession();
    Recorder recorder;
    session->setMethod(((flags >> 1) & 3) + 1);
    session->setCommand(command.c_str());
    session->setQuery(&q);
    session->setRequester(&recorder);
    session->startRequest();
    Require(recorder.answers == 1);
    Require(recorder.page.find(u"<zz") == Text::npos);
    Require(recorder.page.find(u"zz\"zz") == Text::npos);
    if (query.find(u"s3cr3t") == Text::npos && query.find(u"%") == Text::npos)
        Require(recorder.page.find(u"s3cr3t") == Text::npos);
    return 0;
}
