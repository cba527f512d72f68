/*
 * Runs the window of one conversation, a Flash movie, and carries data between the movie, the
 * conversation and the client's services. Lines enter through statusLine or messageLine, wait in
 * order until the name they need is settled, become XML elements in messages_, and leave in
 * requestXmlData after tick has announced them. The movie's commands come back through
 * onFlashMessage and go on to the conversation, the pickers, the focus ring or the clipboard.
 * State such as title and mode is pushed to the movie as Zamta_ variables. startOperating acquires
 * services, requests and the window; release gives them up and also runs from the destructor.
 */
#include "CommClient/CommUiFlashDisplay.h"

#include "AvCustResourceApi/AvCustManagerFaces.h"
#include "CallMessage/CallMessage.h"
#include "ChatLog/ChatLogManager.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "InZamta/InZamtaFocusRing.h"
#include "LogApi/Log.h"
#include "Naming/PixAvatarDirectory.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "ZoneApi/PixPlacesManager.h"
#include "SoundDriver/PixSoundManager3.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/XmlDocument.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "UiWin32/Win32UiFlashMovie.h"
#include "UiWin32/Win32UiFunctions.h"
#include "UnicodeApi/StdlibU.h"
#include "Url/PoxUrlGenerator.h"
#include "VersionedXmlService/VersionedXmlService.h"
#include "AvCust/PixAvCustManager.h"
#include "TimeApi/PiTimeClock.h"
#include "Group/Group.h"
#include "Group/PoxGroupManager.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"CommClient");

constexpr int kLogError = 3;
constexpr int kLogInfo = 5;
// The longest name or title kept, in UTF-16 units; onName and setTitle cut what is longer.
constexpr size_t kNameUnits = 31;
// Text units taken from the clipboard; the buffer in keyCommand has one more for the terminating
// zero.
constexpr int kClipboardUnits = 1024;
// How long the last line stays up after showHostLeft, before onEvent drops the reference that was
// taken there.
constexpr double kCloseDelaySeconds = 5.0;
// Ticks a window waits for the pilot to appear in its group's list before it asks to close.
constexpr int kClosingTicks = 900;
// The UI sounds of a ringing invitation: looped, and once when it is answered.
constexpr int kRingSound = 4110;
constexpr int kRingEndSound = 4111;
constexpr const WChar* kConfigName = u"CommUiDisplay.conf";
// The root element around everything requestXmlData hands over at one time.
constexpr const WChar* kDataElement = u"messageData";

// Where a person stands in the conversation. enter starts a new one at StatusBeingAdded, and
// updateStatus lets someone who participates change to StatusLeft only. Nobody who leaves is taken
// out of the member map; the status alone tells.
enum MemberStatus
{
    StatusInvited = 0,
    StatusPending = 1,
    StatusParticipating = 2,
    StatusLeft = 3,
    StatusBeingAdded = 4,
};

// These values index the table in CommTexts, so both must list the texts in the same order, and
// TextCount has to stay last because it sizes the table.
enum CommText
{
    TextHostLeft,
    TextCloseTitle,
    TextCloseText,
    TextRateLimit,
    TextTagBalloons,
    TextTagWindow,
    TextHistoryLimit,
    TextCount,
};

_dataDrivenSprintfHandle* const* CommTexts()
{
    // A static inside the function is set up on the first call, so the texts are registered once
    // and the table is ready for whichever caller comes first.
    static _dataDrivenSprintfHandle* const texts[TextCount] = {
        RegisterDataDrivenSprintfHandle(u"System Message: IM is closing because Host Left.", u""),
        RegisterDataDrivenSprintfHandle(u"Dialog Title: Close this IM for Help?", u""),
        RegisterDataDrivenSprintfHandle(u"Dialog Text: Are you done with this help request?", u""),
        RegisterDataDrivenSprintfHandle(u"System Message: You have exceeded the rate limit.  Please wait for sending "
                                        u"to be reenabled before sending your next message.",
                                        u""),
        RegisterDataDrivenSprintfHandle(
            u"Helper Tag: Click above your head or press the Tab key to chat in balloons.", u""),
        RegisterDataDrivenSprintfHandle(u"Helper Tag: Click on window to chat.", u""),
        RegisterDataDrivenSprintfHandle(u"Chat History: Chat History Limit", u"limit=%s"),
    };
    return texts;
}

// Makes the registration happen while the program starts rather than when a text is first needed.
// The value itself is of no interest, hence maybe_unused.
[[maybe_unused]] const bool sTextsRegistered = CommTexts() != nullptr;

std::u16string FormatText(CommText text, const PoxHttpQuery& args)
{
    WChar out[DataDrivenFormatBufferSize] = {};
    DataDrivenSnprintfU(out, DataDrivenFormatBufferSize, CommTexts()[text], args);
    return out;
}

std::u16string FormatText(CommText text)
{
    const PoxHttpQuery none;
    return FormatText(text, none);
}

// The %llu format needs an unsigned long long, and variable arguments are not converted to it by
// themselves; u64 may be a different type of the same width.
unsigned long long Ull(u64 value) { return value; }

// Replaces the five characters that have a meaning in XML, so that what people type stays text
// inside the elements built around it. Apply it exactly once: a second pass would escape the
// ampersands written by the first.
void AppendEscaped(std::u16string& out, std::u16string_view text)
{
    for (WChar c : text) {
        switch (c) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        case u'\'':
            out += u"&apos;";
            break;
        default:
            out += c;
        }
    }
}

