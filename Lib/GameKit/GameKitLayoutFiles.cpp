// Saved piece layouts on the decorating user's clone: writing a slot's file, reading it back one
// piece per step through the drop path or a swap in place, and the source of truth's clear and
// freeze requests.
#include "GameKit/GameKitFramework1.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "Datatype/DatatypeGenericStringChecker.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "GameKit/GameKitLog.h"
#include "GameKit/GameKitRegistrations.h"
#include "GameKit/GameKitText.h"
#include "GameKit/GameKitUtil.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Math/MathGeometry.h"
#include "TxmlSources/PoXmlElement.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>
#include <cmath>

// Saves a kit's pieces to a slot's file and loads one back through loadPieceLayout, a state
// machine that takes at most one piece element per call. readPieceLayoutFile sets state 1, a parse
// callback delivers the tree, the user's answer moves 2 to 3, and a cleared kit moves 3 to 4.
// State 4 reads elements, 5 waits for a node to swap into, 6 waits for onLayoutPieceAppeared.
// Saving and loading share layoutDocument_ and onParseComplete, where state 0 means a finished
// write.
static LogFacilityHandle sLog(u"GameKit");

namespace {

constexpr u32 kSavedToFileMessage = 6;
constexpr u32 kNoComponent = 255;
constexpr double kOutOfZoneDistance = 2000.0;
constexpr double kDropRaise = 0.5;
// The first search for a swappable piece's node reaches 0.25; the repeated searches of state 5
// reach only 0.1, so a node that turns up late must lie closer to the saved place.
constexpr double kSwapSearchDistance = 0.25;
constexpr double kSwapRetryDistance = 0.1;
constexpr s64 kSwapWaitSteps = 450;
// The wait for a dropped or swapped piece to appear, as long as the drop machine's.
constexpr s64 kPieceWaitSteps = 1800;
constexpr u32 kMessageBarPlain = 2;
constexpr u32 kMessageBarQuestion = 3;

double Normalize(double degrees)
{
    return NormalizeGameKitHeading(degrees);
}

Triple Minus(const Triple& a, const Triple& b)
{
    return Triple(a.x() - b.x(), a.y() - b.y(), a.z() - b.z());
}

Triple Plus(const Triple& a, const Triple& b)
{
    return Triple(a.x() + b.x(), a.y() + b.y(), a.z() + b.z());
}

double Length(const Triple& t)
{
    return std::sqrt(t.x() * t.x() + t.y() * t.y() + t.z() * t.z());
}

Triple Yawed(const Triple& t, double degrees)
{
    // Heading alone is set, with pitch and roll at zero, so the vector turns about the vertical
    // axis and keeps its height and length.
    FastOri yaw = FastOri::identity();
    yaw.setHpr(degrees, 0.0, 0.0);
    Triple out(0, 0, 0);
    FastOri::apply(t, yaw, &out);
    return out;
}

// Turns t about the up axis of frame by degrees.
Triple YawedInFrame(const Triple& t, const FastOri& frame, double degrees)
{
    // The vector is taken into the frame, turned there and brought back, because the frame's up
    // axis need not match the world's.
    Triple local(0, 0, 0);
    FastOri::applyInverse(t, frame, &local);
    Triple out(0, 0, 0);
    FastOri::apply(Yawed(local, degrees), frame, &out);
    return out;
}

std::u16string FormatMessage(const WChar* format, u32 number, const std::u16string& text)
{
    // The format must take an unsigned number first and a text second. The result is cut to the
    // buffer, terminator included.
    WChar buffer[256] = {};
    SnprintfU(buffer, std::size(buffer), format, number, text.c_str());
    return buffer;
}

// The save dialog's check of the typed name.
class LayoutNameChecker final : public PixDatatypeStringChecker
{
public:
    // Uses the same test as saveLayoutNamed, so the dialog and the save cannot disagree about a
    // name.
    bool checkString(const WChar* text) override { return GameKitLayoutNameAccepted(text); }
};

}  // namespace

// Saving.

void GameKitFramework1::saveLayoutToSlot(u32 slotIndex)
{
    // Kept in a field because the dialog opened below is not told which slot it is for.
    layoutSaveSlot_ = slotIndex;
    if (environment_ && GetLocalUserDataFileSystem(environment_))
        showSaveLayoutDialog();
    else
        ZLOG(sLog, 3, u"%llu file system not available for saving piece layout\n", GameKitUll(doid_));
}

void GameKitFramework1::showSaveLayoutDialog()
{
    // One dialog at a time: while a save or tip dialog is open, the request is dropped.
    if (saveLayoutDialog_ || tipDialog_)
        return;
    PixNoticeDialogWithEditBoxMaker* maker = editBoxDialogMaker();
    if (!maker)
        return;
    // The dialog outlives this call and holds the checker's address, so the checker is static; it
    // has no state that two kits could disturb.
    static LayoutNameChecker checker;
    saveLayoutDialog_ = maker->openCheckedDialogWithEditBox(
        u"Save Current Layout", u"Enter a short name for your layout (A-Z, 0-9 only).", u"", &checker,
        GameKitLayoutEntryLimit, 0, this);
}

