/*
 * Answers the uudob manager's admin requests and holds the strict number parsers their query
 * values go through. startRequest turns away peers that are not local, then looks the command up
 * in the Commands table and runs its handler, which reads the query values, calls the manager and
 * sends one answer. The session keeps no copy of the manager's state: pages are built in a string
 * from what the manager reports at that moment, and the listings share cameraBlock, tableHeader
 * and tableRow. Some commands act on the manager as well: options and reloadUuDobDir change it,
 * and a dump that meets a corrupt slot leads to a reload.
 */
#include "UuDob/UuDobManSession.h"

#include "AvManSession/AvManSessionMixIn.h"
#include "Html/PoxHtmlPageBuilder.h"
#include "HttpQuery/PixStringMap.h"
#include "LogApi/Log.h"
#include "UuDob/UuDobMan.h"
#include "UuDob/UuDobSlot.h"
#include "ZamtaCore/Heap.h"

#include <charconv>
#include <cmath>
#include <string>

static LogFacilityHandle sLog(u"UuDobMan");

namespace {

// The ASCII form of a query value; false for a unit beyond ASCII or an empty text.
bool Ascii(const WChar* text, std::string* out)
{
    // Null is what value() gives for a missing key, so the parsers below can be called on a query
    // value without a check of their own.
    if (text == nullptr || *text == 0)
        return false;
    out->clear();
    for (; *text != 0; ++text) {
        // The range also leaves out the space and the control characters, so "5 " is refused here.
        // After a refusal out may hold the characters taken so far.
        if (*text > 0x7E || *text < 0x21)
            return false;
        out->push_back(static_cast<char>(*text));
    }
    return true;
}

// The pointer is good only while the string lives. The result of HtmlEscape is a temporary that
// lasts to the end of the full expression, so Text(HtmlEscape(...)) belongs directly in an
// AppendPage argument and must not be kept in a variable.
const WChar* Text(const std::u16string& s)
{
    return s.c_str();
}

// Command handlers take no arguments and work from query_ and the manager. Each path through a
// handler sends one answer and then ends, so an early answer has to be followed by a return.
class Session final : public AvManSessionMixIn
{
public:
    explicit Session(UuDobMan* manager) : manager_(manager) {}

    void startRequest() override
    {
        LogWrite(sLog, 5, u"UuDobManSession::startRequest: command %s\n", command_.c_str());
        dropBody();
        // This comes before the command lookup, so neither a page nor a command that changes the
        // manager runs for a peer that is not local.
        if (!peerIsLocal()) {
            sendRequestError(u"uudobman: local requests only");
            return;
        }
        // A request with no command gets the list of commands.
        if (command_.empty()) {
            indexPage();
            return;
        }
        if (auto handler = FindCommand(Commands, command_)) {
            (this->*handler)();
            return;
        }
        sendError(u"Unknown command", 0);
    }
    PixRequest* request() override { return nullptr; }

private:
    static const Command<Session> Commands[];

    // Answers with a small XML document instead of a page. The text is put in without escaping, so
    // pass fixed messages and not query values. A code of 0 means there is none, and the ErrorCode
    // element is left out.
    void sendError(const WChar* text, int code)
    {
        std::u16string page = u"<Answer>\n";
        AppendPage(page, u"<%s>0</%s>\n", u"Result", u"Result");
        AppendPage(page, u"<%s>%s</%s>\n", u"Error", text, u"Error");
        if (code != 0)
            AppendPage(page, u"<%s>%d</%s>\n", u"ErrorCode", code, u"ErrorCode");
        page += u"</Answer>\n";
        sendAnswer(page, AvManResultXml);
    }
    // Gives null both when the request has no query and when value() finds nothing for the key, so
    // callers test a single case.
    const WChar* value(const WChar* key) const { return query_ != nullptr ? query_->value(key) : nullptr; }
    bool hasValues() const { return query_ != nullptr && query_->numKeys() > 0; }

