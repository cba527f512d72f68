// The sector map edit service: its requests through the command table, the administrator gate
// for commands that change the map, the page frame and the factory.
#include "SecEdit/SectorMapEditService.h"

namespace sec_edit {

// Runs one request per session object, from the command name to the answer, and holds the text
// helpers and page frame that the commands share. The host sets up the session through its setters
// and calls startRequest, which finds the command's row in the table, applies the administrator
// check where needed and calls the handler. Handlers collect output in out_ and send it with
// reply() or error(). The session then deletes itself, unless the command is still waiting on the
// task runner. The log handle here is shared by the service's code.
LogFacilityHandle sLog(u"SectorMapEditService");

// For HTML text, double-quoted attribute values and XML.
std::u16string Escaped(const WChar* text)
{
    // A null text gives an empty string. Each character is replaced in a single pass, so the
    // ampersands of the inserted entities are not escaped again.
    std::u16string out;
    for (const WChar* p = text; p && *p; ++p) {
        switch (*p) {
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'&': out += u"&amp;"; break;
        case u'"': out += u"&quot;"; break;
        default: out += *p;
        }
    }
    return out;
}

// Percent-encodes everything but unreserved characters, from the UTF-8 form.
std::u16string UrlEncoded(const WChar* text)
{
    static const char16_t hex[] = u"0123456789ABCDEF";
    std::u16string out;
    for (const WChar* p = text; p && *p; ++p) {
        const WChar c = *p;
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
            c == u'_' || c == u'.' || c == u'~') {
            out += c;
            continue;
        }
        // A character can take several UTF-8 bytes, each written as a percent sign and two hex
        // digits: a space gives %20, and U+00E9 gives %C3%A9.
        char bytes[8];
        const int n = convertWCharToUtf8(bytes, c);
        for (int i = 0; i < n; ++i) {
            // The byte must be unsigned, or a value of 0x80 and above could become a negative
            // index into hex.
            const auto b = static_cast<unsigned char>(bytes[i]);
            out += u'%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

// "YYYY-MM-DD hh:mm:ss" of UTC seconds.
std::u16string UtcText(double seconds)
{
    const int64_t t = static_cast<int64_t>(seconds);
    int64_t days = t / 86400, rest = t % 86400;
    // Division rounds toward zero, so times before 1970 leave a negative remainder. For -1 this
    // borrows a day: day -1 and 86399 seconds, which is 1969-12-31 23:59:59.
    if (rest < 0)
        rest += 86400, --days;
    // Civil date from days since 1970-01-01.
    const int64_t z = days + 719468, era = (z >= 0 ? z : z - 146096) / 146097, doe = z - era * 146097;
    // Years are counted from 1 March, which puts the leap day last. Day 0 has z 719468, era 4 and
    // doe 135080, which give yoe 369 and doy 306.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365, doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months also count from March, with mp 0 for March. For doy 306, mp is 10, d is 1 and m is 1,
    // so January.
    const int64_t mp = (5 * doy + 2) / 153, d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the next calendar year: 369 + 1600 + 1 = 1970.
    const int64_t y = yoe + era * 400 + (m <= 2);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(y), static_cast<int>(m),
                  static_cast<int>(d), static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                  static_cast<int>(rest % 60));
    return std::u16string(text, text + std::char_traits<char>::length(text));
}


// May be null until the factory is given its edit face. startRequest refuses named commands in
// that case, so handlers use the result without a check.
PixSectorMapEdit* SectorMapEditService::edit() const
{
    return factory_->edit_;
}

// The save outlives the command: it must not hold the request's causality open.
void SectorMapEditService::saveMapOutsideCausality()
{
    // Must be declared before the save and stay in scope during it.
    SuspendCausalityIf suspend(true);
    edit()->saveMap();
}

// A row without a handler is a heading of the index page.
const SectorMapEditService::Command SectorMapEditService::commands_[] = {
    {u"editmap", false, &SectorMapEditService::cmdEditMap},
    {u"savemap", false, &SectorMapEditService::cmdSaveMap},
    {u"loadmap", false, &SectorMapEditService::cmdLoadMap},
    {u"clearmap", false, &SectorMapEditService::cmdClearMap},
    {u"editnode", true, &SectorMapEditService::cmdEditNode},
    {u"insertnode", true, &SectorMapEditService::cmdInsertNode},
    {u"splitnode", true, &SectorMapEditService::cmdSplitNode},
    {u"getimage", false, &SectorMapEditService::cmdGetImage},
    {u"terrainimage", false, &SectorMapEditService::cmdTerrainImage},
    {u"printstats", false, &SectorMapEditService::cmdPrintStats},
    {u"editxml", false, &SectorMapEditService::cmdEditXml},
    {u"coordmath", true, &SectorMapEditService::cmdCoordMath},
    {u"sectormash", false, &SectorMapEditService::cmdSectorMash},
    {u"getversion", false, &SectorMapEditService::cmdGetVersion},
    {u"setmap", true, &SectorMapEditService::cmdSetMap},
    {u"getmap", true, &SectorMapEditService::cmdGetMap},
    {u"sectorofpos", false, &SectorMapEditService::cmdSectorOfPos},
    {u"distancetosector", true, &SectorMapEditService::cmdDistanceToSector},
    {u"gethistory", false, &SectorMapEditService::cmdGetHistory},
    {u"repairzone", false, &SectorMapEditService::cmdRepairZone},
    {u"getpoint", false, &SectorMapEditService::cmdGetPoint},
    {u"sectorstatus", false, &SectorMapEditService::cmdGetSectorStatus},
    {u"setsectorstatus", false, &SectorMapEditService::cmdSetSectorStatus},
    {u"getpalette", true, &SectorMapEditService::cmdGetPalette},
    {u"getlayers", false, &SectorMapEditService::cmdGetLayers},
    {u"setlayers", false, &SectorMapEditService::cmdSetLayers},
    {u"getihosts", false, &SectorMapEditService::cmdGetIhosts},
    {u"setihost", false, &SectorMapEditService::cmdSetIhost},
    {u"ihoststatus", false, &SectorMapEditService::cmdIhostStatus},
    {u"Ihost commands", false, nullptr},
    {u"ihostzoneinfo", false, &SectorMapEditService::cmdIhostZoneInfo},
};

namespace {

// Commands that change the map, and those that change it only when given values.
bool ChangesMap(const std::u16string& command, bool hasValues, bool hasData)
{
    // These need an administrator even without values, so the forms of such commands are behind
    // the check too.
    if (command == u"clearmap" || command == u"setmap" || command == u"savemap" || command == u"loadmap" ||
        command == u"repairzone" || command == u"setlayers" || command == u"setihost" ||
        command == u"setsectorstatus")
        return true;
    // Without values the command only shows its form, which anyone may open.
    if (command == u"editnode")
        return hasValues;
    if (command == u"insertnode")
        return hasValues;
    if (command == u"editxml")
        return hasData;
    // A command that gets here runs without the administrator check, so a new one that changes the
    // map has to be named above.
    return false;
}

}  // namespace

// Leaves the body open: the caller adds its content, then calls pageEnd() and reply().
void SectorMapEditService::page(const WChar* title)
{
    out_.print(u"<html><head><title>%s</title></head><body>\n", title);
    out_.print(u"<table><tr><td><img src=\"/static/logo.png\" alt=\"logo\"></td>"
               u"<td><h1>%s</h1><a href=/sectormapeditservice>Sector Map Edit</a> "
               u"<a href=/sectormapeditservice/coordmath>Coord Math</a></td></tr></table>\n",
               title);
}

void SectorMapEditService::indexList()
{
    out_.print(u"<ul>\n");
    for (const Command& c : commands_) {
        // A heading closes the current list and opens a new one, which keeps the list tags
        // balanced.
        if (!c.handler) {
            out_.print(u"</ul>\n<font color=ff00ff>%s</font>\n<ul>\n", c.name);
            continue;
        }
        // Hidden commands are only left out of the index; they still run when called by name.
        if (!c.hidden)
            out_.print(u"<li><a href=/%s/%s>%s</a></li>\n", u"sectormapeditservice", c.name, c.name);
    }
    out_.print(u"</ul>\n");
}

std::u16string SectorMapEditService::requestText()
{
    const u32 length = TbufChainLength(body_);
    // The limit of 3 bytes must match the test in startRequest, which decides from it whether
    // editxml carries data and so needs an administrator.
    if (length >= 3) {
        std::vector<char> bytes(length);
        body_->copyChainData(0, bytes.data(), length);
        // The first call measures the text and the second fills it, because the UTF-16 length can
        // differ from the byte count.
        std::u16string text(Utf8ToWcharLength(bytes.data(), length), u'\0');
        ConvertUtf8ToWchar(text.data(), static_cast<u32>(text.size()), bytes.data(), length);
        return text;
    }
    const WChar* xml = value(u"xml");
    return xml ? std::u16string(xml) : std::u16string();
}

// On refusal the error has already been sent, so the caller must not answer again.
bool SectorMapEditService::requireAdministrator()
{
    if (DoidIsAdministrator(authDoid_))
        return true;
    ZLOG(sLog, 3, u"%s refused to doid %llu: not an administrator\n", command_.c_str(),
         static_cast<unsigned long long>(authDoid_));
    error(u"You don't have permission to perform this operation");
    return false;
}

void SectorMapEditService::startRequest()
{
    FidInnerScope domain(this);
    // At most 99 characters of the value are kept.
    if (const WChar* z = value(u"zIvoz"))
        zivoz_.assign(z, std::min<size_t>(std::u16string(z).size(), ZivozMaxChars));
    // The index comes before the other checks, so it works without an editable map and with any
    // method.
    if (command_.empty()) {
        page(u"Sector Map Edit Service");
        indexList();
        pageEnd();
        reply(ReplyHtml);
    } else if (!edit()) {
        error(u"uneditable sector map type, sorry");
    } else if (method_ != 1) {
        error(u"bad method");
    } else {
        const Command* found = nullptr;
        for (const Command& c : commands_)
            if (c.handler && command_ == c.name)
                found = &c;
        if (!found) {
            error(u"bad service");
        } else {
            const bool data = TbufChainLength(body_) >= 3 || value(u"xml") != nullptr;
            // The order matters: requireAdministrator() runs only for changing commands, and it
            // sends the refusal itself.
            if (!ChangesMap(command_, editNodeHasValues(), data) || requireAdministrator())
                (this->*found->handler)();
        }
    }
    // The task runner still needs this object; its completion answers and frees the session.
    if (waiting_)
        return;
    // Gives the requester an answer even when a handler returned without one.
    if (!answered_)
        error(u"no answer");
    // No member may be used after this.
    delete this;
}

// Tells showing a node from changing it: nodeid=5 alone gives false, while nodeid=5 with quad0=3
// gives true and brings in the administrator check.
bool SectorMapEditService::editNodeHasValues() const
{
    if (!query_)
        return false;
    for (u32 i = 0; i < query_->numKeys(); ++i) {
        // A null key is read as an empty one, which is not among the exempt names and so counts as
        // a value.
        std::u16string key = query_->nthKey(i) ? query_->nthKey(i) : u"";
        // Only ASCII letters are lowered, so NodeId and nodeid are treated alike.
        for (auto& c : key)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
        if (key != u"nodeid" && key != u"returntonodeid" && key != u"zivoz")
            return true;
    }
    return false;
}

bool SectorMapEditService::quadValue(int q, u8* out)
{
    static const WChar* const keys[4] = {u"quad0", u"quad1", u"quad2", u"quad3"};
    u64 v = 0;
    // The number is tested before it is narrowed to u8, which would turn 256 into 0.
    // SectorIdPartition is accepted besides ordinary sector ids. On failure the error is sent and
    // out stays untouched.
    if (!number(keys[q], &v) || (v > SectorIdHighest && v != SectorIdPartition)) {
        errorf(u"bad or missing %s passed in query string", keys[q]);
        return false;
    }
    *out = static_cast<u8>(v);
    return true;
}

}  // namespace sec_edit

// The caller owns the factory and frees it with deleteMe(). Sessions keep a plain pointer to it,
// so it must outlive them.
PoxSectorMapEditServiceFactory* NewSectorMapEditServiceFactory()
{
    return ZAMTA_NEW_TAG("SectorMapEditServiceFactory", SystemNew, false) sec_edit::SectorMapEditServiceFactory;
}
