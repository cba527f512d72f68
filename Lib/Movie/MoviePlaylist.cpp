/*
 * Reads playlist XML into a tree of sets, streams and links and walks it, by time with
 * elementForTime or in order with nextElement. The playlist owns the elements, while parents,
 * children and links are plain pointers to them. Reading has to come before resolveLinks, which
 * ties links to sets by name. Both walks share a cursor, so an ordered walk continues from the
 * element found by time. setCurrentSupplant hangs a replacement set on the element last reached
 * and clears the schedules, which are worked out again on demand.
 */
#include "Movie/MoviePlaylist.h"

#include "LogApi/Log.h"
#include "Movie/MovieText.h"
#include "TimeApi/PiTimeClock.h"
#include "Movie/MovieXml.h"
#include "ZamtaText/GreenwichTime.h"

#include <cmath>
#include <cstdio>

namespace
{
LogFacilityHandle sLog(u"MoviePlaylist");

// Sets nest at most this deep; walks through links and supplants stop at this depth.
constexpr int MaxDepth = 32;
// One count per thread, shared by all the recursive walks, so a cycle that passes through
// different methods is still noticed. A link inside the very set it names would otherwise recurse
// without end.
thread_local int tWalkDepth = 0;

// Counts one level for as long as it is in scope, on early returns too. The check comes after
// construction, so 32 nested levels pass and the 33rd is refused.
struct WalkDepth
{
    WalkDepth() { ++tWalkDepth; }
    ~WalkDepth() { --tWalkDepth; }
    bool tooDeep() const { return tWalkDepth > MaxDepth; }
};

// Without a clock the system's Greenwich time is used, so the times here are absolute seconds.
double ClockNow(PiTimeClock* clock)
{
    return clock != nullptr ? clock->time() : TGetCurrentGreenwichTimeInSeconds();
}

// The C++ remainder takes the sign of a: -10 % 3600 is -10, which becomes 3590 here. m must be
// positive.
s64 WholeMod(s64 a, s64 m)
{
    const s64 r = a % m;
    return r < 0 ? r + m : r;
}

std::u16string Ascii(const char* text)
{
    std::u16string out;
    for (const char* p = text; *p; ++p)
        out.push_back(static_cast<WChar>(static_cast<unsigned char>(*p)));
    return out;
}

// The texts of "StartTime", "EndTime" and "Duration" read into an element's times.
struct Times
{
    // Zero stands for "not given" in all three values, and the elements' time rules test for it.
    double start = 0;
    double end = 0;
    double duration = 0;

    // True when the tag was one of the three, even if its text could not be read and left zero.
    bool read(const PoXmlElement* child, PiTimeClock* clock)
    {
        if (MovieXmlIs(child, u"StartTime"))
            start = MovieParseTimeText(MovieXmlText(child).c_str(), clock);
        else if (MovieXmlIs(child, u"EndTime"))
            end = MovieParseTimeText(MovieXmlText(child).c_str(), clock);
        else if (MovieXmlIs(child, u"Duration"))
            duration = MovieParseDuration(MovieXmlText(child).c_str());
        else
            return false;
        return true;
    }
    // "23:00" to "01:00" is read as two times of the same day; the end then moves 86400 s on, to
    // the next day. Call it once, after all the tags have been read.
    void spanMidnight()
    {
        if (end != 0 && end < start)
            end += 86400;
    }
};
}  // namespace

