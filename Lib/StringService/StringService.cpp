#include "StringService/StringService.h"

#include "AvMan/AvManPageSession.h"
#include "Html/PoxHtmlPageBuilder.h"
#include "Http/HttpText.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/StringId.h"
#include "Zamta/UnicodeStringTable.h"

#include <string>

namespace {

LogFacilityHandle sLog(u"StringService");

using Text = std::u16string;

struct Command
{
    const WChar* name;
    const WChar* description;
};

const Command Commands[] = {
    {u"lookup", u"query the string table for a string"},
    {u"stats", u"information on pool usage"},
    {u"dump", u"display all allocated strings (caution, expensive!)"},
    {u"bucketinfo", u"display info about the string table buckets"},
    {u"extendedbucketinfo", u"display info about the string table buckets (with per-bucket info)"},
};

enum class Walk
{
    Listing,
    Summary,
    PerBucket,
};

Text Escaped(const WChar* text)
{
    return HtmlEscape(text);
}

// At most 60 characters of the text, escaped.
Text Cut60(const WChar* text)
{
    Text t = text ? Text(text) : Text();
    if (t.size() > 60)
        t.resize(60);
    return HtmlEscape(t.c_str());
}

class StringService final : public AvManPageSession
{
public:
    explicit StringService(StringServiceFactory* factory) : factory_(factory) {}
    void startRequest() override;

private:
    void answer(const Text& page) { answerChain(HttpChainFromBytes(page.data(), page.size() * 2), AvManResultText); }
    Text lookup();
    Text stats();
    Text walk(Walk kind);