    void indexPage()
    {
        std::u16string page = u"<HTML>\n<p><A HREF=/>up</A></p> <ul>\n";
        // The links come from the same table that startRequest searches, so a new row there shows
        // up here by itself. The row with the null name ends the walk.
        for (const Command<Session>* c = Commands; c->name != nullptr; ++c)
            AppendPage(page, u"<li><A HREF=/%s/%s>%s</A>\n", UuDobManServiceName, c->name, c->name);
        page += u"</ul></HTML>\n";
        sendAnswer(page, AvManResultText);
    }
    void cameraBlock(std::u16string& page)
    {
        Triple camera;
        Triple used;
        // The position of the last check is asked for only when a camera position is known;
        // otherwise a single "unknown" line stands for both.
        if (manager_->lastCameraPosition(&camera)) {
            AppendPage(page, u"<p>last seen camera pos: (%.1lf, %.1lf, %.1lf)</p>\n", camera.x(), camera.y(), camera.z());
            if (manager_->lastCheckPosition(&used))
                AppendPage(page, u"<p>last used camera pos: (%.1lf, %.1lf, %.1lf)</p>\n", used.x(), used.y(), used.z());
            else
                page += u"<p>last used camera pos: none\n";
        } else {
            page += u"<p>camera pos: unknown</p>\n";
        }
    }
    // The columns must stay in step with the cells tableRow writes. The "Visible?" column exists
    // only for doid entries in a full listing, and the last column is a status for scene dobs but
    // the pending visibility dasp for doids.
    void tableHeader(std::u16string& page, bool scene, bool all)
    {
        AppendPage(page,
                   u"<table border=\"1\"><tr><th>%s</th><th>Clide</th>%s<th>Position</th><th>Radius</th><th>Distance</th>"
                   u"<th>ZoneVisible</th><th>UuVersion</th><th>VisClass</th><th>%s</th><tr>\n",
                   scene ? u"SceneDobId" : u"Doid", !scene && all ? u"<th>Visible?</th>" : u"",
                   scene ? u"Status" : u"Need To Send Visibility Dasp");
    }
    // Writes one entry as a row under the header made with the same all flag. The first cell links
    // to uuDobInfo with the type and key that page needs to find the entry again, type 0 with
    // asset and index for a scene dob and type 1 for a doid.
    void tableRow(std::u16string& page, const UuDobManEntryView& e, bool all)
    {
        page += u"<tr>";
        if (e.scene)
            AppendPage(page, u"<td><A HREF=uuDobInfo?sceneAssetName=%s&sceneDobIndex=%d&type=%d>%s,%d</A></td>",
                       Text(HtmlEscape(Text(e.asset))), static_cast<int>(e.index), 0, Text(HtmlEscape(Text(e.asset))),
                       static_cast<int>(e.index));
        else
            AppendPage(page, u"<td><A HREF=uuDobInfo?doid=%llu&type=%d>%llu</A></td>",
                       static_cast<unsigned long long>(e.doid), 1, static_cast<unsigned long long>(e.doid));
        AppendPage(page, u"<td>%s</td>", Text(HtmlEscape(Text(e.clide))));
        // The visible listing has no such column, so the cell depends on the same condition as in
        // tableHeader.
        if (all && !e.scene)
            AppendPage(page, u"<td>%s</td>", e.visible ? u"<font COLOR=\"#00FF00\">yes</font>" : u"no");
        AppendPage(page, u"<td>(%.1lf, %.1lf, %.1lf)</td>", e.position.x(), e.position.y(), e.position.z());
        AppendPage(page, u"<td>%.1lf</td>", e.radius);
        Triple pilot;
        // Without a pilot position there is no distance to show, and zoneVisible is then true by
        // default, so printing it would claim a zone check that was not made. Both cells say that
        // the position is unknown instead.
        if (manager_->pilotPosition(&pilot)) {
            AppendPage(page, u"<td>%.1lf</td>", TripleDifference(e.position, pilot).length());
            page += e.zoneVisible ? u"<td>yes</td>" : u"<td><font COLOR=\"#FF0000\">no</font></td>";
        } else {
            page += u"<td>pilot pos not known</td><td>no (pilot pos unknown)</td>";
        }
        AppendPage(page, u"<td>%d</td>", static_cast<int>(e.uuVersion));
        AppendPage(page, u"<td>%d</td>", static_cast<int>(e.visClass));
        // In a full listing a doid row shows "no" here whatever newlyVisible says; only the
        // visible listing reports it. For a scene dob the first state that holds wins, in the
        // order resolving, moving, disabled, and with none of them the row ends without a status
        // cell.
        if (!e.scene)
            AppendPage(page, u"<td>%s</td>", !all && e.newlyVisible ? u"yes" : u"no");
        else if (e.resolving)
            page += u"<td>Waiting to be resolved</td>";
        else if (e.moving)
            page += u"<td>Copying over pristine uudasps</td>";
        else if (e.disabled)
            page += u"<td>Disabled (SceneDobId resolution failed)</td>";
        page += u"</tr>";
    }

