#include "Label/LabelManager1.h"

#include "Label/LabelTagPicture.h"
#include "LogApi/Log.h"
#include "ZamtaRequestApi/Request.h"

static LogFacilityHandle sLog(u"Label");

LabelManager1::LabelManager1(PixAccAvatarTracker* tracker, PixAvatarDirectory* directory, PixZoneMan* zoneMan)
    : tracker_(tracker), directory_(directory), layout_(tracker, zoneMan), setting_([this](int mode) {
          layout_.setVisibility(mode);
      })
{
}

LabelManager1::~LabelManager1()
{
    stop();
}

void LabelManager1::start()
{
    if (started_)
        return;
    started_ = true;
    layout_.startOperating();
    if (tracker_ != nullptr)
        tracker_->addAvatarTrackerUser(this);
}

void LabelManager1::stop()
{
    if (!started_)
        return;
    started_ = false;
    if (tracker_ != nullptr)
        tracker_->removeAvatarTrackerUser(this);
    for (auto& [doid, request] : names_) {
        request->cancelRequest();
        layout_.removeTag(doid);
    }
    names_.clear();
    for (LabelTag* t : std::vector<LabelTag*>(layout_.tags()))
        layout_.removeTag(t->doid);
}

void LabelManager1::setPilot(u64 doid, PixAvCustInterfaces* interfaces)
{
    layout_.setPilotDoid(doid);
    setting_.open(doid != 0 ? interfaces : nullptr, layout_.visibility());
}

u32 LabelManager1::addLabelModification(u64 doid, int kind, double factor)
{
    return layout_.addModification(doid, kind != 0, factor);
}

void LabelManager1::removeLabelModification(u32 handle)
{
    layout_.removeModification(handle);
}

const WChar* LabelManager1::nameTagModeName(int mode)
{
    return mode >= 0 && mode < LabelVisibilityCount ? LabelVisibility(mode).name : u"";
}

void LabelManager1::setNameTagMode(int mode)
{
    if (layout_.setVisibility(mode))
        setting_.store(mode);
}

void LabelManager1::onAvatarNewlyAvailable(u64 doid)
{
    if (layout_.tag(doid) != nullptr)
        return;
    layout_.addAvatarTag(doid);
    if (directory_ == nullptr)
        return;
    PixRequest* request = directory_->asynchronousGetName(doid, this);
    if (request == nullptr)
        return;
    names_[doid] = request;
    request->startRequest();
}

void LabelManager1::onAvatarNoLongerAvailable(u64 doid)
{
    if (auto found = names_.find(doid); found != names_.end()) {
        found->second->cancelRequest();
        names_.erase(found);
    }
    layout_.removeTag(doid);
}

void LabelManager1::nameAndDoidResponse(PixRequest* request, const WChar* name, u64 doid)
{
    auto found = names_.find(doid);
    if (found == names_.end() || found->second != request)
        return;
    names_.erase(found);
    const std::u16string text = LabelTagText(name, doid);
    layout_.setTagText(doid, text, LabelTagTextWidth(text.c_str()));
}

void LabelManager1::setAnnotationFlag(u64 doid, bool on)
{
    if (layout_.tag(doid) == nullptr) {
        LogWrite(sLog, 3,
                 u"LabelManager1::setAnnotationFlag - please do not notify me about an annotation when I don't know "
                 u"about this avatar\n");
        return;
    }
    layout_.setAnnotationFlag(doid, on);
}
