/*
 * Stays registered with the manager from construction to destruction, so the manager must outlive
 * it; moves are delegated to the manager, which writes the result into the iterator.
 */
#include "Dira/StackDiraIterator.h"

StackDiraIterator::StackDiraIterator(PixDiraMan* manager) : manager_(manager)
{
    manager_->registerIterator(this);
}

StackDiraIterator::~StackDiraIterator()
{
    manager_->unregisterIterator(this);
}

PixDiraAdmin* StackDiraIterator::firstDiraAdmin()
{
    // Otherwise currentDira() would return the previous position's dira.
    currentDira_ = nullptr;
    manager_->moveToFirstDira(this);
    return currentDiraAdmin_;
}

PixDiraAdmin* StackDiraIterator::nextDiraAdmin()
{
    currentDira_ = nullptr;
    manager_->moveToNextDira(this);
    return currentDiraAdmin_;
}

PiDira* StackDiraIterator::currentDira()
{
    if (!currentDira_)
        manager_->fillCurrentDira(this);
    return currentDira_;
}
