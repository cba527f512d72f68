// The pilot's inventory as the tests drive it: a running inventory manager whose pilot avatar
// hands it carriables through the listener it was given.
#pragma once

#include "InventoryManager/InventoryManager.h"

#include "RecordingEventQueue.h"

// Run a real inventory manager with a fake avatar as its source of carriables. The manager must
// have given the avatar its listener by the time add() or remove() is called, since both call
// straight through that pointer. The avatar itself reports an empty inventory, so carriables reach
// the manager through these two calls and not by being listed.
struct ObstacleInventoryAvatar final : PixPossessionAvatar
{
    void setCarriableListener(PixPossessionCarriableListener* l) override { listener = l; }
    u32 numCarriables() override { return 0; }
    PixPossessionCarriable* carriableAt(u32) override { return nullptr; }
    PixPossessionCarriableListener* listener = nullptr;
};

struct ObstaclePilotInventory
{
    explicit ObstaclePilotInventory(PixSysMesgSender* messages = nullptr) : manager(NewInventoryManager())
    {
        manager->setEventQueue(&queue);
        if (messages != nullptr)
            manager->setSysMesgSender(messages);
        manager->setRunMode(RunModeOperating);
        manager->setPilotAvatar(&avatar);
    }
    ~ObstaclePilotInventory()
    {
        // The manager lets go of the avatar before it is deleted; avatar and queue are members, so
        // they are still alive at this point.
        manager->setPilotAvatar(nullptr);
        manager->deleteMe();
    }
    ObstaclePilotInventory(const ObstaclePilotInventory&) = delete;
    ObstaclePilotInventory& operator=(const ObstaclePilotInventory&) = delete;
    void add(PixPossessionCarriable* c) { avatar.listener->onWobCarriableAdded(c); }
    void remove(PixPossessionCarriable* c) { avatar.listener->onWobCarriableRemoved(c); }

    RecordingEventQueue queue;
    ObstacleInventoryAvatar avatar;
    PoxInventoryManager* manager;
};