    void stats()
    {
        u32 doids = 0;
        u32 scenes = 0;
        // The entries are counted by walking them, as the manager's interface offers a ready count
        // for the visible ones but not for these two directories.
        manager_->forEachDoidEntry([&](const UuDobManEntryView&) { ++doids; });
        manager_->forEachSceneEntry([&](const UuDobManEntryView&) { ++scenes; });
        std::u16string page = u"<p><A HREF=\"\">up</A></p> <h2>Stats</h2>\n";
        AppendPage(page, u"<p>num locally visible: %d</p>\n", static_cast<int>(manager_->visibleCount()));
        AppendPage(page, u"<p>uu dobs - Doid: %d</p>\n", static_cast<int>(doids));
        AppendPage(page, u"<p>uu dobs - SceneDobId: %d</p>\n", static_cast<int>(scenes));
        AppendPage(page, u"<p>uu dobs - Total: %d</p>\n", static_cast<int>(doids + scenes));
        cameraBlock(page);
        sendAnswer(page, AvManResultText);
    }
    // Builds both listings. The totals stand above the tables, so both directories are walked once
    // for counting before any row is written.
    void list(bool all)
    {
        u32 doids = 0;
        u32 scenes = 0;
        manager_->forEachDoidEntry([&](const UuDobManEntryView&) { ++doids; });
        manager_->forEachSceneEntry([&](const UuDobManEntryView&) { ++scenes; });
        std::u16string page = u"<p><A HREF=\"\">up</A></p> ";
        page += all ? u"<h2>All UuDobs</h2>\n" : u"<h2>Visible UuDobs</h2>\n";
        cameraBlock(page);
        AppendPage(page, u"<p>visible: %d</p>\n", static_cast<int>(manager_->visibleCount()));
        AppendPage(page, u"<p>total: %d</p>\n", static_cast<int>(doids + scenes));
        AppendPage(page, u"<p>  Doid: %d</p>\n", static_cast<int>(doids));
        AppendPage(page, u"<p>  SceneDobId: %d</p>\n", static_cast<int>(scenes));
        tableHeader(page, false, all);
        // Doid and scene entries have different columns, so the full listing closes the first
        // table and opens a second. The closing tag after the branch ends whichever table is still
        // open.
        if (all) {
            manager_->forEachDoidEntry([&](const UuDobManEntryView& e) { tableRow(page, e, true); });
            page += u"</table>\n<p>\n";
            tableHeader(page, true, true);
            manager_->forEachSceneEntry([&](const UuDobManEntryView& e) { tableRow(page, e, true); });
        } else {
            manager_->forEachVisible([&](const UuDobManEntryView& e) { tableRow(page, e, false); });
        }
        page += u"</table>\n";
        sendAnswer(page, AvManResultText);
    }
    void listVisible() { list(false); }
    void listAll() { list(true); }