void GameKitFramework1::saveLayoutNamed(u32 slotIndex, const WChar* typed)
{
    // The whole entry is tested before it is cut to 31 characters. As each character has to pass,
    // the shortened name passes too.
    if (!GameKitLayoutNameAccepted(typed)) {
        ZLOG(sLog, 4, u"%llu layout name refused\n", GameKitUll(doid_));
        return;
    }
    const std::u16string name = GameKitLayoutEntryName(typed);
    savePieceLayout(slotIndex, name.c_str());
}

void GameKitFramework1::savePieceLayout(u32 slotIndex, const WChar* name)
{
    FidObjectScope inKit(this);
    PiTfsFileSystem* fs = environment_ ? GetLocalUserDataFileSystem(environment_) : nullptr;
    if (!fs) {
        ZLOG(sLog, 3, u"%llu file system not available for saving piece layout\n", GameKitUll(doid_));
        return;
    }
    if (!name || !*name || slotIndex >= GameKitLayoutSlots)
        return;
    // A piece with its sort key; the key decides the order in the file and is not written itself.
    struct Entry
    {
        double key;
        GameKitLayoutPiece piece;
    };
    std::vector<Entry> entries;
    // Turns world-axis offsets into the kit's own axes. ReadGameKitLayoutPiece undoes this with
    // the kit's orientation at load time, so the layout follows a kit that has since been turned.
    FastOri inverse = FastOri::identity();
    FastOri::invert(kitOrientation_, &inverse);
    for (u32 s = 0; s < GameKitPieceSlots; ++s) {
        if (!pieces_[s] || isReferenceComponent(s))
            continue;
        const u8 component = static_cast<u8>(s + GameKitFirstPieceBlockId);
        Triple world(0, 0, 0);
        FastOri orientation = FastOri::identity();
        // A piece whose position cannot be found is left out, and the save goes on with the
        // others.
        if (!componentPosition(component, &world, &orientation))
            continue;
        const GamePieceStandardConfig& record = pieceRecords_.pieces[s];
        GameKitLayoutPiece p;
        FastOri::apply(Minus(world, kitPosition_), inverse, &p.pos);
        double pitch = 0.0;
        // Heading is measured against the ground at the piece's own position, not at the kit's.
        // The pitch is needed by the call but is not stored for a piece.
        groundHeadingPitch(world, orientation, &p.heading, &pitch);
        p.classId = GameKitText(record.pieceClass);
        p.layoutClassId = GameKitText(pieceClassPropertiesFromPieceClass(p.classId.c_str()));
        p.name = p.layoutClassId.empty() ? std::u16string() : GameKitText(className(p.layoutClassId.c_str(), false));
        p.droppable = componentDroppable(component);
        p.scriptId = GameKitText(record.pieceScriptId);
        p.poid = record.piecePoid;
        p.id = component;
        // The record's 0 for no parent becomes 255, since the reader refuses component ids below
        // 16 other than 255. In the same way an unset node index of 255 is written as 0.
        p.parentId = record.parentComponent == 0 ? kNoComponent : record.parentComponent;
        p.parentNodeIndex = record.nodeIndex == 255 ? 0 : record.nodeIndex;
        // Pieces are ordered by the length of their world position, with swappable ones set back
        // by 100: a swappable piece at 4950 gets key 5050 and comes after a droppable one at 5000.
        // The file order is also the order in which the pieces are loaded.
        const double key = Length(world) + (p.droppable ? 0.0 : 100.0);
        entries.push_back({key, p});
    }
    if (entries.empty())
        return;
    // Out of its zone nothing is saved and the slot keeps its file.
    if (!activityZone_) {
        ZLOG(sLog, 3, u"%llu was asked to save piece layout while not in funzone.\n", GameKitUll(doid_));
        return;
    }
    // Equal keys keep their slot order, so saving an unchanged kit again gives the same sequence.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    const bool hasLogic = logic_ != nullptr;
    // The name is part of the path, so saving under a new name would leave both 05_Old.lay and
    // 05_New.lay for slot index 4. The old file is therefore removed first; a failed removal is
    // logged and does not stop the save.
    const std::u16string& oldName = layoutNames_[slotIndex];
    if (!oldName.empty()) {
        const std::u16string old = GameKitLayoutFilePath(hasLogic, slotIndex, oldName.c_str());
        if (!old.empty() && !fs->removeFile(old.c_str()))
            ZLOG(sLog, 3, u"%llu unable to removefile( %s )\n", GameKitUll(doid_), old.c_str());
    }
    // Stored in a field because onParseComplete shows this path to the user once the write is
    // done.
    layoutFilePath_ = GameKitLayoutFilePath(hasLogic, slotIndex, name);
    if (layoutFilePath_.empty())
        return;
    GameKitLayoutSave save;
    save.hasZone = true;
    save.zone.doid = activityZone_->doid();
    save.zone.name = GameKitText(zoneName());
    save.zone.location = GameKitText(zoneLocation_);
    save.zone.kitType = GameKitText(gameKitType());
    save.zone.kitScript = GameKitText(kitScriptName());
    groundHeadingPitch(kitPosition_, kitOrientation_, &save.zone.heading, &save.zone.pitch);
    Triple pilot(0, 0, 0);
    FastOri pilotOri = FastOri::identity();
    // The pose call takes pitch before heading, the reverse of groundHeadingPitch above; both are
    // doubles, so a mix-up would compile.
    if (pilotPose(&pilot, &pilotOri, &save.pilot.pitch, &save.pilot.heading)) {
        save.hasPilot = true;
        // The pilot's offset is stored twice, in world axes as pos and in the kit's axes as
        // relPos. The header reader prefers relPos.
        save.pilot.pos = Minus(pilot, kitPosition_);
        FastOri::apply(save.pilot.pos, inverse, &save.pilot.relPos);
    }
    for (const Entry& e : entries)
        save.pieces.push_back(e.piece);
    PoXmlElement* logicElement = nullptr;
    PoXmlElement* root = NewGameKitLayoutXml(save, &logicElement);
    // The logic unit fills its element before the document is written; anything it added after the
    // request started could miss the file.
    if (logic_) {
        PixGameLogicUnit* logic = logic_;
        FidGuardedCall(logic, [&] { logic->writeLayoutXml(logicElement); });
    }
    if (layoutDocument_)
        layoutDocument_->release();
    layoutDocument_ = NewXmlDocument(__FILE__, __LINE__);
    layoutDocument_->setRootElement(root);
    // Registers this kit for the callbacks, through which the finished write comes back to
    // onParseComplete.
    layoutDocument_->setXmlDocumentUser(this);
    if (PixRequest* write = layoutDocument_->newFileWriteRequest(fs, layoutFilePath_.c_str(), false, true))
        write->startRequest();
}

