// Items acting on the avatar: each verb on an owned item is a task that asks the item service
// whether the avatar's user owns it, loads the item's script, checks that the change is allowed
// where the avatar stands and lets the item's script carry the verb out. Outfits and looksets are
// resolved by the change-me service; a product can be tried on for a while.
#pragma once

#include "Av3/Avatar3Accoutrements.h"

#include <string>

class Avatar3;

// The permission check of a change of clothes at the avatar's place (passes without one).
class PixAv3AccoutrementPermission
{
public:
    virtual bool accoutrementChangeAllowed(const WChar* verb) = 0;

protected:
    ~PixAv3AccoutrementPermission() = default;
};

class Avatar3PobTasks final : public PixAv3PobVerbs
{
public:
    explicit Avatar3PobTasks(Avatar3& avatar) : a_(avatar) {}
    ~Avatar3PobTasks();
    Avatar3PobTasks(const Avatar3PobTasks&) = delete;
    Avatar3PobTasks& operator=(const Avatar3PobTasks&) = delete;

    void performVerbOnPob(u64 poid, const WChar* verb) override;
    // The try-on of a product for length seconds from step (verb "tryOn" only).
    void onProductAction(u64 step, const WChar* verb, u64 pid, u32 length);
    // Every task ends with its requests and script loads cancelled (the avatar ends).
    void cancelAll();
    int count() const;
    void setPermission(PixAv3AccoutrementPermission* permission) { permission_ = permission; }

    struct Task;

private:
    friend struct Task;
    void begin(Task* task);
    void finish(Task* task);
    void drop(Task* task);
    void itemAnswer(Task* task, PoXmlElement* root);
    void outfitAnswer(Task* task, PoXmlElement* root);
    void loadScript(Task* task, const WChar* name);
    void request(Task* task, const WChar* service, const WChar* command, bool targetItem);
    bool allowed(const WChar* verb);
    void callDoVerb(Task* task);

    Avatar3& a_;
    Task* tasks_ = nullptr;
    PixAv3AccoutrementPermission* permission_ = nullptr;
};
