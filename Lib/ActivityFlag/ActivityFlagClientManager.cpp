/*
 * Takes a pilot's wish for an activity flag from Idle through Checking, while the service is
 * asked, and if need be Asking, while the user decides about replacing a listed flag. A good
 * answer leads to openPage, directly or after the OK button. Once a check has started, each way
 * out ends in cancel, which withdraws whatever is still pending and returns to Idle. setPilot and
 * then setListing must have supplied a pilot and a loaded listing, or the request is turned down.
 * Message ids and checkPending_ record what is outstanding, so late callbacks can be recognised.
 */
#include "ActivityFlag/ActivityFlagClientManager.h"

#include "ActivityFlag/ActivityFlagTexts.h"
#include "AvPrivCommon/AvPrivCommon.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HostApi/PiWobAvatar.h"
#include "LogApi/Log.h"
#include "World/PixWorld.h"

#include <cstdint>

namespace {

LogFacilityHandle sLog(u"ActivityFlag");

const WChar* const kWindow = u"Zamta_ActivityFlagConfig";
constexpr size_t kTextUnits = 256;

// A row's position is its ActivityFlagClientText number: ActivityFlagTextReplaceListed is 2 and
// finds the third row. Rows and enum must be changed together.
const ActivityFlagMessageRow kTexts[ActivityFlagClientTextCount] = {
    {u"ActivityFlagVerifying", u"System Message: Verifying permissions to list activity flag, please wait....", u""},
    {u"ActivityFlagCreating", u"System Message: Creating activity flag, please wait....", u""},
    {u"ActivityFlagReplaceListed",
     u"System Message: If you list a new activity, your existing one will be delisted and the marker destroyed. Do "
     u"you want to continue?",
     u""},
};

const ActivityFlagMessageTable<ActivityFlagClientTextCount>& Texts()
{
    static const ActivityFlagMessageTable<ActivityFlagClientTextCount> texts(kTexts);
    return texts;
}
// Registered when the program starts.
[[maybe_unused]] const auto& sTextsAtStart = Texts();

// A message shown in the bar: the registered message as its static data words it.
struct BarText
{
    explicit BarText(int text)
    {
        // A negative result means formatting failed; the buffer is then made an empty string, not
        // left with undefined contents.
        if (FormatActivityFlagMessage(ActivityFlagClientMessage(text), chars, kTextUnits) < 0)
            chars[0] = 0;
    }
    WChar chars[kTextUnits];
};

}  // namespace

_dataDrivenSysMesgHandle* ActivityFlagClientMessage(int text)
{
    return Texts().message(text);
}

