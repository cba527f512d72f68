#include "Zamta/Lock.h"

Lock::Lock(const WChar* name) : name_(name) {}

Lock::~Lock() = default;

void Lock::hold()
{
    section_.enter();
}

void Lock::release()
{
    section_.leave();
}
