// Shared pieces of the movie tests: a pinned clock and XML trees parsed from text.
#pragma once

#include "Tbuf/PoPrintableTbufChain.h"
#include "TimeApi/PiTimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "ZamtaText/GreenwichTime.h"

#include <gtest/gtest.h>

#include <string>

class PinnedClock final : public PiTimeClock
{
public:
    explicit PinnedClock(double t = 0) : now(t) {}
    double time() override { return now; }
    void setTime(double seconds) override { now = seconds; }
    void sleep(double seconds) override { now += seconds; }
    bool virtualClock() override { return true; }
    double now;
};

// An XML document parsed from text; the root lives as long as the object.
class XmlText
{
public:
    explicit XmlText(const std::u16string& text)
    {
        document_ = NewXmlDocument(__FILE__, __LINE__);
        PoPrintableTbufChain chain(__FILE__, __LINE__);
        chain.appendString(text.c_str());
        parsed_ = document_->readFromTbufChain(chain.getTbufChain());
    }
    ~XmlText() { document_->release(); }
    XmlText(const XmlText&) = delete;
    XmlText& operator=(const XmlText&) = delete;
    PoXmlElement* root() const { return parsed_ ? document_->rootElement() : nullptr; }

private:
    PoXmlDocument* document_ = nullptr;
    bool parsed_ = false;
};

// Seconds of a UTC calendar time.
inline double Utc(int year, int month, int day, int hour, int minute, int second)
{
    return static_cast<double>(TUtcSeconds(year, month - 1, day, hour, minute, second));
}
