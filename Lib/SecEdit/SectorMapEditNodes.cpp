// The sector map edit service's node pages and node edits: walking the quad tree, changing,
// inserting and splitting nodes, saving, reloading and clearing the map.
#include "SecEdit/SectorMapEditService.h"

namespace sec_edit {

// Without a nodeid the id stays 0 and the page of node 0 is shown. Only a value that is present
// but can't be parsed is an error.
void SectorMapEditService::cmdEditMap()
{
    u64 id = 0;
    if (const WChar* v = value(u"nodeid"); v && !SecEditParseU64(v, &id)) {
        error(u"bad or missing nodeId passed in query string");
        return;
    }
    // Must come before the cast to u16, which would fold a large id onto some other node. The
    // message caps the number so that it fits an int.
    if (id >= SectorMapNodeIdLimit) {
        errorf(u"Error: node %d is not a good node.", static_cast<int>(std::min<u64>(id, 0x7fffffff)));
        return;
    }
    nodePage(static_cast<u16>(id));
}

// Builds and sends the whole page for one node: its corners above and below the picture, the
// nested tables from drawNode, and the links. It replies itself, so callers must not send anything
// after it.
void SectorMapEditService::nodePage(u16 nodeId)
{
    const SectorMapNode n = edit()->node(nodeId);
    const std::u16string z = Escaped(zivoz_.c_str());
    page(u"Sector Map Edit");
    Triple corners[4];
    const double width = edit()->nodeCorners(n, corners);
    auto cornerLine = [&] {
        out_.print(u"<tr><td>%d, %d, %d</td><td>%d, %d, %d</td><td>width = ~%d (meters) Level = %d</td></tr>\n",
                   static_cast<int>(corners[0].x()), static_cast<int>(corners[0].y()), static_cast<int>(corners[0].z()),
                   static_cast<int>(corners[3].x()), static_cast<int>(corners[3].y()), static_cast<int>(corners[3].z()),
                   static_cast<int>(width), static_cast<int>(n.level));
    };
    out_.print(u"<table><tr><td colspan=3>zivoz: %s</td></tr>\n", z.c_str());
    cornerLine();
    out_.print(u"</table>\n");

    // Only the presence of the variable counts; its value isn't read.
    const bool hideTerrain = factory_->env_ && factory_->env_->variable(StringId(u"hideTerrain")) != nullptr;
    out_.print(u"<table width=1024 height=1024 cellspacing=0 cellpadding=0");
    if (!hideTerrain && n.level <= 17) {
        // The picture's bounds are given in level-17 cells. A level-15 node with x = 5 has shift
        // 2, so left is 20, size 4 and right 24. Deeper nodes would need a negative shift and get
        // no picture.
        const int shift = 17 - n.level;
        const int64_t left = int64_t(n.x) << shift, top = int64_t(n.y) << shift;
        const int64_t size = int64_t(1) << shift;
        // A named zivoz supplies the picture itself. Without one, base stays empty when this host
        // has a terrain database, which makes the link relative to this server; otherwise the
        // loopback host is used.
        std::u16string base;
        if (!zivoz_.empty())
            base = u"http://" + UrlEncoded(zivoz_.c_str());
        else if (!edit()->hasTerrainDatabase())
            base = u"http://127.0.0.1";
        out_.print(u" background=\"%s/sectormapeditservice/terrainimage?left=%d&top=%d&right=%d&bottom=%d\"",
                   base.c_str(), static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + size),
                   static_cast<int>(top + size));
    }
    out_.print(u"><tr><td>\n");
    drawNode(nodeId, 0);
    out_.print(u"</td></tr></table>\n<table>\n");
    cornerLine();
    out_.print(u"</table>\n");
    const std::u16string zq = UrlEncoded(zivoz_.c_str());
    out_.print(u"<a href=/sectormapeditservice/savemap>Save Map</a> "
               u"<a href=/sectormapeditservice/insertnode?returntonodeid=%d&zIvoz=%s>Insert Node</a> "
               u"<a href=/sectormapeditservice>Other available commands</a>\n",
               static_cast<int>(nodeId), zq.c_str());
    if (n.level > 0)
        out_.print(u"<a href=/sectormapeditservice/editmap?nodeid=%d&zIvoz=%s>zoom out</a>\n",
                   static_cast<int>(n.parentNode), zq.c_str());
    pageEnd();
    reply(ReplyHtml);
}

