#include "Stub/FrozenClockService.h"

#include "AvMan/AvManPageSession.h"
#include "Http/HttpText.h"
#include "TimeApi/PoxFrozenTimeClock.h"
#include "ZamtaRequestApi/Request.h"

#include <charconv>
#include <string>

namespace {

using Text = std::u16string;

constexpr const WChar* ServiceName = u"frozentimeclock";

// The whole text (blanks around it allowed) as a decimal number.
bool ReadDouble(const WChar* text, double* value)
{
    std::string s;
    for (const WChar* p = text; p && *p; ++p) {
        if (*p >= 128)
            return false;
        s += static_cast<char>(*p);
    }
    const size_t first = s.find_first_not_of(" \t");
    const size_t last = s.find_last_not_of(" \t");
    if (first == std::string::npos)
        return false;
    s = s.substr(first, last - first + 1);
    const char* begin = s.data() + (s[0] == '+' ? 1 : 0);
    const auto r = std::from_chars(begin, s.data() + s.size(), *value, std::chars_format::general);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// One call. While it waits for the clock it can be cancelled through its request face.
class FrozenClockService final : public AvManPageSession, public PixRequest, public PixFrozenTimeClockUser
{
public:
    explicit FrozenClockService(PixFrozenTimeClock* clock) : clock_(clock) {}

    PixRequest* request() override { return this; }
    void startRequest() override;
    void cancelRequest() override
    {
        if (waiting_ && clock_)
            clock_->forgetUser(this);
        delete this;
    }
    void onFrozenTimeClockPastLimit(PixFrozenTimeClock*) override
    {
        waiting_ = false;
        reply(u"<Success>1\n</Success>\n", AvManResultXml);
    }

private:
    ~FrozenClockService() override = default;
    void reply(const Text& text, int type)
    {
        answerChain(HttpChainFromBytes(text.data(), text.size() * 2), type);
    }

    PixFrozenTimeClock* clock_;
    bool waiting_ = false;
};

void FrozenClockService::startRequest()
{
    if (command_.empty()) {
        reply(Text(u"<HTML><ul>\n<li><A HREF=/") + ServiceName + u"/advance>Advance time</A>\n</ul></HTML>\n",
              AvManResultText);
        return;
    }
    if (method_ != 1) {
        fail(u"bad method");
        return;
    }
    if (command_ != u"advance") {
        fail(u"bad command");
        return;
    }
    if (!queryHasKeys()) {
        reply(Text(u"<html>\n  <form method=get action=/") + ServiceName +
                  u"/advance>\n    seconds?  <input name=advancement><BR>\n    <input type=submit value=Submit>\n"
                  u"  </form>\n</html>\n",
              AvManResultText);
        return;
    }
    double seconds = 0;
    if (!ReadDouble(queryValue(u"advancement"), &seconds)) {
        reply(u"<Error>Missing advancement key</Error\n", AvManResultXml);
        return;
    }
    if (!clock_) {
        fail(u"no frozen clock");
        return;
    }
    waiting_ = true;
    clock_->advanceTimeLimit(seconds, this);
}

}  // namespace

PixAvManSession* FrozenClockServiceFactory::newAvManSession()
{
    return new FrozenClockService(clock_);
}

FrozenClockServiceFactory* NewFrozenClockServiceFactory(PixFrozenTimeClock* clock)
{
    return new FrozenClockServiceFactory(clock);
}
