// The lab zone's override windows: "Change the Model", "Pick materials" and "Change the textures",
// their buttons, the file browser, and the rewrite of the lab zone's piece class script with the
// same change applied to the running "PIECE_CLASSES" table.
#include "GameKit/GameKitFramework1.h"

#include "GameKit/GameKitLog.h"
#include "GameKit/GameKitText.h"
#include "EventApi/PiEventQueue.h"
#include "Script/PixScriptEngine.h"
#include "Tbuf/PoTbufChain.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <cstdlib>

static LogFacilityHandle sLog(u"GameKit");

namespace {

constexpr u32 kMessageBarPlain = 2;
constexpr u32 kMaxOverrideMaterials = 10;
// writeOverrideScript looks for "../Resources" in the file's name and writes nothing without it,
// so this path has to keep that beginning.
constexpr const WChar* kLabZoneScript = u"../Resources/gamekit/LabZoneGameKit.zs";
constexpr const WChar* kMalformed =
    u"Warning: file %s is malformed. Reload All Assets will not work. You can try again after using Reset All "
    u"Overrides in the This Place Menu.";
constexpr const WChar* kNotWritable =
    u"Error: file %s is not writable. Reload All Assets will not work. You can try again after using Reset All "
    u"Overrides in the This Place Menu, or manually setting the file writable.";
constexpr const WChar* kOverLimit =
    u"Warning: you've passed the override buffer limit. Please Reset All Overrides from the This Place menu and try "
    u"again.";
constexpr const WChar* kNotBelowRoot = u"Error: Please choose a file inside the program's folder.";

// A texture box with its settings key and the words of its too-long messages.
struct TextureBox
{
    const WChar* box;
    const char* key;
    const WChar* logWords;
    const WChar* message;
};
// The order is fixed by the browse targets: target 1 is color, 2 opacity, 3 cutout, each used as
// index target - 1. The box ids have to match those made in showMaterialWindow, and the keys those
// read in overrideMaterialList.
constexpr TextureBox kTextureBoxes[] = {
    {u"colorFilebox", "colormap", u"colormap texture path",
     u"Path to colormap texture is too long. Please shorten the path to 125 characters or below and try again."},
    {u"opacityFilebox", "opacitymap", u"opacity texture path",
     u"Path to opacity texture is too long. Please shorten the path to 125 characters or below and try again."},
    {u"cutoutFilebox", "cutoutmap", u"cutout texture path",
     u"Path to cutout texture is too long. Please shorten the path to 125 characters or below and try again."},
};

// A drop-down of the material window. The position of a text in texts is the number stored under
// key, so "Blended" in the draw modes is stored as 2; reordering the texts changes the meaning of
// scripts already written.
struct Choice
{
    const WChar* id;
    const WChar* label;
    int labelRect[4];
    int x, y, width;
    std::initializer_list<const WChar*> texts;
    int selected;
    const char* key;
};

// Code below uses fixed positions: entries 0 to 2 are stored for every material, entry 3 decides
// whether there is animation at all, and entry 4 is stored with it. Insert or move an entry only
// together with buildMaterialEntry and showMaterialWindow.
const Choice kChoices[] = {
    {u"twoSided", u"Two Sided:", {20, 140, 90, 160}, 90, 140, 50, {u"no", u"yes"}, 0, "twosided"},
    {u"lit", u"Affected by Light:", {170, 140, 280, 160}, 280, 140, 50, {u"no", u"yes"}, 1, "lit"},
    {u"drawMode", u"Draw Mode:", {90, 165, 180, 180}, 170, 160, 100,
     {u"Default", u"Opaque", u"Blended", u"Filter", u"ChromaKey", u"Additive"}, 0, "drawmode"},
    {u"animType", u"Type:", {115, 220, 180, 240}, 160, 220, 100,
     {u"None", u"Scrolling", u"One Strip", u"All Strips", u"Random Strips", u"Brownian Motion", u"Random Frame",
      u"Swaying", u"Frame Loop"},
     0, "animtype"},
    {u"animLoop", u"Direction:", {90, 240, 180, 260}, 160, 240, 100, {u"Forward", u"Reverse", u"Alternating"}, 0,
     "animloop"},
};

// The animation number boxes: integers or reals.
struct NumberBox
{
    const WChar* id;
    const WChar* label;
    int labelLeft, top;
    const char* key;
    // Chooses both the parser and the stored type: "2.5" is stored as 2.5 when set and as 2 when
    // not.
    bool real;
};
// These boxes are read only when an animation type is chosen. A box left empty stores no key, and
// overrideMaterialList later reads the absent key as 0.
constexpr NumberBox kNumberBoxes[] = {
    {u"animFramesBox", u"Number of Frames:", 35, 285, "numframes", false},
    {u"animStripsBox", u"Number of Strips:", 45, 305, "numstrips", false},
    {u"animSpeed", u"Speed:", 105, 325, "animspeed", true},
    {u"animAngle", u"Angle:", 107, 345, "animarg", true},
    {u"animInset", u"Inset:", 110, 365, "animarg2", true},
};

bool IsEmptyText(const WChar* text)
{
    return !text || !*text;
}

size_t TextLength(const WChar* text)
{
    return text ? std::char_traits<char16_t>::length(text) : 0;
}

// A box's number as the window reads it: the text as 8-bit characters, at most 10 bytes, leading
// blanks skipped, then an optionally signed decimal number; 0 when it does not start with one.
double BoxNumber(const WChar* text, bool real)
{
    // The eleventh byte stays zero as the terminator, so "12345678901" is read as 1234567890. A
    // character above 255 becomes '?', which ends the number there. A real also accepts an
    // exponent: "1e3" gives 1000, but 1 as an integer.
    char bytes[11] = {};
    for (size_t i = 0; text && i < 10 && text[i]; ++i)
        bytes[i] = text[i] < 0x100 ? static_cast<char>(text[i]) : '?';
    return real ? std::strtod(bytes, nullptr) : static_cast<double>(std::strtol(bytes, nullptr, 10));
}

// The format has to hold exactly one %s, since the text is the single argument passed.
std::u16string Formatted(const WChar* format, const WChar* text)
{
    WChar buffer[700];
    SnprintfU(buffer, std::size(buffer), format, text);
    return buffer;
}

// The file name from "Resources" on, as the messages name it.
std::u16string FromResources(const std::u16string& name)
{
    // "C:/Game/Resources/a.zs" is shown as "Resources/a.zs"; a name without that word is shown
    // whole.
    const size_t at = name.find(u"Resources");
    return at == std::u16string::npos ? name : name.substr(at);
}

// The log line of a rewrite refused as malformed; null for the other results.
const WChar* MalformedLog(GameKitOverrideRewrite result)
{
    static const std::pair<GameKitOverrideRewrite, const WChar*> lines[] = {
        {GameKitOverrideRewrite::ClassNotFound, u"GameKitFramework1::onReadComplete -- cannot find piececlass in file %s"},
        {GameKitOverrideRewrite::Malformed1, u"GameKitFramework1::onReadComplete -- file %s is malformed 1"},
        {GameKitOverrideRewrite::Malformed2, u"GameKitFramework1::onReadComplete -- file %s is malformed 2"},
        {GameKitOverrideRewrite::Malformed3, u"GameKitFramework1::onReadComplete -- file %s is malformed 3"},
        {GameKitOverrideRewrite::Malformed4, u"GameKitFramework1::onReadComplete -- file %s is malformed 4"},
        {GameKitOverrideRewrite::BadPath,
         u"GameKitFramework1::onReadComplete -- a path in file %s cannot be written as a literal"},
    };
    // applyOverrideRewrite takes null to mean that the result needs no malformed warning. A new
    // refusal code that should warn the user has to be added to the table, and its line takes one
    // %s for the file name.
    for (const auto& [r, line] : lines)
        if (r == result)
            return line;
    return nullptr;
}

int TableInt(PixScriptEngine* engine, const ScriptValue& table, const char* key)
{
    const ScriptValue v = engine->getTableValue(table, ScriptValue(key));
    // A key that is absent or holds no number counts as 0, and a fraction is cut toward zero, so
    // 2.9 gives 2.
    return v.isNumber() ? static_cast<int>(static_cast<double>(v)) : 0;
}

double TableReal(PixScriptEngine* engine, const ScriptValue& table, const char* key)
{
    const ScriptValue v = engine->getTableValue(table, ScriptValue(key));
    return v.isNumber() ? static_cast<double>(v) : 0.0;
}

}  // namespace

