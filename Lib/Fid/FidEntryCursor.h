// Inline domain entry by id for loops that call many objects in turn, each in its own domain.
//
// The cursor finds the calling thread's slots once; each enter and leave then costs a few memory
// operations instead of a call into the kernel library. They do exactly what FidPushEntry(id) and
// FidPopEntry(token) do: push the entry {id, null, 0} on the thread's current stack (whichever
// stack a fiber switch left there), empty the heap's domain store slot, and pop the entry again. Use a cursor only on the thread that made it.
#pragma once

#include "Fid/Fid.h"
#include "Fid/FidFiberState.h"
#include "Fid/FidStackInternal.h"

class FidEntryCursor
{
public:
    // Where an entry went: the stack and the entry itself.
    struct Token
    {
        FidStackBlock* block;
        FidStackEntry* entry;
    };

    FidEntryCursor() : slots_(FidThreadStateSlotsOfThread()) {}
    FidEntryCursor(const FidEntryCursor&) = delete;
    FidEntryCursor& operator=(const FidEntryCursor&) = delete;

    // Pushes the domain with the given id; the token goes to leave.
    Token enter(unsigned fidId)
    {
        auto* b = static_cast<FidStackBlock*>(*slots_.stack);
        if (__builtin_expect(b == nullptr, 0)) {
            FidEnableFidsInThread();
            b = static_cast<FidStackBlock*>(*slots_.stack);
        }
        // Loops enter where the last entry left the top; the top is compared rather than used, so
        // that each entry need not wait for the last one's store.
        FidStackEntry* e = last_;
        asm("" : "+r"(e));
        if (__builtin_expect(b->top != e, 0))
            e = b->top;
        e->id = fidId;
        e->tryWord = 0;
        e->object = nullptr;
        b->top = e + 1;
        *slots_.heapDomainStore = nullptr;
        return Token{b, e};
    }

    // Pops the entry: the stack's top goes back to where enter found it (what a pop does when the
    // callee left the stack as it found it; the stack never keeps an entry the callee forgot).
    void leave(Token token)
    {
        token.block->top = token.entry;
        last_ = token.entry;
        *slots_.heapDomainStore = nullptr;
    }

private:
    FidThreadStateSlots slots_;
    FidStackEntry* last_ = nullptr;
};

// Keeps a domain entered through a cursor.
class FidCursorScope
{
public:
    FidCursorScope(FidEntryCursor& cursor, unsigned fidId) : cursor_(cursor), token_(cursor.enter(fidId)) {}
    ~FidCursorScope() { cursor_.leave(token_); }
    FidCursorScope(const FidCursorScope&) = delete;
    FidCursorScope& operator=(const FidCursorScope&) = delete;

private:
    FidEntryCursor& cursor_;
    FidEntryCursor::Token token_;
};