    void uuDobInfo()
    {
        // With no query values the page offers two forms, one for each kind of entry. Each has a
        // hidden type field, 1 for a doid and 0 for a scene dob, matching the UuDobEntryType
        // values tested below.
        if (!hasValues()) {
            std::u16string page = u"<p><A HREF=\"\">up</A></p> ";
            AppendPage(page, u"  <FORM METHOD=GET ACTION=%s>\n", u"uuDobInfo");
            page += u"    Doid: <INPUT NAME=doid><BR>";
            AppendPage(page, u"    <INPUT TYPE=hidden NAME=type VALUE=%d><BR>", 1);
            page += u"    <INPUT TYPE=SUBMIT VALUE=Submit>\n  </FORM>\n";
            AppendPage(page, u"  <FORM METHOD=GET ACTION=%s>\n", u"uuDobInfo");
            page += u"    SceneAssetName: <INPUT NAME=sceneAssetName><BR>    SceneDobIndex: <INPUT NAME=sceneDobIndex><BR>";
            AppendPage(page, u"    <INPUT TYPE=hidden NAME=type VALUE=%d><BR>", 0);
            page += u"    <INPUT TYPE=SUBMIT VALUE=Submit>\n  </FORM>\n";
            sendAnswer(page, AvManResultText);
            return;
        }
        // The type decides which other keys are read, so it is parsed first. A number other than
        // the two entry types, such as 2 for an inactive slot, ends in "bad type".
        u64 type = 0;
        if (!UuDobParseU64(value(u"type"), &type)) {
            sendError(u"you must specify the type", 0);
            return;
        }
        UuDobManEntryView entry;
        std::u16string page = u"<p><A HREF=\"\">up</A></p> <h2>Dob Info</h2>\n";
        if (type == UuDobEntryDoid) {
            u64 doid = 0;
            if (!UuDobParseU64(value(u"doid"), &doid)) {
                sendError(u"you must specify the doid", 0);
                return;
            }
            // A well-formed key that is not in the directory gets an ordinary page, while a
            // missing or malformed one gets the XML error.
            if (!manager_->findDoidEntry(doid, &entry)) {
                AppendPage(page, u"error, doid %llu is not in the UuDobDir\n", static_cast<unsigned long long>(doid));
                sendAnswer(page, AvManResultText);
                return;
            }
        } else if (type == UuDobEntrySceneDob) {
            u64 index = 0;
            // The bound is tested on the 64-bit value, before the cast to u32. Otherwise
            // 4294967297 would be cut down to 1 and show a different entry.
            if (!UuDobParseU64(value(u"sceneDobIndex"), &index) || index > 0xFFFF) {
                sendError(u"you must specify the sceneDobIndex", 0);
                return;
            }
            const WChar* asset = value(u"sceneAssetName");
            if (asset == nullptr || *asset == 0) {
                sendError(u"you must specify the sceneAssetName", 0);
                return;
            }
            if (!manager_->findSceneEntry(asset, static_cast<u32>(index), &entry)) {
                AppendPage(page, u"error, sceneDobId %s,%d is not in the UuDobDir\n", Text(HtmlEscape(asset)),
                           static_cast<int>(index));
                sendAnswer(page, AvManResultText);
                return;
            }
        } else {
            sendError(u"bad type", 0);
            return;
        }
        // The found entry's own scene flag picks the header, so header and row agree. Passing true
        // for all adds the "Visible?" cell for a doid.
        tableHeader(page, entry.scene, true);
        tableRow(page, entry, true);
        page += u"</table>\n";
        sendAnswer(page, AvManResultText);
    }