PixGamePiece* GameKitFramework1::overridePiece() const
{
    // The state keeps a slot index, not a pointer, because file and dialog requests finish later:
    // each step looks up what the slot holds at that moment. Callers have to handle null.
    return overrides_.pieceIndex < GameKitPieceSlots ? pieces_[overrides_.pieceIndex] : nullptr;
}

void GameKitFramework1::showOverrideMessage(const WChar* text)
{
    // Without an environment or a message bar the text is dropped, so callers also log what went
    // wrong.
    if (PixGuiManMessageManager* bar = environment_ ? GetGuiManMessageManager(environment_) : nullptr)
        bar->showMessage(kMessageBarPlain, text);
}

PixGameKitFormWindow* GameKitFramework1::newOverrideWindow(const int* rows, int rowCount, int x, int y,
                                                           const WChar* title, const WChar* status)
{
    // Returns null when there is no control panel or it gives no window; the show methods then
    // return with their window pointer still null, and the next call tries again.
    PixGameKitControlPanel* panel = controlPanel();
    PixGameKitFormWindow* window = panel ? panel->newFormWindowFor(this, this) : nullptr;
    if (!window) {
        ZLOG(sLog, 3, u"%llu no window for '%s'\n", GameKitUll(doid_), title);
        return nullptr;
    }
    static const int columns[] = {3, 350, 3};
    static const int narrow[] = {3, 250, 3};
    // The narrow middle column is picked by the row heights: {3, 75, 3}, the material list, gets
    // 250, while {3, 405, 3} gets 350. Changing the 75 in showMaterialListWindow would also widen
    // that window.
    window->setGrid(rowCount, rows, 3, rowCount == 3 && rows[1] == 75 ? narrow : columns);
    window->setPositionAndTitle(x, y, title);
    window->setFont(u"Myriad Roman", 19845, 15, 1);
    window->setStatusText(status);
    return window;
}

void GameKitFramework1::closeOverrideWindow(PixGameKitFormWindow** window)
{
    // The caller's pointer is cleared before the release, so code reached from the release already
    // finds no window, and the next show method builds a new one.
    if (PixGameKitFormWindow* w = *window) {
        *window = nullptr;
        w->release();
    }
}

