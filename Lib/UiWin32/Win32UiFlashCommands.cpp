/*
 * Turns the text commands of a Flash movie into calls on a PiFlashCommandTarget, and builds the
 * variables a movie starts with. An event passes the length check in onFsCommandEvent, then
 * onFsCommand picks the branch by exact, case-sensitive name. Most argument texts are read as HTTP
 * query strings through Query, while DataFact parses its number by hand. The only state kept
 * between commands is on the target, such as which keys are released. Some commands end here, and
 * the others are also passed on to the movie's user.
 */
#include "UiWin32/Win32UiFlashCommands.h"

#include "HttpQuery/PoxHttpQuery.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "LogApi/Log.h"

#include <algorithm>

static LogFacilityHandle sLog(u"UiWin32");

namespace {

// Parses the arguments once for several lookups. text gives an empty string for a missing key, so
// has is what tells a missing key from an empty value.
struct Query
{
    explicit Query(const std::u16string& text) { query.setQueryString(text.c_str()); }
    bool has(const WChar* key) const { return query.value(key) != nullptr; }
    std::u16string text(const WChar* key) const
    {
        const WChar* value = query.value(key);
        return value != nullptr ? value : u"";
    }
    PoxHttpQuery query;
};

bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// Messages of the "SysMesg" command: the data-driven format and the buttons.
struct SysMesgEntry
{
    const char16_t* id;
    const char16_t* format;
    const char16_t* button1;
    const char16_t* button2;
};
// The format text doubles as the key of the registered message, so it must stay identical to the
// string registered further down. A new message needs an entry here and a registration there.
constexpr SysMesgEntry SysMesgTable[] = {
    {u"confirmNewGame", u"Flash Message: New Game will reset the game", u"Ok", u"Cancel"},
};

}  // namespace

// A backslash already in the text is not doubled, so the result is meant for reading and cannot be
// turned back exactly.
std::u16string Win32UiFlashCommands::logSafe(const std::u16string& text)
{
    std::u16string out;
    for (char16_t c : text) {
        if (c == u'\r')
            out += u"\\r";
        else if (c == u'\n')
            out += u"\\n";
        else
            out.push_back(c);
    }
    return out;
}

void Win32UiFlashCommands::onFsCommandEvent(const std::u16string& command, const std::u16string& args)
{
    // A name of 64 characters passes and one of 65 is dropped, with its first 63 characters
    // logged. Direct calls to onFsCommand skip this check.
    if (command.size() > MaxCommandLength) {
        ZLOG(sLog, 2, u"tag=644a34c8 fscommand '%s...' longer than maximum allowable length (%d characters).\n",
             logSafe(command.substr(0, MaxCommandLength - 1)).c_str(), static_cast<int>(MaxCommandLength));
        return;
    }
    onFsCommand(command, args);
}

// The list is built on the first call and never freed, so the reference stays valid until the
// program ends. It is separate from the chain of tests in onFsCommand, so a command added there
// has to be added here as well.
const std::vector<std::u16string>& Win32UiFlashCommands::commandNames()
{
    static const auto* names = new std::vector<std::u16string>{
        u"setStageWidthHeight", u"getKeyboardFocus", u"beginDragWindow", u"closeWindow", u"browser",
        u"PlaySound", u"PlayUISound", u"Log", u"registerFlashProp", u"setFlashProp", u"DataFact",
        u"GrabKey", u"SysMesg"};
    return *names;
}

void Win32UiFlashCommands::onFsCommand(const std::u16string& command, const std::u16string& args)
{
    // Stays true for unknown names and for window, focus, sound and browser commands, so the user
    // hears of them after they were handled. A branch that returns early, such as a refused stage
    // size, tells the user nothing. A refused browser command only leaves its helper, so the user
    // still gets that message.
    bool tellUser = true;
    if (command == u"setStageWidthHeight") {
        const Query q(args);
        u64 width = 0;
        u64 height = 0;
        if (!q.query.numericValue(u"width", &width) || !q.query.numericValue(u"height", &height)) {
            ZLOG(sLog, 2, u"tag=7331b703 fscommand %s called without required args 'width' and 'height'\n",
                 command.c_str());
            return;
        }
        // Compared as 64-bit values before the casts to int, so a huge number cannot wrap into a
        // small one. 16384 is accepted and 16385 is refused; zero passes.
        if (width > MaxStageSide || height > MaxStageSide) {
            ZLOG(sLog, 2, u"fscommand %s refused: %llu x %llu is larger than %llu pixels a side\n", command.c_str(),
                 static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
                 static_cast<unsigned long long>(MaxStageSide));
            return;
        }
        target_->setStageWidthHeight(static_cast<int>(width), static_cast<int>(height));
    } else if (command == u"getKeyboardFocus") {
        target_->setKeyboardFocus(true);
    } else if (command == u"beginDragWindow") {
        target_->beginDrag();
    } else if (command == u"closeWindow") {
        // The target is called again below with onFlashMessage, so it must still exist when
        // closeWindow returns.
        target_->closeWindow(args);
    } else if (command == u"browser") {
        browser(args);
    } else if (command == u"PlaySound" || command == u"PlayUISound") {
        target_->playSound(args, command == u"PlayUISound");
    } else if (command == u"Log") {
        log(command, args);
        tellUser = false;
    } else if (command == u"registerFlashProp" || command == u"setFlashProp") {
        const Query q(args);
        // Both keys must be present, though either value may be empty; otherwise the command is
        // dropped without a log line.
        if (q.has(u"var") && q.has(u"val")) {
            if (command == u"registerFlashProp")
                target_->registerFlashProp(q.text(u"var"), q.text(u"val"));
            else
                target_->setFlashProp(q.text(u"var"), q.text(u"val"));
        }
        tellUser = false;
    } else if (command == u"DataFact") {
        dataFact(args);
        tellUser = false;
    } else if (command == u"GrabKey") {
        grabKeyCommand(args);
        tellUser = false;
    } else if (command == u"SysMesg") {
        sysMesg(args);
        tellUser = false;
    }
    if (tellUser)
        target_->onFlashMessage(command, args);
}

