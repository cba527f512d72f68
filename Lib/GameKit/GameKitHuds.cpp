// The kit's heads-up windows, described in XML and made by the control panel, and the guide arrow
// the panel lends the kit.
#include "GameKit/GameKitFramework1.h"

#include "Fid/Fid.h"
#include "GameKit/GameKitHudSizes.h"
#include "GameKit/GameKitLog.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "ZamtaCore/Heap.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"

#include <cmath>
#include <vector>

// Builds heads-up windows from XML and keeps them in the slots of huds_. A description is parsed
// into a document, a window is requested from the control panel, and its grid and cells are filled
// from the tree. The element index returned for a cell is stored under the cell's id, which is how
// later text updates find it. Destroying a HUD releases the window and forgets those indexes. The
// guide arrow is claimed from the same panel and given back when it is turned off or the HUDs are
// destroyed.
static LogFacilityHandle sLog(u"GameKit");

namespace {

// The names a description is read by, interned once: each look-up then compares by identity.
struct HudNames
{
    StringId panel, x, y, colWidths, rowHeights, fonts, font, id, cells, cell, row, col, left, top, right, bottom,
        picture, text, fontId;
};

const HudNames& Names()
{
    static const HudNames* names = [] {
        FidSystemScope system;
        // The initializers are positional and must follow the member order of HudNames, or a name
        // would read some other element. Nothing deletes the object, so references from Names()
        // stay valid.
        return ZAMTA_NEW_TAG("GameKitHudNames", SystemNew, true)
            HudNames{StringId(GameKitControlPanelEnvName), StringId(u"x"), StringId(u"y"), StringId(u"ColWidths"),
                     StringId(u"RowHeights"), StringId(u"Fonts"), StringId(u"Font"), StringId(u"id"),
                     StringId(u"Cells"), StringId(u"Cell"), StringId(u"Row"), StringId(u"Col"), StringId(u"Left"),
                     StringId(u"Top"), StringId(u"Right"), StringId(u"Bottom"), StringId(u"Picture"),
                     StringId(u"Text"), StringId(u"FontId")};
    }();
    return *names;
}

// An attribute, else the text of a child element of that name ("" when it has none); null when
// neither exists. The kernel's XML documents carry no attributes, so descriptions use elements.
const WChar* Field(PoXmlElement* e, const StringId& name)
{
    if (const WChar* a = e->attributeValue(name))
        return a;
    PoXmlElement* child = e->nthTagElement(name, 0);
    if (!child)
        return nullptr;
    const PiXmlValue* value = child->value();
    const WChar* text = value ? value->stringValue() : nullptr;
    return text ? text : u"";
}

// False covers both a missing field and an unreadable number. In either case *out keeps its
// earlier value, so callers set their default first.
bool IntField(PoXmlElement* e, const StringId& name, int* out)
{
    const WChar* text = Field(e, name);
    return text && ParseGameKitHudInteger(text, out);
}

}  // namespace

PixGameKitControlPanel* GameKitFramework1::controlPanel()
{
    // Looked up at each use: the panel goes when the client's control panel stops.
    if (environment_)
        controlPanel_ = static_cast<PixGameKitControlPanel*>(environment_->variable(Names().panel));
    return controlPanel_;
}

