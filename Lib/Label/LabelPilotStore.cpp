/*
 * Opens a named settings resource for a user, saves it with one tracked request and skips integer
 * writes that change nothing. Changes go from writeInt to save, and the end of each request has to
 * come back through saveEnded, which forgets it. Closing cancels the tracked request before the
 * resource is frozen and deleted.
 */
#include "Label/LabelPilotStore.h"

#include "LogApi/Log.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaRequestApi/Request.h"

static LogFacilityHandle sLog(u"Label");

void LabelPilotStore::open(PixAvCustManager* manager, PixAvCustResource1User* user)
{
    close();
    if (manager == nullptr || manager->avCustInterfaces() == nullptr)
        return;
    store_ = manager->avCustInterfaces()->newAvCustResource();
    if (store_ == nullptr)
        return;
    store_->setResourceName(name_);
    store_->setAvCustResourceUser(user);
    store_->setRunMode(RunModeOperating);
}

void LabelPilotStore::close()
{
    if (save_ != nullptr)
        save_->cancelRequest();
    save_ = nullptr;
    if (store_ != nullptr) {
        store_->setRunMode(RunModeFrozen);
        store_->deleteMe();
    }
    store_ = nullptr;
}

void LabelPilotStore::save()
{
    if (store_ == nullptr)
        return;
    if (save_ != nullptr)
        save_->cancelRequest();
    save_ = store_->save();
    if (save_ != nullptr)
        save_->startRequest();
}

void LabelPilotStore::writeInt(const WChar* key, s64 value)
{
    if (!loaded())
        return;
    PixAvCustResourceValues* held = values();
    s64 stored = 0;
    if (held->intValue(key, &stored) && stored == value)
        return;
    held->setIntValue(key, value);
    save();
}

void LabelPilotStore::saveEnded(PixRequest* save, bool succeeded, const WChar* owner)
{
    if (!succeeded)
        LogWrite(sLog, 3, u"%s: avCustResource(%s) save failure\n", owner, name_);
    // Only the tracked request is forgotten, so a late end of a replaced save leaves the newer one
    // cancellable.
    if (save == save_)
        save_ = nullptr;
}