// The arguments are either a plain URL or a query whose urlGen names an entry to look up. A target
// window is considered only beside urlGen; a plain URL goes to the desktop's browser.
void Win32UiFlashCommands::browser(const std::u16string& args)
{
    const Query q(args);
    std::u16string url = args;
    if (q.has(u"urlGen")) {
        const std::u16string name = q.text(u"urlGen");
        // On success the looked-up address replaces the raw arguments in url, so the scheme test
        // below sees that address when no target is given.
        if (!target_->urlGenEntry(name, &url)) {
            ZLOG(sLog, 2, u"tag=05162483 Cannot find urlGenConfig entry for urlGen=%s\n", logSafe(name).c_str());
            return;
        }
        if (q.has(u"target")) {
            u64 bar = 1;
            // The bar is shown unless the value reads as zero: a missing navigationBar gives true,
            // navigationBar=2 gives true and navigationBar=0 gives false.
            const bool navigationBar = !q.query.numericValue(u"navigationBar", &bar) || bar != 0;
            target_->createOrReuseWindow(q.text(u"target"), url, navigationBar);
            return;
        }
    }
    // The desktop's browser opens web pages only.
    if (!StartsWithNoCase(url, u"http://") && !StartsWithNoCase(url, u"https://")) {
        ZLOG(sLog, 2, u"fscommand browser refused: not an http or https URL: %s\n", logSafe(url).c_str());
        return;
    }
    target_->spawnBrowser(url);
}

void Win32UiFlashCommands::log(const std::u16string& command, const std::u16string& args)
{
    const Query q(args);
    if (!q.has(u"msg")) {
        ZLOG(sLog, 2, u"tag=bbdd18e1 fscommand %s called without required arg 'msg'\n", command.c_str());
        return;
    }
    const std::u16string text = logSafe(q.text(u"msg"));
    u64 level = 0;
    // Priority used when numericValue finds no level.
    int priority = 4;
    if (q.query.numericValue(u"level", &level)) {
        // Priorities 5 and above are not logged.
        if (level >= 5)
            return;
        // Levels 0 and 1 are raised to 2, so a movie cannot log above that priority: level 0 gives
        // 2, level 3 stays 3 and level 5 has already returned. The cast is exact because level is
        // below 5 here.
        priority = std::max(static_cast<int>(level), 2);
    }
    ZLOG(sLog, priority, u"%s", text.c_str());
}

// Reads the type and the rest by position. For "factId=306&x=1" the digits start at index 7 and
// end before index 10, and the query is taken from index 11: "x=1". Malformed text and types
// outside the three known ones are dropped without a log line.
void Win32UiFlashCommands::dataFact(const std::u16string& args)
{
    static const std::u16string key = u"factId";
    if (args.compare(0, key.size(), key) != 0)
        return;
    // The number starts one character after the key (after its "=").
    size_t pos = key.size() + 1;
    u64 type = 0;
    size_t digits = 0;
    // Ten digits at most keep the sum far inside 64 bits.
    while (pos < args.size() && args[pos] >= u'0' && args[pos] <= u'9' && digits < 10) {
        type = type * 10 + static_cast<u64>(args[pos] - u'0');
        ++pos;
        ++digits;
    }
    // Refuses a missing number, as in "factId" alone, and a number with an eleventh digit, which
    // would otherwise be cut to its first ten.
    if (digits == 0 || (pos < args.size() && args[pos] >= u'0' && args[pos] <= u'9'))
        return;
    if (type != FactQuickstartGuideOpened && type != FactQuickstartButtonPressed && type != FactQuickstartGuideClosed)
        return;
    // What follows the character after the number is the query.
    const std::u16string query = pos + 1 < args.size() ? args.substr(pos + 1) : std::u16string();
    target_->sendFact(static_cast<int>(type), query);
}

