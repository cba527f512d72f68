/*
 * Keeps a singly linked list of focus users in the order they joined, read as a ring by wrapping
 * from the last entry to the head. One entry holds the focus and one may be marked as home.
 * Passing moves the focus to the next entry and releasing moves it to the home entry; both go
 * through handOver(), which tells the old holder of its loss before the new one of its gain. The
 * list has a holder whenever it has entries, and several methods use the holder without a check
 * because of that. Entries belong to the ring, while the users are only pointed to and must remove
 * themselves before they go away.
 */
#include "InZamta/InZamtaFocusRing.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"

namespace {

LogFacilityHandle sLog(u"InZamta");

constexpr int kLogPriority = 4;

struct UserNode
{
    PixInZamtaFocusUser* user;
    UserNode* next;
};

class InZamtaFocusRing1 final : public InZamtaFocusRing, public PixInZamtaFocusRing
{
public:
    ~InZamtaFocusRing1() override { freeEntries(); }

    // RunModeMixIn
    void stopOperating() override
    {
        // The class has two bases, so the cast makes each method name the object by the same
        // pointer.
        FidInnerScope domain(static_cast<InZamtaFocusRing*>(this));
        freeEntries();
    }
    void clearConfiguredState() override
    {
        FidInnerScope domain(static_cast<InZamtaFocusRing*>(this));
        freeEntries();
        // Only here does the count of joins start again; stopOperating() leaves it as it is.
        added_ = 0;
        home_ = nullptr;
    }

    // InZamtaFocusRing
    PixInZamtaFocusRing* focusRing() override { return this; }
    void releaseHeadFocusUser() override
    {
        FidInnerScope domain(static_cast<InZamtaFocusRing*>(this));
        if (head_ != nullptr && holder_ != nullptr && head_ != holder_)
            handOver(head_->user, false);
    }

    // PixInZamtaFocusRing
    int addFocusUser(PixInZamtaFocusUser* user) override
    {
        FidInnerScope domain(static_cast<InZamtaFocusRing*>(this));
        // The old holder hears of its loss before the newcomer is put in and told of its gain. A
        // user that joins takes the focus at once.
        if (holder_ != nullptr)
            tellLost(holder_->user, u"Notifying %s losing focus\n");
        auto* node = ZAMTA_NEW_TAG("UserNode", SystemNew, false) UserNode{user, nullptr};
        if (head_ == nullptr) {
            head_ = node;
        } else {
            UserNode* last = lastEntry();
            last->next = node;
        }
        holder_ = node;
        tellGained(user);
        // Gives how many users joined before this one. Removing a user does not lower the count:
        // after two joins and one removal the next user gets 2.
        return added_++;
    }

    void removeFocusUser(PixInZamtaFocusUser* user) override
    {
        FidInnerScope domain(static_cast<InZamtaFocusRing*>(this));
        UserNode* node = find(user);
        if (node == nullptr) {
            logUnknown(u"removeFocusUser: %s has not joined the focus ring\n", user);
            return;
        }
        // Has to come before the unlinking, since the next holder is found through this entry's
        // next pointer.
        if (node == holder_)
            handOver(user, true);
        // The list has no back pointers, so the entry before this one is found by walking from the
        // head.
        UserNode* previous = nullptr;
        for (UserNode* n = head_; n != node; n = n->next)
            previous = n;
        if (previous == nullptr)
            head_ = node->next;
        else
            previous->next = node->next;
        // Without a home entry a release goes to the head.
        if (home_ == node)
            home_ = nullptr;
        // Still true only when the entry was alone and the focus wrapped back to it. The head is
        // already null by now, so the holder becomes null too.
        if (holder_ == node)
            holder_ = head_;
        delete node;
    }

    void setHomeFocusUser(PixInZamtaFocusUser* user) override
    {
        FidInnerScope domain(static_cast<InZamtaFocusRing*>(this));
        // A user that has not joined clears the home entry.
        home_ = find(user);
    }

    void releaseFocus(PixInZamtaFocusUser* user) override
    {
        FidInnerScope domain(static_cast<InZamtaFocusRing*>(this));
        handOver(user, false);
    }

    int focusDistance(PixInZamtaFocusUser* user) override
    {
        FidInnerScope domain(static_cast<InZamtaFocusRing*>(this));
        // The search for the user also makes sure that the loop below ends.
        if (holder_ == nullptr || find(user) == nullptr)
            return InZamtaFocusDistanceNone;
        // Counts steps forward from the holder, which itself has distance 0. With A, B, C in the
        // ring and B holding, C is 1 away and A, past the wrap, is 2.
        int distance = 0;
        for (UserNode* n = holder_; n->user != user; n = following(n))
            ++distance;
        return distance;
    }