// Draws a node as a two-by-two table and calls itself for quadrants that have a child node. Depth
// stops at 4, which keeps the page finite: up to 256 cells at that depth hold just a zoom link and
// a count.
void SectorMapEditService::drawNode(u16 nodeId, int depth)
{
    const SectorMapNode n = edit()->node(nodeId);
    const std::u16string zq = UrlEncoded(zivoz_.c_str());
    // Leaves its font element open so that the caller can add links in the same size; each caller
    // prints the closing tag.
    auto population = [&](const SectorMapNode& node, int q) {
        PixAvatarPopulation* pop = factory_->population_;
        // Without a counter, or below level 17, a question mark stands in for the number.
        if (!pop || node.level > 17) {
            out_.print(u"<font size=2>pop: ?<br>");
            return;
        }
        // The quadrant's centre and half-size at level 23.
        const int shift = 23 - (node.level + 1);
        const int64_t half = int64_t(1) << (shift - 1);
        // Bit 0 of q is the column and bit 1 the row. For a level-17 node with x = 3 and q = 1,
        // shift is 5 and half is 16, so qx is 7 * 32 = 224 and the centre 240, which covers 224 to
        // 256.
        const int64_t qx = (int64_t(node.x) * 2 + (q & 1)) << shift;
        const int64_t qy = (int64_t(node.y) * 2 + (q >> 1)) << shift;
        out_.print(u"<font size=2>pop. %d<br>", pop->countAvatars(qx + half, qy + half, half));
    };
    if (depth == 4) {
        out_.print(u"<a href=/sectormapeditservice/editmap?nodeid=%d&zIvoz=%s>zoom</a><br>", static_cast<int>(nodeId),
                   zq.c_str());
        population(n, 0);
        out_.print(u"</font>");
        return;
    }
    out_.print(u"<table width=100%% height=100%% border=1 cellspacing=0 cellpadding=0>\n");
    for (int row = 0; row < 2; ++row) {
        out_.print(u"<tr>");
        for (int col = 0; col < 2; ++col) {
            const int q = row * 2 + col;
            out_.print(u"<td>");
            // A child counts only while the quadrant's sector id is 0. Once a sector is set the
            // quadrant is drawn as a leaf, whatever childNode holds. The edit form and cmdEditNode
            // use the same test.
            if (n.childNode[q] != 0 && n.sectorId[q] == 0) {
                drawNode(n.childNode[q], depth + 1);
            } else {
                out_.print(u"<a href=/sectormapeditservice/editnode?nodeid=%d&returntonodeid=%d&zIvoz=%s>%d</a><br>",
                           static_cast<int>(nodeId), static_cast<int>(nodeId), zq.c_str(),
                           static_cast<int>(n.sectorId[q]));
                population(n, q);
                // The link is offered only where the new child would still lie above the deepest
                // level.
                if (n.level + 1 < SectorMapMaxLevel)
                    out_.print(u"<a href=/sectormapeditservice/splitnode?nodeid=%d&quad=%d&returntonodeid=%d&zIvoz=%s>"
                               u"split</a>",
                               static_cast<int>(nodeId), q, static_cast<int>(nodeId), zq.c_str());
                out_.print(u"</font>");
                Triple c[4];
                edit()->quadrantCorners(n, q, c);
                // The dot opens the page of the node that owns this cell, and its tooltip gives
                // the quadrant's first corner.
                out_.print(u"<a href=/sectormapeditservice/editmap?nodeid=%d&zIvoz=%s title=\"pos (%d,%d,%d) node %d "
                           u"quad %d\">.</a>",
                           static_cast<int>(nodeId), zq.c_str(), static_cast<int>(c[0].x()), static_cast<int>(c[0].y()),
                           static_cast<int>(c[0].z()), static_cast<int>(nodeId), q);
            }
            out_.print(u"</td>");
        }
        out_.print(u"</tr>\n");
    }
    out_.print(u"</table>\n");
}

void SectorMapEditService::cmdSaveMap()
{
    // Stricter than the host commands: with true, a sector that has no host is enough to stop the
    // save.
    if (!assertMapValid(true))
        return;
    saveMapOutsideCausality();
    page(u"Sector Map Edit Service");
    out_.print(u"<p>Saving sector map, give me a few seconds since I don't get notified when it's done</p>\n");
    indexList();
    pageEnd();
    reply(ReplyHtml);
}

