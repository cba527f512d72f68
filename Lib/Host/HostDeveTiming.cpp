/*
 * Records arrivals in a ring and prints them as an HTML table. note fills the slot at writeIndex
 * and moves it on; the page starts reading at that same index, which gives arrival order without
 * sorting.
 */
#include "Host/HostDeveTiming.h"

#include "Html/PoxHtmlPageBuilder.h"
#include "Tbuf/PoTbufChain.h"

void PerDoidTimingInfo::note(double rxTime, u64 rxStepNumber, const HostManDupTimingInfo& timing)
{
    // writeIndex is a public field, so it is brought back into range before it is used as an
    // index.
    if (writeIndex >= HostDeveTimingEntries)
        writeIndex = 0;
    HostDeveTimingEntry& e = entries[writeIndex];
    e.rxTime = rxTime;
    e.rxStepNumber = rxStepNumber;
    e.uhostTxPlatformTime = timing.platformTime;
    e.uhostTxStepNumber = timing.currentStepNumber;
    e.uhostViewHost = timing.viewHost;
    e.uhostVisLatency = timing.estVisLatency;
    e.uhostVisTime = timing.estVisTime;
    writeIndex = (writeIndex + 1) % HostDeveTimingEntries;
}

PoTbufChain* HostDeveTimingPage(u64 doid, const PerDoidTimingInfo* info, const HostViewHostText& viewHostText)
{
    PoxHtmlPageBuilder* page = NewHtmlPageBuilder(__FILE__, __LINE__);
    const long long id = static_cast<long long>(doid);
    if (!info) {
        page->print(u"No timing details available for doid %lld.<br>", id);
    } else {
        page->print(u"<h1>Deve timing data for doid %lld</h1>\n<table border=\"1\"><tr><td><i>rxTime</i></td>"
                    u"<td><i>rxStepNumber</i></td><td><i>uhostTxPlatformTime</i></td><td><i>uhostTxStepNumber</i>"
                    u"</td><td><i>uhostViewHost</i></td><td><i>uhostVisLatency</i></td><td><i>uhostVisTime</i></td>"
                    u"</tr>\n",
                    id);
        for (u32 i = 0; i < HostDeveTimingEntries; ++i) {
            // After three notes writeIndex is 3: slots 3 to 999 come first and are skipped as
            // empty, then 0, 1 and 2 follow in order of arrival.
            const HostDeveTimingEntry& e = info->entries[(info->writeIndex + i) % HostDeveTimingEntries];
            if (e.rxTime == 0)
                continue;
            // Kept in a named string because print takes a bare pointer to its text.
            const std::u16string host = HtmlEscape(viewHostText ? viewHostText(e.uhostViewHost).c_str() : u"");
            page->print(u"<tr><td>%f</td><td>%lld</td><td>%f</td><td>%lld</td><td>%s</td><td>%f</td><td>%f</td>"
                        u"</tr>\n",
                        e.rxTime, static_cast<long long>(e.rxStepNumber), e.uhostTxPlatformTime,
                        static_cast<long long>(e.uhostTxStepNumber), host.c_str(), e.uhostVisLatency,
                        e.uhostVisTime);
        }
    }
    // The chain is taken before the page builder is deleted and is then the caller's.
    PoTbufChain* chain = page->getTbufChain();
    page->deleteMe();
    return chain;
}