bool GameKitFramework1::newHudFromXml(u32 hud, PoXmlElement* root)
{
    FidObjectScope inKit(this);
    PixGameKitControlPanel* panel = controlPanel();
    if (!panel || hud >= GameKitHudSlots || !root)
        return false;
    if (huds_[hud].window)
        destroyHud(static_cast<int>(hud));
    // Made for the kit: the window closes should the kit's domain end without releasing it.
    PixGameKitHudWindow* window = panel->newHudWindowFor(this);
    if (!window)
        return false;
    // Stored before the description is read: when a size list is rejected below, the window stays
    // in the slot until destroyHud or the next description for that slot releases it.
    huds_[hud].window = window;
    window->setEnvironment(environment_);
    const HudNames& n = Names();
    int x = 0, y = 0;
    const WChar* columns = Field(root, n.colWidths);
    const WChar* rows = Field(root, n.rowHeights);
    // If x, y or a size list is missing, the grid and cells are skipped but the method still
    // returns true. A list that is present but unreadable returns false.
    if (IntField(root, n.x, &x) && IntField(root, n.y, &y) && columns && rows) {
        std::vector<int> heights, widths;
        if (!ParseGameKitHudSizes(rows, &heights)) {
            ZLOG(sLog, 3, u"newHudFromXml: Missing/Bad RowHeights information ");
            return false;
        }
        if (!ParseGameKitHudSizes(columns, &widths)) {
            ZLOG(sLog, 3, u"newHudFromXml: Missing/Bad ColWidths information ");
            return false;
        }
        window->setGrid(static_cast<int>(heights.size()), heights.data(), static_cast<int>(widths.size()),
                        widths.data());
        window->setPositionAndName(x, y, u"actionHud");
        // Indexed by font id; a repeated id keeps the later element. The pointers lead into the
        // XML tree, so they are good only while the document lives.
        PoXmlElement* fonts[GameKitHudCells] = {};
        if (PoXmlElement* list = root->nthTagElement(n.fonts, 0))
            for (PoXmlElement* f = list->firstChild(); f; f = f->nextSibling()) {
                int id = 0;
                if (f->tag() == n.font.chars() && IntField(f, n.id, &id) && id >= 0 &&
                    id < static_cast<int>(GameKitHudCells))
                    fonts[id] = f;
            }
        if (PoXmlElement* cells = root->nthTagElement(n.cells, 0))
            for (PoXmlElement* c = cells->firstChild(); c; c = c->nextSibling()) {
                int id = -1;
                if (c->tag() != n.cell.chars() || !IntField(c, n.id, &id) || id < 0 ||
                    id >= static_cast<int>(GameKitHudCells))
                    continue;
                // Row and Col fall back to 0 when missing or unreadable, which puts the cell at
                // row 0, column 0.
                int row = 0, column = 0, left = 0, top = 0, right = 0, bottom = 0;
                IntField(c, n.row, &row);
                IntField(c, n.col, &column);
                // The rectangle counts only with all four edges readable; otherwise the cell is
                // placed by row and column.
                const bool rect = IntField(c, n.left, &left) && IntField(c, n.top, &top) &&
                                  IntField(c, n.right, &right) && IntField(c, n.bottom, &bottom);
                int element = -1;
                // An empty Picture element still gives a non-null "", so Picture wins over Text
                // whenever both are present.
                if (const WChar* picture = Field(c, n.picture)) {
                    element = rect ? window->addPictureRect(left, top, right, bottom, picture)
                                   : window->addPictureCell(row, column, picture);
                } else if (const WChar* text = Field(c, n.text)) {
                    int font = -1;
                    if (IntField(c, n.fontId, &font) && font >= 0 && font < static_cast<int>(GameKitHudCells) &&
                        fonts[font])
                        window->setNextTextFont(fonts[font]);
                    element = rect ? window->addTextRect(left, top, right, bottom, text)
                                   : window->addTextCell(row, column, text);
                }
                // Stays -1 for a cell with neither picture nor text, which updateHudCellText then
                // ignores. A repeated cell id keeps the later index.
                huds_[hud].cells[id] = element;
            }
    }
    // Alpha 0 means translucency 255, so a new window starts that way until updateHudAlpha is
    // called with another value.
    updateHudAlpha(static_cast<int>(hud), 0.0f);
    return true;
}

bool GameKitFramework1::createHudFromDescription(int index, const WChar* xml)
{
    FidObjectScope inKit(this);
    const u32 hud = static_cast<u32>(index);  // a negative index is out of the table
    if (hud >= GameKitHudSlots || !xml || !*xml)
        return false;
    PoPrintableTbufChain chain(TBUF_HERE);
    chain.appendString(xml);
    PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
    bool made = false;
    if (document->readFromTbufChain(chain.getTbufChain()) && document->rootElement())
        made = newHudFromXml(hud, document->rootElement());
    else
        ZLOG(sLog, 3, u"%llu Failed to read XML Hud Info for hud %d, desc=%s\n", GameKitUll(doid_), index, xml);
    // Released after newHudFromXml has returned, because that method walks the document's elements
    // and keeps pointers to its fonts while it runs.
    document->release();
    return made;
}

