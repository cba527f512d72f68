// The owned-item service as the movie manager sees it, over the pob directory's notifications:
// each added or removed pob reaches the listeners as a change record of its type, kind and id.
#pragma once

#include "Movie/MovieManager.h"
#include "Pob/PobDirectory.h"

#include <vector>

class MoviePobNotifications final : public PiMoviePobService, private PixPobNotificationSink
{
public:
    explicit MoviePobNotifications(PixPobNotificationSource* source) : source_(source) {}
    ~MoviePobNotifications();
    MoviePobNotifications(const MoviePobNotifications&) = delete;
    MoviePobNotifications& operator=(const MoviePobNotifications&) = delete;

    // The source is watched only while some listener is added.
    void addPobListener(PiMoviePobListener* listener) override;
    void removePobListener(PiMoviePobListener* listener) override;

private:
    void onPobNotification(PobMessage* message, bool fromDirectory) override;
    void watch(bool on);

    PixPobNotificationSource* source_;
    std::vector<PiMoviePobListener*> listeners_;
    bool watching_ = false;
};