    void claimFocus(PixInZamtaFocusUser* user) override
    {
        FidInnerScope domain(static_cast<InZamtaFocusRing*>(this));
        UserNode* node = find(user);
        if (node == nullptr) {
            logUnknown(u"claimFocus: %s has not joined the focus ring\n", user);
            return;
        }
        // The holder cannot be null here, because the claimer was found in the ring. Unlike the
        // other ways to get the focus, the claimer is not called back with onFocusGained().
        tellLost(holder_->user, u"Notifying %s losing focus\n");
        holder_ = node;
        WChar name[InZamtaFocusUserNameLength];
        nameOf(user, name);
        ZLOG(sLog, kLogPriority, u"%s claiming focus\n", name);
    }

    void passFocus(PixInZamtaFocusUser* user) override
    {
        FidInnerScope domain(static_cast<InZamtaFocusRing*>(this));
        handOver(user, true);
    }

    std::u16string nextFocusUserName() override
    {
        FidInnerScope domain(static_cast<InZamtaFocusRing*>(this));
        if (holder_ == nullptr) {
            ZLOG(sLog, kLogPriority, u"nextFocusUserName: the focus ring is empty\n");
            return {};
        }
        WChar name[InZamtaFocusUserNameLength];
        // With a single entry the next user is the holder itself.
        nameOf(following(holder_)->user, name);
        return name;
    }

private:
    UserNode* find(PixInZamtaFocusUser* user) const
    {
        for (UserNode* n = head_; n != nullptr; n = n->next)
            if (n->user == user)
                return n;
        return nullptr;
    }
    UserNode* lastEntry() const
    {
        UserNode* n = head_;
        while (n != nullptr && n->next != nullptr)
            n = n->next;
        return n;
    }
    // The entry after n, wrapping to the head.
    UserNode* following(UserNode* n) const { return n->next != nullptr ? n->next : head_; }

    // Gives the user's name cut to the buffer's length. The last unit is set to zero after the
    // user has written, so a name that fills the whole buffer still ends.
    static void nameOf(PixInZamtaFocusUser* user, WChar* out)
    {
        WChar raw[InZamtaFocusUserNameLength] = {};
        user->focusUserName(raw);
        raw[InZamtaFocusUserNameLength - 1] = 0;
        SnprintfU(out, InZamtaFocusUserNameLength, u"%s", raw);
    }
    static void tellLost(PixInZamtaFocusUser* user, const WChar* format)
    {
        WChar name[InZamtaFocusUserNameLength];
        nameOf(user, name);
        LogWrite(sLog, kLogPriority, format, name);
        user->onFocusLost();
    }
    static void tellGained(PixInZamtaFocusUser* user)
    {
        WChar name[InZamtaFocusUserNameLength];
        nameOf(user, name);
        ZLOG(sLog, kLogPriority, u"Notifying %s gaining focus\n", name);
        user->onFocusGained();
    }
    static void logUnknown(const WChar* format, PixInZamtaFocusUser* user)
    {
        WChar name[InZamtaFocusUserNameLength];
        nameOf(user, name);
        LogWrite(sLog, kLogPriority, format, name);
    }

    // The user hands the focus on: to the entry after it (pass) or to the home entry (release).
    void handOver(PixInZamtaFocusUser* user, bool pass)
    {
        if (holder_ != nullptr && holder_->user == user) {
            tellLost(user, u"Notifying %s losing focus\n");
            // Without a home entry the release falls back to the head. With A, B, C and C holding,
            // a pass goes round to A.
            UserNode* target = pass ? following(holder_) : home_;
            holder_ = target != nullptr ? target : head_;
        } else {
            tellLost(user, u"Notifying %s losing focus even thought he didn't have focus\n");
        }
        if (holder_ != nullptr)
            tellGained(holder_->user);
    }

    // Frees the entries without telling any user. The next pointer is read before its entry is
    // deleted.
    void freeEntries()
    {
        while (head_ != nullptr) {
            UserNode* next = head_->next;
            delete head_;
            head_ = next;
        }
        holder_ = nullptr;
        home_ = nullptr;
    }

    int added_ = 0;
    UserNode* head_ = nullptr;
    // Null only while the ring is empty.
    UserNode* holder_ = nullptr;
    UserNode* home_ = nullptr;
};

} // namespace

InZamtaFocusRing* NewInZamtaFocusRing()
{
    return ZAMTA_NEW_TAG("InZamtaFocusRing", SystemNew, false) InZamtaFocusRing1();
}

const StringId& InZamtaFocusRingEnvName()
{
    // Made on the first call and never deleted, so the reference stays good even while other
    // static objects are destroyed at exit.
    static const StringId* name = new StringId(u"inZamtaFocusRing");
    return *name;
}