void GameKitFramework1::showModelWindow(u32 pieceIndex)
{
    FidObjectScope inKit(this);
    overrides_.pieceIndex = pieceIndex;
    // The window is built once and afterwards just hidden and shown, so a typed path survives
    // closing it. The piece index above is updated on every call, so Update acts on the piece
    // asked for last.
    if (!overrides_.modelWindow) {
        int width = 0, height = 0;
        if (PixGameKitControlPanel* panel = controlPanel())
            panel->viewportSize(&width, &height);
        static const int rows[] = {3, 20, 45, 3};
        PixGameKitFormWindow* w = newOverrideWindow(rows, 4, width / 2, height / 2, u"Change the Model",
                                                    u"Please choose a .model file");
        if (!w)
            return;
        // The ids given here are the strings that onFormButtonLeftClick and updateModelOverride
        // look for; a renamed id leaves its control without effect.
        w->addEditBox(u"modelfile", 20, 10, 290, 20);
        w->addButton(u"browse", u"browse", 310, 10, 35, 15);
        w->addButton(u"setTextures", u"Textures", 105, 40, 50, 15);
        w->addButton(u"update", u"Update", 155, 40, 45, 15);
        w->addButton(u"closewindow", u"Close", 200, 40, 30, 15);
        overrides_.modelWindow = w;
    }
    overrides_.modelWindow->setVisible(true);
}

void GameKitFramework1::showMaterialListWindow(u32 pieceIndex)
{
    FidObjectScope inKit(this);
    overrides_.pieceIndex = pieceIndex;
    PixGamePiece* piece = overridePiece();
    // Without a piece the count is 0, which leads to an empty list and not to an error.
    overrides_.materialCount = piece ? piece->modelMaterialCount() : 0;
    // Exactly 10 materials are still accepted. The refusal comes before the model id is changed or
    // a window closed, so windows already open stay as they are.
    if (overrides_.materialCount > kMaxOverrideMaterials) {
        WChar text[200];
        SnprintfU(text, std::size(text), u"Error: Cannot update material settings. Your model has %d textures. (Max is %d)",
                  static_cast<int>(overrides_.materialCount), static_cast<int>(kMaxOverrideMaterials));
        showOverrideMessage(text);
        return;
    }
    const StringId model = piece ? piece->shownModelName() : StringId();
    // Both windows show material names of one model, so they are rebuilt when the piece shows
    // another. On first use the stored id is null and there is nothing to close.
    if (!overrides_.modelId.isNull() && model != overrides_.modelId) {
        closeOverrideWindow(&overrides_.materialListWindow);
        closeOverrideWindow(&overrides_.materialWindow);
    }
    overrides_.modelId = model;
    if (!overrides_.materialListWindow) {
        int width = 0, height = 0;
        if (PixGameKitControlPanel* panel = controlPanel())
            panel->viewportSize(&width, &height);
        static const int rows[] = {3, 75, 3};
        PixGameKitFormWindow* w = newOverrideWindow(rows, 3, width / 2, height / 2 + 100, u"Pick materials",
                                                    u"Choose a material to edit");
        if (!w)
            return;
        const int count = static_cast<int>(overrides_.materialCount);
        w->addListBox(u"materialList", 20, 10, 200, 20, 20 * (count + 1));
        // Entries are added in material order because the selected position is later used as the
        // material index. The piece needs no test here: without one the count is 0 and the loop
        // does not run.
        for (u32 m = 0; m < overrides_.materialCount; ++m)
            w->addListEntry(u"materialList", GameKitText(piece->modelMaterialName(m)).c_str());
        if (count > 0)
            w->selectListEntry(u"materialList", 0);
        w->addButton(u"editmat", u"Edit Material", 80, 50, 60, 15);
        w->addButton(u"closematlist", u"Close", 140, 50, 30, 15);
        overrides_.materialListWindow = w;
    }
    overrides_.materialListWindow->setVisible(true);
}

void GameKitFramework1::showMaterialWindow(u32 pieceIndex, u32 materialIndex)
{
    FidObjectScope inKit(this);
    overrides_.pieceIndex = pieceIndex;
    PixGamePiece* piece = overridePiece();
    const StringId model = piece ? piece->shownModelName() : StringId();
    // A different model or material gets a fresh window, so that values typed for one material are
    // not submitted for another. Asking again for the same material brings back the window with
    // what was typed.
    if ((!overrides_.modelId.isNull() && model != overrides_.modelId) || materialIndex != overrides_.materialIndex)
        closeOverrideWindow(&overrides_.materialWindow);
    overrides_.modelId = model;
    overrides_.materialIndex = materialIndex;
    // A new window starts with empty boxes and the default choices; the values already in the
    // class entry are not loaded. Update builds its entry from what the window shows.
    if (!overrides_.materialWindow) {
        int width = 0, height = 0;
        if (PixGameKitControlPanel* panel = controlPanel())
            panel->viewportSize(&width, &height);
        static const int rows[] = {3, 405, 3};
        const std::u16string name = piece ? GameKitText(piece->modelMaterialName(materialIndex)) : std::u16string();
        PixGameKitFormWindow* w =
            newOverrideWindow(rows, 3, width / 2 - 370, 20, u"Change the textures", name.c_str());
        if (!w)
            return;
        // Each group is 40 high, with the label at top and the box 20 below. The button ids have
        // to be the stems color, opacity and cutout plus "Browse" or "Clear", since
        // onFormButtonLeftClick rebuilds them that way.
        static const struct
        {
            const WChar *label, *box, *browse, *clear;
            int top;
        } maps[] = {{u"colormap", u"colorFilebox", u"colorBrowse", u"colorClear", 0},
                    {u"opacity", u"opacityFilebox", u"opacityBrowse", u"opacityClear", 40},
                    {u"cutout", u"cutoutFilebox", u"cutoutBrowse", u"cutoutClear", 80}};
        for (const auto& m : maps) {
            w->addLabel(20, m.top, 260, m.top + 20, m.label);
            w->addEditBox(m.box, 20, m.top + 20, 290, 20);
            w->addButton(m.browse, u"browse", 310, m.top + 20, 35, 15);
            w->addButton(m.clear, u"clear", 310, m.top + 35, 35, 15);
        }
        for (const Choice& c : kChoices) {
            // Comparing pointers is enough, as c runs over the same array. The heading is added
            // once, just before the animation type.
            if (c.id == kChoices[3].id)
                w->addLabel(110, 200, 280, 220, u"Animation Properties");
            w->addLabel(c.labelRect[0], c.labelRect[1], c.labelRect[2], c.labelRect[3], c.label);
            // The values are 0, 1, 2 and so on, so the number read back from the box is the text's
            // position: "yes" gives 1.
            std::vector<int> values;
            for (size_t v = 0; v < c.texts.size(); ++v)
                values.push_back(static_cast<int>(v));
            w->addChoiceBox(c.id, c.x, c.y, c.width, static_cast<int>(c.texts.size()), c.texts.begin(), values.data(),
                            c.selected);
        }
        for (const NumberBox& b : kNumberBoxes) {
            w->addLabel(b.labelLeft, b.top, 180, b.top + 15, b.label);
            w->addEditBox(b.id, 160, b.top, 100, 15);
        }
        w->addButton(u"texsubmit", u"Update", 145, 390, 35, 15);
        w->addButton(u"texclosewindow", u"Close", 180, 390, 35, 15);
        overrides_.materialWindow = w;
    }
    overrides_.materialWindow->setVisible(true);
}