// Only text is folded to lower case, and only the letters A to Z, so prefix must be given in lower
// case; a capital letter in it would never match.
bool StartsWith(std::u16string_view text, std::u16string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        WChar c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<WChar>(c - u'A' + u'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

bool IsSpace(WChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The length of the web address that starts text ("http://", "https://" or "www." followed by at
// least one character up to the next blank, without the sentence's punctuation after it or a
// closing parenthesis it did not open), 0 when none does.
size_t UrlLength(std::u16string_view text)
{
    // The length of the prefix found, with 0 meaning that none was. Everything below measures from
    // here, so that the prefix alone does not pass for an address.
    size_t scheme = 0;
    for (std::u16string_view prefix : {std::u16string_view(u"http://"), std::u16string_view(u"https://"),
                                       std::u16string_view(u"www.")}) {
        if (StartsWith(text, prefix)) {
            scheme = prefix.size();
            break;
        }
    }
    if (scheme == 0)
        return 0;
    size_t end = scheme;
    // Angle brackets and double quotes end an address as well as blanks do, so one given in quotes
    // does not take the closing quote with it.
    while (end < text.size() && !IsSpace(text[end]) && text[end] != u'<' && text[end] != u'>' && text[end] != u'"')
        ++end;
    const std::u16string_view punctuation = u".,;:!?";
    // Takes characters off the end one at a time and counts the brackets again each time. After
    // the prefix, "a/b)." first loses the full stop and then the bracket, which nothing opened,
    // while "a_(b)" has one of each kind and keeps both.
    while (end > scheme) {
        const WChar last = text[end - 1];
        const std::u16string_view inside = text.substr(scheme, end - scheme);
        const bool unopened = last == u')' && std::count(inside.begin(), inside.end(), u'(') <
                                                  std::count(inside.begin(), inside.end(), u')');
        if (punctuation.find(last) == std::u16string_view::npos && !unopened)
            break;
        --end;
    }
    // A prefix followed by nothing but punctuation has been cut back to the prefix, and that
    // counts as no address.
    return end > scheme ? end : 0;
}

// The text escaped, with every web address wrapped in a URL element.
std::u16string TextWithUrls(std::u16string_view text)
{
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        const bool wordStart = i == 0 || IsSpace(text[i - 1]) || text[i - 1] == u'(';
        const size_t url = wordStart ? UrlLength(text.substr(i)) : 0;
        if (url != 0) {
            out += u"<URL>";
            AppendEscaped(out, text.substr(i, url));
            out += u"</URL>";
            i += url;
        } else {
            // One character per round, because the next one may begin an address.
            AppendEscaped(out, text.substr(i, 1));
            ++i;
        }
    }
    return out;
}

// Keeps the low 24 bits, so 0xFF123456 becomes "0x123456". The digits are not padded: 255 gives
// "0xff".
std::u16string ColorText(u32 color)
{
    WChar text[16] = {};
    SnprintfU(text, 16, u"0x%x", color & 0xFFFFFFu);
    return text;
}

// The author is escaped here but textContent is not, since it may hold URL elements that must
// survive. Callers pass it escaped already, as TextWithUrls returns it.
std::u16string MessageElement(u32 color, const std::u16string& author, const std::u16string& textContent)
{
    std::u16string m = u"<msg>\n<color>" + ColorText(color) + u"</color>\n<authorName>";
    AppendEscaped(m, author);
    m += u"</authorName>\n<text>" + textContent + u"</text>\n</msg>\n";
    return m;
}

struct Member
{
    std::u16string name;
    int status = StatusBeingAdded;
    u64 doid = 0;
};

// A line waiting for the name of nameDoid: format holds one %s for it, or no format at all.
struct WaitingLine
{
    // The person whose lookup the line waits for. For a typed message this is the author too; a
    // status line names a person here while its author is the system.
    u64 nameDoid = 0;
    u64 authorDoid = 0;
    std::u16string format;
    bool withName = false;
};

class CommUiFlashDisplay;

// One outstanding question for a name, owned by lookups_. It is the object its request calls back,
// so it has to live until the answer or the cancelling. The answer makes onName delete it, so
// nothing may follow that call in nameAndDoidResponse.
class NameLookup final : public PixAvatarDirectoryUser
{
public:
    NameLookup(CommUiFlashDisplay* display, u64 doid) : display_(display), doid_(doid) {}
    void nameAndDoidResponse(PixRequest* request, const WChar* name, u64) override;
    u64 doid() const { return doid_; }
    PixRequest* request = nullptr;

private:
    CommUiFlashDisplay* display_;
    u64 doid_;
};

// Hands itself as the callback to the services, the group, the focus ring, the picker and the
// movie, so release has to withdraw it from them before the object goes. environment_ and user_
// are borrowed and are not freed here.
class CommUiFlashDisplay final : public PoxCommUiDisplay,
                                 public PixCommUiChatDisplay,
                                 public PixUiFlashMovieUser,
                                 public PixVersionedXmlUser,
                                 public PiEventHandler,
                                 private PixAvCustResource1User,
                                 private PixGroupManagerRequester,
                                 private PixGroupUser,
                                 private PixCommUiAvatarPickerUser,
                                 private PixInZamtaFocusUser
{
public:
    CommUiFlashDisplay() = default;
    ~CommUiFlashDisplay() override { release(); }
    CommUiFlashDisplay(const CommUiFlashDisplay&) = delete;
    CommUiFlashDisplay& operator=(const CommUiFlashDisplay&) = delete;

    // PoxCommUiDisplay
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    // The number is kept as text as well, for the movie's variable and the call's query. The 24
    // units suffice, as the largest 64-bit number has 20 digits.
    void setGroupId(u64 groupId) override
    {
        groupId_ = groupId;
        WChar text[24] = {};
        SnprintfU(text, 24, u"%llu", Ull(groupId));
        groupText_ = text;
    }
    void setOwnerDoid(u64 doid) override;
    // Unlike setOwnerDoid this does not enter the person as a member; it only changes whose colour
    // the input takes and whom removeMember leaves alone.
    void setPartner(u64 doid) override
    {
        partner_ = doid;
        if (runMode() == RunModeOperating)
            updateInputColor();
    }
    void setConversation(PixCommUiConversation* conversation) override { user_ = conversation; }
    void setWindowName(const WChar* name) override { windowName_ = name != nullptr ? name : u""; }
    void setPeopleCaption(int, const WChar*, int, int) override {}
    void setFirstCall(bool) override {}
    void setMaySpeak(bool) override {}
    void setMayLeave(bool) override {}
    // Zero clears the pilot without entering a member. While operating, the configuration is
    // opened again because it goes with the pilot; before that, startOperating opens it.
    void setPilotDoid(u64 doid) override
    {
        pilot_ = doid;
        if (doid != 0)
            enter(doid).status = StatusParticipating;
        if (runMode() == RunModeOperating)
            openConfig();
    }
    s64 configValue(const WChar* key) override;
    void setConfigValue(const WChar* key, s64 value) override;
    void invited(u64 doid) override;
    // Declined and failed invitations are treated alike: the ringing for that person ends and the
    // status becomes pending, from which a new invitation is possible.
    void rejected(u64 doid) override { answered(doid, StatusPending); }
    void failed(u64 doid) override { answered(doid, StatusPending); }
    void accepted(u64 doid) override { answered(doid, StatusParticipating); }
    void setCallProperties(const WChar* query) override
    {
        if (query != nullptr)
            query_.setQueryString(query);
    }
    void setMode(int mode) override
    {
        mode_ = mode;
        setModeVariable();
    }
    void setFocusRequest(bool focus) override;
    void showHostLeft() override;
    PixCommUiChatDisplay* chatDisplay() override { return this; }

    void startOperating() override;
    void stopOperating() override { release(); }

    // PixCommUiChatDisplay
    void setTitle(const WChar* title) override;
    const WChar* title() override { return title_.c_str(); }
    // The colour passed in is not used. The call is taken as news that it changed, and
    // updateInputColor asks the conversation for the current one.
    void setChatColor(u64 doid, u32) override
    {
        if (doid == partner_)
            updateInputColor();
    }
    void statusLine(const WChar* format, u64 doid) override;
    void messageLine(const WChar* text, u64 authorDoid) override;
    // Raw data is not shown in this window; an unknown sender is logged and that is all.
    void rawMessage(u64 senderDoid, const WChar*, u32, const u8*) override
    {
        if (senderDoid != CommUiSystemDoid && members_.find(senderDoid) == members_.end())
            ZLOG(sLog, kLogError, u"CommUiFlashDisplay[%llu]: Got raw message from unknown sender: %llu", Ull(groupId_),
                 Ull(senderDoid));
    }
    // Voice goes with the focus, so this and isFocused give the same answer.
    bool voiceEnabled() override { return focused_; }
    bool isFocused() override { return focused_; }
    void refresh() override { tick(); }
    // The wish is remembered even without a movie, and tryToCreateWindow applies it to a window
    // made later. A helper tag is taken down before the window is hidden.
    void setVisible(bool visible) override
    {
        visible_ = visible;
        if (movie_ != nullptr) {
            if (!visible)
                movie_->showHelperTag(nullptr);
            movie_->setWindowVisible(visible);
        }
        setVariable(u"Zamta_Visible", visible_ ? u"1" : u"0");
    }
    bool visible() override { return visible_; }
    void addMember(u64 doid) override;
    void removeMember(u64 doid) override;

    // PixUiFlashMovieUser
    void activate() override {}
    void closeWindow(const std::u16string&) override;
    void moveWindowBy(int, int) override {}
    void invalidate(const GraPointRect&) override {}
    void onFlashMessage(const std::u16string& command, const std::u16string& args) override;

    // PixVersionedXmlUser
    void requestXmlData(PixVersionedXmlServiceMan* manager, VersionedXmlCommand* command,
                        VersionedXmlOpenRequest* request, u64 doid, PoxHttpQuery* query) override;

    // PiEventHandler: the close after the host left, or the conversation asked to close.
    void onEvent(unsigned id) override
    {
        // Both delayed events arrive here and are told apart by their id. An id of 0 stands for no
        // event pending, so it must not match an empty askCloseEvent_.
        if (id != 0 && id == askCloseEvent_) {
            // Cleared beforehand because askToClose may free this display, after which no member
            // may be touched.
            askCloseEvent_ = 0;
            askToClose();
            return;
        }
        // This is the other half of lockMe in showHostLeft. unlockMe has to come last, since it
        // may drop the last reference.
        closeEvent_ = 0;
        unlockMe();
    }
    Name name() override
    {
        Name n;
        n.sprintf(u"CommUiFlashDisplay");
        return n;
    }

    void onName(NameLookup* lookup, u64 doid, const WChar* name);
    // True while the answer for doid is outstanding; flushWaiting holds lines back for that long.
    bool lookingUp(u64 doid) const
    {
        for (const auto& l : lookups_)
            if (l->doid() == doid)
                return true;
        return false;
    }

private:
    Member& enter(u64 doid);
    void lookUp(u64 doid);
    void updateStatus(u64 doid, int status);
    // The pilot's "CommUiDisplay.conf" (opened again for each pilot).
    void openConfig();
    void closeConfig();
    void onAvCustResourceReady(PixAvCustResource1*) override {}
    // setConfigValue may have replaced the save in the meantime, so only the answer to the current
    // one clears the pointer.
    void onAvCustResourceSaveSuccess(PixRequest* save, PixAvCustResource1*) override
    {
        if (save == configSave_)
            configSave_ = nullptr;
    }
    void onAvCustResourceSaveFailure(PixRequest* save, PixAvCustResource1*) override
    {
        ZLOG(sLog, kLogError, u"CommUiDisplay: avCustResource(%s) save failure\n", kConfigName);
        if (save == configSave_)
            configSave_ = nullptr;
    }
    // PixGroupManagerRequester: the conversation's group, once.
    void onCreateGroupComplete(PixRequest*, PixGroup*) override {}
    void onGetGroupComplete(PixRequest* request, PixGroup* group) override;
    void onRemoveGroupComplete(PixRequest*) override {}
    StringId requesterName() override { return StringId(u"CommUiFlashDisplay"); }
    void onGroupManagerRequestError(PixRequest* request, const WChar* text) override;
    // PixGroupUser: its members joining and leaving.
    void onMemberAdded(PixGroup* group, u64 doid) override;
    void onMemberRemoved(PixGroup* group, u64 doid) override;
    void onGroupRemoved(PixGroup* group, u64) override { forgetGroup(group); }
    void onGroupStopped(PixGroup* group, u64) override { forgetGroup(group); }
    // A group that has ended is forgotten, so that release does not call into it to withdraw.
    void forgetGroup(PixGroup* group)
    {
        if (group == group_)
            group_ = nullptr;
    }
    // PixInZamtaFocusUser: named by the title; focus gained and lost as the ring says.
    void focusUserName(WChar* buffer) override
    {
        SnprintfU(buffer, InZamtaFocusUserNameLength, u"%s", title_.c_str());
    }
    void onFocusGained() override
    {
        FidInnerScope scope(this);
        focusChanged(true);
    }
    void onFocusLost() override
    {
        FidInnerScope scope(this);
        focusChanged(false);
    }
    void focusChanged(bool gained);
    // The ring this window joined, while the environment still publishes it.
    PixInZamtaFocusRing* joinedRing();
    void joinRing();
    void leaveRing();
    // PixCommUiAvatarPickerUser: the picker open, of the kind it was opened for.
    bool avatarAllowed(u64 doid) override;
    void avatarChosen(u64 doid, const WChar* name, bool last, const WChar* factDetails) override;
    void pickerClosed() override { closePicker(); }
    // The invite picker's "more people": the find-person page inviting to this conversation.
    void morePeopleSelected() override;
    StringId findPersonUrl() const;
    // Decides whom avatarAllowed admits and what avatarChosen does with the choice. It is None
    // while no picker is open.
    enum class PickerKind
    {
        None,
        Invite,
        Remove,
        AddBuddy,
        AddIgnore,
    };
    void openPicker(PickerKind kind, CommUiAvatarPickerTexts& texts);
    void openInvitePicker();
    void openRemovePicker();
    // The members taking part other than the pilot.
    std::vector<u64> otherParticipants() const;
    // The pilot's buddy and ignore lists: whether someone taking part could be added, and the
    // other one of a conversation of two added (more are offered in a picker).
    PixAvCustGroups* avatarGroups();
    void updateListFlags();
    void addToList(int type);
    void closePicker()
    {
        if (picker_ != nullptr)
            picker_->close();
        picker_ = nullptr;
        pickerKind_ = PickerKind::None;
    }
    // The conversation is asked to close from the event queue, never inside a caller's walk.
    void scheduleAskToClose();
    void askToClose();
    // An invitation answered: the ringing for that person ends, then the status changes.
    void answered(u64 doid, int status);
    void endRinging();
    // Every participating member but the pilot is asked to come to the pilot.
    void summonMembers();
    PixUISoundPlayer* uiSounds();
    void addLine(u64 authorDoid, const std::u16string& text);
    void addOrWait(const WaitingLine& line);
    void flushWaiting();
    u32 colourFor(u64 doid);
    void setVariable(const WChar* key, const std::u16string& value);
    void setModeVariable();
    void setAllVariables();
    void updateInputColor();
    void tryToCreateWindow();
    void tick();
    void keyCommand(const WChar* command, bool paste);
    void release();

    PixEnvironment* environment_ = nullptr;
    PixCommUiConversation* user_ = nullptr;
    u64 groupId_ = 0;
    std::u16string groupText_ = u"0";
    u64 partner_ = 0;
    u64 pilot_ = 0;
    int mode_ = CommUiModeNull;
    std::u16string windowName_;
    std::u16string title_;
    std::u16string inputColor_ = u"0x000000";
    bool visible_ = true;
    bool focused_ = false;
    // Set by showHostLeft and never taken back: from then on new lines, invitations, pickers and
    // key commands are refused, while the window waits for its close event.
    bool closing_ = false;
    PixAvCustResource1* config_ = nullptr;
    PixRequest* configSave_ = nullptr;
    bool ringing_ = false;
    u64 ringingDoid_ = 0;
    unsigned closeEvent_ = 0;
    PoxHttpQuery query_;

    // A map leaves its elements in place when others are added, which is what lets enter hand out
    // references. Entries stay until release, so the name of someone who left is still there for
    // waiting lines.
    std::map<u64, Member> members_;
    std::vector<std::unique_ptr<NameLookup>> lookups_;
    std::deque<WaitingLine> waiting_;
    // Finished XML elements not yet fetched by the movie, chat lines and key commands in one
    // sequence.
    std::vector<std::u16string> messages_;
    // Set with each element added; tick turns it into a single announcement, however many there
    // were.
    bool newData_ = false;

    ChatLog* chatLog_ = nullptr;
    // Remembers a refusal, so that the log is not asked for again with each line.
    bool noChatLog_ = false;
    PoxCallMessageRateLimitter* limiter_ = nullptr;
    // The throttling state last told to the movie, kept so that tick reacts to changes only.
    bool blocked_ = false;

    PiEventQueue* queue_ = nullptr;
    PixAvatarDirectory* directory_ = nullptr;
    PixVersionedXmlServiceMan* xml_ = nullptr;
    VersionedXmlCommand* xmlCommand_ = nullptr;
    PixCommUiFlashWindow* movie_ = nullptr;
    PixRequest* groupRequest_ = nullptr;
    PixGroup* group_ = nullptr;
    // Ticks counted while the pilot is not in the group's list (-1: not counting).
    int closingCount_ = -1;
    unsigned askCloseEvent_ = 0;
    PixCommUiAvatarPicker* picker_ = nullptr;
    PickerKind pickerKind_ = PickerKind::None;
    // Read it through joinedRing, which clears it once the environment no longer publishes this
    // ring.
    PixInZamtaFocusRing* ring_ = nullptr;
    bool addBuddyEnabled_ = false;
    bool addIgnoreEnabled_ = false;
    // When updateListFlags last did its work; negative means not yet.
    double listFlagsTime_ = -1.0;
};

void NameLookup::nameAndDoidResponse(PixRequest*, const WChar* name, u64)
{
    display_->onName(this, doid_, name);
}

// --- Life cycle ----------------------------------------------------------------------------------

void CommUiFlashDisplay::startOperating()
{
    FidInnerScope scope(this);
    if (environment_ == nullptr)
        return;
    queue_ = DefaultEventQueue();
    directory_ = GetAvatarDirectory(environment_);
    xml_ = GetVersionedXmlServiceMan(environment_);
    // Members entered before this point had no directory to ask, so their lookups were never
    // started. They are caught up here, leaving out those that already have a name or a question
    // under way.
    for (auto& entry : members_)
        if (entry.second.name.empty() && !lookingUp(entry.first))
            lookUp(entry.first);
    // Noted before the fallback below. The partner's doid may stand in as the id for the XML
    // command and the movie, but it must not be looked up as a group.
    const bool hasGroup = groupId_ != 0;
    if (groupId_ == 0)
        setGroupId(partner_);
    // The command is registered under the group id, so the fallback above has to be settled first.
    if (xml_ != nullptr)
        xmlCommand_ = xml_->registerCommand(this, true, StringId(CommUiMessageDataCommand), groupId_);
    query_.setValue(u"conversationgid", groupText_.c_str(), true);
    updateInputColor();
    tryToCreateWindow();
    if (PixGroupManager* groups = hasGroup ? GetGroupManager(environment_) : nullptr) {
        groupRequest_ = groups->getGroupById(groupId_, this);
        // Started only after the pointer is stored, because onGetGroupComplete ignores an answer
        // whose request is not groupRequest_.
        if (groupRequest_ != nullptr)
            groupRequest_->startRequest();
    }
    openConfig();
    // A history window goes without a limiter, which is why tick and onFlashMessage test for null.
    if (mode_ != CommUiModeHistory) {
        limiter_ = NewCallMessageRateLimitter(GetEventTimeClock(environment_));
        limiter_->setRunMode(RunModeOperating);
    }
}

void CommUiFlashDisplay::openConfig()
{
    // Closing first lets this be called again for another pilot. Without a pilot or the service
    // config_ then stays null, and configValue answers -1.
    closeConfig();
    PixAvCustManager* resources = environment_ != nullptr ? GetAvCustManager(environment_) : nullptr;
    PixAvCustInterfaces* faces = resources != nullptr ? resources->avCustInterfaces() : nullptr;
    if (pilot_ == 0 || faces == nullptr)
        return;
    config_ = faces->newAvCustResource();
    if (config_ == nullptr)
        return;
    config_->setResourceName(kConfigName);
    config_->setAvCustResourceUser(this);
    config_->setRunMode(RunModeOperating);
}

void CommUiFlashDisplay::closeConfig()
{
    // The save is cancelled, and below the user is taken off before deleteMe, so that no answer
    // reaches this display for a resource it has given up.
    if (configSave_ != nullptr)
        configSave_->cancelRequest();
    configSave_ = nullptr;
    if (config_ == nullptr)
        return;
    config_->setAvCustResourceUser(nullptr);
    config_->setRunMode(RunModeFrozen);
    config_->deleteMe();
    config_ = nullptr;
}

// Answers -1 whenever there is no value: no key, no configuration, one not loaded yet, or a key
// that is not in it. A stored -1 cannot be told from these.
s64 CommUiFlashDisplay::configValue(const WChar* key)
{
    s64 value = -1;
    if (key == nullptr || config_ == nullptr || !config_->isLoaded() ||
        !config_->avCustResourceValues()->intValue(key, &value))
        return -1;
    return value;
}

void CommUiFlashDisplay::setConfigValue(const WChar* key, s64 value)
{
    FidInnerScope scope(this);
    if (key == nullptr || config_ == nullptr || !config_->isLoaded())
        return;
    PixAvCustResourceValues* values = config_->avCustResourceValues();
    s64 old = 0;
    // An unchanged value causes no save. A key that is not there yet is written even when the new
    // value is 0, because intValue has to succeed as well.
    if (values->intValue(key, &old) && old == value)
        return;
    values->setIntValue(key, value);
    // One save is tracked at a time, so the one under way gives way to the new one.
    if (configSave_ != nullptr)
        configSave_->cancelRequest();
    configSave_ = config_->save();
    if (configSave_ != nullptr)
        configSave_->startRequest();
}

// Runs from stopOperating and again from the destructor, so each pointer and event id is cleared
// once it has been dealt with, and a second run finds nothing to do.
void CommUiFlashDisplay::release()
{
    leaveRing();
    closePicker();
    if (groupRequest_ != nullptr)
        groupRequest_->cancelRequest();
    groupRequest_ = nullptr;
    if (group_ != nullptr)
        group_->removeGroupUser(this);
    group_ = nullptr;
    closingCount_ = -1;
    if (askCloseEvent_ != 0 && queue_ != nullptr)
        queue_->removeEvent(askCloseEvent_);
    askCloseEvent_ = 0;
    endRinging();
    closeConfig();
    if (closeEvent_ != 0 && queue_ != nullptr)
        queue_->removeEvent(closeEvent_);
    closeEvent_ = 0;
    if (xml_ != nullptr && xmlCommand_ != nullptr)
        xml_->unregisterCommand(xmlCommand_);
    xmlCommand_ = nullptr;
    // The requests call back into the lookups, so they are cancelled before clear deletes those.
    for (auto& l : lookups_)
        if (l->request != nullptr)
            l->request->cancelRequest();
    lookups_.clear();
    waiting_.clear();
    members_.clear();
    if (movie_ != nullptr) {
        movie_->showHelperTag(nullptr);
        movie_->release();
    }
    movie_ = nullptr;
    if (limiter_ != nullptr)
        limiter_->deleteMe();
    limiter_ = nullptr;
    if (chatLog_ != nullptr)
        chatLog_->close();
    chatLog_ = nullptr;
}

void CommUiFlashDisplay::tryToCreateWindow()
{
    // The GUI publishes its window maker once it has one.
    auto* windows = environment_ != nullptr ? static_cast<PixCommUiFlashWindows*>(
                                                  environment_->variable(StringId(CommUiFlashWindowsVariableName)))
                                            : nullptr;
    // None of these is an error. The GUI or the URL configuration may simply come later, and tick
    // tries again for as long as there is no movie.
    if (movie_ != nullptr || windows == nullptr || !DefaultUrlGenerator()->isConfigured())
        return;
    // Without a mapping the movie goes by its bare name, whose installed page stands in for it.
    const StringId url = GenerateGenericUrl(CommUiFlashMovieUrlName);
    // A null id and an empty text both count as having no mapping.
    const bool mapped = !url.isNull() && url.chars()[0] != 0;
    if (!mapped)
        ZLOG(sLog, kLogError,
             u"tag=2867a388 CommUiFlashDisplay::tryToCreateWindow - GenerateGenericUrl returned NULL; opening %s by its name.\n",
             CommUiFlashMovieUrlName);
    movie_ = windows->newFlashWindow(windowName_.c_str(), mapped ? url.chars() : CommUiFlashMovieUrlName, this);
    if (movie_ == nullptr)
        return;
    // Brings the new window up to the state gathered while there was none: hidden if so wished, a
    // member of the focus ring, and with its variables sent.
    if (!visible_)
        movie_->setWindowVisible(false);
    joinRing();
    setAllVariables();
}

// --- The focus ring ------------------------------------------------------------------------------

// Joining, the window takes the focus.
void CommUiFlashDisplay::joinRing()
{
    auto* ring = environment_ != nullptr
                     ? static_cast<PixInZamtaFocusRing*>(environment_->variable(InZamtaFocusRingEnvName()))
                     : nullptr;
    if (ring == nullptr || joinedRing() != nullptr)
        return;
    // Stored before addFocusUser, so that joinedRing already finds the ring if a focus callback
    // comes from inside that call.
    ring_ = ring;
    ring->addFocusUser(this);
}

PixInZamtaFocusRing* CommUiFlashDisplay::joinedRing()
{
    // The ring belongs to the environment. If the variable now holds nothing or another ring, the
    // old pointer is forgotten rather than called.
    if (ring_ != nullptr &&
        (environment_ == nullptr || environment_->variable(InZamtaFocusRingEnvName()) != static_cast<void*>(ring_)))
        ring_ = nullptr;
    return ring_;
}

// Leaving quietly: the conversation is not told of the focus it loses.
void CommUiFlashDisplay::leaveRing()
{
    // Both fields are cleared before the ring is told. If it answers with onFocusLost,
    // focusChanged finds nothing changed and voiceInactive is not called, which is what keeps the
    // leaving quiet.
    PixInZamtaFocusRing* ring = joinedRing();
    ring_ = nullptr;
    focused_ = false;
    if (ring != nullptr)
        ring->removeFocusUser(this);
}

void CommUiFlashDisplay::setFocusRequest(bool focus)
{
    FidInnerScope scope(this);
    PixInZamtaFocusRing* ring = joinedRing();
    if (!focus) {
        // Without the focus there is nothing to give back. With it, a ring is asked to release it
        // and reports through onFocusLost; without a ring the change is made directly.
        if (!focused_)
            return;
        if (ring != nullptr)
            ring->releaseFocus(this);
        else
            focusChanged(false);
    } else if (runMode() == RunModeOperating) {
        // The ring tells the holder it lost the focus, not this window that it gained it.
        if (ring != nullptr && ring->focusDistance(this) != 0)
            ring->claimFocus(this);
        focusChanged(true);
    }
}

// The conversation's voice follows the focus.
void CommUiFlashDisplay::focusChanged(bool gained)
{
    // The ring and setFocusRequest may both report the same change; this lets the second report
    // pass without effect, so the conversation hears of it once.
    if (gained == focused_)
        return;
    // Set before the calls below, so that voiceEnabled and isFocused already give the new answer
    // if the conversation asks while it is being told.
    focused_ = gained;
    setVariable(u"Zamta_InFocus", gained ? u"1" : u"0");
    // Each tag tells how to type into the other.
    if (visible_ && movie_ != nullptr)
        movie_->showHelperTag(FormatText(gained ? TextTagBalloons : TextTagWindow).c_str());
    if (PixCommUiConversation* user = user_) {
        if (gained)
            FidGuardedCall(user, [&] { user->voiceActive(); });
        else
            FidGuardedCall(user, [&] { user->voiceInactive(); });
    }
}

// --- Flash variables -----------------------------------------------------------------------------

void CommUiFlashDisplay::setVariable(const WChar* key, const std::u16string& value)
{
    // Without a movie the value is dropped, so whoever calls this also keeps it in a field for
    // setAllVariables to send later.
    if (movie_ != nullptr)
        movie_->setFlashVariable(key, value.c_str());
}

void CommUiFlashDisplay::setModeVariable()
{
    // Indexed by the mode, with place 0 unused, so the order must match the mode values 1 to 4.
    // Any other mode leaves the movie's variable as it was.
    static const WChar* const names[] = {nullptr, u"Im", u"ImOwner", u"History", u"Megaphone"};
    if (mode_ >= 1 && mode_ <= 4)
        setVariable(u"Zamta_Mode", names[mode_]);
}

void CommUiFlashDisplay::setAllVariables()
{
    // A value that can be set before the window exists has to be sent again here, or a new movie
    // would not learn of it.
    setModeVariable();
    setVariable(u"Zamta_GroupId", groupText_);
    setVariable(u"Zamta_TitleText", title_);
    setVariable(u"Zamta_InputColor", inputColor_);
    setVariable(u"Zamta_Ready", u"1");
    setVariable(u"Zamta_Visible", visible_ ? u"1" : u"0");
    setVariable(u"Zamta_AddBuddyEnabled", addBuddyEnabled_ ? u"1" : u"0");
    setVariable(u"Zamta_AddIgnoreEnabled", addIgnoreEnabled_ ? u"1" : u"0");
    setVariable(u"Zamta_CanSendData", blocked_ ? u"0" : u"1");
}

void CommUiFlashDisplay::updateInputColor()
{
    // The input takes the partner's colour, also when the partner was set through setOwnerDoid.
    // The text is kept for a window made later.
    inputColor_ = ColorText(colourFor(partner_));
    setVariable(u"Zamta_InputColor", inputColor_);
}

void CommUiFlashDisplay::setTitle(const WChar* title)
{
    title_ = title != nullptr ? title : u"";
    // A title of 40 units keeps its first 31. The cut title is also the name this window gives
    // itself in the focus ring.
    if (title_.size() > kNameUnits)
        title_.resize(kNameUnits);
    setVariable(u"Zamta_TitleText", title_);
}

u32 CommUiFlashDisplay::colourFor(u64 doid)
{
    PixCommUiConversation* user = user_;
    if (user == nullptr)
        return 0;
    // Starts at 0, black, which is also the answer when there is no conversation to ask.
    u32 colour = 0;
    FidGuardedCall(user, [&] { colour = user->chatColor(doid); });
    return colour;
}

// --- Members -------------------------------------------------------------------------------------

void CommUiFlashDisplay::setOwnerDoid(u64 doid)
{
    partner_ = doid;
    // The conversation's ends take part from the start.
    if (doid != 0)
        enter(doid).status = StatusParticipating;
    if (runMode() == RunModeOperating)
        updateInputColor();
}

// Finds the member or makes one, and asks for a name only when it is new, so entering the same
// person repeatedly costs one lookup. A new entry is StatusBeingAdded; the caller moves it on.
Member& CommUiFlashDisplay::enter(u64 doid)
{
    auto it = members_.find(doid);
    if (it != members_.end())
        return it->second;
    Member& m = members_[doid];
    m.doid = doid;
    // Asked only once the entry is in the map, because onName stores the answer there.
    lookUp(doid);
    return m;
}

void CommUiFlashDisplay::lookUp(u64 doid)
{
    // Before startOperating there is no directory; it goes through the nameless members once it
    // has one.
    if (directory_ == nullptr)
        return;
    auto lookup = std::make_unique<NameLookup>(this, doid);
    NameLookup* l = lookup.get();
    // In the list before the request starts, so that lines for this person are held back from now
    // on and onName finds the lookup to remove.
    lookups_.push_back(std::move(lookup));
    l->request = directory_->asynchronousGetName(doid, l);
    if (l->request != nullptr)
        l->request->startRequest();
}

// Ends a lookup whether or not it brought a name. doid is the one that was asked for, passed on by
// the lookup, not the one given in the answer.
void CommUiFlashDisplay::onName(NameLookup* lookup, u64 doid, const WChar* name)
{
    FidInnerScope scope(this);
    std::u16string text = name != nullptr ? name : u"";
    if (text.size() > kNameUnits)
        text.resize(kNameUnits);
    if (text.empty())
        ZLOG(sLog, kLogInfo, u"nameAndDoidResponse for %llu returned NULL or \"\"\n", Ull(doid));
    else
        ZLOG(sLog, kLogInfo, u"nameAndDoidResponse for %llu, name = \"%s\"\n", Ull(doid), text.c_str());
    auto it = members_.find(doid);
    if (it != members_.end())
        it->second.name = text;
    // Deletes the very lookup that is calling. It has to come before flushWaiting, which would
    // otherwise still find the person being looked up and go on holding the lines.
    for (auto l = lookups_.begin(); l != lookups_.end(); ++l) {
        if (l->get() == lookup) {
            lookups_.erase(l);
            break;
        }
    }
    flushWaiting();
}

void CommUiFlashDisplay::addMember(u64 doid)
{
    FidInnerScope scope(this);
    if (closing_ || doid == 0)
        return;
    // Someone already taking part is left alone; updateStatus would log such a repeat as an error.
    auto it = members_.find(doid);
    if (it != members_.end() && it->second.status == StatusParticipating)
        return;
    // A new member is entered being added, its name looked up; then it takes part.
    enter(doid);
    // A new entry stands at StatusBeingAdded, so this is a real change: it writes the line and
    // tells the conversation, unless the person is the pilot.
    updateStatus(doid, StatusParticipating);
}

void CommUiFlashDisplay::removeMember(u64 doid)
{
    FidInnerScope scope(this);
    // The partner is not taken out this way and keeps the status it has. Unknown people are turned
    // away here, before updateStatus would log them.
    if (closing_ || doid == partner_ || members_.find(doid) == members_.end())
        return;
    updateStatus(doid, StatusLeft);
}

// --- The conversation's group ---------------------------------------------------------------------

void CommUiFlashDisplay::onGetGroupComplete(PixRequest* request, PixGroup* group)
{
    FidInnerScope scope(this);
    // An answer to a request this display no longer tracks is ignored.
    if (request != groupRequest_)
        return;
    groupRequest_ = nullptr;
    if (group == nullptr || runMode() != RunModeOperating)
        return;
    group_ = group;
    group->addGroupUser(this);
    bool pilotListed = false;
    for (u32 i = 0; i < group->memberCount(); ++i) {
        const u64 doid = group->nthMember(i);
        if (doid == 0)
            continue;
        if (doid == pilot_) {
            pilotListed = true;
            continue;
        }
        Member& m = enter(doid);
        // Set directly instead of through updateStatus, whose line would say that the person has
        // just been added. The conversation hears only of those it did not yet know to take part,
        // while the line below is written for each person listed other than the pilot.
        if (m.status != StatusParticipating) {
            m.status = StatusParticipating;
            PixCommUiConversation* user = user_;
            if (user != nullptr)
                FidGuardedCall(user, [&] { user->participantJoined(doid); });
        }
        addOrWait({doid, CommUiSystemDoid, u"%s is participating in the conversation.", true});
    }
    // Not (or no longer) in the conversation: it closes unless the pilot joins meanwhile.
    if (!pilotListed && pilot_ != 0)
        closingCount_ = 0;
}

void CommUiFlashDisplay::onGroupManagerRequestError(PixRequest* request, const WChar* text)
{
    FidInnerScope scope(this);
    ZLOG(sLog, kLogError, u"tag=24ee7398 CommUiDisplay::onGroupManagerRequestError: %s\n", text != nullptr ? text : u"");
    if (request == groupRequest_)
        groupRequest_ = nullptr;
}

void CommUiFlashDisplay::onMemberAdded(PixGroup*, u64 doid)
{
    FidInnerScope scope(this);
    // The pilot's arrival stops the count started in onGetGroupComplete, so the window stays.
    if (doid == pilot_)
        closingCount_ = -1;
    else
        addMember(doid);
}

void CommUiFlashDisplay::onMemberRemoved(PixGroup*, u64 doid)
{
    FidInnerScope scope(this);
    // The pilot's own removal asks for the close. The partner's removal is ignored, the same as in
    // removeMember.
    if (doid == pilot_)
        scheduleAskToClose();
    else if (doid != partner_)
        removeMember(doid);
}

// --- The pickers ---------------------------------------------------------------------------------

void CommUiFlashDisplay::openPicker(PickerKind kind, CommUiAvatarPickerTexts& texts)
{
    // One picker at a time: a second request does nothing while the first is open, and the user
    // has to finish or close that one.
    if (picker_ != nullptr || closing_ || environment_ == nullptr)
        return;
    auto* pickers = static_cast<PixCommUiAvatarPickers*>(environment_->variable(StringId(CommUiAvatarPickersVariableName)));
    if (pickers == nullptr) {
        ZLOG(sLog, kLogError, u"CommUiFlashDisplay[%llu]: no avatar picker to choose with\n", Ull(groupId_));
        return;
    }
    // The picker asks avatarAllowed while it opens.
    pickerKind_ = kind;
    picker_ = pickers->openAvatarPicker(texts, this);
    if (picker_ == nullptr)
        pickerKind_ = PickerKind::None;
}

void CommUiFlashDisplay::openInvitePicker()
{
    CommUiAvatarPickerTexts texts;
    texts.windowTitle = u"Invite to IM";
    texts.prompt = u"Choose an avatar to invite to this IM";
    texts.button = u"Invite";
    texts.typeInPrompt = u"Enter the name of the avatar you would like to IM:";
    // The way to the find-person page is offered only if its URL can be made; morePeopleSelected
    // makes it again when chosen.
    texts.morePeople = !findPersonUrl().isNull();
    openPicker(PickerKind::Invite, texts);
}

// The URL generator query-encodes the texts it is given.
StringId CommUiFlashDisplay::findPersonUrl() const
{
    WChar command[128] = {};
    SnprintfU(command, 128, u"CallServer/invitetoconversation?initiatordoid=%llu&amp;groupid=%llu", Ull(pilot_),
              Ull(groupId_));
    return GenerateFindPersonUrl(u"Invite to conversation", u"Find Matches", u"Invite to conversation", u"",
                                 u"Invite", u"Invite", command, u"inviteddoid", false, u"farp_addtocall_result.xsl");
}

void CommUiFlashDisplay::morePeopleSelected()
{
    FidInnerScope scope(this);
    // Closed in any case, even if the page below cannot be opened.
    closePicker();
    const StringId url = findPersonUrl();
    if (url.isNull()) {
        ZLOG(sLog, kLogError,
             u"tag=a29bf994 CommUiFlashDisplay::morePeopleSelected - GenerateFindPersonUrl returned NULL.\n");
        return;
    }
    // The change of state is requested before the window is opened. Each step is skipped on its
    // own when the environment does not publish its manager.
    if (auto* transitions = environment_ != nullptr ? static_cast<PixOutZamtaTransitionManager*>(
                                                          environment_->variable(OutZamtaTransitionManagerEnvName))
                                                    : nullptr)
        transitions->requestSetOutZamtaClientState(OutZamtaClientStateOutZamta);
    if (auto* spawner = environment_ != nullptr ? static_cast<PixOutZamtaWindowSpawner*>(
                                                      environment_->variable(OutZamtaWindowSpawnerEnvName))
                                                : nullptr)
        spawner->createOrReuseOutZamtaWindow(u"Zamta_Find_An_Avatar", url.chars(), true);
}

// A picker of the conversation's members.
CommUiAvatarPickerTexts MemberPickerTexts(const WChar* windowTitle, const WChar* prompt, const WChar* button)
{
    CommUiAvatarPickerTexts texts;
    texts.windowTitle = windowTitle;
    texts.prompt = prompt;
    texts.button = button;
    texts.listName = u"IM Members";
    return texts;
}

void CommUiFlashDisplay::openRemovePicker()
{
    CommUiAvatarPickerTexts texts = MemberPickerTexts(u"Remove From IM", u"Choose an avatar to remove:", u"Remove");
    // A list of this moment. People may leave while the picker is open, so avatarChosen checks the
    // choice again.
    texts.avatars = otherParticipants();
    openPicker(PickerKind::Remove, texts);
}

// Leaves out those only invited, pending or gone, besides the pilot. The result is in ascending
// order of doid, as the map is walked.
std::vector<u64> CommUiFlashDisplay::otherParticipants() const
{
    std::vector<u64> doids;
    for (const auto& [doid, m] : members_)
        if (doid != pilot_ && m.status == StatusParticipating)
            doids.push_back(doid);
    return doids;
}

// Invite: anyone not taking part; remove: those taking part; the lists: those taking part and not
// on the list yet.
bool CommUiFlashDisplay::avatarAllowed(u64 doid)
{
    FidInnerScope scope(this);
    auto it = members_.find(doid);
    const bool participating = it != members_.end() && it->second.status == StatusParticipating;
    switch (pickerKind_) {
    case PickerKind::Remove:
        return participating && doid != pilot_;
    case PickerKind::AddBuddy:
    case PickerKind::AddIgnore: {
        PixAvCustGroups* groups = avatarGroups();
        const int type = pickerKind_ == PickerKind::AddBuddy ? AvCustGroupTypeBuddy : AvCustGroupTypeIgnore;
        // While the lists are not ready nobody is allowed, because it cannot be told who is on
        // them.
        return participating && doid != pilot_ && groups != nullptr && !groups->isMember(type, doid);
    }
    case PickerKind::Invite:
    case PickerKind::None:
        break;
    }
    // Someone invited, pending or gone does not count as taking part and may be invited again.
    return !participating;
}

void CommUiFlashDisplay::avatarChosen(u64 doid, const WChar* name, bool last, const WChar* factDetails)
{
    FidInnerScope scope(this);
    const PickerKind kind = pickerKind_;
    // The picker's list can be out of date by now, so the choice is tested again. Inviting someone
    // already present is answered with a line in the window; other refused choices only reach the
    // log.
    if (kind == PickerKind::Invite && !avatarAllowed(doid)) {
        WChar text[512] = {};
        SnprintfU(text, 512, u"%s is already in the conversation.", name != nullptr ? name : u"???");
        addLine(CommUiSystemDoid, text);
    } else if (!avatarAllowed(doid)) {
        ZLOG(sLog, kLogInfo, u"CommUiFlashDisplay[%llu]: %llu cannot be chosen here\n", Ull(groupId_), Ull(doid));
    } else if (kind == PickerKind::AddBuddy || kind == PickerKind::AddIgnore) {
        if (PixAvCustGroups* groups = avatarGroups())
            groups->addMember(kind == PickerKind::AddBuddy ? AvCustGroupTypeBuddy : AvCustGroupTypeIgnore, doid);
    } else if (PixCommUiConversation* user = user_) {
        if (kind == PickerKind::Remove) {
            FidGuardedCall(user, [&] { user->removePerson(doid); });
        } else {
            StringId details(factDetails != nullptr ? factDetails : u"");
            FidGuardedCall(user, [&] { user->invitePerson(doid, details); });
        }
    }
    // Several people can be handed over one after another. The picker goes with the last of them,
    // and only after the choice has been handled, because closing resets pickerKind_.
    if (last)
        closePicker();
}

// --- The buddy and ignore lists --------------------------------------------------------------------

PixAvCustGroups* CommUiFlashDisplay::avatarGroups()
{
    auto* groups = environment_ != nullptr ? static_cast<PixAvCustGroups*>(environment_->variable(AvCustGroupsEnvName))
                                           : nullptr;
    // Lists that are not ready count as absent, so callers need to test for null only.
    return groups != nullptr && groups->ready() ? groups : nullptr;
}

void CommUiFlashDisplay::updateListFlags()
{
    if (mode_ != CommUiModeIm && mode_ != CommUiModeImOwner)
        return;
    PixAvCustGroups* groups = avatarGroups();
    if (groups == nullptr)
        return;
    PiTimeClock* clock = environment_ != nullptr ? GetEventTimeClock(environment_) : nullptr;
    const double now = clock != nullptr ? clock->time() : 0.0;
    // At most once a second, since this comes with each tick and asks the lists about each
    // participant. After a pass at 10.0, a tick at 10.6 is skipped and one at 11.0 works again.
    if (listFlagsTime_ >= 0.0 && now - listFlagsTime_ < 1.0)
        return;
    listFlagsTime_ = now;
    // A flag is on when at least one other participant is missing from that list. While closing
    // both stay off. Below, the movie is told only of a flag that changed.
    bool buddy = false;
    bool ignore = false;
    if (!closing_) {
        for (const auto& [doid, m] : members_) {
            if (doid == pilot_ || m.status != StatusParticipating)
                continue;
            buddy = buddy || !groups->isMember(AvCustGroupTypeBuddy, doid);
            ignore = ignore || !groups->isMember(AvCustGroupTypeIgnore, doid);
        }
    }
    if (buddy != addBuddyEnabled_) {
        addBuddyEnabled_ = buddy;
        setVariable(u"Zamta_AddBuddyEnabled", buddy ? u"1" : u"0");
    }
    if (ignore != addIgnoreEnabled_) {
        addIgnoreEnabled_ = ignore;
        setVariable(u"Zamta_AddIgnoreEnabled", ignore ? u"1" : u"0");
    }
}

// With the pilot and one other taking part, the other one goes on the list at once; with more, a
// picker offers those taking part who are not on the list yet.
void CommUiFlashDisplay::addToList(int type)
{
    PixAvCustGroups* groups = avatarGroups();
    if (groups == nullptr)
        return;
    const std::vector<u64> others = otherParticipants();
    // Nothing to choose between, so no picker; someone already on the list is not added twice.
    if (others.size() == 1) {
        if (!groups->isMember(type, others[0]))
            groups->addMember(type, others[0]);
        return;
    }
    const bool buddy = type == AvCustGroupTypeBuddy;
    const WChar* title = buddy ? u"Add to Buddy List" : u"Add to Ignore List";
    CommUiAvatarPickerTexts texts = MemberPickerTexts(title, title, u"Add");
    for (u64 doid : others)
        if (!groups->isMember(type, doid))
            texts.avatars.push_back(doid);
    // Also the way out when nobody but the pilot takes part, since the loop above then adds no
    // one.
    if (texts.avatars.empty())
        return;
    openPicker(buddy ? PickerKind::AddBuddy : PickerKind::AddIgnore, texts);
}

void CommUiFlashDisplay::scheduleAskToClose()
{
    // The pending id also serves as the mark that the close was asked for, so repeated calls lead
    // to one event.
    if (askCloseEvent_ != 0)
        return;
    if (queue_ != nullptr)
        askCloseEvent_ = queue_->addEventWithDelay(this, 0);
}

// May free this display.
void CommUiFlashDisplay::askToClose()
{
    FidInnerScope scope(this);
    PixCommUiConversation* user = user_;
    if (user != nullptr && runMode() == RunModeOperating)
        FidGuardedCall(user, [&] { user->end(true); });
}

void CommUiFlashDisplay::invited(u64 doid)
{
    if (closing_)
        return;
    // The first person invited into a window of the pilot alone rings until the invitation is
    // answered.
    const bool alone = members_.empty() || (members_.size() == 1 && members_.begin()->first == pilot_);
    // alone was worked out before enter adds the invited person below. ringing_ is set only when
    // there is a player to ring with, so endRinging does not sound the end of a ring that was
    // never heard.
    if (doid != pilot_ && alone && !ringing_) {
        if (PixUISoundPlayer* sounds = uiSounds()) {
            sounds->playSpecial(kRingSound, 1.0, true);
            ringing_ = true;
            ringingDoid_ = doid;
        }
    }
    Member& m = enter(doid);
    // A new entry just takes the status. Someone already known goes through updateStatus, which
    // refuses to turn a participant back into an invited person.
    if (m.status == StatusBeingAdded)
        m.status = StatusInvited;
    else
        updateStatus(doid, StatusInvited);
}

void CommUiFlashDisplay::answered(u64 doid, int status)
{
    // Only the answer of the person the ringing started for ends it; answers from others change
    // their status alone.
    if (ringing_ && doid == ringingDoid_)
        endRinging();
    updateStatus(doid, status);
}

void CommUiFlashDisplay::endRinging()
{
    if (!ringing_)
        return;
    ringing_ = false;
    ringingDoid_ = 0;
    if (PixUISoundPlayer* sounds = uiSounds())
        sounds->playSpecial(kRingEndSound, 1.0, false);
}

PixUISoundPlayer* CommUiFlashDisplay::uiSounds()
{
    PixSoundManager3* manager = environment_ != nullptr ? GetSoundManager3(environment_) : nullptr;
    return manager != nullptr ? manager->uiSoundPlayer() : nullptr;
}

// Turns a change of status into its line in the window and the call to the conversation. Someone
// not entered before is logged and otherwise ignored.
void CommUiFlashDisplay::updateStatus(u64 doid, int status)
{
    auto it = members_.find(doid);
    if (it == members_.end()) {
        ZLOG(sLog, kLogError, u"CommUiFlashDisplay(%llu)::updateAvatarMembershipStatus(%llu): unknown avatar.",
             Ull(groupId_), Ull(doid));
        return;
    }
    Member& m = it->second;
    ZLOG(sLog, kLogInfo, u"CommUiFlashDisplay(%llu)::updateAvatarMembershipStatus(%llu, %d) (was %d).", Ull(groupId_),
         Ull(doid), status, m.status);
    // A late refusal or failure must not put out someone who is already taking part, so leaving is
    // the only change allowed from here. A repeated StatusParticipating ends up here too.
    if (m.status == StatusParticipating && status != StatusLeft) {
        ZLOG(sLog, kLogError,
             u"CommUiFlashDisplay(%llu)::updateAvatarMembershipStatus(%llu, %d) (was %d) Cannot downgrade status, "
             u"aborting.",
             Ull(groupId_), Ull(doid), status, m.status);
        return;
    }
    if (m.status == status)
        return;
    m.status = status;
    // The pilot's status is kept up to date but neither announced in the window nor reported to
    // the conversation.
    if (doid == pilot_)
        return;
    PixCommUiConversation* user = user_;
    if (status == StatusParticipating) {
        // The line is queued before the conversation is told, so whatever the conversation writes
        // in response comes after it. Someone who left and returns gets this line again.
        addOrWait({doid, CommUiSystemDoid, u"%s has been added to the conversation.", true});
        if (user != nullptr)
            FidGuardedCall(user, [&] { user->participantJoined(doid); });
    } else if (status == StatusLeft) {
        addOrWait({doid, CommUiSystemDoid, u"%s has left the conversation.", true});
        if (user != nullptr)
            FidGuardedCall(user, [&] { user->participantLeft(doid); });
    }
}

// --- Messages ------------------------------------------------------------------------------------

void CommUiFlashDisplay::statusLine(const WChar* format, u64 doid)
{
    FidInnerScope scope(this);
    addOrWait({doid, CommUiSystemDoid, format != nullptr ? format : u"", true});
}

void CommUiFlashDisplay::messageLine(const WChar* text, u64 authorDoid)
{
    FidInnerScope scope(this);
    // Only the system and people already entered may write; for anyone else there would be no
    // entry to take the name from.
    if (authorDoid != CommUiSystemDoid && members_.find(authorDoid) == members_.end()) {
        ZLOG(sLog, kLogError, u"CommUiFlashDisplay[%llu]: Got message from unknown authorDoid: %llu", Ull(groupId_),
             Ull(authorDoid));
        return;
    }
    // The author stands in both places, so the message waits for the author's name even though its
    // text does not contain it.
    addOrWait({authorDoid, authorDoid, text != nullptr ? text : u"", false});
}

void CommUiFlashDisplay::addOrWait(const WaitingLine& line)
{
    // Even a line that could be shown at once goes through the queue, otherwise it would overtake
    // earlier ones still waiting for a name.
    waiting_.push_back(line);
    flushWaiting();
}

// Adds the waiting lines in order, up to the first whose name is still being looked up.
void CommUiFlashDisplay::flushWaiting()
{
    while (!waiting_.empty()) {
        const WaitingLine& w = waiting_.front();
        auto it = members_.find(w.nameDoid);
        const bool system = w.nameDoid == CommUiSystemDoid;
        if (!system && lookingUp(w.nameDoid))
            return;
        // Copied, because pop_front destroys the element that w refers to.
        const WaitingLine line = w;
        waiting_.pop_front();
        // A typed message is added as it is and never used as a format, so a percent sign in it
        // stays a percent sign.
        if (!line.withName) {
            addLine(line.authorDoid, line.format);
            continue;
        }
        const std::u16string name =
            system ? std::u16string(u"System")
                   : (it != members_.end() && !it->second.name.empty() ? it->second.name : std::u16string(u"???"));
        WChar text[512] = {};
        SnprintfU(text, 512, line.format.c_str(), name.c_str());
        addLine(line.authorDoid, text);
    }
}

void CommUiFlashDisplay::addLine(u64 authorDoid, const std::u16string& text)
{
    if (closing_)
        return;
    std::u16string author = u"System";
    if (authorDoid != CommUiSystemDoid) {
        auto it = members_.find(authorDoid);
        author = it != members_.end() && !it->second.name.empty() ? it->second.name : u"???";
    }
    const u32 colour = colourFor(authorDoid);
    // The log is opened with the first line, so a window that shows nothing leaves none behind.
    if (chatLog_ == nullptr && !noChatLog_ && environment_ != nullptr) {
        auto* logs = static_cast<PixChatLogFactory*>(environment_->variable(StringId(u"chatLogManager")));
        ZLOG(sLog, kLogInfo, u"Creating new chat log, named '%s'\n", windowName_.c_str());
        chatLog_ = logs != nullptr ? logs->newChatLog(windowName_.c_str()) : nullptr;
        if (chatLog_ == nullptr) {
            ZLOG(sLog, kLogError, u"ChatLogManager says no chat log...\n");
            noChatLog_ = true;
        }
    }
    // The log gets the plain text, the movie the escaped one with its URL elements.
    if (chatLog_ != nullptr)
        chatLog_->addLine(author.c_str(), text.c_str(), colour);
    messages_.push_back(MessageElement(colour, author, TextWithUrls(text)));
    newData_ = true;
}

void CommUiFlashDisplay::showHostLeft()
{
    FidInnerScope scope(this);
    // Has to come before closing_ is set, because addLine refuses lines from then on.
    addLine(CommUiSystemDoid, FormatText(TextHostLeft));
    closing_ = true;
    if (queue_ != nullptr && closeEvent_ == 0) {
        // Keeps the display alive until the event; onEvent gives the reference back. The test of
        // closeEvent_ keeps a second call from taking another one that nothing would return.
        lockMe();
        closeEvent_ = queue_->addEventWithDelay(this, kCloseDelaySeconds);
    }
    // Announces the line right away instead of at the next refresh.
    tick();
}

void CommUiFlashDisplay::requestXmlData(PixVersionedXmlServiceMan* manager, VersionedXmlCommand*,
                                        VersionedXmlOpenRequest* request, u64, PoxHttpQuery*)
{
    FidInnerScope scope(this);
    // A null document answers the request when there is nothing new.
    if (messages_.empty()) {
        manager->onRequestedXmlDataReady(request, nullptr);
        return;
    }
    std::vector<std::u16string> shown;
    // Swapping empties messages_, so each element is handed over once and whatever is added from
    // now on belongs to the next request.
    shown.swap(messages_);
    if (mode_ == CommUiModeHistory && shown.size() > static_cast<size_t>(CommUiHistoryMaxMessages)) {
        ZLOG(sLog, kLogInfo, u"Chat history is too long(%d) - truncating\n", static_cast<int>(shown.size()));
        // Drops the oldest and keeps the newest: with 5 elements over the limit, the first 5 go.
        shown.erase(shown.begin(), shown.end() - CommUiHistoryMaxMessages);
        if (chatLog_ != nullptr) {
            PoxHttpQuery args;
            args.setValue(u"limit", u"3", true);
            std::u16string limit;
            AppendEscaped(limit, FormatText(TextHistoryLimit, args));
            // MessageElement does not escape its text, so it is done here. The URL element is
            // written by hand because TextWithUrls knows only web prefixes, not a file's.
            std::u16string file = u"<URL>";
            AppendEscaped(file, u"file://" + std::u16string(chatLog_->fileName()));
            file += u"</URL>";
            // The two notices go on top of the lines kept, so the document holds two elements more
            // than the limit.
            shown.insert(shown.begin(), {MessageElement(0, u"System", limit), MessageElement(0, u"System", file)});
        }
    }
    // The elements need one common root to be read as a single document.
    std::u16string text = u"<" + std::u16string(kDataElement) + u">\n";
    for (const auto& m : shown)
        text += m;
    text += u"</" + std::u16string(kDataElement) + u">\n";
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    chain.appendString(text.c_str());
    // The request has to be answered on this path too, and doc released, just as after a
    // successful reading.
    if (!doc->readFromTbufChain(chain.getTbufChain())) {
        doc->release();
        manager->onRequestedXmlDataUnavailable(request);
        return;
    }
    manager->onRequestedXmlDataReady(request, doc);
    doc->release();
}

// --- The movie's commands --------------------------------------------------------------------------

void CommUiFlashDisplay::keyCommand(const WChar* command, bool paste)
{
    if (closing_)
        return;
    // The command is one of the fixed words given by onFlashMessage and needs no escaping, unlike
    // the clipboard's text. The element joins messages_, so it reaches the movie in sequence with
    // the chat lines.
    std::u16string k = u"<keycommand>\n<command>" + std::u16string(command) + u"</command>\n";
    if (paste) {
        WChar clip[kClipboardUnits + 1] = {};
        if (PlatformGetTextFromClipboard(clip, kClipboardUnits + 1)) {
            k += u"<data>";
            AppendEscaped(k, clip);
            k += u"</data>\n";
        } else {
            // A paste carries a data element even when the clipboard gives no text.
            k += u"<data></data>\n";
        }
    }
    k += u"</keycommand>\n";
    messages_.push_back(k);
    newData_ = true;
}

void CommUiFlashDisplay::summonMembers()
{
    auto* places =
        environment_ != nullptr ? static_cast<PixPlacesManager*>(environment_->variable(PlacesManagerEnvName)) : nullptr;
    if (places == nullptr) {
        ZLOG(sLog, kLogError, u"CommUiFlashDisplay[%llu]: no places manager to summon with\n", Ull(groupId_));
        return;
    }
    // Those invited or pending are not summoned. One list serves both the calls and the line that
    // reports them.
    const std::vector<u64> doids = otherParticipants();
    for (u64 doid : doids)
        places->summon(doid, StringIdNull);
    addLine(CommUiSystemDoid, doids.empty() ? u"No one to summon." : u"Summoning all call members...");
}

void CommUiFlashDisplay::onFlashMessage(const std::u16string& command, const std::u16string& args)
{
    FidInnerScope scope(this);
    // Commands that come while the display is not operating are dropped.
    if (runMode() != RunModeOperating)
        return;
    PoxHttpQuery query;
    query.setQueryString(args.c_str());
    if (command == u"NewMessage") {
        const WChar* text = query.value(u"text");
        if (text == nullptr || text[0] == 0)
            return;
        // Empty texts have returned already and do not count against the limit. A refused text is
        // dropped here without a word; tick shows the throttling as a line and through
        // Zamta_CanSendData.
        if (limiter_ != nullptr && !limiter_->allowMessage(nullptr))
            return;
        // The text is not added to the window from here; it appears when the conversation hands it
        // back through messageLine.
        PixCommUiConversation* user = user_;
        if (user != nullptr)
            FidGuardedCall(user, [&] { user->userEnteredText(text); });
    } else if (command == u"IMAdd") {
        openInvitePicker();
    } else if (command == u"IMRemove") {
        openRemovePicker();
    } else if (command == u"IMAddBuddy") {
        // Tested here as well, because the movie may send the command before it has taken in the
        // latest flag.
        if (addBuddyEnabled_)
            addToList(AvCustGroupTypeBuddy);
    } else if (command == u"IMAddIgnore") {
        if (addIgnoreEnabled_)
            addToList(AvCustGroupTypeIgnore);
    } else if (command == u"IMSummon") {
        summonMembers();
    } else if (command == u"copyText") {
        keyCommand(u"copy", false);
    } else if (command == u"pasteText") {
        keyCommand(u"paste", true);
    } else if (command == u"cutText") {
        keyCommand(u"cut", false);
    } else if (command == u"copyToClipboard") {
        const WChar* text = query.value(u"text");
        if (text != nullptr)
            PlatformPutTextIntoClipboard(text, false);
    } else if (command == u"getWindowFocus") {
        setFocusRequest(true);
    } else if (command == u"requestNextFocus") {
        // Without a ring there is no other window to hand the focus to, so it is simply given up.
        if (PixInZamtaFocusRing* ring = joinedRing())
            ring->passFocus(this);
        else
            focusChanged(false);
    } else if (command == u"requestDefaultFocus") {
        // A history window does not give up the focus on this command.
        if (mode_ == CommUiModeHistory)
            return;
        if (PixInZamtaFocusRing* ring = joinedRing())
            ring->releaseFocus(this);
        else
            focusChanged(false);
    } else {
        ZLOG(sLog, kLogInfo, u"CommUiFlashDisplay[%llu]: command %s is not handled here\n", Ull(groupId_),
             command.c_str());
    }
}

// The user closed the window: the conversation is left (which may free this display).
void CommUiFlashDisplay::closeWindow(const std::u16string&)
{
    FidInnerScope scope(this);
    if (runMode() != RunModeOperating)
        return;
    // Called directly rather than through the queue as in askToClose. No member may be touched
    // after the call.
    PixCommUiConversation* user = user_;
    if (user != nullptr)
        FidGuardedCall(user, [&] { user->end(true); });
}

void CommUiFlashDisplay::tick()
{
    // Runs only while the count is not negative. After 900 ticks without the pilot joining, the
    // close is asked for, and -1 keeps it from being asked again at each later tick.
    if (closingCount_ >= 0 && ++closingCount_ >= kClosingTicks) {
        closingCount_ = -1;
        scheduleAskToClose();
    }
    if (movie_ == nullptr)
        tryToCreateWindow();
    if (limiter_ != nullptr) {
        const bool blocked = limiter_->isThrottled();
        // Acts on changes only: the line appears once when the throttling begins, while the
        // variable is sent at its beginning and its end.
        if (blocked != blocked_) {
            blocked_ = blocked;
            if (blocked)
                addLine(CommUiSystemDoid, FormatText(TextRateLimit));
            setVariable(u"Zamta_CanSendData", blocked ? u"0" : u"1");
        }
    }
    updateListFlags();
    // Comes last, so a throttling line added above goes out with this same tick. The flag is
    // cleared before the announcement, because elements added during it must set it again. Without
    // a registered command it stays set and the data waits.
    if (newData_ && xml_ != nullptr && xmlCommand_ != nullptr) {
        newData_ = false;
        xml_->onNewXmlDataAvailable(xmlCommand_);
    }
}

}  // namespace

// The environment has to be set before the display is made to operate, since startOperating
// returns at once without one.
PoxCommUiDisplay* NewCommUiFlashDisplay() { return new CommUiFlashDisplay(); }