void GameKitFramework1::scanLayoutDirectory()
{
    PiTfsFileSystem* fs = environment_ ? GetLocalUserDataFileSystem(environment_) : nullptr;
    // When any condition fails, the names from the last scan stay as they are, since nothing has
    // been cleared yet.
    if (diraType_ != GameKitClob || pilotDoid() == 0 || !pilotInZone() || !fs)
        return;
    // Cleared before the listing is requested, so a slot whose file is gone does not keep its old
    // name.
    for (std::u16string& n : layoutNames_)
        n.clear();
    PixTfsDirListRequest* list = fs->newTfsDirListRequest(__FILE__, __LINE__);
    list->setName(GameKitLayoutDirectory(logic_ != nullptr));
    list->setUser(this);
    list->request()->startRequest();
}

// Reading.

void GameKitFramework1::readPieceLayoutFile(u32 slotIndex)
{
    FidObjectScope inKit(this);
    PiTfsFileSystem* fs = environment_ ? GetLocalUserDataFileSystem(environment_) : nullptr;
    if (!fs || slotIndex >= GameKitLayoutSlots)
        return;
    // The path is rebuilt from the slot's stored name and the kit's logic flag, and has to come
    // out the same as the one savePieceLayout wrote.
    const std::u16string path = GameKitLayoutFilePath(logic_ != nullptr, slotIndex, layoutNames_[slotIndex].c_str());
    ZLOG(sLog, 4, u"%llu About to read piece layout file %s\n", GameKitUll(doid_), path.c_str());
    if (layoutDocument_)
        layoutDocument_->release();
    // The old root and the read flag are reset before the new request, or state 1 could go on with
    // the result of an earlier load.
    layoutXml_ = nullptr;
    layoutXmlRead_ = false;
    layoutPieceCounter_ = 0;
    // Must be set before the request starts: in state 0 onParseComplete would take the parsed file
    // for a finished save and announce it.
    loadPieceLayoutState_ = 1;
    layoutDocument_ = NewXmlDocument(__FILE__, __LINE__);
    layoutDocument_->setXmlDocumentUser(this);
    if (PixRequest* read = layoutDocument_->newFileReadRequest(fs, path.c_str()))
        read->startRequest();
}

void GameKitFramework1::onParseComplete(PoXmlDocument*, PoXmlElement* root)
{
    FidObjectScope inKit(this);
    // Any state but 0 means a load is running. The root is only noted here, and the work is left
    // to the next loadPieceLayout call, which waits for the flag.
    if (loadPieceLayoutState_ != 0) {
        layoutXml_ = root;
        layoutXmlRead_ = true;
        return;
    }
    // A finished write can bring a new file name, so the directory is listed again.
    scanLayoutDirectory();
    PixGuiManMessageManager* bar = environment_ ? GetGuiManMessageManager(environment_) : nullptr;
    PiTfsFileSystem* fs = environment_ ? GetLocalUserDataFileSystem(environment_) : nullptr;
    if (!bar)
        return;
    std::u16string where = fs && fs->getRoot() ? fs->getRoot() : u"";
    where += layoutFilePath_;
    // The path is cut to 319 characters, which keeps it well below the 556 the finished message
    // can hold.
    if (where.size() > 319)
        where.resize(319);
    PoxHttpQuery args;
    args.setValue(u"fileName", where.c_str(), true);
    WChar text[556] = {};
    DataDrivenSnprintfU(text, std::size(text), GameKitMessage(kSavedToFileMessage), args);
    bar->showMessage(kMessageBarPlain, text);
}

void GameKitFramework1::onXmlDocumentReadError(const WChar* text)
{
    FidObjectScope inKit(this);
    // A failed read also counts as read, but with no root. State 1 sees that pair and ends the
    // load instead of waiting on.
    layoutXml_ = nullptr;
    layoutXmlRead_ = true;
    ZLOG(sLog, 3, u"%llu onXmlDocumentReadError: %s", GameKitUll(doid_), text ? text : u"");
}