// Accepts "h:mm" or "h:mm:ss", optionally after "month/day/year ". Failures return 0, which the
// elements take as no time, so a caller that must tell the difference needs ok.
double MovieParseTimeText(const WChar* text, PiTimeClock* clock, bool* ok)
{
    if (ok != nullptr)
        *ok = false;
    std::u16string in = MovieBoundedText(text);
    size_t colons = 0;
    for (WChar c : in)
        colons += c == u':';
    if (colons == 0) {
        ZLOG(sLog, 2, u"parseStringToTimeT: string has no colons, cannot parse it as a time: %s", in.c_str());
        return 0;
    }
    // A single colon means hours and minutes: "20:15" becomes "20:15:00".
    if (colons == 1)
        in += u":00";
    std::u16string full;
    const size_t slash1 = in.find(u'/');
    if (slash1 != std::u16string::npos) {
        const size_t slash2 = in.find(u'/', slash1 + 1);
        const size_t blank = slash2 == std::u16string::npos ? slash2 : in.find(u' ', slash2 + 1);
        if (blank == std::u16string::npos) {
            ZLOG(sLog, 2, u"parseStringToTimeT: date without month, day, year and time: %s", in.c_str());
            return 0;
        }
        // Reorders the date with the year first: "3/14/2009 20:15:00" becomes "2009-3-14
        // 20:15:00".
        full = in.substr(slash2 + 1, blank - slash2 - 1) + u"-" + in.substr(0, slash1) + u"-" +
               in.substr(slash1 + 1, slash2 - slash1 - 1) + u" " + in.substr(blank + 1);
    } else {
        // Without a date the text means today, by Greenwich date and the playlist's clock.
        struct tm day = {};
        TGmtime(static_cast<s64>(std::floor(ClockNow(clock))), &day);
        char date[48];
        std::snprintf(date, sizeof date, "%d-%d-%d ", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
        full = Ascii(date) + in;
    }
    double seconds = 0;
    if (TStringToSeconds(full.c_str(), &seconds) != Ok) {
        ZLOG(sLog, 2, u"parseStringToTimeT: cannot read the time %s", full.c_str());
        return 0;
    }
    if (ok != nullptr)
        *ok = true;
    return seconds;
}

// Reads digits from the right, each with the weight of its place; colons are skipped and carry no
// weight. "1:02:03" gives 3 + 2 * 60 + 3600 = 3723, and both "1:30" and "130" give 90.
double MovieParseDuration(const WChar* text)
{
    static constexpr double Places[] = {1, 10, 60, 600, 3600, 36000, 360000};
    const std::u16string in = MovieBoundedText(text);
    double total = 0;
    size_t digits = 0;
    bool tooLong = false;
    bool stray = false;
    for (size_t i = in.size(); i-- > 0;) {
        const WChar c = in[i];
        if (c >= u'0' && c <= u'9') {
            // Digits past the seventh place are logged and left out of the sum; the lower ones
            // still count.
            if (digits < 7)
                total += (c - u'0') * Places[digits];
            else
                tooLong = true;
            ++digits;
        } else if (c != u':') {
            // Stray characters take no place, so the digits around them close up.
            stray = true;
        }
    }
    if (tooLong)
        ZLOG(sLog, 2, u"parseStringToSeconds: time has more than thousands of hours: %s", in.c_str());
    if (stray)
        ZLOG(sLog, 2, u"parseStringToSeconds: string has non-numerals other than colons: %s", in.c_str());
    return total;
}

// --- Elements ----------------------------------------------------------------------------------

void MovieElement::init(double start, double end, double duration, const std::u16string& text)
{
    start_ = start;
    end_ = end;
    duration_ = duration;
    // For a stream this is its address, for sets and links the name that resolveLinks compares.
    text_ = MovieBoundedText(text.c_str());
}

double MovieElement::now() const
{
    return ClockNow(clock_);
}

// Two ways to be due: inside the element's own start and end, both exclusive, or inside its slice
// of the parent's repeating period.
bool MovieElement::containsTime(double t) const
{
    if (start_ < t && t < end_)
        return true;
    // With both times given, they alone decide, and the parent's schedule is not asked.
    if (start_ != 0 && end_ != 0)
        return false;
    if (scheduledStart_ == 0 || duration_ == 0 || parent_ == nullptr || parent_->scheduledStart_ == 0 ||
        parent_->duration_ == 0)
        return false;
    // Whole seconds are used from here on, so a period under one second becomes 0 and would divide
    // by zero in WholeMod.
    const s64 period = static_cast<s64>(parent_->duration_);
    if (period <= 0)
        return false;
    const s64 base = static_cast<s64>(parent_->scheduledStart_);
    // With a parent from 1000 lasting 300 and an element from 1100 lasting 50, t = 1720 gives o =
    // 100 and u = 120. 120 lies within 100 to 150, so the element is due in the third round.
    const s64 o = WholeMod(static_cast<s64>(scheduledStart_) - base, period);
    const s64 u = WholeMod(static_cast<s64>(t) - base, period);
    return o <= u && u < o + static_cast<s64>(duration_);
}

// The inherited end counts only once effectiveEnd or MovieDueInList has filled it in; zero means
// no limit.
bool MovieElement::isExpired() const
{
    const double t = now();
    return (end_ != 0 && t > end_) || (inheritedEnd_ != 0 && t > inheritedEnd_);
}

// An element with a duration gets a new end counted from now, so handing it out again restarts its
// time and replaces an end read from the XML.
void MovieElement::refreshTimes()
{
    if (start_ != 0)
        scheduledStart_ = start_;
    if (duration_ != 0)
        end_ = now() + duration_;
}

// The own end wins; otherwise the nearest ancestor with an end supplies it. The answer is
// remembered in inheritedEnd_ for isExpired. Zero means that no end was found.
double MovieElement::effectiveEnd()
{
    if (end_ != 0)
        return end_;
    WalkDepth depth;
    if (parent_ != nullptr && !depth.tooDeep()) {
        inheritedEnd_ = parent_->effectiveEnd();
        return inheritedEnd_;
    }
    return 0;
}

// Seconds already elapsed in the current round. An element with start 1000 and duration 60 is 30 s
// in at 1150. Without its own start, its place in the parent's period is subtracted: 120 - 100 =
// 20 for period 300, starts 1000 and 1100, and now 1720.
double MovieElement::offset() const
{
    const double t = now();
    if (start_ != 0 && duration_ != 0)
        return std::fmod(t - start_, duration_);
    if (parent_ != nullptr && parent_->duration_ > 0 && scheduledStart_ != 0) {
        const double base = parent_->scheduledStart_;
        const double period = parent_->duration_;
        return std::fmod(t - base, period) - std::fmod(scheduledStart_ - base, period);
    }
    return 0;
}

MovieElement* MovieElement::elementForTime(double t)
{
    return containsTime(t) ? this : nullptr;
}

// Returned by reference, so the text has to be static.
const std::u16string& MovieElement::title() const
{
    static const std::u16string unknown = u"Unknown";
    return unknown;
}
const std::u16string& MovieElement::author() const
{
    return title();
}
const std::u16string& MovieElement::album() const
{
    return title();
}

MovieElement* MovieStream::nextElement()
{
    refreshTimes();
    return effective();
}

// The set stands in for this stream and therefore gets the stream's parent, from which it inherits
// an end time.
void MovieStream::setSupplant(MovieSet* set)
{
    effective_ = set;
    if (set != nullptr)
        set->setParent(parent_);
}

// Null before the first walk, when the cursor is still negative, and after the last child of a set
// that does not loop.
MovieElement* MovieSet::currentElement()
{
    WalkDepth depth;
    if (depth.tooDeep() || cursor_ < 0 || cursor_ >= static_cast<int>(children_.size()))
        return nullptr;
    return children_[static_cast<size_t>(cursor_)]->currentElement();
}

MovieElement* MovieSet::nextElement()
{
    WalkDepth depth;
    if (depth.tooDeep())
        return nullptr;
    return MovieWalkNext(children_, cursor_, loops_);
}

// The schedule has to exist before the children are compared with t. The cursor moves only on a
// hit, so a miss does not disturb a walk in progress.
MovieElement* MovieSet::elementForTime(double t)
{
    WalkDepth depth;
    if (depth.tooDeep())
        return nullptr;
    if (!scheduled_)
        schedule();
    int index = -1;
    MovieElement* found = MovieDueInList(children_, t, &index);
    if (found != nullptr)
        cursor_ = index;
    return found;
}

// Only logs and leaves the set as it is; MovieStream stores its supplant.
void MovieSet::setSupplant(MovieSet* set)
{
    ZLOG(sLog, 4, u"MovieSet::setSupplant: entering supplant 0x%x this 0x%x", MovieLogId(set), MovieLogId(this));
}

// Lays the children end to end from the set's start. With start 1000 and children of 60 and 90 s,
// they begin at 1000 and 1060 and the set lasts 150.
void MovieSet::schedule()
{
    WalkDepth depth;
    // Marked before any early return, so a set without a start is not tried again until
    // clearSchedule.
    scheduled_ = true;
    if (depth.tooDeep())
        return;
    if (start_ != 0)
        scheduledStart_ = start_;
    const double begin = scheduledStart_;
    if (begin == 0) {
        duration_ = 0;
        return;
    }
    double running = begin;
    for (MovieElement* child : children_) {
        child->scheduledStart_ = running;
        // A nested set learns its duration in this call, so it must come before duration_ is read.
        child->schedule();
        // After a child of unknown length the later starts cannot be known; the set's duration
        // covers only the children before it.
        if (child->duration_ == 0)
            break;
        running += child->duration_;
    }
    duration_ = running - begin;
}

// Drops the marks but keeps the computed times, which stay in use until the next schedule
// overwrites them.
void MovieSet::clearSchedule()
{
    WalkDepth depth;
    scheduled_ = false;
    if (depth.tooDeep())
        return;
    for (MovieElement* child : children_)
        child->clearSchedule();
}

// A link has no position of its own; it answers with that of the linked set, or null when
// unresolved or empty.
MovieElement* MovieLink::currentElement()
{
    WalkDepth depth;
    if (depth.tooDeep())
        return nullptr;
    if (linked_ == nullptr) {
        ZLOG(sLog, 2, u"MovieLink::getCurrentElement: no linked set for this link this 0x%x", MovieLogId(this));
        return nullptr;
    }
    if (linked_->children().empty()) {
        ZLOG(sLog, 2, u"MovieLink::getCurrentElement: link 0x%x has linked set 0x%x, but no elements in linked set",
             MovieLogId(this), MovieLogId(linked_));
        return nullptr;
    }
    return linked_->currentElement();
}

// Renews the link's own times, then advances the linked set. The cursor lives in that set, so
// several links to it continue the same walk.
MovieElement* MovieLink::nextElement()
{
    WalkDepth depth;
    if (depth.tooDeep())
        return nullptr;
    refreshTimes();
    if (linked_ == nullptr) {
        ZLOG(sLog, 2, u"MovieLink::getNextElement: no linked set for this link this 0x%x", MovieLogId(this));
        return nullptr;
    }
    if (linked_->children().empty()) {
        ZLOG(sLog, 2, u"MovieLink::getNextElement: link 0x%x has linked set 0x%x, but no elements in linked set",
             MovieLogId(this), MovieLogId(linked_));
        return nullptr;
    }
    return linked_->nextElement();
}

void MovieLink::setSupplant(MovieSet* set)
{
    ZLOG(sLog, 4, u"MovieLink::setSupplant: entering supplant 0x%x this 0x%x", MovieLogId(set), MovieLogId(this));
}

// --- Walks -------------------------------------------------------------------------------------

MovieElement* MovieWalkNext(const std::vector<MovieElement*>& list, int& cursor, bool loop)
{
    // A negative cursor means not started, and one equal to the size means finished. The cursor is
    // the caller's and is kept between calls.
    const int size = static_cast<int>(list.size());
    if (size == 0)
        return nullptr;
    // Only unnamed sets let the walk move on when they have nothing more; the answer of a named
    // one is returned even if it is null.
    auto unnamedSet = [](MovieElement* e) { return e->isSet() && e->text().empty(); };
    // Renews the times of the element that actually goes out, which may lie deep inside a set or
    // behind a link.
    auto handOut = [](MovieElement* e) {
        if (e != nullptr)
            e->refreshTimes();
        return e;
    };
    if (cursor < 0 || cursor >= size) {
        if (cursor >= size && !loop)
            return nullptr;
        cursor = 0;
        MovieElement* first = list[0];
        if (unnamedSet(first)) {
            if (MovieElement* next = first->nextElement())
                return handOut(next);
            // Nothing in the set: the walk goes on to the next element.
        } else {
            return handOut(first->nextElement());
        }
    } else {
        MovieElement* at = list[static_cast<size_t>(cursor)];
        // Stays on a set until it expires or, if unnamed, runs dry. In the list stream, unnamed
        // set, stream, a cursor of 1 stays through several calls before it becomes 2.
        if (at->isSet() && !at->isExpired()) {
            if (!unnamedSet(at))
                return handOut(at->nextElement());
            if (MovieElement* next = at->nextElement())
                return handOut(next);
        }
    }
    ++cursor;
    if (cursor >= size) {
        if (!loop) {
            // Parked at the size, so further calls return null instead of starting over.
            cursor = size;
            return nullptr;
        }
        cursor = 0;
    }
    return handOut(list[static_cast<size_t>(cursor)]->nextElement());
}

// The first element in list order that is due wins, even when a later one overlaps it. index is
// written only on a hit.
MovieElement* MovieDueInList(const std::vector<MovieElement*>& list, double t, int* index)
{
    for (size_t i = 0; i < list.size(); ++i) {
        MovieElement* e = list[i];
        // Filled in before the time check so that isExpired can later end an element whose end is
        // given only by an ancestor.
        if (e->inheritedEnd_ == 0 && e->parent() != nullptr)
            e->inheritedEnd_ = e->parent()->effectiveEnd();
        if (!e->containsTime(t))
            continue;
        *index = static_cast<int>(i);
        if (e->isSet()) {
            if (!e->scheduled())
                e->schedule();
            MovieElement* inner = e->elementForTime(t);
            // A set can be due while none of its children is, for example when it has no start to
            // schedule from; then its next child in order is used.
            return inner != nullptr ? inner : e->nextElement();
        }
        return e;
    }
    return nullptr;
}

// --- Playlist ----------------------------------------------------------------------------------

template <class T>
T* MoviePlaylist::make()
{
    // The element is held by unique_ptr, so its address stays valid when owned_ grows, and the
    // tree can keep plain pointers for the playlist's lifetime.
    auto element = std::make_unique<T>();
    T* raw = element.get();
    raw->clock_ = clock_;
    owned_.push_back(std::move(element));
    return raw;
}

void MoviePlaylist::parse(const PoXmlElement* root)
{
    // A null root leaves the playlist unchanged. Unknown tags are skipped, and top elements have
    // no parent.
    if (root == nullptr)
        return;
    for (const PoXmlElement* child = root->firstChild(); child != nullptr; child = child->nextSibling()) {
        if (MovieXmlIs(child, u"Set") || MovieXmlIs(child, u"playlist") || MovieXmlIs(child, u"trackslist")) {
            if (MovieSet* set = readSet(child, nullptr))
                top_.push_back(set);
        } else if (MovieXmlIs(child, u"Stream") || MovieXmlIs(child, u"track")) {
            if (MovieStream* stream = readStream(child, nullptr))
                top_.push_back(stream);
        } else if (MovieXmlIs(child, u"Link")) {
            if (MovieLink* link = readLink(child, nullptr))
                top_.push_back(link);
            else
                ZLOG(sLog, 2, u"grabLink: finished parsing xml for link with NULL link");
        } else if (MovieXmlIs(child, u"title")) {
            title_ = MovieXmlText(child);
        }
    }
}

MovieSet* MoviePlaylist::readSet(const PoXmlElement* element, MovieSet* parent)
{
    // Counts the ancestors to bound the recursion. A set below the limit returns null and is left
    // out with all it contains.
    int depth = 0;
    for (MovieSet* p = parent; p != nullptr; p = p->parent())
        ++depth;
    if (depth >= MaxDepth) {
        ZLOG(sLog, 2, u"readSet: sets nested deeper than %d are left out", MaxDepth);
        return nullptr;
    }
    MovieSet* set = make<MovieSet>();
    set->setParent(parent);
    sets_.push_back(set);
    Times times;
    std::u16string name;
    for (const PoXmlElement* child = element->firstChild(); child != nullptr; child = child->nextSibling()) {
        if (MovieXmlIs(child, u"Set") || MovieXmlIs(child, u"playlist") || MovieXmlIs(child, u"trackslist")) {
            if (MovieSet* inner = readSet(child, set))
                set->children_.push_back(inner);
        } else if (MovieXmlIs(child, u"Stream") || MovieXmlIs(child, u"track")) {
            if (MovieStream* stream = readStream(child, set))
                set->children_.push_back(stream);
        } else if (MovieXmlIs(child, u"Link")) {
            if (MovieLink* link = readLink(child, set))
                set->children_.push_back(link);
        } else if (MovieXmlIs(child, u"SetName")) {
            name = MovieXmlText(child);
        } else if (MovieXmlIs(child, u"title")) {
            // Sets write to the playlist's own title and radioId, so the last one in document
            // order wins.
            title_ = MovieXmlText(child);
        } else if (MovieXmlIs(child, u"radioId")) {
            radioId_ = MovieXmlNumber(child);
        } else {
            times.read(child, clock_);
        }
    }
    times.spanMidnight();
    set->init(times.start, times.end, times.duration, name);
    // A set with an end time or a name repeats. An unnamed one without an end runs once, and
    // MovieWalkNext can then go past it.
    set->loops_ = times.end != 0 || !name.empty();
    return set;
}

MovieStream* MoviePlaylist::readStream(const PoXmlElement* element, MovieSet* parent)
{
    Times times;
    std::u16string url;
    std::u16string title = u"Unknown";
    std::u16string author = u"Unknown";
    std::u16string album = u"Unknown";
    u64 trackId = 0;
    for (const PoXmlElement* child = element->firstChild(); child != nullptr; child = child->nextSibling()) {
        if (MovieXmlIs(child, u"MovieURL") || MovieXmlIs(child, u"url")) {
            url = MovieXmlText(child);
        } else if (MovieXmlIs(child, u"Duration") || MovieXmlIs(child, u"duration")) {
            const std::u16string text = MovieXmlText(child);
            // A duration of "null" drops the whole stream. The return comes before make, so
            // nothing is left behind in owned_.
            if (text == u"null")
                return nullptr;
            times.duration = MovieParseDuration(text.c_str());
        } else if (MovieXmlIs(child, u"title")) {
            title = MovieXmlText(child);
        } else if (MovieXmlIs(child, u"author")) {
            author = MovieXmlText(child);
        } else if (MovieXmlIs(child, u"albumTitle")) {
            album = MovieXmlText(child);
        } else if (MovieXmlIs(child, u"trackId")) {
            trackId = MovieXmlNumber(child);
        } else {
            times.read(child, clock_);
        }
    }
    times.spanMidnight();
    MovieStream* stream = make<MovieStream>();
    stream->setParent(parent);
    stream->init(times.start, times.end, times.duration, url);
    stream->title_ = title;
    stream->author_ = author;
    stream->album_ = album;
    stream->trackId_ = trackId;
    return stream;
}

MovieLink* MoviePlaylist::readLink(const PoXmlElement* element, MovieSet* parent)
{
    Times times;
    std::u16string name;
    for (const PoXmlElement* child = element->firstChild(); child != nullptr; child = child->nextSibling()) {
        if (MovieXmlIs(child, u"SetName"))
            name = MovieXmlText(child);
        else
            times.read(child, clock_);
    }
    times.spanMidnight();
    MovieLink* link = make<MovieLink>();
    link->setParent(parent);
    link->init(times.start, times.end, times.duration, name);
    // The link leads nowhere until resolveLinks finds a set with its name.
    links_.push_back(link);
    return link;
}

void MoviePlaylist::resolveLinks()
{
    for (MovieSet* set : sets_) {
        // Without this check, a link with no name would match any unnamed set.
        if (set->text().empty())
            continue;
        // When several sets share a name, the last one read is linked.
        for (MovieLink* link : links_)
            if (link->text() == set->text())
                link->linked_ = set;
    }
}

MovieElement* MoviePlaylist::elementForTime(double t)
{
    int index = -1;
    MovieElement* found = MovieDueInList(top_, t, &index);
    if (found != nullptr) {
        // Remembers the top element and not the inner one found, since currentElement can lead
        // down from it again.
        lastReturned_ = top_[static_cast<size_t>(index)];
        cursor_ = index;
    }
    return found;
}

MovieElement* MoviePlaylist::nextElement()
{
    // The top list does not loop: after its last element the result is null for good, unless
    // elementForTime moves the cursor back.
    MovieElement* next = MovieWalkNext(top_, cursor_, false);
    // At the end of the list the last element stays remembered, so it can still be supplanted.
    if (cursor_ >= 0 && cursor_ < static_cast<int>(top_.size()))
        lastReturned_ = top_[static_cast<size_t>(cursor_)];
    return next;
}

void MoviePlaylist::setCurrentSupplant(const PoXmlElement* root)
{
    if (lastReturned_ == nullptr) {
        ZLOG(sLog, 2, u"MoviePlaylist::setCurrentSupplant: lastReturnedElement in playlist 0x%x is NULL",
             MovieLogId(this));
        return;
    }
    // Follows the cursors down from the top element to the one reached last; that one takes the
    // supplant.
    MovieElement* current = lastReturned_->currentElement();
    if (current == nullptr || root == nullptr) {
        ZLOG(sLog, 2, u"MoviePlaylist::setCurrentSupplant: no supplanted element in playlist 0x%x", MovieLogId(this));
        return;
    }
    // Reading under the current element's parent makes the nesting limit count the levels above.
    // The new document may also replace the playlist's title and radioId.
    MovieSet* set = readSet(root, current->parent());
    if (set == nullptr)
        return;
    current->setSupplant(set);
    // Start times worked out before the supplant may no longer fit, so all sets are scheduled anew
    // when next asked.
    for (const auto& element : owned_)
        element->clearSchedule();
}