void GameKitFramework1::closeOverrideWindows()
{
    FidObjectScope inKit(this);
    closeOverrideWindow(&overrides_.materialWindow);
    closeOverrideWindow(&overrides_.materialListWindow);
    closeOverrideWindow(&overrides_.modelWindow);
}

void GameKitFramework1::browseForFile(bool model, int target)
{
    FidObjectScope inKit(this);
    // One file dialog at a time: a second browse click is ignored until the first request
    // completes or is cancelled, because the target and kind below are stored once for both.
    if (overrides_.fileNameRequest)
        return;
    ZLOG(sLog, 3, u"GameKitFramework1::browseForFile");
    PixUiFileNameRequest* request = NewWin32UiFileNameRequest();
    if (!request)
        return;
    // Everything the completion needs is stored before the request starts. Both Update paths set
    // overridingModel again before they start a read, so browsing does not decide which rewrite
    // runs.
    overrides_.fileNameRequest = request;
    overrides_.browseTarget = target;
    overrides_.overridingModel = model;
    if (model) {
        request->setFilter(StringId(u"*.model"));
        request->setDefaultExtension(StringId(u".model"));
    } else {
        request->setFilter(StringId(u"*.jpg;*.png;*.dds"));
    }
    request->setFilePurpose(UiFileNameRequestFilePurposeRead);
    request->setUiFileNameRequestUser(this);
    request->setEventQueue(DefaultEventQueue());
    request->setDialogTitle(StringId(model ? u"Select .model file" : u"Select a texture file"));
    request->request()->startRequest();
}

void GameKitFramework1::onFileNameRequestCompleted(const WChar* path)
{
    FidObjectScope inKit(this);
    // Cleared before anything else, so that browsing works again even when no path came back; an
    // empty path leaves the box as it was.
    overrides_.fileNameRequest = nullptr;
    ZLOG(sLog, 3, u"GameKitFramework1::onFileNameRequestCompleted: %s", path ? path : u"");
    if (IsEmptyText(path))
        return;
    if (overrides_.overridingModel) {
        if (overrides_.modelWindow)
            overrides_.modelWindow->setText(u"modelfile", path);
        return;
    }
    // The window can have been released while the dialog was open, and the target has to be within
    // 1 to 3 before it is used as an index: target 2 fills "opacityFilebox".
    if (overrides_.browseTarget < 1 || overrides_.browseTarget > 3 || !overrides_.materialWindow)
        return;
    overrides_.materialWindow->setText(kTextureBoxes[overrides_.browseTarget - 1].box, path);
}

void GameKitFramework1::onFormButtonLeftClick(const WChar* id)
{
    FidObjectScope inKit(this);
    if (!id)
        return;
    const std::u16string button = id;
    PixGameKitFormWindow* model = overrides_.modelWindow;
    PixGameKitFormWindow* list = overrides_.materialListWindow;
    PixGameKitFormWindow* material = overrides_.materialWindow;
    // All three windows report here with nothing but a button id, so ids have to be unique across
    // them. Testing the window in each branch is also what lets the update methods use its pointer
    // without a test.
    if (model && button == u"closewindow") {
        model->setVisible(false);
    } else if (model && button == u"browse") {
        browseForFile(true, 0);
    } else if (model && button == u"update") {
        updateModelOverride();
    } else if (model && button == u"setTextures") {
        showMaterialListWindow(overrides_.pieceIndex);
    } else if (list && button == u"editmat") {
        const int selected = list->selectedListEntry(u"materialList");
        // A negative position means that no entry is selected, and casting it to unsigned would
        // give a huge material index.
        if (selected >= 0)
            showMaterialWindow(overrides_.pieceIndex, static_cast<u32>(selected));
    } else if (material && button == u"texsubmit") {
        updateMaterialOverride();
    } else if (list && button == u"closematlist") {
        // Close hides the window and does not release it, so its contents are kept for the next
        // time.
        list->setVisible(false);
    } else if (material && button == u"texclosewindow") {
        material->setVisible(false);
    } else if (material) {
        for (int target = 1; target <= 3; ++target) {
            const std::u16string stem = target == 1 ? u"color" : target == 2 ? u"opacity" : u"cutout";
            if (button == stem + u"Browse")
                browseForFile(false, target);
            else if (button == stem + u"Clear")
                material->setText(kTextureBoxes[target - 1].box, u"");
        }
    }
}

