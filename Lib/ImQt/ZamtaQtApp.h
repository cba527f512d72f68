// The messenger's one Qt application object: the look of its widgets (Fusion, transparent Light
// role) and Qt's event processing from inside the kernel's event queue, one pass every 0.02 s.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "ZamtaText/Name.h"

#include <QApplication>

// The Qt processing interval in seconds.
constexpr double ZamtaQtAppInterval = 0.02;

class ZamtaQtApp final : public QApplication, public PiEventHandler
{
    Q_OBJECT

public:
    // The one object, made on first use through the platform's application factory (the platform
    // chooses offscreen without a display server). Null when another kind of application object
    // already exists.
    static ZamtaQtApp* instance();

    // Stores the queue; a given queue gets the first processing pass right away. A pass pending
    // on the previous queue is removed.
    void setEventQueue(PiEventQueue* queue);
    PiEventQueue* eventQueue() const { return queue_; }
    // The id of the pending processing pass (EventIdNull when none).
    unsigned pendingEventId() const { return eventId_; }

    // Passes that processed Qt's events, and passes that only rescheduled because Qt was already
    // delivering events (a nested menu, dialog or drag loop).
    struct PassCounts
    {
        int processed = 0;
        int skipped = 0;
    };
    PassCounts passCounts() const { return counts_; }
    // True while Qt delivers an event, nested loops included.
    bool dispatching() const;

    void onEvent(unsigned id) override;
    Name name() override { return name_; }

    bool notify(QObject* receiver, QEvent* event) override;

protected:
    bool event(QEvent* event) override;

private slots:
    void handleAboutToQuit();

private:
    ZamtaQtApp();
    ~ZamtaQtApp() override;
    friend QApplication* MakeZamtaQtApp();

    Name name_;
    PiEventQueue* queue_ = nullptr;
    unsigned eventId_ = EventIdNull;
    double interval_ = ZamtaQtAppInterval;
    int depth_ = 0;
    bool quitRequested_ = false;
    PassCounts counts_;
};
