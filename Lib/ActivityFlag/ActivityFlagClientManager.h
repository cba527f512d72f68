// The client side of raising an activity flag: the activity service is asked whether the pilot may
// list one and where flags are configured; a pilot who already lists a flag is asked first; then
// the configuration page opens in a browser window. Every failure shows one "Sorry" text.
#pragma once

#include "AppApi/PixActivityFlagClientManager.h"
#include "AppApi/PixGuiManMessageManager.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

class PixEnvironment;
struct _dataDrivenSysMesgHandle;

// The manager's data-driven system messages without arguments, registered when the program starts;
// the failure text is ActivityFlagSorryMessage's.
enum ActivityFlagClientText : int
{
    ActivityFlagTextVerifying = 0,        // while the service is asked
    ActivityFlagTextCreating = 1,         // no use yet
    ActivityFlagTextReplaceListed = 2,    // the question for a pilot who already lists a flag
    ActivityFlagClientTextCount = 3,
};
// The registered message, or null for a number out of range.
_dataDrivenSysMesgHandle* ActivityFlagClientMessage(int text);

// The activity service's "create" check for the pilot; its answer comes back through
// ActivityFlagClientManager::onServiceAnswer or onServiceError.
class PixActivityFlagService
{
public:
    virtual void requestCreateCheck(u64 pilotDoid) = 0;
    virtual void cancelCreateCheck() = 0;

protected:
    ~PixActivityFlagService() = default;
};

// Opens (or reuses) the named browser window on the page and brings the browser in front.
class PixActivityFlagPageOpener
{
public:
    virtual void openPage(const WChar* windowName, const std::u16string& url) = 0;

protected:
    ~PixActivityFlagPageOpener() = default;
};

struct ActivityFlagServiceAnswer
{
    bool hasResult = false;
    s64 result = 0;
    bool hasUrlKey = false;
    std::u16string urlKey;  // as the service sent it, XML-escaped
    bool hasError = false;
    std::u16string xml;     // the answer element as text, for the log
};

// Replaces the five XML entities; anything else stays as it is.
std::u16string ActivityFlagXmlUnescape(const std::u16string& text);

class ActivityFlagClientManager final : public PixActivityFlagClientManager, public PixGuiManMessageUser
{
public:
    static constexpr double QuestionSeconds = 15.0;
    static constexpr u32 PlainInformation = 0;

    enum State
    {
        Idle = 0,
        Checking = 1,
        Asking = 2,
    };

    // The opener may be null (no browser windows): opening the page then logs one line.
    ActivityFlagClientManager(PixGuiManMessageManager* bar, PixActivityFlagService* service,
                              PixActivityFlagPageOpener* opener);
    ActivityFlagClientManager(const ActivityFlagClientManager&) = delete;
    ActivityFlagClientManager& operator=(const ActivityFlagClientManager&) = delete;

    // The pilot's avatar (the locatar) and the privilege assistant come from it; without it a
    // suspended chat privilege is not checked.
    void setEnvironment(PixEnvironment* environment) { environment_ = environment; }
    // The pilot logged in (0: nobody), and the pilot's listing as loaded (flag 0: none listed).
    void setPilot(u64 doid);
    void setListing(bool loaded, u64 flagDoid);

    void onPilotRequestsActivityFlag() override;
    void onServiceAnswer(const ActivityFlagServiceAnswer& answer);
    void onServiceError(const std::u16string& text);

    void onMessageShown(u64 id) override;
    void onMessageResponse(u64 id, int button) override;
    void onMessageTimedOut(u64 id) override;

    State state() const { return state_; }
    const std::u16string& url() const { return url_; }

private:
    void sorry();
    void cancel();
    // True when the pilot's chat privilege is suspended (the privilege assistant told the user).
    bool chatSuspended();
    void openPage();

    PixEnvironment* environment_ = nullptr;
    PixGuiManMessageManager* bar_;
    PixActivityFlagService* service_;
    PixActivityFlagPageOpener* opener_;
    State state_ = Idle;
    bool checkPending_ = false;
    u64 pilot_ = 0;
    bool listingLoaded_ = false;
    u64 listedFlag_ = 0;
    u64 waitMessage_ = 0;
    u64 question_ = 0;
    std::u16string url_;
};
