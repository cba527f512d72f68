// Saved piece layouts: names, paths, the tree written and the elements read back.
#include "GameKit/GameKitLayoutFile.h"

#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "UnicodeApi/StdlibU.h"

#include <cmath>

namespace {

// Turns a layout save into an element tree, reads such a tree back within bounds, and builds the
// names and paths it is stored under. NewGameKitLayoutXml tags pieces by number from 0, and
// ReadGameKitLayoutPiece looks them up by the same numbers, so a caller counts k up until it gets
// End. The readers keep no state between calls and reset their out structures first. Length and
// range limits on piece elements are applied on reading, not on writing.
constexpr u32 kMaxComponent = 126;
constexpr u32 kFirstComponent = 16;
constexpr u32 kNoComponent = 255;
constexpr double kMaxCoordinate = 1.0e6;

bool NameCharacter(WChar c)
{
    // Neither '/' nor '.' passes, so an accepted name stays a single path component when
    // GameKitLayoutFilePath puts it between the slot number and ".lay".
    return iswalnumU(c) || iswspaceU(c) || c == u'\'' || c == u'(' || c == u')' || c == u'!';
}

void AddText(PoXmlElement* parent, const WChar* tag, const std::u16string& text)
{
    // An empty text gets no element, and the piece reader turns a missing element back into an
    // empty string, so the round trip keeps the value.
    if (!text.empty())
        AddWcharSubElement(parent, tag, text.c_str());
}

const WChar* Text(PoXmlElement* e, const WChar* tag)
{
    return e->searchTreeForStringValue(tag, 1);
}

// A text of at most max characters; false (and *why set) when longer.
bool BoundedText(PoXmlElement* e, const WChar* tag, u32 max, std::u16string* out, std::u16string* why)
{
    // A missing element is not an error: out is left empty and the result is true. Only a text
    // over max fails, so with max 15 a ClassId of 15 characters passes and one of 16 is refused
    // rather than cut.
    const WChar* t = Text(e, tag);
    out->clear();
    if (!t)
        return true;
    const std::u16string text(t);
    if (text.size() > max) {
        WChar text[80] = {};
        SnprintfU(text, std::size(text), u"%s longer than %u characters", tag, max);
        *why = text;
        return false;
    }
    *out = text;
    return true;
}

bool Finite(const Triple& t)
{
    return std::isfinite(t.x()) && std::isfinite(t.y()) && std::isfinite(t.z()) && std::fabs(t.x()) < kMaxCoordinate &&
           std::fabs(t.y()) < kMaxCoordinate && std::fabs(t.z()) < kMaxCoordinate;
}

}  // namespace

bool GameKitLayoutNameAccepted(const WChar* name)
{
    if (!name || !*name || !iswalnumU(name[0]))
        return false;
    for (const WChar* c = name; *c; ++c)
        if (!NameCharacter(*c))
            return false;
    return true;
}

std::u16string GameKitLayoutEntryName(const WChar* typed)
{
    std::u16string name(typed ? typed : u"");
    // A longer entry is cut, not refused: of 32 typed characters the last one is dropped.
    if (name.size() > GameKitLayoutNameMax)
        name.resize(GameKitLayoutNameMax);
    return name;
}

const WChar* GameKitLayoutDirectory(bool hasLogic)
{
    // Kits with logic and kits without keep separate directories, so saving, scanning and loading
    // must pass the same flag to meet the same files.
    return hasLogic ? u"/gamekit/gk_layouts" : u"/gamekit/hs_layouts";
}

std::u16string GameKitLayoutFilePath(bool hasLogic, u32 slotIndex, const WChar* name)
{
    if (slotIndex >= GameKitLayoutSlots)
        return {};
    // Two characters beyond the maximum leave room for a 193rd character and the terminator, so an
    // overlong path shows in the returned count and is refused instead of being used cut short.
    // Slot index 4 with the name Base and no logic gives "/gamekit/hs_layouts/05_Base.lay".
    WChar path[GameKitLayoutPathMax + 2] = {};
    const int n = SnprintfU(path, std::size(path), u"%s/%02d_%s.lay", GameKitLayoutDirectory(hasLogic),
                            static_cast<int>(slotIndex + 1), name ? name : u"");
    if (n < 0 || static_cast<u32>(n) > GameKitLayoutPathMax)
        return {};
    return path;
}