    void options()
    {
        // Each setting is optional and applied on its own: a key that is missing or does not parse
        // leaves that setting as it was, without an error. With no valid key the page just shows
        // the current state.
        u64 number = 0;
        double radius = 0.0;
        if (const WChar* v = value(u"enable"); v != nullptr && UuDobParseU64(v, &number))
            manager_->setEnabled(number != 0);
        if (const WChar* v = value(u"updatable"); v != nullptr && UuDobParseU64(v, &number))
            manager_->setUpdatable(number != 0);
        // The key is called radiusDivisor, but the value is passed on unchanged as the fixed
        // radius. When the manager is operating, this also reloads the directory.
        if (const WChar* v = value(u"radiusDivisor"); v != nullptr && UuDobParseDouble(v, &radius))
            manager_->setFixedRadius(radius);
        // The page is built after the changes, so it shows the state the manager reports now, and
        // each link offers the opposite switch.
        std::u16string page = u"<p><A HREF=\"\">up</A></p> <p>The UUDobMan is: ";
        page += manager_->enabled() ? u"enabled <A HREF=options?enable=0>disable</A>"
                                    : u"<font COLOR=\"#FF0000\">disabled</font> <A HREF=options?enable=1>enable</A>";
        page += u"</p><p>The UUDobDir is: ";
        page += manager_->updatable() ? u"<font COLOR=\"#FF0000\">read-write</font> <A HREF=options?updatable=0>make read-only</A>"
                                      : u"read-only <A HREF=options?updatable=1>make read-write</A>";
        page += u"</p><p>  <FORM METHOD=GET ACTION=options>";
        AppendPage(page, u"     The fixed radius is %lf.", manager_->fixedRadius());
        page += u"    <INPUT NAME=radiusDivisor>    <INPUT TYPE=SUBMIT VALUE=Change>  </FORM></p>";
        sendAnswer(page, AvManResultText);
    }

    void reloadUuDobDir()
    {
        u64 doit = 0;
        const WChar* v = value(u"doit");
        // A number counts as yes unless it is 0, and text that is not a number only if it is
        // exactly "true". So doit=1 and doit=true reload, while doit=0, doit=yes or no doit at all
        // show the confirmation form.
        if (v != nullptr && (UuDobParseU64(v, &doit) ? doit != 0 : std::u16string_view(v) == u"true")) {
            manager_->asUuDobMan()->reloadUuDobDir();
            sendAnswer(u"<p><A HREF=\"\">up</A></p> UuDobDir reloaded\n", AvManResultText);
            return;
        }
        std::u16string page = u"<p><A HREF=\"\">up</A></p> ";
        AppendPage(page, u"  <FORM METHOD=GET ACTION=%s>\n", u"reloadUuDobDir");
        page += u"    <INPUT TYPE=hidden NAME=doit VALUE=1><br>\n    Really reload uudobdir? <INPUT TYPE=SUBMIT VALUE=Yes>\n  </FORM>\n";
        sendAnswer(page, AvManResultText);
    }