void GameKitFramework1::onParseError(const WChar* text, u32 line)
{
    ZLOG(sLog, 3, u"%llu onParseError: %s, line %d", GameKitUll(doid_), text ? text : u"", static_cast<int>(line));
}

// False means the load must not go on; sameZone and sameKit only decide what is offered. A file of
// kit type A in a kit of type B is refused with a message. A file without a kit type is let
// through even when its script differs, with sameKit false. The call also sets layoutVersion_ and
// layoutZoneHeading_, which the position math of state 4 relies on.
bool GameKitFramework1::validatePieceLayout(PoXmlElement* root, bool* sameZone, bool* sameKit)
{
    *sameZone = *sameKit = false;
    if (!activityZone_) {
        ZLOG(sLog, 3, u"%llu was asked to validate piece layout while not in funzone.\n", GameKitUll(doid_));
        return false;
    }
    GameKitLayoutHeader header;
    ReadGameKitLayoutHeader(root, &header);
    layoutVersion_ = header.version;
    layoutZoneHeading_ = 0.0;
    if (header.hasZone) {
        *sameZone = header.zoneDoid == activityZone_->doid();
        if (header.hasZoneHeading)
            layoutZoneHeading_ = header.zoneHeading;
    }
    const std::u16string kitType = GameKitText(gameKitType());
    if (!header.hasKitType) {
        *sameKit = kitType.empty() && header.kitScript == GameKitText(kitScriptName());
        return true;
    }
    if (header.kitType == kitType) {
        *sameKit = true;
        return true;
    }
    if (PixGuiManMessageManager* bar = environment_ ? GetGuiManMessageManager(environment_) : nullptr)
        bar->showMessage(kMessageBarPlain,
                         u"System Message: This layout contains pieces which are incompatible with this funzone.");
    return false;
}

bool GameKitFramework1::pilotPose(Triple* position, FastOri* orientation, double* pitch, double* heading)
{
    const u64 pilot = pilotDoid();
    if (pilot == 0 || !avatarPosition(pilot, position, orientation))
        return false;
    // The measured heading is turned half way round, so 30 becomes 210 before normalizing. Saving
    // and loading both use this method, so the turn cancels out when the two headings are
    // subtracted.
    groundHeadingPitch(*position, *orientation, heading, pitch);
    *heading = Normalize(*heading + 180.0);
    return true;
}

void GameKitFramework1::groundHeadingPitch(const Triple& position, const FastOri& orientation, double* heading,
                                           double* pitch)
{
    // The math call returns pitch before heading, the other way round from this method's own
    // parameters.
    MathRelativePitchHeading(groundFrame(position), orientation, pitch, heading);
    *heading = Normalize(*heading) + 0.0;  // a level pose writes 0, not -0
    *pitch += 0.0;
}

void GameKitFramework1::confirmLoadLayout(bool start, bool relative)
{
    layoutRelative_ = relative;
    if (start) {
        // The clear is only requested here, so state 3 has to wait until the pieces are really
        // gone. Cancelling goes straight to state 0 and clears nothing.
        requestClearLayout();
        loadPieceLayoutState_ = 3;
    } else {
        loadPieceLayoutState_ = 0;
    }
}

void GameKitFramework1::onMessageResponse(u64 id, int button)
{
    FidObjectScope inKit(this);
    // Questions asked by the menu share this callback and get the first look at an answer.
    if (answerMenuQuestion(id, button))
        return;
    // An answer counts only while state 2 waits for one; a late click after the load has moved on
    // does nothing.
    if (id == 0 || loadPieceLayoutState_ != 2)
        return;
    // Buttons are numbered as listed in loadPieceLayout: here 0 is Original, 1 Relative and 2
    // Cancel. The two-button question has Relative at 0, so its start is always relative. Any
    // other number cancels.
    if (id == layoutQuestion3_)
        confirmLoadLayout(button == 0 || button == 1, button == 1);
    else if (id == layoutQuestion2_)
        confirmLoadLayout(button == 0, true);
}

