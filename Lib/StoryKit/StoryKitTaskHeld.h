// Deletion of an object that its member tasks hold (lockMe and unlockMe are what a member task
// calls): deleteWhenFree deletes it at once, or when the last task lets go.
#pragma once

template <class Derived>
class StoryKitTaskHeld
{
public:
    void lockMe() { ++refs_; }
    void unlockMe()
    {
        if (--refs_ == 0 && deleted_) delete static_cast<Derived*>(this);
    }

protected:
    void deleteWhenFree()
    {
        deleted_ = true;
        if (refs_ == 0) delete static_cast<Derived*>(this);
    }

private:
    int refs_ = 0;
    bool deleted_ = false;
};