// Starts a reload and answers at once, without looking at a result. The inner block ends the
// suspension before the page is built, so only the reload runs outside the request's causality.
void SectorMapEditService::cmdLoadMap()
{
    {
        // The load belongs to no request's causality.
        SuspendCausalityIf suspend(true);
        edit()->reloadFromCache();
    }
    page(u"Sector Map Edit Service");
    out_.print(u"<p>Loading sector map, give me a few seconds since I don't get notified when it's done</p>\n");
    indexList();
    pageEnd();
    reply(ReplyHtml);
}

// Resets the map through the edit face. This command runs neither assertMapValid nor
// saveMapOutsideCausality.
void SectorMapEditService::cmdClearMap()
{
    edit()->resetMap();
    page(u"Sector Map Edit Service");
    out_.print(u"<p>Cleared sector map</p>\n");
    indexList();
    pageEnd();
    reply(ReplyHtml);
}

// Serves two commands. For an edit it posts back to editnode with the node id; for a split it
// posts to insertnode with the new node's level, position and split=1, because that node has no id
// yet.
void SectorMapEditService::editNodeForm(const SectorMapNode& n, u16 nodeId, bool split)
{
    page(u"Edit Node");
    const std::u16string z = Escaped(zivoz_.c_str());
    // The page to return to is the node itself unless the request names another.
    u64 back = nodeId;
    number(u"returntonodeid", &back);
    out_.print(u"<form action=/sectormapeditservice/%s method=get>\n", split ? u"insertnode" : u"editnode");
    if (split) {
        out_.print(u"<input type=hidden name=level value=%d>\n<input type=hidden name=nodeX value=%d>\n"
                   u"<input type=hidden name=nodeY value=%d>\n<input type=hidden name=split value=1>\n",
                   static_cast<int>(n.level), static_cast<int>(n.x), static_cast<int>(n.y));
    } else {
        out_.print(u"<input type=hidden name=nodeid value=%d>\n", static_cast<int>(nodeId));
    }
    out_.print(u"<input type=hidden name=returntonodeid value=%d>\n<input type=hidden name=zIvoz value=\"%s\">\n",
               static_cast<int>(std::min<u64>(back, SectorMapNodeIdMax)), z.c_str());
    for (int q = 0; q < 4; ++q) {
        // A quadrant with a child is sent as a hidden 0 instead of a text field, so its sector
        // can't be typed over. A split describes a new node, so all four fields are shown.
        const bool child = !split && n.childNode[q] != 0 && n.sectorId[q] == 0;
        if (child)
            out_.print(u"<input type=hidden name=quad%d value=0>\n", q);
        else
            out_.print(u"quad%d: <input type=text name=quad%d value=%d><br>\n", q, q, static_cast<int>(n.sectorId[q]));
    }
    out_.print(u"<input type=submit value=Submit></form>\n");
    pageEnd();
    reply(ReplyHtml);
}

// The same command shows the form and takes its submission; editNodeHasValues tells the two apart.
void SectorMapEditService::cmdEditNode()
{
    u64 id = 0;
    if (!nodeValue(u"nodeid", u"nodeId", SectorMapNodeIdMax, &id))
        return;
    SectorMapNode n = edit()->node(static_cast<u16>(id));
    if (!editNodeHasValues()) {
        editNodeForm(n, static_cast<u16>(id), false);
        return;
    }
    u64 back = 0;
    if (!nodeValue(u"returntonodeid", u"returnToNodeId", SectorMapNodeIdMax, &back))
        return;
    static const WChar* const keys[4] = {u"quad0", u"quad1", u"quad2", u"quad3"};
    // Works on a copy of the node. A missing quadrant keeps its sector, and a bad value returns
    // before processNodeUpdate, so the map never gets half of an edit.
    for (int q = 0; q < 4; ++q) {
        if (!value(keys[q]))
            continue;
        u8 sector = 0;
        if (!quadValue(q, &sector))
            return;
        // A quadrant with a child keeps it.
        if (!(n.childNode[q] != 0 && n.sectorId[q] == 0))
            n.sectorId[q] = sector;
    }
    edit()->processNodeUpdate(n, 0, false);
    nodePage(static_cast<u16>(back));
}