void GameKitFramework1::loadPieceLayout()
{
    FidObjectScope inKit(this);
    PixGuiManMessageManager* bar = environment_ ? GetGuiManMessageManager(environment_) : nullptr;
    const auto tell = [&](const std::u16string& text) {
        if (bar)
            bar->showMessage(kMessageBarPlain, text.c_str());
    };
    switch (loadPieceLayoutState_) {
    case 0:
        // The flag is reset only between loads. Once one wait for a swap node has run out, later
        // waits of the same load end at once instead of costing 450 steps each.
        swapWaitGaveUp_ = false;
        return;
    case 1: {
        if (!layoutXmlRead_)
            return;
        bool sameZone = false, sameKit = false;
        if (!layoutXml_) {
            ZLOG(sLog, 3, u"%llu unable to read layout file.  Aborting piece layout load\n", GameKitUll(doid_));
            loadPieceLayoutState_ = 0;
            return;
        }
        if (!validatePieceLayout(layoutXml_, &sameZone, &sameKit)) {
            loadPieceLayoutState_ = 0;
            return;
        }
        // Set before the question is shown, because onMessageResponse accepts an answer only in
        // state 2.
        loadPieceLayoutState_ = 2;
        layoutSkipped_ = layoutPiecesLoaded_ = 0;
        // 255 marks a file id with no live piece yet; onLayoutPieceAppeared fills the entries in
        // as pieces arrive.
        std::fill(std::begin(layoutComponentRemap_.component), std::end(layoutComponentRemap_.component), 255);
        Triple pilot(0, 0, 0);
        FastOri pilotOri = FastOri::identity();
        double pitch = 0.0, pilotHeading = 0.0;
        layoutHasPilot_ = pilotPose(&pilot, &pilotOri, &pitch, &pilotHeading);
        // The pilot's offset is taken now, while the question is being asked, so walking away
        // during the load does not shift the layout's anchor.
        if (layoutHasPilot_) {
            layoutPilotOffset_ = Minus(pilot, kitPosition_);
            layoutPilotHeading_ = pilotHeading;
            // From version 3 on, the shift in state 4 is done in the kit's axes, so the current
            // offset is brought into them to match the saved relPos. layoutVersion_ was set by the
            // validation above.
            if (layoutVersion_ >= 3)
                FastOri::applyInverse(layoutPilotOffset_, kitOrientation_, &layoutPilotOffset_);
        }
        groundHeadingPitch(kitPosition_, kitOrientation_, &layoutKitHeading_, &pitch);
        GameKitLayoutHeader header;
        ReadGameKitLayoutHeader(layoutXml_, &header);
        layoutSavedPilotOffset_ = header.pilot.relPos;
        layoutSavedPilotHeading_ = header.pilot.heading;
        if (!bar)
            return;
        // Original places are offered only if the zone or the kit matches the file; for any other
        // zone the choice is relative or nothing.
        if (sameZone || sameKit) {
            static const WChar* const buttons[] = {u"Original", u"Relative", u"Cancel"};
            layoutQuestion3_ = bar->showMessage(
                kMessageBarQuestion,
                u"System Message:  Would you like to load the pieces to their original locations, or to positions "
                u"relative to where you are standing now? The existing layout will be cleared.",
                buttons, 3, 0.0, this);
        } else {
            static const WChar* const buttons[] = {u"Relative", u"Cancel"};
            layoutQuestion2_ = bar->showMessage(
                kMessageBarQuestion,
                u"System Message: This layout was saved from a different funzone. It may not be possible to drop all "
                u"the pieces here. We will attempt to load the layout relative to where you are standing. The "
                u"existing layout will be cleared.",
                buttons, 2, 0.0, this);
        }
        return;
    }
    case 2:
        return;
    case 3:
        // Waits for both halves of the clear: dropped pieces gone and swappable ones back at their
        // defaults. Starting sooner would mix old pieces with new ones and match swaps against
        // nodes about to change.
        if (countDroppedPieces() == 0 && allComponentsAtDefault())
            loadPieceLayoutState_ = 4;
        return;
    case 4: {
        bool sameZone = false, sameKit = false;
        // Run again for each element, for sameKit and the version and heading fields it refreshes.
        // The result is not needed, as state 1 already ended the load of an incompatible file.
        validatePieceLayout(layoutXml_, &sameZone, &sameKit);
        layoutSameKit_ = sameKit;
        GameKitLayoutPiece piece;
        std::u16string why;
        // A file holds at most as many pieces as a kit.
        const GameKitLayoutPieceRead read =
            layoutPieceCounter_ < GameKitPieceSlots
                ? ReadGameKitLayoutPiece(layoutXml_, layoutPieceCounter_, kitOrientation_, &piece, &why)
                : GameKitLayoutPieceRead::End;
        // Counted up before the result is looked at, so an element that is skipped is not read
        // again. State 4 is kept on a skip, and the next call takes the next element.
        ++layoutPieceCounter_;
        if (read == GameKitLayoutPieceRead::Bad) {
            ZLOG(sLog, 3, u"%llu loadPieceLayout skipped piece element %u: %s\n", GameKitUll(doid_),
                 layoutPieceCounter_ - 1, why.c_str());
            ++layoutSkipped_;
            return;
        }
        if (read != GameKitLayoutPieceRead::Piece) {
            loadPieceLayoutState_ = 0;
            WChar text[256] = {};
            if (layoutSkipped_ != 0)
                SnprintfU(text, std::size(text), u"System Message: One or more pieces didn't fit in zone.");
            else
                SnprintfU(text, std::size(text), u"Load Layout complete -- %u pieces loaded.", layoutPiecesLoaded_);
            tell(text);
            // The logic comes last because it refers to pieces by their ids in the file, and the
            // table from those to live components is complete only after the last piece. It is
            // given a local copy of that table.
            if (logic_) {
                if (PoXmlElement* logicElement = layoutXml_->searchTreeForXmlElement(u"Logic", 1)) {
                    PixGameLogicUnit* logic = logic_;
                    const GameKitComponentRemap remap = layoutComponentRemap_;
                    FidGuardedCall(logic, [&] { logic->readLayoutXml(logicElement, &remap); });
                }
            }
            return;
        }
        // One-based for the user: the element Piece0 is reported as piece 1.
        const u32 number = layoutPieceCounter_;
        const std::u16string layoutClass = GameKitText(pieceClassPropertiesFromPieceClass(piece.classId.c_str()));
        // The name shown is the class's own if it has one, then the name in the file, then the
        // class id, so a message is never left without a name unless all three are empty.
        std::u16string display = layoutClass.empty() ? std::u16string() : GameKitText(className(layoutClass.c_str(), false));
        if (display.empty())
            display = piece.name.empty() ? piece.classId : piece.name;
        // Swappable pieces belong to fixed nodes, so in a kit that uses a layout they are not
        // moved relative to the pilot.
        if (layoutRelative_ && (piece.droppable || !useLayout_)) {
            Triple p = piece.pos;
            double h = piece.heading;
            // d is how far the pilot's heading differs from the saved one; r leaves out the part
            // that comes from the kit itself being turned. With pilot 90 against 30 and kit 65
            // against 45, d is 60 and r is 40. The piece's heading turns by d, its offset from the
            // pilot by r.
            const double d = layoutPilotHeading_ - layoutSavedPilotHeading_;
            const double r = d - (layoutKitHeading_ - layoutZoneHeading_);
            h = Normalize(h + d);
            // Before version 3 the saved pilot offset is handled in world axes, so the turn is
            // made about the pilot's own up axis.
            if (layoutVersion_ < 3) {
                p = Minus(p, layoutSavedPilotOffset_);
                if (layoutHasPilot_) {
                    Triple pilot(0, 0, 0);
                    FastOri pilotOri = FastOri::identity();
                    avatarPosition(pilotDoid(), &pilot, &pilotOri);
                    p = YawedInFrame(p, pilotOri, r);
                }
                p = Plus(p, layoutPilotOffset_);
            } else {
                // The reader has already rotated the position into world axes, so it is first
                // taken back into the kit's. There the saved pilot is subtracted, the rest turned
                // and the present pilot added: with r 0, a piece at 5 saved with the pilot at 2
                // lands at 13 for a pilot now at 10 on the same axis.
                Triple local(0, 0, 0);
                FastOri::applyInverse(p, kitOrientation_, &local);
                local = Minus(local, layoutSavedPilotOffset_);
                if (layoutHasPilot_)
                    local = Yawed(local, Normalize(r));
                local = Plus(local, layoutPilotOffset_);
                FastOri::apply(local, kitOrientation_, &p);
            }
            piece.pos = p;
            piece.heading = h;
        } else if (!layoutRelative_ && piece.droppable && layoutVersion_ >= 3) {
            // At the original places the reader has already turned the position with the kit, and
            // the heading must follow: a piece at 45 in a kit saved at 90 and now at 120 gets 75.
            piece.heading = Normalize(piece.heading + layoutKitHeading_ - layoutZoneHeading_);
        }
        u64 best = 0;
        // The saved poid need not be the one to use now, so one of the same class is picked. False
        // means that none is to be had, and the piece is skipped further down.
        const bool owned = pickBestPoidFromEpobManager(piece.classId.c_str(), &best);
        if (owned && best != piece.poid) {
            ZLOG(sLog, 4, u"%llu loadPieceLayout( %s ) switching poid from %llu to %llu\n", GameKitUll(doid_),
                 display.c_str(), GameKitUll(piece.poid), GameKitUll(best));
            piece.poid = best;
            // The script goes with the poid, so it is replaced too; if none is found for the new
            // poid, the file's script stays.
            const std::u16string script = GameKitText(scriptForPoid(best, piece.classId.c_str(), kNoComponent));
            if (!script.empty() && script != piece.scriptId) {
                ZLOG(sLog, 4, u"%llu loadPieceLayout changing script from %s to %s to match poid %llu",
                     GameKitUll(doid_), piece.scriptId.c_str(), script.c_str(), GameKitUll(best));
                piece.scriptId = script;
            }
        }
        // Measured from the kit after any relative shift; exactly 2000 is already out. This comes
        // before the ownership check, so a piece failing both is reported as not fitting.
        if (Length(piece.pos) >= kOutOfZoneDistance) {
            ZLOG(sLog, 4, u"%llu loadPieceLayout( %s ) skipped piece which was outside of zone\n", GameKitUll(doid_),
                 display.c_str());
            ++layoutSkipped_;
            tell(FormatMessage(u"Piece %u (%s) doesn't fit in zone, skipping...", number, display));
            return;
        }
        if (!owned) {
            ZLOG(sLog, 4, u"%llu loadPieceLayout( %s ) skipped piece to no longer owning poid %llu or an equivalent\n",
                 GameKitUll(doid_), display.c_str(), GameKitUll(piece.poid));
            ++layoutSkipped_;
            tell(FormatMessage(u"Piece %u (%s) not currently in your possession, skipping...", number, display));
            return;
        }
        Triple position = Plus(kitPosition_, piece.pos);
        if (piece.droppable) {
            // The drop point is raised by 0.5 along the local up direction, except in a frozen
            // layout, where the piece goes exactly where it was saved.
            if (!freezeLayout_)
                position.addScaled(groundUp(position), kDropRaise);
            // Tests the raised point, the one that is really passed to the drop.
            if (!positionInActivityZone(position)) {
                ++layoutSkipped_;
                tell(FormatMessage(u"Piece %u (%s) does not fit in this location, skipping...", number, display));
                return;
            }
            dropPieceCommon(position, piece.heading, piece.classId.c_str(), piece.scriptId.c_str(), piece.poid, true, 0,
                            u"TakeDropSoundFromClass", freezeLayout_);
            // These fields are what onLayoutPieceAppeared works from: the class to wait for and
            // the file id to map. The cast to u8 loses nothing, as the reader allows only 16 to
            // 126 and 255.
            layoutWantedClass_ = GetStringId(piece.classId.c_str());
            layoutPendingFileId_ = static_cast<u8>(piece.id);
            layoutWaitStart_ = currentStep();
            loadPieceLayoutState_ = 6;
            return;
        }
        // Another kit need not have the same nodes, so swappable pieces are passed over without a
        // message and without counting as skipped.
        if (!sameKit)
            return;
        // The file's parent id is translated to the component created in this load: if file id 20
        // came back as 31, the node is looked for under 31. A parent not yet mapped gives 255.
        const u32 parent = piece.parentId < 256 ? layoutComponentRemap_.component[piece.parentId] : kNoComponent;
        const u32 slot = findNearestPiece(position, kSwapSearchDistance, piece.layoutClassId.c_str(), parent,
                                          piece.parentNodeIndex);
        if (slot < GameKitPieceSlots) {
            const std::u16string current = GameKitText(pieceRecords_.pieces[slot].pieceClass);
            // The node already holds the wanted class, so there is nothing to swap and the next
            // call goes on.
            if (current == piece.classId)
                return;
            ZLOG(sLog, 4, u"%llu loadLayout is swapping in a %s to replace a %s at index %d", GameKitUll(doid_),
                 piece.classId.c_str(), current.c_str(), static_cast<int>(slot));
            // The wait is set up before the request goes out, so that an answer arriving during
            // the call already finds state 6.
            layoutWantedClass_ = GetStringId(piece.classId.c_str());
            layoutPendingFileId_ = static_cast<u8>(piece.id);
            layoutWaitStart_ = currentStep();
            loadPieceLayoutState_ = 6;
            sendSwapRequest(slot + GameKitFirstPieceBlockId, piece.classId.c_str(), piece.scriptId.c_str(), piece.poid);
            return;
        }
        ZLOG(sLog, 4, u"%llu loadLayout tried to load a (%s) in a position with no matching piece\n",
             GameKitUll(doid_), piece.classId.c_str());
        // The node may belong to a piece that has not appeared yet. The element is copied into
        // swapWait_ because the local piece is gone by the next call.
        swapWait_.start = currentStep();
        swapWait_.piece = piece;
        swapWait_.position = position;
        swapWait_.parent = parent;
        loadPieceLayoutState_ = 5;
        return;
    }
    case 5: {
        // With a start at step 1000 the search is repeated up to and including step 1450, and step
        // 1451 gives up.
        if (!swapWaitGaveUp_ && currentStep() <= swapWait_.start + kSwapWaitSteps) {
            const GameKitLayoutPiece& piece = swapWait_.piece;
            const u32 slot = findNearestPiece(swapWait_.position, kSwapRetryDistance, piece.layoutClassId.c_str(),
                                              swapWait_.parent, piece.parentNodeIndex);
            if (slot >= GameKitPieceSlots)
                return;
            if (GameKitText(pieceRecords_.pieces[slot].pieceClass) == piece.classId) {
                loadPieceLayoutState_ = 4;
                return;
            }
            layoutWantedClass_ = GetStringId(piece.classId.c_str());
            layoutPendingFileId_ = static_cast<u8>(piece.id);
            layoutWaitStart_ = currentStep();
            loadPieceLayoutState_ = 6;
            sendSwapRequest(slot + GameKitFirstPieceBlockId, piece.classId.c_str(), piece.scriptId.c_str(), piece.poid);
            return;
        }
        ++layoutSkipped_;
        // Remembered until state 0, so the remaining pieces of this load do not wait for their
        // nodes.
        swapWaitGaveUp_ = true;
        ZLOG(sLog, 4, u"%llu gave up waiting for swap node to appear, moving to next piece in layout\n",
             GameKitUll(doid_));
        loadPieceLayoutState_ = 4;
        return;
    }
    case 6:
        // A request that is refused or lost brings no piece, so the wait is limited. Giving up
        // counts the piece as skipped and moves on to the next element.
        if (currentStep() > layoutWaitStart_ + kPieceWaitSteps) {
            ZLOG(sLog, 3, u"%llu gave up waiting for a %s to appear, moving to next piece in layout\n",
                 GameKitUll(doid_), GameKitText(layoutWantedClass_).c_str());
            ++layoutSkipped_;
            loadPieceLayoutState_ = 4;
        }
        return;
    default:
        ZLOG(sLog, 3, u"%llu loadPieceLayoutState_ unknown\n", GameKitUll(doid_));
        loadPieceLayoutState_ = 0;
        return;
    }
}

