/*
 * Turns preference changes, avatar changes and world steps into the state of one movie window. The
 * preference and avatar callbacks mostly set flags, and onWorldStep() acts on them: it runs a
 * pending privilege check first, then update(), which opens or deletes the window and sends the
 * heading. Services have to be set before entering Operating, since that is where the object
 * registers for preference changes; leaving Operating unregisters it and deletes the window.
 */
#include "ControlPanel/ControlPanelCompass.h"

#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "ZamtaCore/StringId.h"

#include <cmath>
#include <string_view>

namespace {

LogFacilityHandle sLog(u"ControlPanel");

constexpr const WChar* CompassPreference = u"Compass";
constexpr const WChar* HelperTagText = u"To bring back the compass, use Places->Compass.";
constexpr int UpdateSteps = 10;

}  // namespace

int CompassHeading(double degrees)
{
    // The cast drops the fraction, then the branches wrap the result. A heading of 190 gives -190
    // and so 180 - 10 = 170; -190 gives 190 and so 9 - 179 = -170; 180 gives 180, not -180.
    int b = static_cast<int>(-degrees);
    if (b < -179)
        b = 180 - ((-b - 180) % 360);
    else if (b > 180)
        b = ((b - 181) % 360) - 179;
    return b;
}

ControlPanelCompass::~ControlPanelCompass()
{
    // Does the work of leaving Operating, so the preferences manager is not left with a pointer to
    // a destroyed object. That manager must therefore still exist here if the compass is
    // Operating.
    setRunMode(RunModeFrozen);
}

void ControlPanelCompass::setRunMode(int mode)
{
    if (mode == runMode_)
        return;
    if (mode == RunModeOperating) {
        if (services_.preferences != nullptr) {
            services_.preferences->addClientPreferencesNotify(this);
            services_.preferences->setIntegerPreferenceDefault(GetStringId(CompassPreference), 0);
        }
    } else if (runMode_ == RunModeOperating) {
        if (services_.preferences != nullptr)
            services_.preferences->removeClientPreferencesNotify(this);
        if (window_ != nullptr) {
            window_->deleteWindow();
            window_ = nullptr;
        }
    }
    runMode_ = mode;
}

void ControlPanelCompass::onOwnObjectChanged(PixControlPanelCompassAvatar* avatar)
{
    avatar_ = avatar;
    // Makes the next world step update at once instead of waiting for the tenth.
    updateNow_ = true;
}

void ControlPanelCompass::onPreferenceChanged(const StringId& name, const StringId& value, int)
{
    if (name.chars() == nullptr || std::u16string_view(name.chars()) != CompassPreference)
        return;
    const bool was = enabled_;
    // The value as an unsigned decimal number; a null value is off.
    bool nonZero = false;
    // Reads leading digits only, and one that is not zero is enough: "05" is on, while "00", "0x1"
    // and an empty value are off. No number is built, so a long value cannot overflow.
    for (const WChar* p = value.chars(); p != nullptr && *p >= u'0' && *p <= u'9'; ++p)
        nonZero = nonZero || *p != u'0';
    enabled_ = nonZero;
    if (enabled_ && !was)
        checkPrivilege_ = true;
    updateNow_ = true;
}

void ControlPanelCompass::onPreferencesReady(bool ready)
{
    if (ready && services_.preferences != nullptr)
        enabled_ = services_.preferences->integerPreference(GetStringId(CompassPreference)) != 0;
}

void ControlPanelCompass::checkPrivilege()
{
    checkPrivilege_ = false;
    if (avatar_->isAdministrator() || avatar_->hasCompassPrivilege())
        return;
    PixClientPreferencesManager* prefs = services_.preferences;
    if (prefs == nullptr || prefs->integerPreference(GetStringId(CompassPreference)) == 0)
        return;
    prefs->setIntegerPreference(GetStringId(CompassPreference), 0);
    if (services_.messages != nullptr)
        services_.messages->sendSysMesg(avatar_->doid(), 0, CompassNoPrivilegeText);
}

void ControlPanelCompass::onWorldStep()
{
    // The request stays pending while nobody is logged in, since the check needs an avatar.
    if (checkPrivilege_ && avatar_ != nullptr)
        checkPrivilege();
    if (++steps_ >= UpdateSteps || updateNow_) {
        steps_ = 0;
        updateNow_ = false;
        update();
    }
}

void ControlPanelCompass::update()
{
    if (!enabled_ || avatar_ == nullptr || avatar_->doid() == 0) {
        if (window_ != nullptr) {
            window_->deleteWindow();
            window_ = nullptr;
        }
        lastHeading_ = CompassNoHeading;
        return;
    }
    if (window_ == nullptr) {
        const std::u16string url =
            services_.urls != nullptr ? services_.urls->urlFor(u"CompassFlashUrl") : std::u16string();
        if (url.empty() || services_.windows == nullptr) {
            ZLOG(sLog, 3, u"Could not find the compass Flash piece\n");
            return;
        }
        window_ = services_.windows->createPluginWindow(1, url.c_str(), this, ControlPanelPluginPlacement(),
                                                        u"Zamta_CompassWindow");
        // With no window the helper tag stays up, and a later update tries again.
        if (window_ == nullptr)
            return;
        if (helperTag_ != -1 && services_.helperTags != nullptr) {
            services_.helperTags->removeHelperTag(helperTag_);
            helperTag_ = -1;
        }
    }
    double degrees = 0.0;
    if (avatar_->headingDegrees(&degrees)) {
        lastHeading_ = CompassHeading(degrees);
        PoxHttpQuery query;
        query.setCaseSensitive(true);
        query.setSignedNumericValue(u"Zamta_AvHeading", lastHeading_, true);
        window_->sendToMovie(query.queryString());
    }
}

void ControlPanelCompass::onWindowClosed()
{
    if (services_.preferences != nullptr)
        services_.preferences->setIntegerPreference(GetStringId(CompassPreference), 0);
    PixControlPanelPluginWindow* window = window_;
    // Cleared before the deletion, so anything that calls back meanwhile finds no window and
    // cannot delete it twice.
    window_ = nullptr;
    if (window != nullptr)
        window->deleteWindow();
    enabled_ = false;
    if (services_.helperTags != nullptr)
        helperTag_ = services_.helperTags->showHelperTag(HelperTagText);
    lastHeading_ = CompassNoHeading;
}
