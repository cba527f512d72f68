/*
 * Carries the visibility mode between the program and a customisation resource. Opening only
 * starts the resource; its ready callback then either hands a valid stored mode to the select
 * function or writes the current one. One save request is held at a time, and its success or
 * failure callback releases it.
 */
#include "Label/LabelVisibilitySetting.h"

#include "LogApi/Log.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaRequestApi/Request.h"

static LogFacilityHandle sLog(u"Label");

namespace {

constexpr const WChar* kResource = u"LabelManager.conf";
constexpr const WChar* kKey = u"labelVisibility";

}  // namespace

LabelVisibilitySetting::LabelVisibilitySetting(std::function<void(int)> select) : select_(std::move(select)) {}

LabelVisibilitySetting::~LabelVisibilitySetting()
{
    close();
}

void LabelVisibilitySetting::close()
{
    // The pending save is cancelled before its resource is deleted.
    if (save_ != nullptr)
        save_->cancelRequest();
    save_ = nullptr;
    if (resource_ != nullptr) {
        resource_->setRunMode(RunModeFrozen);
        resource_->deleteMe();
    }
    resource_ = nullptr;
}

void LabelVisibilitySetting::open(PixAvCustInterfaces* interfaces, int currentMode)
{
    close();
    // Remembered even when no resource can be had, because the ready callback falls back on it.
    current_ = currentMode;
    if (interfaces == nullptr)
        return;
    resource_ = interfaces->newAvCustResource();
    if (resource_ == nullptr)
        return;
    resource_->setResourceName(kResource);
    resource_->setAvCustResourceUser(this);
    resource_->setRunMode(RunModeOperating);
}

bool LabelVisibilitySetting::loaded() const
{
    return resource_ != nullptr && resource_->isLoaded();
}

void LabelVisibilitySetting::store(int mode)
{
    current_ = mode;
    if (!loaded())
        return;
    PixAvCustResourceValues* values = resource_->avCustResourceValues();
    // -1 is no mode, so a missing value always differs from a mode of 0 to 3 and gets written.
    s64 stored = -1;
    if (!values->intValue(kKey, &stored))
        stored = -1;
    if (stored == mode)
        return;
    values->setIntValue(kKey, mode);
    // A newer save replaces one still under way, since it carries the latest value.
    if (save_ != nullptr)
        save_->cancelRequest();
    save_ = resource_->save();
    if (save_ != nullptr)
        save_->startRequest();
}

void LabelVisibilitySetting::onAvCustResourceReady(PixAvCustResource1* resource)
{
    if (resource != resource_)
        return;
    s64 stored = -1;
    // A missing or out-of-range value, such as 4, is overwritten with the current mode and not
    // selected.
    if (!resource->avCustResourceValues()->intValue(kKey, &stored) || stored < 0 || stored > 3)
        store(current_);
    else if (select_)
        select_(static_cast<int>(stored));
}

void LabelVisibilitySetting::onAvCustResourceSaveSuccess(PixRequest* save, PixAvCustResource1*)
{
    // The comparison keeps a late answer for a replaced save from clearing the newer one.
    if (save == save_)
        save_ = nullptr;
}

void LabelVisibilitySetting::onAvCustResourceSaveFailure(PixRequest* save, PixAvCustResource1*)
{
    LogWrite(sLog, 3, u"LabelObjectHighlights: avCustResource(%s) save failure\n", kResource);
    if (save == save_)
        save_ = nullptr;
}