    StringServiceFactory* factory_;
};

void StringService::startRequest()
{
    ZLOG(sLog, 6, u"StringService::startRequest: method %d, command %s\n", method_, command_.c_str());
    if (command_.empty()) {
        Text page = u"<HTML><ul>\n";
        for (const Command& c : Commands)
            page += StaticBufPrintfU(u"<li><A HREF=%s>%s - %s</A>", c.name, c.name, c.description);
        page += u"</ul></HTML>\n";
        answer(page);
        return;
    }
    if (command_ == u"lookup") {
        answer(lookup());
    } else if (command_ == u"stats") {
        answer(stats());
    } else if (command_ == u"dump") {
        answer(walk(Walk::Listing));
    } else if (command_ == u"bucketinfo") {
        answer(walk(Walk::Summary));
    } else if (command_ == u"extendedbucketinfo") {
        answer(walk(Walk::PerBucket));
    } else {
        const Text text = Text(u"StringService: bad command, ") + command_;
        fail(text.c_str());
    }
}

Text StringService::lookup()
{
    Text page = u"<HTML>\n";
    const WChar* wanted = query_ ? query_->value(u"string") : nullptr;
    PixUnicodeStringTable* table = factory_->stringTable();
    if (wanted) {
        page += u"<table border=\"1\">String Info\n";
        // Looking up never interns the text.
        const StringId id = LookupStringId(wanted);
        if (id.isNull()) {
            page += StaticBufPrintfU(u"<tr><td>string</td><td>%s</td>", Escaped(wanted).c_str());
            page += u"<tr><td>address of string</td><td>not in string table</td>";
        } else {
            int count = 0;
            if (table)
                table->referenceCount(id, count);
            page += StaticBufPrintfU(u"<tr><td>string</td><td>%s</td>", Escaped(id.chars()).c_str());
            page += StaticBufPrintfU(u"<tr><td>refcount</td><td>%d</td>", count - 1);
            page += StaticBufPrintfU(u"<tr><td>address of string</td><td>0x%x</td>",
                                     static_cast<u32>(reinterpret_cast<uintptr_t>(id.chars())));
        }
        page += u"</table>\n";
    }
    page += StaticBufPrintfU(u"  <FORM METHOD=GET ACTION=%s>\n", command_.c_str());
    page += u"    String to lookup: <INPUT NAME=string><BR>\n";
    page += u"    <INPUT TYPE=SUBMIT VALUE=Submit>\n";
    page += u"  </FORM>\n";
    page += u"</HTML>\n";
    return page;
}

Text StringService::stats()
{
    Text page = u"<p>Allocated String Stats</p>\n";
    page += u"<table border=\"1\">\n";
    page += u"<tr><th>PoolSize</th><th>Num Allocated</th><th>Num Free</th></tr>\n";
    int allocated = 0;
    int free = 0;
    if (PixUnicodeStringTable* table = factory_->stringTable()) {
        for (int i = 0; i < table->numPools(); ++i) {
            int out[3] = {0, 0, 0};
            table->poolStats(i, out);
            page += u"<tr>\n";
            if (out[2] == 0)
                page += u" <td>unlimited</td>\n";
            else
                page += StaticBufPrintfU(u" <td>%d</td>\n", out[2]);
            page += StaticBufPrintfU(u" <td>%d</td>\n", out[0]);
            page += StaticBufPrintfU(u" <td>%d</td>\n", out[1]);
            page += u"</tr>\n";
            allocated += out[0];
            free += out[1];
        }
    }
    page += u"<tr>\n";
    page += u" <td>Total</td>\n";
    page += StaticBufPrintfU(u" <td>%d</td>\n", allocated);
    page += StaticBufPrintfU(u" <td>%d</td>\n", free);
    page += u"</tr>\n";
    page += u"</table>\n";
    return page;
}

Text StringService::walk(Walk kind)
{
    Text page;
    if (kind == Walk::Listing) {
        page += u"<p>List of all StringIds</p>\n";
        page += u"<table border=\"1\">\n";
        page += u"<tr><th>Num References</th><th>String</th></tr>\n";
    } else if (kind == Walk::PerBucket) {
        page += u"<p>StringId Bucket Extended Info</p>\n";
        page += u"<table border=\"1\">\n";
        page += u"<tr><th>Bucket</th><th>Num Strings</th><th>Highest Reference</th><th>String with Highest "
                u"Reference</th></tr>\n";
    }
    PixUnicodeStringTable* table = factory_->stringTable();
    const int buckets = table ? table->numBuckets() : 0;
    int strings = 0;
    int longest = 0;
    int most = 0;
    Text mostText;
    for (int b = 0; b < buckets; ++b) {
        const int length = table->bucketLength(b);
        if (length > longest)
            longest = length;
        int bucketMost = 0;
        Text bucketMostText;
        bool any = false;
        for (int n = 0; n < length; ++n) {
            StringId id;
            int references = 0;
            if (table->nthBucketEntry(b, n, id, references) != 0)
                break;
            ++strings;
            const Text text = id.chars() ? Text(id.chars()) : Text();
            if (!any || references > bucketMost) {
                bucketMost = references;
                bucketMostText = text;
            }
            any = true;
            if (references > most) {
                most = references;
                mostText = text;
            }
            if (kind == Walk::Listing) {
                page += u"<tr>\n";
                page += StaticBufPrintfU(u" <td>%d</td>\n", references - 1);
                page += StaticBufPrintfU(u" <td>%s</td>\n", Cut60(text.c_str()).c_str());
                page += u"</tr>\n";
            }
        }
        if (kind == Walk::PerBucket) {
            page += u"<tr>\n";
            page += StaticBufPrintfU(u" <td>%d</td>\n", b);
            page += StaticBufPrintfU(u" <td>%d</td>\n", length);
            if (!any) {
                page += u" <td>0</td>\n";
                page += u" <td></td>\n";
            } else {
                page += StaticBufPrintfU(u" <td>%d</td>\n", bucketMost - 1);
                page += StaticBufPrintfU(u" <td>%s</td>\n", Cut60(bucketMostText.c_str()).c_str());
            }
            page += u"</tr>\n";
        }
    }
    if (kind == Walk::Summary) {
        page += u"<table border=\"1\">String Bucket Info\n";
        page += StaticBufPrintfU(u"<tr><td>Num buckets</td><td>%d</td>", buckets);
        page += StaticBufPrintfU(u"<tr><td>Num strings</td><td>%d</td>", strings);
        page += StaticBufPrintfU(u"<tr><td>Longest buckets</td><td>%d</td>", longest);
        page += StaticBufPrintfU(u"<tr><td>Most references</td><td>%d</td>", most - 1);
        page += StaticBufPrintfU(u"<tr><td>String with most references</td><td>%s</td>", Escaped(mostText.c_str()).c_str());
    }
    page += u"</table>\n";
    return page;
}

}  // namespace

PixAvManSession* StringServiceFactory::newAvManSession()
{
    return new StringService(this);
}
