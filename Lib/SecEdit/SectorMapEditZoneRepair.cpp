// The sector map edit service's zone repairs from an XML request.
#include "SecEdit/SectorMapEditService.h"

namespace sec_edit {

// Checks the values in a fixed order and reports the first one that fails. The result tells
// whether the request was valid and its edits were run, not whether a sector changed. Each call
// writes one Zone element, also on failure.
bool SectorMapEditService::repairOne(PoXmlElement* element, int index)
{
    // Gives the text of the first child with this tag, or null if there is none, so each use has
    // to test for null.
    auto text = [&](const WChar* tag) -> const WChar* {
        PoXmlElement* child = element->nthTagElement(tag, 0);
        return child ? child->value()->stringValue() : nullptr;
    };
    const WChar* zoneText = text(u"Zone");
    const WChar* sectorText = text(u"Sector");
    const WChar* rectText = text(u"Rect");
    u64 zone = 0, sector = 0, all = 0;
    u32 r[4] = {};
    std::u16string info;
    bool valid = false;
    // A missing value and one that is not a number get the same message. As a failed parse leaves
    // zone alone, the answer then shows Doid 0.
    if (!zoneText || !SecEditParseU64(zoneText, &zone)) {
        info = u"Zone doid missing.";
    } else if (!sectorText || !SecEditParseU64(sectorText, &sector)) {
        info = u"Sector Id missing.";
    } else if (!rectText) {
        info = u"Rect outline missing.";
    } else if (SecExtractRect(rectText, &r[0], &r[1], &r[2], &r[3]) != Ok) {
        info = u"Rect '" + std::u16string(rectText) + u"' is of improper format.";
    } else if (sector < map()->lowestSectorId() || sector > map()->highestSectorId() ||
               !map()->sector(static_cast<u16>(sector))) {
        const std::string n = std::to_string(sector);
        info = u"Sector " + std::u16string(n.begin(), n.end()) + u" does not exist.\n";
    } else {
        valid = true;
        // AllSectors is optional. If it is absent or not a number, all stays 0 and just the
        // adjacent sectors are edited.
        if (const WChar* a = text(u"AllSectors"))
            SecEditParseU64(a, &all);
        ZLOG(sLog, 4, u"requested repair: zone %llu; sector %d (all %d); rect %d,%d,%d,%d\n",
             static_cast<unsigned long long>(zone), static_cast<int>(sector), all ? 1 : 0, static_cast<int>(r[0]),
             static_cast<int>(r[1]), static_cast<int>(r[2]), static_cast<int>(r[3]));
        // The sectors to edit on behalf of the requested one: the other existing sectors, or its
        // neighbours. They are collected before the first edit, so the edits cannot alter the list
        // being walked.
        std::vector<u16> victims;
        if (all) {
            // The counter is wider than the u16 id; a u16 counter would wrap and loop forever if
            // the highest id were 65535.
            for (u32 id = map()->lowestSectorId(); id <= map()->highestSectorId(); ++id)
                if (id != sector && map()->sector(static_cast<u16>(id)))
                    victims.push_back(static_cast<u16>(id));
        } else {
            SectorAdjacencyOut adj;
            map()->sector(static_cast<u16>(sector))->adjacentSectors(&adj);
            for (int i = 0; i < adj.count; ++i)
                if (adj.sectors[i])
                    victims.push_back(adj.sectors[i]->sectorId());
        }
        info = u"affected sectors: ";
        bool first = true;
        for (u16 victim : victims) {
            ZLOG(sLog, 4, u"editing sector %d\n", static_cast<int>(victim));
            bool changed = false;
            edit()->applyPartialZoneRepair(victim, static_cast<u16>(sector), r[0], r[1], r[2], r[3], &changed);
            // Only sectors that really changed are listed. If 3, 5 and 9 are tried and 5 stays as
            // it was, the text ends in "3,9"; with no change the list is empty.
            if (changed) {
                const std::string n = std::to_string(victim);
                info += (first ? u"" : u",") + std::u16string(n.begin(), n.end());
                first = false;
            }
        }
    }
    // info can contain the Rect text from the request, so it is escaped before it goes into the
    // answer.
    out_.print(u"<Zone><Index>%d</Index><Doid>%llu</Doid><Info>%s</Info></Zone>\n", index,
               static_cast<unsigned long long>(zone), Escaped(info.c_str()).c_str());
    return valid;
}

// Sends the form if asked to or if there is no request. Otherwise it parses the request, runs
// repairOne() on each ZoneExtents child and saves once at the end. The Answer element is opened
// before parsing and closed after all branches, so parse errors also carry both counts, as 0.
void SectorMapEditService::cmdRepairZone()
{
    const bool hasRequest = TbufChainLength(body_) > 0 || value(u"xml");
    if (flag(u"form") || !hasRequest) {
        ZLOG(sLog, 4, u"SectorMapEditService::handleSectorMapRepairZone(): found 'form' value; sending form.\n");
        page(u"Sector Map Repair Test");
        out_.print(u"<form action=/sectormapeditservice/repairzone method=get>\n<textarea name=xml rows=12 cols=80>"
                   u"&lt;ZoneRepair&gt;&lt;ZoneExtents&gt;&lt;Sector&gt;1&lt;/Sector&gt;&lt;Zone&gt;999999&lt;/Zone&gt;"
                   u"&lt;Rect&gt;65536,65536,65537,65537&lt;/Rect&gt;&lt;AllSectors&gt;0&lt;/AllSectors&gt;"
                   u"&lt;/ZoneExtents&gt;&lt;/ZoneRepair&gt;</textarea><br>\n<input type=hidden name=form value=0>\n"
                   u"<input type=submit value=Submit></form>\n");
        pageEnd();
        reply(ReplyHtml);
        return;
    }
    const std::u16string request = requestText();
    out_.print(u"<Answer>\n");
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain wide(__FILE__, __LINE__);
    wide.appendData(request.data(), static_cast<u32>(request.size() * 2));
    PoTbufChain* chain = wide.getTbufChain();
    PoXmlElement* root = chain && doc->readFromTbufChain(chain) ? doc->rootElement() : nullptr;
    int requested = 0, repaired = 0;
    if (!root) {
        ZLOG(sLog, 3, u"XML parse error: %s\n", request.c_str());
        // The null test must come first, since a string cannot be built from a null tag. Case is
        // ignored for ASCII letters, so "ZONEREPAIR" passes, but the ZoneExtents comparison below
        // is exact.
        out_.print(u"<ErrorCode>1</ErrorCode><ErrorDetails>XML parse error.</ErrorDetails>\n");
    } else if (!root->tag() || std::u16string(root->tag()).size() != 10 ||
               [&] {
                   std::u16string t(root->tag());
                   for (auto& c : t)
                       if (c >= u'A' && c <= u'Z')
                           c = static_cast<char16_t>(c - u'A' + u'a');
                   return t != u"zonerepair";
               }()) {
        out_.print(u"<ErrorCode>1</ErrorCode><ErrorDetails>Root tag is not 'ZoneRepair'.</ErrorDetails>\n");
    } else {
        bool faulted = false;
        // One guard surrounds the whole loop, so a fault in one element discards the repairs of
        // the earlier ones too. If the second of three faults, requested is 2 and repaired becomes
        // 0, which prevents the save.
        const bool completed = FidGuardedCall(this, [&] {
            int index = 0;
            for (PoXmlElement* e = root->firstChild(); e; e = e->nextSibling()) {
                if (!e->tag() || std::u16string(e->tag()) != u"ZoneExtents")
                    continue;
                ++requested;
                // The index counts ZoneExtents elements from 0 and includes invalid ones; other
                // siblings get no number.
                if (repairOne(e, index++))
                    ++repaired;
            }
        });
        if (!completed) {
            faulted = true;
            repaired = 0;
            ZLOG(sLog, 1, u"tag=ff5e6993 SectorMapEditService::handleSectorMapRepairZone(): caught exception during zone "
                          u"repair; reverting!\n");
            out_.print(u"<Exception>Exception Caught! This is bad!</Exception>\n");
        }
        // One valid element is enough to save. With three requested and one invalid, the answer is
        // success with counts 3 and 2.
        if (repaired > 0) {
            ZLOG(sLog, 4, u"Success; saving new map.\n");
            edit()->optimizeAndSave();
            out_.print(u"<Success>1</Success>\n");
        } else {
            ZLOG(sLog, 3, u"Could not repair map as requested.\n");
            out_.print(u"<ErrorCode>2</ErrorCode><ErrorDetails>Could not repair zone as requested.</ErrorDetails>\n");
            // Only a fault needs the reload. If repaired is 0 without one, each repairOne() call
            // returned false before reaching an edit, so there is nothing to undo.
            if (faulted) {
                ZLOG(sLog, 3, u"Reloading map.\n");
                edit()->reloadFromCache();
            }
        }
    }
    // root and the elements under it belong to the document, so it is released after their last
    // use.
    doc->release();
    out_.print(u"<RequestedCount>%d</RequestedCount>\n", requested);
    out_.print(u"<RepairedCount>%d</RepairedCount>\n", repaired);
    out_.print(u"</Answer>\n");
    reply(ReplyXml);
}

}  // namespace sec_edit
