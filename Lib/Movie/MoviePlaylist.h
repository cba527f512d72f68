// Playlists: a schedule of streams, sets and links read from a control file. Every client computes
// the same due element from the same file and the shared clock. Times are seconds since 1970 UTC;
// 0 means "not given".
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <memory>
#include <string>
#include <vector>

class PiTimeClock;
class PoXmlElement;
class MovieSet;

// Time texts: "hh:mm[:ss]" of today (UTC calendar on the clock, Greenwich time without one) or
// "m/d/y hh:mm[:ss]". A text without ':' is an error; *ok (when given) tells whether it read.
double MovieParseTimeText(const WChar* text, PiTimeClock* clock, bool* ok = nullptr);
// Duration texts read by digit position from the end: places 1, 10, 60, 600, 3600, 36000, 360000;
// colons are skipped, other characters logged and skipped, digits past the seventh count 0.
double MovieParseDuration(const WChar* text);

class MovieElement
{
public:
    virtual ~MovieElement() = default;
    virtual bool isSet() const { return false; }
    virtual bool isStream() const { return false; }
    virtual bool isLink() const { return false; }

    void init(double start, double end, double duration, const std::u16string& text);
    bool containsTime(double t) const;
    bool isExpired() const;
    void refreshTimes();
    double effectiveEnd();
    const std::u16string& text() const { return text_; }
    double startTime() const { return start_; }
    double endTime() const { return end_; }
    bool hasEndTime() const { return end_ != 0; }
    double duration() const { return duration_; }
    double scheduledStart() const { return scheduledStart_; }
    double offset() const;
    virtual MovieElement* currentElement() = 0;
    virtual MovieElement* nextElement() = 0;
    virtual MovieElement* elementForTime(double t);
    virtual void setSupplant(MovieSet* set) = 0;
    virtual void schedule() { scheduled_ = true; }
    virtual void clearSchedule() { scheduled_ = false; }
    virtual const std::u16string& title() const;
    virtual const std::u16string& author() const;
    virtual const std::u16string& album() const;
    virtual u64 trackId() const { return 0; }

    MovieSet* parent() const { return parent_; }
    void setParent(MovieSet* parent) { parent_ = parent; }
    // The element itself, or the set that supplants it.
    MovieElement* effective() { return effective_ ? effective_ : this; }
    bool scheduled() const { return scheduled_; }

protected:
    friend class MovieSet;
    friend class MoviePlaylist;
    friend MovieElement* MovieDueInList(const std::vector<MovieElement*>& list, double t, int* index);
    double now() const;

    PiTimeClock* clock_ = nullptr;
    double start_ = 0;
    double end_ = 0;
    double duration_ = 0;
    double inheritedEnd_ = 0;
    double scheduledStart_ = 0;
    std::u16string text_;
    MovieSet* parent_ = nullptr;
    MovieElement* effective_ = nullptr;
    bool scheduled_ = false;
};

class MovieStream final : public MovieElement
{
public:
    bool isStream() const override { return true; }
    MovieElement* currentElement() override { return effective(); }
    MovieElement* nextElement() override;
    void setSupplant(MovieSet* set) override;
    const std::u16string& title() const override { return title_; }
    const std::u16string& author() const override { return author_; }
    const std::u16string& album() const override { return album_; }
    u64 trackId() const override { return trackId_; }

    std::u16string title_ = u"Unknown";
    std::u16string author_ = u"Unknown";
    std::u16string album_ = u"Unknown";
    u64 trackId_ = 0;
};

class MovieSet final : public MovieElement
{
public:
    bool isSet() const override { return true; }
    MovieElement* currentElement() override;
    MovieElement* nextElement() override;
    MovieElement* elementForTime(double t) override;
    void setSupplant(MovieSet* set) override;
    void schedule() override;
    void clearSchedule() override;
    bool loops() const { return loops_; }
    const std::vector<MovieElement*>& children() const { return children_; }

private:
    friend class MoviePlaylist;
    std::vector<MovieElement*> children_;
    int cursor_ = -1;
    bool loops_ = false;
};

class MovieLink final : public MovieElement
{
public:
    bool isLink() const override { return true; }
    MovieElement* currentElement() override;
    MovieElement* nextElement() override;
    void setSupplant(MovieSet* set) override;
    MovieSet* linkedSet() const { return linked_; }

private:
    friend class MoviePlaylist;
    MovieSet* linked_ = nullptr;
};

class MoviePlaylist
{
public:
    explicit MoviePlaylist(PiTimeClock* clock) : clock_(clock) {}
    MoviePlaylist(const MoviePlaylist&) = delete;
    MoviePlaylist& operator=(const MoviePlaylist&) = delete;

    void parse(const PoXmlElement* root);
    void resolveLinks();
    MovieElement* elementForTime(double t);
    MovieElement* nextElement();
    // Supplants the last returned element's current element with the set read from root.
    void setCurrentSupplant(const PoXmlElement* root);
    const std::u16string& title() const { return title_; }
    u64 radioId() const { return radioId_; }

    const std::vector<MovieElement*>& topLevel() const { return top_; }
    const std::vector<MovieSet*>& sets() const { return sets_; }
    const std::vector<MovieLink*>& links() const { return links_; }
    MovieElement* lastReturned() const { return lastReturned_; }

private:
    MovieSet* readSet(const PoXmlElement* element, MovieSet* parent);
    MovieStream* readStream(const PoXmlElement* element, MovieSet* parent);
    MovieLink* readLink(const PoXmlElement* element, MovieSet* parent);
    template <class T>
    T* make();

    PiTimeClock* clock_;
    std::u16string title_ = u"Unknown";
    u64 radioId_ = 0;
    std::vector<std::unique_ptr<MovieElement>> owned_;
    std::vector<MovieElement*> top_;
    std::vector<MovieSet*> sets_;
    std::vector<MovieLink*> links_;
    MovieElement* lastReturned_ = nullptr;
    int cursor_ = -1;
};

// Walks a list for its next element as playlists and sets do (cursor -1: not started).
MovieElement* MovieWalkNext(const std::vector<MovieElement*>& list, int& cursor, bool loop);
// The first element of the list due at t (sets answer with their own due child); index of it.
MovieElement* MovieDueInList(const std::vector<MovieElement*>& list, double t, int* index);