void Win32UiFlashCommands::grabKeyCommand(const std::u16string& args)
{
    const Query q(args);
    u64 code = 0;
    if (!q.query.numericValue(u"Code", &code)) {
        ZLOG(sLog, 4, u"Flash movie send grab key command with no key code argument\n");
        return;
    }
    // The check comes before the cast, so the target is only given key codes from 0 to 255.
    if (code > 255) {
        ZLOG(sLog, 4, u"Flash movie send grab key command with bad key code argument %llu\n",
             static_cast<unsigned long long>(code));
        return;
    }
    const int key = static_cast<int>(code);
    // Release marks the key as released and does nothing more. A later command without Release
    // takes it back.
    if (q.query.boolValue(u"Release")) {
        target_->setKeyReleased(key, true);
        return;
    }
    // Only a released key can be grabbed, and grabbing clears the mark. A second grab without a
    // Release between them therefore does nothing, and grabKey runs once for each release.
    if (target_->keyReleased(key)) {
        target_->grabKey(key);
        target_->setKeyReleased(key, false);
    }
}

// Looks the message up by msgid and shows it with the remaining pairs as named arguments. An
// unknown or missing id shows nothing.
void Win32UiFlashCommands::sysMesg(const std::u16string& args)
{
    const Query q(args);
    if (!q.has(u"msgid"))
        return;
    const std::u16string id = q.text(u"msgid");
    for (const SysMesgEntry& entry : SysMesgTable) {
        if (id != entry.id)
            continue;
        // The answer to the buttons goes to the variable named by flashvar, so a message with
        // buttons is not shown without that key.
        if (entry.button1 != nullptr && !q.has(u"flashvar"))
            return;
        std::vector<std::pair<std::u16string, std::u16string>> arguments;
        // Walks the pairs in the query's order and leaves out the two control keys.
        // "msgid=confirmNewGame&flashvar=r&name=x" leaves one argument, name with the value x.
        for (const PoxHttpQuery::HqNode* p = q.query.firstPair(); p != nullptr; p = PoxHttpQuery::nextPair(p)) {
            const std::u16string name = PoxHttpQuery::pairKey(p);
            if (name != u"msgid" && name != u"flashvar")
                arguments.emplace_back(name, PoxHttpQuery::pairValue(p));
        }
        target_->showSysMesg(entry.format, arguments, entry.button1, entry.button2, q.text(u"flashvar"));
        return;
    }
}

namespace {

// The system messages' formats, registered at start-up.
_dataDrivenSprintfHandle* const sNewGameMessage =
    RegisterDataDrivenSprintfHandle(u"Flash Message: New Game will reset the game", u"");

}  // namespace

// format is the description under which the message was registered, and the handle found for it
// supplies the text to fill in.
std::u16string Win32UiFlashCommands::sysMesgText(const std::u16string& format,
                                                 const std::vector<std::pair<std::u16string, std::u16string>>& arguments)
{
    // The registered entry of the description (registering again gives it back unchanged).
    _dataDrivenSprintfHandle* handle = RegisterDataDrivenSprintfHandle(format.c_str(), u"");
    PoxHttpQuery named;
    for (const auto& [name, value] : arguments)
        named.setValue(name.c_str(), value.c_str(), true);
    // One element more than the limit leaves room for the closing zero after 512 characters. The
    // zeroed buffer reads as an empty string until something is written.
    WChar text[SysMesgTextMax + 1] = {};
    DataDrivenSnprintfU(text, SysMesgTextMax + 1, handle, named);
    return text;
}

// Returns ten pairs when both URL entries are present and eight when neither is; a missing entry
// is left out, not set to an empty value.
std::vector<std::pair<std::u16string, std::u16string>> Win32UiFlashCommands::initialVariables(
    const FlashInitialSource& source)
{
    std::vector<std::pair<std::u16string, std::u16string>> out;
    std::u16string doid;
    // std::to_string gives narrow digits, so each one is widened: 42 becomes u"42". The digits and
    // a minus sign are plain ASCII, so the cast keeps their value.
    for (char c : std::to_string(source.pilotDoid))
        doid.push_back(static_cast<char16_t>(c));
    out.emplace_back(u"Zamta_PilotDoid", doid);
    out.emplace_back(u"Zamta_HomeAvMan", source.homeAvMan);
    if (source.hasDerArevRoot)
        out.emplace_back(u"Zamta_Derarev", source.derArevRoot);
    else
        ZLOG(sLog, 2, u"tag=071503f5 urlGenConfig does not have entry for <DerArevRoot>");
    if (source.hasLocalResourcesHostAndPortRoot)
        out.emplace_back(u"Zamta_ResourcesHost", source.localResourcesHostAndPortRoot);
    else
        ZLOG(sLog, 2, u"tag=09beec9e urlGenConfig does not have entry for <LocalResourcesHostAndPortRoot>");
    for (const char16_t* key : {u"Zamta_Visible", u"Zamta_UiEnabled", u"Zamta_TranslucencyEnabled"})
        out.emplace_back(key, u"1");
    out.emplace_back(u"Zamta_KeyboardFocusEnabled", u"0");
    out.emplace_back(u"Zamta_DirtyFlag", u"1");
    out.emplace_back(u"Zamta_Ready", u"1");
    return out;
}