// Shows an empty form, or inserts the node described by level, position and four sectors. It also
// takes the form that cmdSplitNode prepares.
void SectorMapEditService::cmdInsertNode()
{
    if (!editNodeHasValues()) {
        page(u"Insert Node");
        u64 back = 0;
        number(u"returntonodeid", &back);
        out_.print(u"<form action=/sectormapeditservice/insertnode method=get>\n"
                   u"level: <input type=text name=level><br>\nnodeX: <input type=text name=nodeX><br>\n"
                   u"nodeY: <input type=text name=nodeY><br>\n");
        for (int q = 0; q < 4; ++q)
            out_.print(u"quad%d: <input type=text name=quad%d><br>\n", q, q);
        out_.print(u"<input type=hidden name=returntonodeid value=%d>\n<input type=hidden name=zIvoz value=\"%s\">\n"
                   u"<input type=submit value=Submit></form>\n",
                   static_cast<int>(std::min<u64>(back, SectorMapNodeIdMax)), Escaped(zivoz_.c_str()).c_str());
        pageEnd();
        reply(ReplyHtml);
        return;
    }
    u64 level = 0, x = 0, y = 0, back = 0;
    // The level has to be read first because it sets the range of x and y: level 3 allows 0 to 7,
    // and level 0 only 0. The || stops at the first bad value, so the shift never uses an
    // unchecked level.
    if (!nodeValue(u"level", u"level", SectorMapMaxLevel, &level) ||
        !nodeValue(u"nodeX", u"nodeX", (u64(1) << level) - 1, &x) ||
        !nodeValue(u"nodeY", u"nodeY", (u64(1) << level) - 1, &y))
        return;
    SectorMapNode n;
    n.level = static_cast<u8>(level);
    n.x = static_cast<int32_t>(x);
    n.y = static_cast<int32_t>(y);
    for (int q = 0; q < 4; ++q)
        if (!quadValue(q, &n.sectorId[q]))
            return;
    if (!nodeValue(u"returntonodeid", u"returnToNodeId", SectorMapNodeIdMax, &back))
        return;
    edit()->processNodeUpdate(n, 0, flag(u"split"));
    // A return node that the update folded away: its ancestor three levels up.
    u16 target = static_cast<u16>(back);
    // Read after the update, because the update may have changed the return node. No sectors and
    // no children together mean that it is gone.
    SectorMapNode t = edit()->node(target);
    if (t.numSectorQuads == 0 && t.numChildren == 0) {
        for (int i = 0; i < 3; ++i) {
            // At the top, or where the parent id is out of range, the climb ends at node 0. From
            // level 5 it goes through 4 and 3 to 2; from level 2 it reaches level 0 after two
            // steps, and the third pass picks node 0.
            if (t.level == 0 || t.parentNode >= SectorMapNodeIdLimit) {
                target = 0;
                break;
            }
            target = t.parentNode;
            t = edit()->node(target);
        }
    }
    nodePage(target);
}

// Changes nothing in the map: it fills in a child node for the chosen quadrant and shows it as a
// form. The node is created when that form reaches cmdInsertNode.
void SectorMapEditService::cmdSplitNode()
{
    u64 id = 0, q = 0;
    if (!nodeValue(u"nodeid", u"nodeId", SectorMapNodeIdMax, &id) || !nodeValue(u"quad", u"quad", 3, &q))
        return;
    const SectorMapNode parent = edit()->node(static_cast<u16>(id));
    if (parent.level >= SectorMapMaxLevel) {
        error(u"bad or missing nodeId passed in query string");
        return;
    }
    SectorMapNode child;
    child.level = static_cast<u8>(parent.level + 1);
    // Each level doubles the grid, and the quadrant's bits choose the half: a parent at x = 5, y =
    // 2 with q = 3 gives a child at x = 11, y = 5.
    child.x = parent.x * 2 + ((q & 1) ? 1 : 0);
    child.y = parent.y * 2 + ((q & 2) ? 1 : 0);
    // All four parts start with the sector of the quadrant being split, so submitting the form
    // unchanged sends the same sector for the whole area.
    for (u8& s : child.sectorId)
        s = parent.sectorId[q];
    // The id passed is the parent's, since the child has none; here it serves only as the default
    // page to return to.
    editNodeForm(child, static_cast<u16>(id), true);
}

}  // namespace sec_edit