void GameKitFramework1::updateModelOverride()
{
    overrides_.overridingModel = true;
    const WChar* typed = overrides_.modelWindow->text(u"modelfile");
    // The limit is applied twice: here to the path as typed, and below to its "../" form. Either
    // refusal returns before a read starts and leaves the windows open.
    if (TextLength(typed) > GameKitOverridePathLimit) {
        ZLOG(sLog, 3, u"GameKitFramework1::onGuiElementButtonLeftClick -- path is longer than 125 characters");
        showOverrideMessage(u"Path to the model file is too long. Please shorten the path to 125 characters or below "
                            u"and try again.");
        return;
    }
    // The previous choice is dropped first, so an empty box starts no read and cannot reuse an
    // older path.
    overrides_.modelOverride.clear();
    if (!IsEmptyText(typed)) {
        switch (GameKitRootRelativePath(typed, ZamtaRootPath(), &overrides_.modelOverride)) {
        case GameKitChosenPath::Ok:
            break;
        case GameKitChosenPath::TooLong:
            ZLOG(sLog, 3, u"GameKitFramework1::onGuiElementButtonLeftClick -- path is longer than 125 characters");
            showOverrideMessage(u"Path to the model file is too long. Please shorten the path to 125 characters or "
                                u"below and try again.");
            return;
        case GameKitChosenPath::NotBelowRoot:
            ZLOG(sLog, 3, u"GameKitFramework1::onGuiElementButtonLeftClick -- %s is not below the program's root",
                 typed);
            showOverrideMessage(kNotBelowRoot);
            return;
        }
    }
    if (!overrides_.modelOverride.empty()) {
        ZLOG(sLog, 3, u"GameKitFramework1::onGuiElementButtonLeftClick -- Updating model: %s", typed);
        startOverrideScriptRead();
    }
    // A new model brings other materials, so the windows for the old ones are hidden. This also
    // happens when the model box was empty.
    if (overrides_.materialListWindow)
        overrides_.materialListWindow->setVisible(false);
    if (overrides_.materialWindow)
        overrides_.materialWindow->setVisible(false);
}

void GameKitFramework1::updateMaterialOverride()
{
    PixGameKitFormWindow* w = overrides_.materialWindow;
    const bool hasOpacity = !IsEmptyText(w->text(u"opacityFilebox"));
    const bool hasCutout = !IsEmptyText(w->text(u"cutoutFilebox"));
    // At least one texture is needed: with all three boxes empty, changed choices or animation
    // values alone submit nothing, and no message is shown.
    if (IsEmptyText(w->text(u"colorFilebox")) && !hasOpacity && !hasCutout)
        return;
    // Opacity and cutout exclude each other. Both boxes are emptied so that the user has to choose
    // again; the color box is kept.
    if (hasOpacity && hasCutout) {
        ZLOG(sLog, 3,
             u"GameKitFramework1::onGuiElementButtonLeftClick -- User tried to set both cutout and opacity on a material.");
        showOverrideMessage(u"Error: You can only set cutout or opacity but not both.");
        w->setText(u"opacityFilebox", u"");
        w->setText(u"cutoutFilebox", u"");
        return;
    }
    overrides_.overridingModel = false;
    PixGamePiece* piece = overridePiece();
    const StringId name = piece ? piece->modelMaterialName(overrides_.materialIndex) : StringId();
    // The name is null without a piece, so this test also guarantees the piece used below.
    if (name.isNull() || !scriptEngine_) {
        ZLOG(sLog, 3, u"GameKitFramework1::onGuiElementButtonLeftClick -- Model does not have proper material settings");
        showOverrideMessage(u"Error: Model does not have proper material settings.");
        return;
    }
    // The result comes out through the captured flag. It starts as false, so if the guarded call
    // does not get to the end of the build, no file is read.
    bool built = false;
    FidGuardedCall(piece, [&] { built = buildMaterialEntry(piece, name); });
    if (!built)
        return;
    ZLOG(sLog, 3, u"GameKitFramework1::onGuiElementButtonLeftClick -- Updating material (%s)", name.chars());
    startOverrideScriptRead();
    w->setVisible(false);
}