void GameKitFramework1::onLayoutPieceAppeared(u32 componentId)
{
    // Only the decorating user's clone in state 6 is waiting for a piece; appearances at other
    // times, such as an ordinary drop, are left alone.
    if (diraType_ != GameKitClob || loadPieceLayoutState_ != 6 || componentId < GameKitFirstPieceBlockId ||
        componentId > GameKitLastPieceBlockId)
        return;
    const u32 slot = componentId - GameKitFirstPieceBlockId;
    if (isReferenceComponent(slot))
        return;
    const std::u16string cls = GameKitText(pieceRecords_.pieces[slot].pieceClass);
    // The class alone decides the match; neither poid nor position is compared.
    if (cls == GameKitText(layoutWantedClass_)) {
        loadPieceLayoutState_ = 4;
        ZLOG(sLog, 4, u"%llu Load Layout informed of anticipated piece idx %d (%s) ", GameKitUll(doid_),
             static_cast<int>(componentId), cls.c_str());
        // Later elements find their parent through this entry, and the logic uses the table at the
        // end.
        layoutComponentRemap_.component[layoutPendingFileId_] = static_cast<u8>(componentId);
        ++layoutPiecesLoaded_;
    } else {
        // Another piece does not end the wait: state 6 goes on until the right class appears or
        // the time runs out.
        ZLOG(sLog, 4, u"%llu was informed of piece idx %d (%s) while waiting for a %s", GameKitUll(doid_),
             static_cast<int>(componentId), cls.c_str(), GameKitText(layoutWantedClass_).c_str());
    }
}

