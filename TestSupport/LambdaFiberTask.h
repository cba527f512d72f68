// A fiber task that runs a test's function.
#pragma once

#include "Fiber/Scheduler.h"

#include <functional>
#include <utility>

// Runs the stored function with the fiber that run is handed; deleteMe deletes the object itself,
// so make it with new.
class LambdaFiberTask final : public PixTask
{
public:
    explicit LambdaFiberTask(std::function<void(PixFiber*)> body) : body_(std::move(body)) {}
    void run(PixFiber* fiber) override { body_(fiber); }
    StringId name() override { return StringId(u"test"); }
    void deleteMe() override { delete this; }

private:
    std::function<void(PixFiber*)> body_;
};
