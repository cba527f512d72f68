#include "Env/ThreadEnvironment.h"

#include "TimeApi/PiTimeClock.h"
#include "ZamtaCore/Heap.h"

#include <utility>

ThreadEnvironment* NewThreadEnvironment(PiEventQueue* queue, PixEnvironment* parent)
{
    return new (AllocTag{__FILE__, __LINE__, "ThreadEnvironment", SystemNew, false}) ThreadEnvironment(queue, parent);
}

ThreadEnvironment::ThreadEnvironment(PiEventQueue* queue, PixEnvironment* parent) : queue_(queue), parent_(parent) {}

ThreadEnvironment::~ThreadEnvironment()
{
    lock_.hold();
    if (pending_ != EventIdNull && queue_ != nullptr)
        queue_->removeEvent(pending_);
    pending_ = EventIdNull;
    updates_.clear();
    lock_.release();
}

void ThreadEnvironment::queue(ThreadEnvironmentVarUpdate update)
{
    lock_.hold();
    updates_.push_back(std::move(update));
    if (pending_ == EventIdNull) {
        const double now = queue_->timeClock()->time();
        queue_->addEventThreadSafe(this, now, StringId(u"ThreadEnvironment"), &pending_);
    }
    lock_.release();
}

void ThreadEnvironment::onEvent(unsigned)
{
    lock_.hold();
    pending_ = EventIdNull;
    std::vector<ThreadEnvironmentVarUpdate> updates;
    updates.swap(updates_);
    for (ThreadEnvironmentVarUpdate& u : updates) {
        switch (u.kind) {
        case 1:
            parent_->setVariable(u.name, u.pointerValue, u.override);
            break;
        case 2:
            parent_->setDoubleVariable(u.name, u.doubleValue, u.override);
            break;
        case 3:
            parent_->setIntegerVariable(u.name, u.integerValue, u.override);
            break;
        case 4:
            parent_->setStringVariable(u.name, u.stringValue, u.override);
            break;
        default:
            break;
        }
    }
    lock_.release();
}

void ThreadEnvironment::setVariable(const StringId& name, void* value, bool override)
{
    queue({1, name, value, 0, 0.0, StringId(), override});
}

void ThreadEnvironment::setDoubleVariable(const StringId& name, double value, bool override)
{
    queue({2, name, nullptr, 0, value, StringId(), override});
}

void ThreadEnvironment::setIntegerVariable(const StringId& name, u64 value, bool override)
{
    queue({3, name, nullptr, value, 0.0, StringId(), override});
}

void ThreadEnvironment::setStringVariable(const StringId& name, const StringId& value, bool override)
{
    queue({4, name, nullptr, 0, 0.0, value, override});
}

void* ThreadEnvironment::variable(const StringId& name, void* defaultValue)
{
    return parent_->variable(name, defaultValue);
}

u64 ThreadEnvironment::integerVariable(const StringId& name, u64 defaultValue)
{
    return parent_->integerVariable(name, defaultValue);
}

double ThreadEnvironment::doubleVariable(const StringId& name, double defaultValue)
{
    return parent_->doubleVariable(name, defaultValue);
}

StringId ThreadEnvironment::stringVariable(const StringId& name, const StringId& defaultValue)
{
    return parent_->stringVariable(name, defaultValue);
}