bool GameKitFramework1::buildMaterialEntry(PixGamePiece* piece, const StringId& materialName)
{
    PixScriptEngine* e = scriptEngine_;
    PixGameKitFormWindow* w = overrides_.materialWindow;
    const ScriptValue entry = pieceClassTable(piece->pieceClass().chars());
    ScriptValue settings = entry.isTable() ? e->getTableValue(entry, ScriptValue("modelSettings")) : ScriptValue();
    // Remembered for the rewrite: a class without the table gets a new one after its model line,
    // while an existing table is replaced where it stands.
    const bool isNew = settings.isNil();
    if (isNew)
        settings = e->newTable();
    ScriptValue material = e->newTable();
    e->setTableValue(material, ScriptValue("name"), ScriptValue(materialName.chars()));
    for (const TextureBox& box : kTextureBoxes) {
        const WChar* text = w->text(box.box);
        if (IsEmptyText(text))
            continue;
        std::u16string relative;
        // Starting from TooLong lets an overlong typed path skip the conversion and share the
        // refusal below with a relative form that is too long.
        GameKitChosenPath result = GameKitChosenPath::TooLong;
        if (TextLength(text) <= GameKitOverridePathLimit)
            result = GameKitRootRelativePath(text, ZamtaRootPath(), &relative);
        if (result == GameKitChosenPath::TooLong) {
            ZLOG(sLog, 3, u"GameKitFramework1::onGuiElementButtonLeftClick -- %s is longer than 125 characters",
                 box.logWords);
            showOverrideMessage(box.message);
            // Returning here leaves the stored settings as they were, because the new entry is put
            // into the table only after every box has been accepted.
            return false;
        }
        if (result == GameKitChosenPath::NotBelowRoot) {
            ZLOG(sLog, 3, u"GameKitFramework1::onGuiElementButtonLeftClick -- %s is not below the program's root", text);
            showOverrideMessage(kNotBelowRoot);
            return false;
        }
        e->setTableValue(material, ScriptValue(box.key), ScriptValue(relative.c_str()));
    }
    // This number ties the entry to its material: the search below finds an older entry by it, and
    // overrideMaterialList uses it to look up the name.
    e->setTableValue(material, ScriptValue("matnum"), ScriptValue(static_cast<int>(overrides_.materialIndex)));
    for (size_t c = 0; c < 3; ++c)
        e->setTableValue(material, ScriptValue(kChoices[c].key), ScriptValue(w->selectedChoiceValue(kChoices[c].id)));
    const int animType = w->selectedChoiceValue(kChoices[3].id);
    // With type 0 no animation key is stored, just as SettingsBlock writes no animation lines for
    // it.
    if (animType > 0) {
        e->setTableValue(material, ScriptValue("animtype"), ScriptValue(animType));
        e->setTableValue(material, ScriptValue("animloop"), ScriptValue(w->selectedChoiceValue(kChoices[4].id)));
        for (const NumberBox& b : kNumberBoxes) {
            const WChar* text = w->text(b.id);
            if (IsEmptyText(text))
                continue;
            const double n = BoxNumber(text, b.real);
            e->setTableValue(material, ScriptValue(b.key), b.real ? ScriptValue(n) : ScriptValue(static_cast<int>(n)));
        }
    }
    // The entry of the same material is replaced; another material's goes at the end.
    const int n = e->tableLength(settings);
    // Table positions count from 1, so n + 1 appends. With two entries and no matching matnum the
    // new one goes to 3; if the first entry matches, it goes to 1 and the length stays 2.
    int at = n + 1;
    for (int i = 1; i <= n; ++i) {
        const ScriptValue old = e->getTableIndex(settings, static_cast<unsigned>(i));
        if (old.isTable() && TableInt(e, old, "matnum") == static_cast<int>(overrides_.materialIndex)) {
            at = i;
            break;
        }
    }
    e->setTableIndex(settings, static_cast<unsigned>(at), material);
    // Kept until the read completes: overrideMaterialList turns the table into script text, and
    // applyOverridesOnClient puts the same table into the running class.
    overrides_.modelSettings = settings;
    overrides_.modelSettingsIsNew = isNew;
    return true;
}

void GameKitFramework1::startOverrideScriptRead()
{
    PiTfsFileSystem* fs = environment_ ? GetLocalUserDataFileSystem(environment_) : nullptr;
    if (!fs) {
        ZLOG(sLog, 3, u"%llu file system not available for the override script\n", GameKitUll(doid_));
        return;
    }
    // A newer Update replaces a file operation still under way. A late callback for the old file
    // no longer matches overrides_.file and is ignored.
    if (overrides_.file)
        overrides_.file->releaseTfsFile();
    PiTfsFile* file = fs->newFile(__FILE__, __LINE__);
    // Stored before the read starts, since the callbacks accept a file only if it is this one.
    overrides_.file = file;
    file->setFileUser(this);
    file->setName(kLabZoneScript);
    if (PixRequest* read = file->newReadRequest(TfsReadModeAtomic))
        read->startRequest();
}

void GameKitFramework1::onReadComplete(PiTfsFile* file, u32, PoTbufChain* data)
{
    FidObjectScope inKit(this);
    std::string bytes;
    // The chain is copied and deleted before the file is compared, so that the data of an outdated
    // read is freed as well.
    if (data) {
        bytes.resize(data->chainLength());
        data->copyChainData(0, bytes.data(), data->chainLength());
        TbufChainDelete(data, TBUF_HERE);
    }
    if (file != overrides_.file)
        return;
    // The name is copied while the file is still held, because it is needed after the release.
    const std::u16string name = file->fileName() ? file->fileName() : u"";
    ZLOG(sLog, 3, u"GameKitFramework1::onReadComplete");
    ZLOG(sLog, 3, u"file: %s", name.c_str());
    overrides_.file = nullptr;
    file->releaseTfsFile();
    if (bytes.size() > GameKitOverrideScriptLimit) {
        ZLOG(sLog, 3, u"GameKitFramework1::onReadComplete -- file data too long");
        showOverrideMessage(kOverLimit);
        // The script stays unchanged, but the running class still gets the override.
        applyOverridesOnClient();
        return;
    }
    // The script's bytes as characters, one each, so that the rest of the text goes back as it came.
    std::u16string text;
    // The unsigned type matters: byte 0xE9 becomes 0x00E9, where a signed char would be extended
    // to 0xFFE9 and could not be written back as the same byte.
    for (unsigned char c : bytes)
        text.push_back(c);
    applyOverrideRewrite(text, name);
}

