#include "Layout/LayoutManager.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <list>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Layout");

enum ElementKind
{
    Fixed = 0,
    Relative = 1,
    Transient = 2,
};

struct Element
{
    int key;
    int x;
    int y;
    int width;
    int height;
    ElementKind kind;
    PixLayoutSizeListener* listener;
    PixLayoutPositionSink* sink;
    int horizontal;
    int vertical;
    // The transient manager this element stands for.
    const PixLayoutSizeListener* manager;
};

// Rectangles overlap when their ranges on both axes intersect or touch.
bool Overlap(const Element& a, const Element& b)
{
    return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

void TellSize(PixLayoutSizeListener* listener, int width, int height)
{
    if (listener != nullptr)
        FidGuardedCall(listener, [&] { listener->layoutScreenSize(width, height); });
}

class LayoutManager final : public PoxLayoutManager, public PixLayoutManager
{
public:
    PixLayoutManager* layoutManager() override { return this; }

    void setScreenSize(int width, int height) override
    {
        if (width == width_ && height == height_)
            return;
        width_ = width;
        height_ = height;
        // A listener may add or remove elements while it is told.
        std::vector<PixLayoutSizeListener*> listeners;
        for (const Element& e : elements_)
            listeners.push_back(e.listener);
        for (PixLayoutSizeListener* l : listeners)
            TellSize(l, width, height);
    }

    void setRunMode(int mode) override
    {
        if (mode == 3) {
            if (mode_ == 1)
                mode_ = 3;
            return;
        }
        cascade_.clear();
        elements_.clear();
        width_ = height_ = 0;
        mode_ = 1;
    }
    int runMode() override { return mode_; }
    void deleteMe() override
    {
        setRunMode(1);
        delete this;
    }

    void addFixedElement(int key, int x, int y, int width, int height, PixLayoutSizeListener* listener) override
    {
        FidInnerScope domain(this);
        elements_.push_front({key, x, y, width, height, Fixed, listener, nullptr, 0, 0, nullptr});
        TellSize(listener, width_, height_);
    }

    void updateFixedElement(int key, int x, int y, int width, int height) override
    {
        FidInnerScope domain(this);
        Element* e = findOrLog(key, u"LayoutManager::updateFixedElement - could not find element.\n");
        if (e == nullptr)
            return;
        e->x = x;
        e->y = y;
        e->width = width;
        e->height = height;
    }

    void removeFixedElement(int key) override
    {
        FidInnerScope domain(this);
        if (!remove(find(key)))
            ZLOG(sLog, 4, u"LayoutManager::removeFixedElement - could not find element.\n");
    }

    void addRelativeElement(int key, int width, int height, PixLayoutSizeListener* listener,
                            PixLayoutPositionSink* sink) override
    {
        FidInnerScope domain(this);
        elements_.push_front({key, -1, -1, width, height, Relative, listener, sink, 0, 0, nullptr});
        TellSize(listener, width_, height_);
    }

    void RelativeVPos(int key, int width, int height, int horizontal, int vertical) override
    {
        FidInnerScope domain(this);
        Element* e = findOrLog(key, u"LayoutManager::RelativeVPos - could not find element.\n");
        if (e == nullptr)
            return;
        e->width = width;
        e->height = height;
        if (horizontal == LayoutCascade || horizontal == LayoutCascadeOnce || vertical == LayoutCascade ||
            vertical == LayoutCascadeOnce)
            cascadePosition(e, horizontal == LayoutCascade || vertical == LayoutCascade);
        else
            relativeElementPositionRequest(e, horizontal, vertical);
        e->horizontal = horizontal;
        e->vertical = vertical;
        if (PixLayoutPositionSink* sink = e->sink) {
            const int x = e->x, y = e->y;
            FidGuardedCall(sink, [&] { sink->layoutPosition(x, y); });
        }
    }

    void setRelativeElementSize(int key, int width, int height) override
    {
        FidInnerScope domain(this);
        Element* e = findOrLog(key, u"LayoutManager::RelativeVPos - could not find element.\n");
        if (e == nullptr)
            return;
        e->width = width;
        e->height = height;
    }

    void relativeElementPositionAdjustment(int key, const int* x, const int* y) override
    {
        FidInnerScope domain(this);
        Element* e = findOrLog(key, u"LayoutManager::relativeElementPositionAdjustment - could not find element.\n");
        if (e == nullptr)
            return;
        if (x != nullptr)
            e->x = *x;
        if (y != nullptr)
            e->y = *y;
        cascade_.remove(e);
        e->horizontal = 0;
        e->vertical = 0;
    }

    void removeRelativeElement(int key) override
    {
        FidInnerScope domain(this);
        if (!remove(find(key)))
            ZLOG(sLog, 4, u"LayoutManager::removeRelativeElement - could not find element.\n");
    }

    void addTransientManager(PixLayoutSizeListener* manager) override
    {
        FidInnerScope domain(this);
        elements_.push_front({0, 0, 0, 0, 0, Transient, manager, nullptr, 0, 0, manager});
        TellSize(manager, width_, height_);
    }

    void removeTransientManager(PixLayoutSizeListener* manager) override
    {
        FidInnerScope domain(this);
        auto it = std::find_if(elements_.begin(), elements_.end(),
                               [&](const Element& e) { return e.kind == Transient && e.manager == manager; });
        if (it == elements_.end() || manager == nullptr) {
            ZLOG(sLog, 4, u"LayoutManager::removeTransientManager - could not find element.\n");
            return;
        }
        remove(&*it);
    }

private:
    ~LayoutManager() = default;

    // The newest element of that key other than transient managers.
    Element* find(int key)
    {
        for (Element& e : elements_)
            if (e.kind != Transient && e.key == key)
                return &e;
        return nullptr;
    }

    Element* findOrLog(int key, const WChar* message)
    {
        Element* e = find(key);
        if (e == nullptr)
            ZLOG(sLog, 4, message);
        return e;
    }

    bool remove(Element* e)
    {
        if (e == nullptr)
            return false;
        cascade_.remove(e);
        elements_.remove_if([e](const Element& other) { return &other == e; });
        return true;
    }

    // The largest coordinate among the other cascaded elements on the starting line, at least the
    // cascade's start.
    int largestOnStartLine(const Element* e, bool alongX)
    {
        int largest = LayoutCascadeStart;
        for (const Element* other : cascade_)
            if (other != e && (alongX ? other->y : other->x) == LayoutCascadeStart)
                largest = std::max(largest, alongX ? other->x : other->y);
        return largest;
    }

    void cascadePosition(Element* e, bool join)
    {
        Element* newest = cascade_.empty() ? nullptr : cascade_.front();
        if (join && std::find(cascade_.begin(), cascade_.end(), e) == cascade_.end())
            cascade_.push_front(e);
        if (newest == nullptr) {
            e->x = LayoutCascadeStart;
            e->y = LayoutCascadeStart;
        } else {
            e->y = newest->y + LayoutCascadeStep;
            if (height_ < e->y + e->height) {
                e->y = LayoutCascadeStart;
                e->x = LayoutCascadeStep + largestOnStartLine(e, true);
            } else {
                e->x = newest->x + LayoutCascadeStep;
            }
        }
        if (width_ < e->x + e->width) {
            e->x = LayoutCascadeStart;
            e->y = LayoutCascadeStep + largestOnStartLine(e, false);
        }
    }

    void relativeElementPositionRequest(Element* e, int horizontal, int vertical)
    {
        const bool right = horizontal == LayoutRight, bottom = vertical == LayoutBottom;
        e->x = right ? width_ - e->width - LayoutMargin
                     : horizontal == LayoutCentred ? width_ / 2 - e->width / 2 : LayoutMargin;
        e->y = bottom ? height_ - e->height - LayoutMargin
                      : vertical == LayoutCentred ? height_ / 2 - e->height / 2 : LayoutMargin;
        const size_t moveLimit = 2 * elements_.size();
        size_t moves = 0;
        bool moved = true;
        while (moved) {
            moved = false;
            for (const Element& other : elements_) {
                if (&other == e || other.kind == Transient || !Overlap(*e, other))
                    continue;
                // Past the other element vertically; off the screen, wrap to the other end one
                // column further.
                e->y = bottom ? other.y - e->height - LayoutMargin : other.y + other.height + LayoutMargin;
                if (e->y + e->height > height_ - LayoutMargin || e->y < 0) {
                    e->y = bottom ? height_ - e->height - LayoutMargin : LayoutMargin;
                    e->x += horizontal == LayoutLeft ? e->width + LayoutMargin : -(e->width + LayoutMargin);
                    if (e->x + e->width > width_ - LayoutMargin) {
                        e->x = width_ - e->width - LayoutMargin;
                        return;
                    }
                    if (e->x < 0) {
                        e->x = LayoutMargin;
                        return;
                    }
                }
                if (++moves > moveLimit) {
                    ZLOG(sLog, 4, u"LayoutManager::relativeElementPositionRequest -- no room!\n");
                    return;
                }
                moved = true;
                break;
            }
        }
    }

    int width_ = 0;
    int height_ = 0;
    // Newest first.
    std::list<Element> elements_;
    // The cascaded elements, newest first.
    std::list<Element*> cascade_;
    int mode_ = 1;
};

}  // namespace

PoxLayoutManager* NewLayoutManager()
{
    return ZAMTA_NEW(LayoutManager)();
}
