// The sector map edit service's XML edits with their history, and the whole map as bytes.
#include "SecEdit/SectorMapEditService.h"

namespace sec_edit {

// Without a request this answers with an error, the frameset, the input form or a message,
// depending on result and form. With one, it applies the edit and reports as XML or as a page.
// Each path ends in one reply.
void SectorMapEditService::cmdEditXml()
{
    // A body under three bytes counts as no body, as in cmdSetMap(); it is dropped before
    // requestText() runs.
    if (TbufChainLength(body_) < 3)
        dropBody();
    const std::u16string request = requestText();
    const bool result = flag(u"result");
    if (request.empty()) {
        if (result) {
            out_.print(u"<Answer><ErrorCode>1</ErrorCode><ErrorDetails>No XML edit data</ErrorDetails></Answer>\n");
            reply(ReplyXml);
            return;
        }
        // A form value that is present but not a number becomes UINT64_MAX, so it reaches the last
        // branch and not the form page.
        u64 form = 0;
        if (value(u"form") && !number(u"form", &form))
            form = UINT64_MAX;
        if (!value(u"form")) {
            imageFrameset(u"editxml");
        } else if (form == 1) {
            page(u"XML Edit");
            out_.print(u"<form action=/sectormapeditservice/editxml method=get>\n<textarea name=xml rows=20 cols=80>"
                       u"</textarea><br>\n<input type=checkbox name=result value=1> XML result<br>\n"
                       u"<input type=submit value=Submit></form>\n");
            pageEnd();
            reply(ReplyHtml);
        } else {
            page(u"XML Edit");
            out_.print(u"<p>I don't know what to do here... (form = %llu)</p>\n", static_cast<unsigned long long>(form));
            pageEnd();
            reply(ReplyHtml);
        }
        return;
    }
    // Recorded before the edit is tried, so the call does not depend on the edit's outcome.
    factory_->remember(request);
    PoPrintableTbufChain wide(__FILE__, __LINE__);
    // The length is in bytes, two for each UTF-16 unit, without a terminator: three characters
    // give 6.
    wide.appendData(request.data(), static_cast<u32>(request.size() * 2));
    PoTbufChain* chain = wide.getTbufChain();
    // The rectangle starts inverted, with the minimum above the maximum. If the edit leaves it so,
    // the x0 < x1 test below fails and no image link is printed.
    u32 x0 = UINT32_MAX, y0 = UINT32_MAX, x1 = 0, y1 = 0;
    PoPrintableTbufChain answer(__FILE__, __LINE__);
    const int r = edit()->applyXmlEdit(chain, &x0, &y0, &x1, &y1, &answer);
    if (chain)
        chain->deleteMe(__FILE__, __LINE__);
    if (result) {
        out_.print(u"<Answer>\n");
        out_.appendTbufChain(answer.getTbufChain());
        out_.print(u"</Answer>\n");
        reply(ReplyXml);
        return;
    }
    page(u"XML Edit");
    if (r == 0)
        out_.print(u"XML edit completed.<br />\n");
    else
        out_.print(u"<font color=#ff0000>XML edit FAILED!</font><br />\n");
    if (x0 < x1 && y0 < y1) {
        // Adds a margin of 64 cells, limited to the face. The comparison comes first because the
        // subtraction is unsigned: x0 = 100 gives 36, and x0 = 40 gives 0 instead of wrapping.
        const u32 l = x0 > 64 ? x0 - 64 : 0, t = y0 > 64 ? y0 - 64 : 0;
        out_.print(u"<a href=/sectormapeditservice/getimage?left=%u&top=%u&right=%u&bottom=%u>Get Image</a> ", l, t,
                   std::min<u32>(x1 + 64, FaceCells), std::min<u32>(y1 + 64, FaceCells));
    }
    out_.print(u"<a href=/sectormapeditservice/editxml>Another Edit</a> <a href=/sectormapeditservice>Edit Service</a>\n");
    edit()->printStatistics(&out_);
    pageEnd();
    reply(ReplyHtml);
}

// Also serves as the success answer of cmdSetMap(). Without an update face the version is 0;
// version 26 is printed as 0000001a.
void SectorMapEditService::cmdGetVersion()
{
    const u32 version = factory_->update_ ? factory_->update_->version() : 0;
    out_.print(u"<Answer>\n");
    out_.print(u"<Success>1</Success>\n");
    out_.print(u"<MapVersion>%08x</MapVersion>\n", version);
    out_.print(u"</Answer>\n");
    reply(ReplyXml);
}

// Takes the new map from the body if that has at least three bytes, otherwise from the xml value
// converted to UTF-8. The form flag is tested first and wins over both.
void SectorMapEditService::cmdSetMap()
{
    if (flag(u"form")) {
        page(u"Set Sector Map");
        out_.print(u"<form action=/sectormapeditservice/setmap method=get>\n<textarea name=xml rows=20 cols=80>"
                   u"</textarea><br>\n<input type=hidden name=form value=0>\n<input type=submit value=Submit></form>\n");
        pageEnd();
        reply(ReplyHtml);
        return;
    }
    PoTbufChain* data = nullptr;
    if (TbufChainLength(body_) >= 3) {
        data = body_;
        // Ownership moves to data, which is deleted on both paths below. A body_ left set would
        // point to a deleted chain.
        body_ = nullptr;
    } else if (const WChar* xml = value(u"xml"); xml && *xml) {
        const std::u16string text(xml);
        std::vector<char> utf8(WcharToUtf8Length(text.data(), static_cast<u32>(text.size())) + 1);
        // The buffer is one byte larger than the computed length, so n, and not the buffer size,
        // sets how much is appended.
        const u32 n = ConvertWcharToUtf8(utf8.data(), static_cast<u32>(utf8.size()), text.data(),
                                         static_cast<u32>(text.size()));
        PoPrintableTbufChain bytes(__FILE__, __LINE__);
        bytes.appendData(utf8.data(), n);
        data = bytes.getTbufChain();
    }
    if (!data || !factory_->update_) {
        if (data)
            data->deleteMe(__FILE__, __LINE__);
        out_.print(u"<Answer><ErrorCode>1</ErrorCode><ErrorDetails>No sector map data was supplied! (Send tbufchain "
                   u"or use xml= HTTP argument)</ErrorDetails></Answer>\n");
        reply(ReplyXml);
        return;
    }
    // The chain is deleted here after the update, and only then is the version read, so the answer
    // shows the version after processing.
    factory_->update_->processWholeMapUpdate(data);
    data->deleteMe(__FILE__, __LINE__);
    cmdGetVersion();
}

void SectorMapEditService::cmdGetMap()
{
    dropBody();
    PoTbufChain* map = factory_->update_ ? factory_->update_->extractMapAsBinaryTbufChain() : nullptr;
    // A chain of 31 bytes or fewer is reported as an error and deleted here; from 32 bytes on it
    // is handed to replyChain() and not touched again.
    if (TbufChainLength(map) > 31) {
        replyChain(map, ReplyBinary);
        return;
    }
    if (map)
        map->deleteMe(__FILE__, __LINE__);
    error(u"Error extracting map data.");
}

// Index is the slot number in history_, and empty slots are skipped, so the indexes can have gaps:
// with slots 0 and 3 filled, the answer lists 0 and 3.
void SectorMapEditService::cmdGetHistory()
{
    out_.print(u"<Answer><Success>1</Success><History>\n");
    for (int i = 0; i < HistorySize; ++i) {
        const HistoryEntry& e = factory_->history_[i];
        if (e.request.empty())
            continue;
        // The request is itself XML, so it is escaped; otherwise its tags would become elements of
        // the answer.
        out_.print(u"<Element><Index>%d</Index><Date>%s</Date><Request>%s</Request></Element>\n", i,
                   UtcText(e.time).c_str(), Escaped(e.request.c_str()).c_str());
    }
    out_.print(u"</History></Answer>\n");
    reply(ReplyXml);
}

}  // namespace sec_edit