void GameKitFramework1::applyOverrideRewrite(const std::u16string& text, const std::u16string& name)
{
    PixGamePiece* piece = overridePiece();
    // Without a piece the id is empty and the rewrite answers ClassNotFound.
    const std::u16string classId = piece ? GameKitText(piece->pieceClass()) : std::u16string();
    std::u16string out;
    GameKitOverrideRewrite result = GameKitOverrideRewrite::ClassNotFound;
    if (overrides_.overridingModel) {
        ZLOG(sLog, 3, u"Processing model override to file");
        result = GameKitRewriteModel(text, classId, overrides_.modelOverride, &out);
    } else {
        ZLOG(sLog, 3, u"Processing material overrides write to file");
        result = GameKitRewriteMaterials(text, classId, overrideMaterialList(piece), overrides_.modelSettingsIsNew,
                                         &out);
    }
    const std::u16string shown = FromResources(name);
    // NoModel and NotWritten return before the running class is touched. The other results go on
    // to applyOverridesOnClient, so a refused rewrite can still show its change in the running
    // program while the script keeps its old text.
    if (result == GameKitOverrideRewrite::NoModel) {
        ZLOG(sLog, 3, u"GameKitFramework1::onReadComplete -- modelOverride_ is null");
        showOverrideMessage(u"Error: Model override information is missing. Please choose the model and try again.");
        return;
    }
    if (result == GameKitOverrideRewrite::NotWritten)
        return;
    if (result == GameKitOverrideRewrite::Rewritten) {
        // This only starts the write. The running class is changed below without waiting, so it
        // already has the override if the file later proves not writable.
        writeOverrideScript(name, out);
    } else if (result == GameKitOverrideRewrite::TooLong) {
        ZLOG(sLog, 3, u"GameKitFramework1::onReadComplete -- file data too long");
        showOverrideMessage(kOverLimit);
    }
    const WChar* malformedLog = MalformedLog(result);
    if (malformedLog) {
        ZLOG(sLog, 3, malformedLog, name.c_str());
        showOverrideMessage(Formatted(kMalformed, shown.c_str()).c_str());
    }
    applyOverridesOnClient();
}

std::vector<GameKitMaterialSettings> GameKitFramework1::overrideMaterialList(PixGamePiece* piece)
{
    std::vector<GameKitMaterialSettings> list;
    PixScriptEngine* e = scriptEngine_;
    if (!e || !overrides_.modelSettings.isTable())
        return list;
    const int n = e->tableLength(overrides_.modelSettings);
    for (int i = 1; i <= n; ++i) {
        const ScriptValue m = e->getTableIndex(overrides_.modelSettings, static_cast<unsigned>(i));
        // Positions that hold no table are skipped, so the list can be shorter than n.
        if (!m.isTable())
            continue;
        GameKitMaterialSettings s;
        s.matnum = TableInt(e, m, "matnum");
        // The model's own name is preferred over the stored one. A negative matnum would wrap to a
        // huge index, so it goes straight to the stored name. If both are empty, SettingsBlock
        // refuses the whole table.
        s.name = piece && s.matnum >= 0 ? GameKitText(piece->modelMaterialName(static_cast<u32>(s.matnum)))
                                        : std::u16string();
        if (s.name.empty())
            s.name = GameKitText(e->getTableValue(m, ScriptValue("name")));
        s.colormap = GameKitText(e->getTableValue(m, ScriptValue("colormap")));
        s.opacitymap = GameKitText(e->getTableValue(m, ScriptValue("opacitymap")));
        s.cutoutmap = GameKitText(e->getTableValue(m, ScriptValue("cutoutmap")));
        s.twosided = TableInt(e, m, "twosided");
        s.lit = TableInt(e, m, "lit");
        s.drawmode = TableInt(e, m, "drawmode");
        // An entry without this key reads as 0, and its other animation values are then not
        // written.
        s.animtype = TableInt(e, m, "animtype");
        s.animloop = TableInt(e, m, "animloop");
        s.numframes = TableInt(e, m, "numframes");
        s.numstrips = TableInt(e, m, "numstrips");
        s.animspeed = TableReal(e, m, "animspeed");
        s.animarg = TableReal(e, m, "animarg");
        s.animarg2 = TableReal(e, m, "animarg2");
        list.push_back(s);
    }
    return list;
}

void GameKitFramework1::writeOverrideScript(const std::u16string& name, const std::u16string& text)
{
    PiTfsFileSystem* fs = environment_ ? GetLocalUserDataFileSystem(environment_) : nullptr;
    // Anything before the prefix is cut off: "C:/Game/bin/../Resources/a.zs" is written as
    // "../Resources/a.zs". A name without it, or a missing file system, ends here with nothing
    // written and no message.
    const size_t at = name.find(u"../Resources");
    if (!fs || at == std::u16string::npos)
        return;
    // The text goes back one byte a character (the rewrite writes none above 255).
    overrides_.writeName = name.substr(at);
    // The bytes are kept in the shared state because the write starts only after the stat request
    // has answered.
    overrides_.writeBytes.clear();
    for (char16_t c : text)
        overrides_.writeBytes.push_back(static_cast<char>(c < 0x100 ? c : u'?'));
    // A file that exists is written only when it is writable.
    PixTfsStatRequest* stat = fs->newTfsStatRequest(__FILE__, __LINE__);
    overrides_.stat = stat;
    stat->setName(overrides_.writeName.c_str());
    stat->setUser(this);
    stat->request()->startRequest();
}

void GameKitFramework1::onTfsStatComplete(PixTfsStatRequest* request, TfsStatBuf stat)
{
    FidObjectScope inKit(this);
    // A newer write has its own stat request, so an answer to an older one is ignored.
    if (request != overrides_.stat)
        return;
    overrides_.stat = nullptr;
    if (stat.writable) {
        startOverrideWrite();
        return;
    }
    ZLOG(sLog, 3,
         overrides_.overridingModel ? u"GameKitFramework1::onReadComplete -- file %s not writable"
                                    : u"GameKitFramework1::onReadComplete -- file %s not writable (materials)",
         overrides_.writeName.c_str());
    showOverrideMessage(Formatted(kNotWritable, FromResources(overrides_.writeName).c_str()).c_str());
    // No write will follow, so the prepared text is dropped. The change made to the running class
    // by applyOverridesOnClient stays.
    overrides_.writeBytes.clear();
    // The script values go before the engine does.
    overrides_.modelSettings = ScriptValue();
}