void GameKitFramework1::destroyHud(int index)
{
    const u32 hud = static_cast<u32>(index);
    if (hud >= GameKitHudSlots)
        return;
    Hud& h = huds_[hud];
    if (PixGameKitHudWindow* window = h.window) {
        // The slot is emptied before release(), so code that runs during the release finds no
        // window here.
        h.window = nullptr;
        window->release();
    }
    // The old indexes belonged to the released window. Resetting them keeps a later window in this
    // slot from being updated through them.
    for (int& c : h.cells)
        c = -1;
}

void GameKitFramework1::destroyAllHuds()
{
    for (u32 hud = 0; hud < GameKitHudSlots; ++hud)
        destroyHud(static_cast<int>(hud));
    // Testing controlPanel_ first avoids a look-up for a kit that holds no panel. The call then
    // refreshes the pointer, so nothing is released on a panel that has since gone.
    if (controlPanel_ && controlPanel())
        controlPanel_->releaseGuideArrow(this);
}

size_t GameKitFramework1::hudCount() const
{
    size_t n = 0;
    for (const Hud& h : huds_)
        n += h.window ? 1 : 0;
    return n;
}

// Gives -1 for a bad index, an empty slot or a cell without an element, so callers need a single
// test.
int GameKitFramework1::hudElementIndex(u32 hud, u32 cell) const
{
    if (hud >= GameKitHudSlots || cell >= GameKitHudCells || !huds_[hud].window)
        return -1;
    return huds_[hud].cells[cell];
}

void GameKitFramework1::updateHudCellText(u32 hud, u32 cell, const WChar* text)
{
    if (hud >= GameKitHudSlots || !text)
        return;
    const int element = hudElementIndex(hud, cell);
    if (element >= 0)
        huds_[hud].window->setElementText(element, text);
}

void GameKitFramework1::updateHudElementText(int hud, int element, const WChar* text)
{
    // Negative arguments become large unsigned values and fail the range checks in
    // hudElementIndex.
    updateHudCellText(static_cast<u32>(hud), static_cast<u32>(element), text);
}

void GameKitFramework1::updateHudAlpha(int index, float alpha)
{
    const u32 hud = static_cast<u32>(index);
    // NaN would pass through both comparisons of the clamp below, and converting it to int is
    // undefined, so non-finite values stop here.
    if (hud >= GameKitHudSlots || !huds_[hud].window || !std::isfinite(alpha))
        return;
    const double clamped = alpha < 0.0 ? 0.0 : alpha > 1.0 ? 1.0 : alpha;
    // Truncates: alpha 0.5 gives 127.5 and so 127. Alpha 1 gives 0, which also switches
    // translucency off.
    const int translucency = static_cast<int>((1.0 - clamped) * 255.0);
    huds_[hud].window->setTranslucency(translucency);
    huds_[hud].window->enableTranslucency(translucency != 0);
}

void GameKitFramework1::showHud(int index, bool show)
{
    const u32 hud = static_cast<u32>(index);
    if (hud < GameKitHudSlots && huds_[hud].window)
        huds_[hud].window->setVisible(show);
}

void GameKitFramework1::setGuideArrowTarget(bool on, double x, double y, double z)
{
    FidObjectScope inKit(this);
    PixGameKitControlPanel* panel = controlPanel();
    if (!panel)
        return;
    // The arrow is claimed before it is aimed and shown, and hidden before it is released, so it
    // is not left showing without a claim.
    if (on) {
        panel->claimGuideArrow(this);
        panel->setGuideArrowTarget(Triple(x, y, z));
        panel->setGuideArrowSubject(pilotDoid());
        panel->showGuideArrow(true);
    } else {
        panel->showGuideArrow(false);
        panel->releaseGuideArrow(this);
        panel->setGuideArrowSubject(0);
    }
}
