/*
 * Turns a chat manager's group events into calls on a history sink. Setting a sink registers this
 * object as the manager's listener, and the callbacks pass events on only while a sink is set.
 * Name lookups run the other way, reading the avatar tracker on demand, with nothing cached here.
 */
#include "ImLocalWorld/ImAccChatSource.h"

#include "Acc/AccManager.h"
#include "AppApi/PixAccAvatarTracker.h"
#include "Ui/UiEvent.h"

ImAccChatSource::~ImAccChatSource()
{
    // A non-null sink means this object is still registered. Once cleared, the manager is not
    // touched, so it may already be gone.
    if (sink_ != nullptr)
        manager_->setChatGroupListener(nullptr);
}

void ImAccChatSource::setHistorySink(PiChatHistorySink* sink)
{
    sink_ = sink;
    manager_->setChatGroupListener(sink != nullptr ? static_cast<PixAccChatGroupListener*>(this) : nullptr);
}

PiUiEventSink* ImAccChatSource::inputEventSink()
{
    return static_cast<PiUiEventSink*>(manager_->keySink());
}

ChatNameRecord ImAccChatSource::lookupChatName(u64 doid)
{
    ChatNameRecord record;
    PixAccManager* face = manager_->accManager();
    PixAccAvatarTracker* tracker = face != nullptr ? face->accAvatarTracker() : nullptr;
    if (tracker == nullptr || doid == 0)
        return record;
    const AccAvatarInfo& info = tracker->avatarInfo(doid);
    // An info that carries another doid counts as unknown, so the record goes back without valid
    // being set.
    if (info.doid != doid)
        return record;
    record.valid = true;
    record.name = info.accName;
    return record;
}

void ImAccChatSource::onAccChatText(u64 doid, const WChar* text)
{
    if (sink_ != nullptr && text != nullptr && text[0] != 0)
        sink_->messageReceived(doid, text);
}

void ImAccChatSource::onAccChatLine(u64 doid, const WChar* line)
{
    if (sink_ != nullptr)
        sink_->messageReceived(doid, line);
}

void ImAccChatSource::onAccNameColourChanged(u64 doid, u32 rgb)
{
    if (sink_ != nullptr)
        sink_->setParticipantColour(doid, rgb);
}

void ImAccChatSource::onAccJoined(u64 doid)
{
    if (sink_ != nullptr)
        sink_->participantEntered(doid);
}

void ImAccChatSource::onAccLeft(u64 doid)
{
    if (sink_ != nullptr)
        sink_->participantLeft(doid);
}