// A file that cannot be asked about is written as a new one.
void GameKitFramework1::onTfsStatError(PixTfsStatRequest* request, TfsStatErrorCode, const WChar*)
{
    FidObjectScope inKit(this);
    if (request != overrides_.stat)
        return;
    overrides_.stat = nullptr;
    startOverrideWrite();
}

void GameKitFramework1::startOverrideWrite()
{
    PiTfsFileSystem* fs = environment_ ? GetLocalUserDataFileSystem(environment_) : nullptr;
    if (!fs || overrides_.writeName.empty())
        return;
    PoTbufChain* chain = PoTbufChain::fromTbuf(NewTbuf());
    const std::string& bytes = overrides_.writeBytes;
    // Written in pieces of 499 characters.
    for (size_t at = 0; at < bytes.size(); at += 499) {
        // For 1200 bytes the pieces are 499, 499 and 202. An empty text adds none.
        const u32 n = static_cast<u32>(std::min<size_t>(499, bytes.size() - at));
        std::copy(bytes.data() + at, bytes.data() + at + n, chain->extend(n, TBUF_HERE));
    }
    // The chain now holds its own copy of the text.
    overrides_.writeBytes.clear();
    // One file is held at a time. A file still open is released, and late callbacks for it fail
    // the comparison with overrides_.file.
    if (overrides_.file)
        overrides_.file->releaseTfsFile();
    PiTfsFile* file = fs->newFile(__FILE__, __LINE__);
    overrides_.file = file;
    file->setFileUser(this);
    file->setName(overrides_.writeName.c_str());
    // Truncating matters when the new text is shorter than the old: otherwise the old tail would
    // remain after it.
    if (PixRequest* write = file->newWriteRequest(TfsWriteModeTruncateAndReplace, chain))
        write->startRequest();
}

void GameKitFramework1::endOverrideFile(PiTfsFile* file, const WChar* format, const WChar* details)
{
    FidObjectScope inKit(this);
    // Shared end of a failed read and of a write. An outdated file is left alone, since it was
    // released when it was replaced.
    if (file != overrides_.file)
        return;
    // The format has to take two strings, the name and the details. The log comes before the
    // release because the name is read from the file.
    ZLOG(sLog, 3, format, file->fileName(), details ? details : u"");
    overrides_.file = nullptr;
    file->releaseTfsFile();
}

void GameKitFramework1::onReadError(PiTfsFile* file, u32, TfsResult, const WChar* details)
{
    // A failed read ends the override: it is logged, but no message is shown and the running class
    // is not changed.
    endOverrideFile(file, u"GameKitFramework1: read error on piece script file %s: %s\n", details);
}

void GameKitFramework1::onWriteComplete(PiTfsFile* file)
{
    // Tested here as well, so that a callback for an outdated file logs nothing. The format below
    // has two %s because endOverrideFile passes empty details for null.
    if (file == overrides_.file)
        ZLOG(sLog, 3, u"GameKitFramework1::onWriteComplete");
    endOverrideFile(file, u"file: %s%s", nullptr);
}

void GameKitFramework1::onWriteError(PiTfsFile* file, u32, TfsResult, const WChar* details)
{
    // The running class keeps the override even though the script was not written.
    endOverrideFile(file, u"GameKitFramework1: write error on piece script file %s: %s\n", details);
}

void GameKitFramework1::applyOverridesOnClient()
{
    ZLOG(sLog, 3, u"Loading overrides on client");
    PixGamePiece* piece = overridePiece();
    PixScriptEngine* e = scriptEngine_;
    // The entry stays nil without a piece or an engine, and the method then does nothing.
    const ScriptValue entry = piece && e ? pieceClassTable(piece->pieceClass().chars()) : ScriptValue();
    if (!entry.isTable())
        return;
    if (overrides_.overridingModel) {
        e->setTableValue(entry, ScriptValue("model"), ScriptValue(overrides_.modelOverride.c_str()));
        // The settings belong to the materials of the old model, so they go with it. Assigning nil
        // removes the key from the entry, and a later material override then counts as new.
        overrides_.modelSettings = ScriptValue();
        e->setTableValue(entry, ScriptValue("modelSettings"), ScriptValue());
    } else {
        e->setTableValue(entry, ScriptValue("modelSettings"), overrides_.modelSettings);
        e->requestGarbageCollection();
    }
    // Changing the class entry alone does not reach the piece; it has to read the entry again.
    // Only the piece in the chosen slot is told to do so.
    FidGuardedCall(piece, [piece] { piece->rereadClassEntry(); });
}

void GameKitFramework1::releaseOverrideWork()
{
    // Ends all override work and can run at any stage, since each part is tested first. A pending
    // read, write or stat is dropped, not finished.
    closeOverrideWindows();
    if (PixUiFileNameRequest* request = overrides_.fileNameRequest) {
        overrides_.fileNameRequest = nullptr;
        request->request()->cancelRequest();
    }
    if (PiTfsFile* file = overrides_.file) {
        overrides_.file = nullptr;
        file->releaseTfsFile();
    }
    if (PixTfsStatRequest* stat = overrides_.stat) {
        // The pointer is cleared before the cancel, so a callback that arrives because of it no
        // longer matches and starts no write.
        overrides_.stat = nullptr;
        stat->request()->cancelRequest();
    }
    overrides_.writeBytes.clear();
    // The script values go before the engine does.
    overrides_.modelSettings = ScriptValue();
}