PoXmlElement* NewGameKitLayoutXml(const GameKitLayoutSave& save, PoXmlElement** logicOut)
{
    PoXmlElement* layout = NewXmlElement();
    layout->setTag(u"Layout");
    PoXmlElement* zone = NewXmlElement();
    zone->setTag(u"Zone");
    PoXmlElement* pilot = NewXmlElement();
    pilot->setTag(u"Pilot");
    PoXmlElement* pieces = NewXmlElement();
    pieces->setTag(u"Pieces");
    PoXmlElement* logic = NewXmlElement();
    logic->setTag(u"Logic");
    AddUint64SubElement(layout, u"Version", GameKitLayoutVersion);
    if (save.hasZone) {
        AddUint64SubElement(zone, u"Doid", save.zone.doid);
        AddText(zone, u"Name", save.zone.name);
        AddText(zone, u"Location", save.zone.location);
        AddText(zone, u"KitType", save.zone.kitType);
        AddText(zone, u"KitScript", save.zone.kitScript);
        AddDoubleSubElement(zone, u"Hdg", save.zone.heading);
        AddDoubleSubElement(zone, u"Pitch", save.zone.pitch);
        if (save.hasPilot) {
            AddTripleSubElement(pilot, u"Pos", save.pilot.pos);
            AddDoubleSubElement(pilot, u"Hdg", save.pilot.heading);
            AddDoubleSubElement(pilot, u"Pitch", save.pilot.pitch);
            AddTripleSubElement(pilot, u"relPos", save.pilot.relPos);
        }
        // NumPieces is written for the file only; ReadGameKitLayoutPiece does not consult it and
        // finds the end by the first number that has no element.
        AddUint64SubElement(pieces, u"NumPieces", save.pieces.size());
        u32 k = 0;
        for (const GameKitLayoutPiece& p : save.pieces) {
            WChar tag[24];
            // Numbers must run from 0 without a gap, as the reader takes a missing number for the
            // end: three pieces become Piece0, Piece1 and Piece2.
            SnprintfU(tag, std::size(tag), u"Piece%u", k++);
            PoXmlElement* e = AddComplexSubElement(pieces, tag);
            AddUint64SubElement(e, u"Version", GameKitLayoutVersion);
            AddTripleSubElement(e, u"Pos", p.pos);
            AddDoubleSubElement(e, u"Hdg", p.heading);
            AddText(e, u"Name", p.name);
            AddText(e, u"ClassId", p.classId);
            AddText(e, u"LayoutClassId", p.layoutClassId);
            AddUint64SubElement(e, u"Droppable", p.droppable ? 1 : 0);
            AddText(e, u"ScriptId", p.scriptId);
            AddUint64SubElement(e, u"Poid", p.poid);
            AddUint64SubElement(e, u"Id", p.id);
            AddUint64SubElement(e, u"ParentId", p.parentId);
            AddUint64SubElement(e, u"ParentNodeIndex", p.parentNodeIndex);
        }
    }
    layout->appendChild(zone);
    layout->appendChild(pilot);
    layout->appendChild(pieces);
    layout->appendChild(logic);
    // The pointer handed out refers to an element already inside the returned tree, so the caller
    // fills it but must not free it on its own.
    if (logicOut)
        *logicOut = logic;
    return layout;
}

void ReadGameKitLayoutHeader(PoXmlElement* root, GameKitLayoutHeader* out)
{
    *out = GameKitLayoutHeader{};
    if (!root)
        return;
    u64 version = 0;
    // Clamping comes before the cast because a plain cast would wrap: 4294967296 would become 0
    // and pass for a very old layout.
    if (root->searchTreeForNumericValue(u"Version", &version, 1))
        out->version = version > 0xffffffffull ? 0xffffffffu : static_cast<u32>(version);
    if (PoXmlElement* zone = root->searchTreeForXmlElement(u"Zone", 1)) {
        out->hasZone = true;
        zone->searchTreeForNumericValue(u"Doid", &out->zoneDoid, 1);
        double h = 0.0;
        if (zone->searchTreeForDoubleNumericValue(u"Hdg", &h, 1) && std::isfinite(h)) {
            out->hasZoneHeading = true;
            out->zoneHeading = h;
        }
        if (const WChar* t = Text(zone, u"KitType")) {
            // An empty KitType element counts as no kit type, which makes validatePieceLayout
            // compare the kit script instead.
            out->hasKitType = *t != 0;
            out->kitType = std::u16string(t).substr(0, GameKitLayoutTextMax);
        }
        if (const WChar* t = Text(zone, u"KitScript"))
            out->kitScript = std::u16string(t).substr(0, GameKitLayoutTextMax);
    }
    if (PoXmlElement* pilot = root->searchTreeForXmlElement(u"Pilot", 1)) {
        Triple pos(0, 0, 0);
        // relPos is preferred and Pos is read only when it is missing; either one ends up in
        // pilot.relPos. With neither, or with a coordinate out of range, hasPilot stays false and
        // the offset stays zero.
        const bool rel = pilot->searchTreeForTripleValue(u"relPos", &pos, 1);
        const bool abs = rel || pilot->searchTreeForTripleValue(u"Pos", &pos, 1);
        double h = 0.0;
        const bool hdg = pilot->searchTreeForDoubleNumericValue(u"Hdg", &h, 1);
        if (abs && Finite(pos)) {
            out->hasPilot = true;
            out->pilot.relPos = pos;
            out->pilot.heading = hdg && std::isfinite(h) ? h : 0.0;
        }
    }
}