// Clearing and freezing on the source of truth.

// The log line of a clear or freeze request and its decorate check; false when refused.
static bool MayChangeLayout(GameKitFramework1* kit, const WChar* handler, u64 requester)
{
    const unsigned long long owner = GameKitUll(kit->ownerDoid());
    // The text speaks of clearPieceLayout for freeze requests as well; the handler name in front
    // tells the two apart.
    ZLOG(sLog, 4, u"%s: clearPieceLayout requested by avoid %llu for GK owned by %llu", handler, GameKitUll(requester),
         owner);
    if (kit->playerCanManipulate(requester))
        return true;
    ZLOG(sLog, 3, u"%s: clearPieceLayout requested by avoid %llu for GK owned by %llu refused by canDecorate check",
         handler, GameKitUll(requester), owner);
    return false;
}

void GameKitFramework1::handleClearLayout(u64 requester, const GameKitFrameworkDeve&)
{
    // Swappable pieces are reverted too, as state 3 of a load goes on only when all components are
    // at their defaults.
    if (MayChangeLayout(this, u"handleClearLayout", requester))
        clearPieceLayout(true);
}

void GameKitFramework1::handleFreezeLayout(u64 requester, const GameKitFrameworkDeve&)
{
    if (!MayChangeLayout(this, u"handleFreezeLayout", requester))
        return;
    // A request flips the flag and does not carry a wanted value, so two in a row cancel out.
    freezeLayout_ = !freezeLayout_;
    // The record mirrors the field and is flagged as changed; the two have to be kept in step.
    records_.std.freezeLayout = freezeLayout_ ? 1 : 0;
    records_.flagStd(true, this);
}