    void dumpUuDobDirFile()
    {
        LogWrite(sLog, 4, u"UuDobManSession::dumpUuDobDirFile\n");
        std::u16string page = u"<p><A HREF=\"\">up</A></p> <h2>dumpUuDobDirFile</h2>\n";
        // The rows are gathered apart from the page because only the end of the walk tells whether
        // the file was open and whole. If it was not, they are dropped.
        std::u16string rows =
            u"<table border=\"1\"><tr><th>File Index</th><th>Type</th><th>DoidOrSceneDobId</th><th>Clide</th>"
            u"<th>Position</th><th>Radius</th><th>UuVersion</th><th>VisClass</th><tr>\n";
        bool open = false;
        const bool whole = manager_->dumpDirectoryFile(
            [&](u32 slot, const UuDobDirEntry& e) {
                rows += u"<tr>";
                AppendPage(rows, u"<td>%d</td>", static_cast<int>(slot));
                const UuDobDoidOrSceneDobId& id = e.doidOrSceneDobId;
                // The type says which part of the id has meaning, so only that part is read.
                if (id.type == UuDobEntryDoid) {
                    AppendPage(rows, u"<td>Doid</td><td>%llu</td>", static_cast<unsigned long long>(id.doid));
                } else if (id.type == UuDobEntrySceneDob) {
                    const WChar* asset = id.sceneDobId.sceneAssetName.chars();
                    AppendPage(rows, u"<td>SceneDobId</td><td>%s,%d</td>", Text(HtmlEscape(asset)),
                               static_cast<int>(id.sceneDobId.sceneDobIndex));
                } else {
                    // Such a slot has no id to show, so its row is closed here and the remaining
                    // cells are skipped. Its slot number still appears, which keeps the numbering
                    // of the listing complete.
                    rows += id.type == UuDobEntryInactive ? u"<td>Inactive</td></tr>" : u"<td>unknown</td></tr>";
                    return;
                }
                AppendPage(rows, u"<td>%s</td>", Text(HtmlEscape(e.clide.chars())));
                AppendPage(rows, u"<td>(%.1lf, %.1lf, %.1lf)</td>", e.x, e.y, e.z);
                AppendPage(rows, u"<td>%.1lf</td>", e.r);
                AppendPage(rows, u"<td>%d</td>", static_cast<int>(e.uuVersion));
                AppendPage(rows, u"<td>%d</td>", static_cast<int>(e.visClass));
                rows += u"</tr>";
            },
            &open);
        // This has to be tested before whole, since the walk returns false for a closed file too,
        // and the message below would then report a deletion that did not happen.
        if (!open) {
            page += u"file isn't open\n";
            sendAnswer(page, AvManResultText);
            return;
        }
        // By this time the manager has already deleted the file and reloaded the directory, so the
        // answer reports something done and a second dump reads the new state.
        if (!whole) {
            sendRequestError(u"Encountered corrupt UUDob file; file has been deleted and repaired.");
            return;
        }
        page += rows;
        page += u"</table>\n";
        sendAnswer(page, AvManResultText);
    }

    // Not freed by the session, so the manager has to outlive it.
    UuDobMan* manager_;
};

// Maps the last part of the address to a handler. The null row must stay last, because indexPage
// walks the table until it meets a null name.
const AvManSessionMixIn::Command<Session> Session::Commands[] = {
    {u"listVisible", &Session::listVisible},
    {u"listAll", &Session::listAll},
    {u"stats", &Session::stats},
    {u"uuDobInfo", &Session::uuDobInfo},
    {u"options", &Session::options},
    {u"reloadUuDobDir", &Session::reloadUuDobDir},
    {u"dumpUuDobDirFile", &Session::dumpUuDobDirFile},
    {nullptr, nullptr},
};

}  // namespace

bool UuDobParseU64(const WChar* text, u64* out)
{
    std::string a;
    if (!Ascii(text, &a))
        return false;
    // std::from_chars takes no sign for an unsigned type and reports a value beyond 64 bits as an
    // error. It stops at the first character that is not a digit, hence the test of end: "12x"
    // stores 12 in out and still returns false, so out may be used only after true.
    const auto [end, error] = std::from_chars(a.data(), a.data() + a.size(), *out, 10);
    return error == std::errc() && end == a.data() + a.size();
}

bool UuDobParseDouble(const WChar* text, double* out)
{
    std::string a;
    if (!Ascii(text, &a))
        return false;
    // Parsed into a local, so out keeps its old value on failure. options depends on the finite
    // test, since std::from_chars also accepts "inf" and "nan". A form such as "1e3" is accepted
    // as 1000, and so are negative numbers.
    double v = 0.0;
    const auto [end, error] = std::from_chars(a.data(), a.data() + a.size(), v);
    if (error != std::errc() || end != a.data() + a.size() || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

PixAvManSession* NewUuDobManSession(UuDobMan* manager)
{
    // The manager must not be null, as the handlers call through it without a check.
    return ZAMTA_NEW(Session)(manager);
}