GameKitLayoutPieceRead ReadGameKitLayoutPiece(PoXmlElement* root, u32 k, const FastOri& kitOrientation,
                                              GameKitLayoutPiece* out, std::u16string* why)
{
    *out = GameKitLayoutPiece{};
    why->clear();
    if (!root)
        return GameKitLayoutPieceRead::End;
    WChar tag[24];
    SnprintfU(tag, std::size(tag), u"Piece%u", k);
    // Piece elements lie inside Pieces, not directly under the root, so this search is given -1
    // where the searches for direct children are given 1.
    PoXmlElement* e = root->searchTreeForXmlElement(tag, -1);
    if (!e)
        return GameKitLayoutPieceRead::End;
    const bool hasPoid = e->searchTreeForNumericValue(u"Poid", &out->poid, 1);
    const bool hasPos = e->searchTreeForTripleValue(u"Pos", &out->pos, 1);
    const bool hasHdg = e->searchTreeForDoubleNumericValue(u"Hdg", &out->heading, 1);
    if (!hasPoid || !hasPos || !hasHdg)
        return GameKitLayoutPieceRead::End;
    u64 n = 0;
    if (e->searchTreeForNumericValue(u"Version", &n, 1))
        out->version = n > 0xffffffffull ? 0xffffffffu : static_cast<u32>(n);
    if (e->searchTreeForNumericValue(u"Droppable", &n, 1))
        out->droppable = n != 0;
    const auto component = [&](const WChar* name, u32* field) {
        if (!e->searchTreeForNumericValue(name, &n, 1))
            return true;
        // 255 stands for no component and is let through beside 16 to 126; 15 and 127 are refused.
        // A missing element leaves the field at its default of 255.
        if (n != kNoComponent && (n < kFirstComponent || n > kMaxComponent)) {
            *why = std::u16string(name) + u" outside 16 to 126";
            return false;
        }
        *field = static_cast<u32>(n);
        return true;
    };
    if (!BoundedText(e, u"ClassId", GameKitLayoutClassIdMax, &out->classId, why) ||
        !BoundedText(e, u"ScriptId", GameKitLayoutTextMax, &out->scriptId, why) ||
        !BoundedText(e, u"Name", GameKitLayoutTextMax, &out->name, why) ||
        !BoundedText(e, u"LayoutClassId", GameKitLayoutTextMax, &out->layoutClassId, why) ||
        !component(u"Id", &out->id) || !component(u"ParentId", &out->parentId))
        return GameKitLayoutPieceRead::Bad;
    if (e->searchTreeForNumericValue(u"ParentNodeIndex", &n, 1)) {
        if (n > 255) {
            *why = u"ParentNodeIndex above 255";
            return GameKitLayoutPieceRead::Bad;
        }
        out->parentNodeIndex = static_cast<u32>(n);
    }
    // Checked before the rotation below, so a NaN or a huge coordinate never enters the
    // orientation math.
    if (!Finite(out->pos) || !std::isfinite(out->heading)) {
        *why = u"position or heading out of range";
        return GameKitLayoutPieceRead::Bad;
    }
    if (out->classId.empty()) {
        *why = u"no ClassId";
        return GameKitLayoutPieceRead::Bad;
    }
    // From version 2 on, the file holds the offset in the kit's own axes, and this turns it into
    // world axes; versions 0 and 1 already use those. The result is still an offset, to which the
    // caller adds the kit's position.
    if (out->version > 1) {
        Triple world(0, 0, 0);
        FastOri::apply(out->pos, kitOrientation, &world);
        out->pos = world;
    }
    return GameKitLayoutPieceRead::Piece;
}
