/*
 * Keeps collision shapes in a singly linked list that owns its items, and pushes points out of the
 * spheres among them. Adding goes through append, which hands out the ids; the setters look an
 * item up by id and ignore an unknown one. The first and last pointers must change together, as
 * append takes a null last pointer to mean an empty list.
 */
#include "Animo/AnimoCob.h"

#include "ZamtaCore/Heap.h"

AnimoCob::~AnimoCob()
{
    removeAllItems();
}

CobItem* AnimoCob::append(CobItemKind kind)
{
    CobItem* item = ZAMTA_NEW(CobItem)();
    item->kind = kind;
    // The counter never goes back, not even in removeAllItems, so an old id cannot come to name a
    // newer item.
    item->id = nextId_++;
    item->next = nullptr;
    if (last_ == nullptr)
        first_ = item;
    else
        last_->next = item;
    last_ = item;
    return item;
}

CobItem* AnimoCob::find(int id) const
{
    for (CobItem* item = first_; item != nullptr; item = item->next)
        if (item->id == id)
            return item;
    return nullptr;
}

int AnimoCob::addSphere(const Triple& centre, double radius)
{
    CobItem* item = append(CobItemSphere);
    item->sphere = {centre, radius};
    return item->id;
}

int AnimoCob::addPlane(const Triple& point, const Triple& normal)
{
    CobItem* item = append(CobItemPlane);
    item->plane = {point, normal};
    return item->id;
}

void AnimoCob::removeItem(int id)
{
    CobItem* previous = nullptr;
    for (CobItem* item = first_; item != nullptr; previous = item, item = item->next) {
        if (item->id != id)
            continue;
        if (previous == nullptr)
            first_ = item->next;
        else
            previous->next = item->next;
        // Without this, the next append would write through a pointer to the deleted item.
        // Removing the only item makes it null again.
        if (last_ == item)
            last_ = previous;
        delete item;
        return;
    }
}

void AnimoCob::removeAllItems()
{
    while (first_ != nullptr) {
        CobItem* next = first_->next;
        delete first_;
        first_ = next;
    }
    last_ = nullptr;
}

void AnimoCob::setSphere(int id, const Triple& centre, double radius)
{
    if (CobItem* item = find(id))
        item->sphere = {centre, radius};
}

void AnimoCob::setPlane(int id, const Triple& point, const Triple& normal)
{
    if (CobItem* item = find(id))
        item->plane = {point, normal};
}

bool AnimoCob::pushPointOut(const Triple&, const Triple& in, Triple* out)
{
    Triple point = in;
    bool moved = false;
    for (const CobItem* item = first_; item != nullptr; item = item->next) {
        if (item->kind != CobItemSphere)
            continue;
        Triple d;
        d.setToDifference(point, item->sphere.centre);
        const double m = d.length();
        // A point on the surface counts as outside, and the zero test also keeps the division by m
        // below from failing.
        if (m >= item->sphere.radius || m == 0.0)
            continue;
        const double push = item->sphere.radius - m;
        // Moves the point along the line from the centre to the surface: with radius 2 and a point
        // 1 away, push is 1 and it ends 2 away. The next sphere tests this moved point.
        point.set(point.x() + (d.x() / m) * push, point.y() + (d.y() / m) * push, point.z() + (d.z() / m) * push);
        moved = true;
    }
    *out = point;
    return moved;
}

int AnimoCob::itemCount() const
{
    int n = 0;
    for (const CobItem* item = first_; item != nullptr; item = item->next)
        ++n;
    return n;
}

int AnimoCob::itemId(int n) const
{
    const CobItem* item = first_;
    for (; item != nullptr && n > 0; item = item->next)
        --n;
    return item != nullptr ? item->id : -1;
}

AnimoCob* NewAnimoCob()
{
    return ZAMTA_NEW(AnimoCob)();
}