void GameKitFramework1::clearPieceLayout(bool revertSwappables)
{
    ZLOG(sLog, 4, u"%llu Beginning clearPieceLayout", GameKitUll(doid_));
    for (u32 s = 0; s < GameKitPieceSlots; ++s) {
        if (!pieces_[s] || isReferenceComponent(s))
            continue;
        const u32 component = s + GameKitFirstPieceBlockId;
        // Read before the piece is picked up or restored, since either may change the record and
        // the claim is released only at the end.
        const u64 poid = pieceRecords_.pieces[s].piecePoid;
        const int index = static_cast<int>(s);
        const int c = static_cast<int>(component);
        ZLOG(sLog, 5, u"%llu clearPieceLayout (index %d, component %d)", GameKitUll(doid_), index, c);
        ZLOG(sLog, 5, u"%llu clearPieceLayout (index %d, component %d) poid %llu", GameKitUll(doid_), index, c,
             GameKitUll(poid));
        const std::u16string pieceClass = GameKitText(pieceRecords_.pieces[s].pieceClass);
        const std::u16string layoutClass = GameKitText(pieceClassPropertiesFromPieceClass(pieceClass.c_str()));
        ZLOG(sLog, 5, u"%llu clearPieceLayout (index %d, component %d) poid %llu class '%s'", GameKitUll(doid_), index,
             c, GameKitUll(poid), layoutClass.c_str());
        if (layoutClass.empty())
            ZLOG(sLog, 3, u"%llu Piece index %d (%s) found with missing layoutClass\n", GameKitUll(doid_), index,
                 pieceClass.c_str());
        // A piece without a known layout class is treated as droppable and picked up, so it cannot
        // stay behind and block a clear.
        if (layoutClass.empty() || layoutClassDroppable(layoutClass.c_str())) {
            ZLOG(sLog, 5, u"%llu clearPieceLayout (index %d, component %d) poid %llu class '%s' clearing droppable",
                 GameKitUll(doid_), index, c, GameKitUll(poid), layoutClass.c_str());
            pickUpComponent(component);
        } else if (revertSwappables) {
            ZLOG(sLog, 5, u"%llu clearPieceLayout (index %d, component %d) poid %llu class '%s' reverting swappable",
                 GameKitUll(doid_), index, c, GameKitUll(poid), layoutClass.c_str());
            // Takes the slot index, while pickUpComponent above takes the component id; both are
            // plain numbers, so mixing them up would hit another piece without an error.
            restoreComponentDefault(s);
        }
        ZLOG(sLog, 5, u"%llu clearPieceLayout (index %d, component %d) poid %llu class '%s' maybe releasing poid",
             GameKitUll(doid_), index, c, GameKitUll(poid), layoutClass.c_str());
        // A poid of 0 means the piece holds no claim to give back.
        if (poid != 0)
            releaseDeployedClaim(poid);
    }
}