std::u16string ActivityFlagXmlUnescape(const std::u16string& text)
{
    static const std::pair<std::u16string, char16_t> kEntities[] = {
        {u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}, {u"&apos;", u'\''},
    };
    std::u16string out;
    out.reserve(text.size());
    // One pass from left to right, and what has been written is not looked at again. So "&amp;lt;"
    // becomes "&lt;" and not "<", which undoes exactly one level of escaping.
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == u'&') {
            for (const auto& [entity, c] : kEntities) {
                // compare shortens its range at the end of the text, so a cut-off "&am" simply
                // differs and its characters are copied as they are.
                if (text.compare(i, entity.size(), entity) == 0) {
                    out.push_back(c);
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out.push_back(text[i++]);
    }
    return out;
}

ActivityFlagClientManager::ActivityFlagClientManager(PixGuiManMessageManager* bar, PixActivityFlagService* service,
                                                     PixActivityFlagPageOpener* opener)
    : bar_(bar), service_(service), opener_(opener)
{
}

void ActivityFlagClientManager::setPilot(u64 doid)
{
    // A check or question still open belongs to the previous pilot. The listing counts as not
    // loaded until setListing is called, and requests are refused until then.
    cancel();
    pilot_ = doid;
    listingLoaded_ = false;
    listedFlag_ = 0;
}

void ActivityFlagClientManager::setListing(bool loaded, u64 flagDoid)
{
    // The state is left alone here. onServiceAnswer reads listedFlag_ when the answer arrives, so
    // a listing that changes during the check is still taken into account.
    listingLoaded_ = loaded;
    listedFlag_ = loaded ? flagDoid : 0;
}

void ActivityFlagClientManager::sorry()
{
    bar_->showMessage(PlainInformation, ActivityFlagSorryText());
}

void ActivityFlagClientManager::onPilotRequestsActivityFlag()
{
    if (pilot_ == 0) {
        ZLOG(sLog, 3, u"onPilotRequestsActivityFlag called, wobLocatarDirectory_->locatar returned NULL or pilotDoid == DoidNull\n");
        sorry();
        return;
    }
    if (!listingLoaded_) {
        ZLOG(sLog, 3, u"onPilotRequestsActivityFlag called, activityFlagsSubtree_ == NULL\n");
        sorry();
        return;
    }
    // A new request replaces one in progress. This comes before the chat test, so a pilot turned
    // away there is left in Idle with nothing pending.
    if (state_ != Idle)
        cancel();
    if (chatSuspended())
        return;
    state_ = Checking;
    checkPending_ = true;
    service_->requestCreateCheck(pilot_);
    if (waitMessage_ != 0)
        bar_->cancelMessage(waitMessage_);
    waitMessage_ = bar_->showMessage(PlainInformation, BarText(ActivityFlagTextVerifying).chars);
}

bool ActivityFlagClientManager::chatSuspended()
{
    PixWobLocatarDirectory* locatars = environment_ != nullptr ? GetWobLocatarDirectory(environment_) : nullptr;
    PiWobAvatar* pilot = locatars != nullptr ? locatars->locatar() : nullptr;
    // Without an environment, directory or avatar the suspension can't be determined, and the
    // request goes on to the service.
    if (pilot == nullptr)
        return false;
    bool suspended = false;
    double end = 0.0;
    FidGuardedCall(pilot, [&] { suspended = pilot->privilegeSuspended(AvPrivIdCanChat, &end); });
    if (!suspended)
        return false;
    // environment_ can't be null here, since the avatar was reached through it.
    auto* assistant = static_cast<PoxAvPrivClientAssistant1*>(environment_->variable(AvPrivClientAssistantEnvName));
    if (assistant != nullptr)
        FidGuardedCall(assistant, [&] {
            // The text's address is passed as a number. A string literal has static storage, so
            // the address stays valid after the call.
            assistant->avPrivDenied(AvPrivIdCanChat, end, static_cast<u64>(reinterpret_cast<uintptr_t>(u"canChat")));
        });
    return true;
}

void ActivityFlagClientManager::onServiceAnswer(const ActivityFlagServiceAnswer& answer)
{
    // Cleared before anything else, so the cancel calls below don't try to withdraw a check that
    // has already been answered.
    checkPending_ = false;
    if (waitMessage_ != 0) {
        bar_->cancelMessage(waitMessage_);
        waitMessage_ = 0;
    }
    // An answer that arrives after the request was cancelled is dropped once the waiting text is
    // gone.
    if (state_ != Checking)
        return;
    // A missing result counts as a refusal, like 0. The log line and the sorry text are for
    // answers that carry no error clause.
    if (!answer.hasResult || answer.result == 0) {
        cancel();
        if (!answer.hasError) {
            ZLOG(sLog, 3, u"onAvManClientXmlUserResult: no success, no sensible error clause either: xml is %s\n",
                 answer.xml.c_str());
            sorry();
        }
        return;
    }
    if (pilot_ == 0) {
        cancel();
        return;
    }
    if (!answer.hasUrlKey || answer.urlKey.empty()) {
        ZLOG(sLog, 3, u"ActivityFlagClientManager::checkFlagCreationResult - response from service is missing url for actvity service\n");
        sorry();
        cancel();
        return;
    }
    // Kept in url_ because the page may open much later, after the user has answered the question.
    url_ = ActivityFlagXmlUnescape(answer.urlKey);
    if (listedFlag_ != 0) {
        state_ = Asking;
        // The order matters: onMessageResponse takes button 0, OK, as consent and any other as a
        // refusal.
        const WChar* buttons[] = {GuiConstantsCommonWordOk.text(), GuiConstantsCommonWordCancel.text()};
        question_ = bar_->showMessage(PlainInformation, BarText(ActivityFlagTextReplaceListed).chars, buttons, 2,
                                      QuestionSeconds, this);
        return;
    }
    openPage();
}

void ActivityFlagClientManager::onServiceError(const std::u16string& text)
{
    // The check is over, so cancel below must not withdraw it from the service.
    checkPending_ = false;
    ZLOG(sLog, 3, u"ActivityFlagClientManager::onAvManClientXmlUserError: %s\n", text.c_str());
    sorry();
    cancel();
}

void ActivityFlagClientManager::onMessageShown(u64)
{
}

void ActivityFlagClientManager::onMessageResponse(u64 id, int button)
{
    // Responses to other or already settled messages are ignored. The test for 0 keeps an id of 0
    // from matching when no question is open.
    if (id != question_ || question_ == 0)
        return;
    // Forgotten first, so the cancel that follows in either branch doesn't cancel a message that
    // has already been answered.
    question_ = 0;
    if (button == 0)
        openPage();
    else
        cancel();
}

void ActivityFlagClientManager::onMessageTimedOut(u64 id)
{
    if (id != question_ || question_ == 0)
        return;
    // No reply within QuestionSeconds counts as a refusal, and the existing flag stays.
    question_ = 0;
    cancel();
}

void ActivityFlagClientManager::openPage()
{
    if (url_.empty())
        ZLOG(sLog, 3, u"Could not create activity flag because could not get url back from activity service.\n");
    else if (opener_ == nullptr)
        ZLOG(sLog, 3, u"ActivityFlagClientManager: no browser windows, the flag page %s is not opened\n", url_.c_str());
    else
        opener_->openPage(kWindow, url_);
    // Runs after each branch, opened or not, and must come last because it empties url_.
    cancel();
}

void ActivityFlagClientManager::cancel()
{
    // May be called in any state: each part is withdrawn if its id or mark says it is outstanding,
    // and then forgotten.
    if (waitMessage_ != 0) {
        bar_->cancelMessage(waitMessage_);
        waitMessage_ = 0;
    }
    if (question_ != 0) {
        bar_->cancelMessage(question_);
        question_ = 0;
    }
    if (checkPending_)
        service_->cancelCreateCheck();
    checkPending_ = false;
    url_.clear();
    state_ = Idle;
}
