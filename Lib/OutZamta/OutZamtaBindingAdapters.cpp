/*
 * Helpers that let scripts fill window records: one allocates a position advice, the other keeps
 * script-given names alive for creators that hold only a pointer.
 */
#include "OutZamta/OutZamtaBindingAdapters.h"

#include "ZamtaCore/Heap.h"

#include <map>
#include <mutex>
#include <string>

namespace {

// The names scripts gave their creators, by creator.
struct AssignedNames
{
    std::mutex lock;
    std::map<const OutZamtaWindowCreator*, std::u16string> names;
};

AssignedNames& Names()
{
    // Never deleted, so the names outlast static destruction.
    static AssignedNames* names = new AssignedNames();
    return *names;
}

} // namespace

OutZamtaPositionAdvice* OutZamtaNewPositionAdvice(int x, int y, int width, int height, bool clientDimensions)
{
    auto* advice = ZAMTA_NEW_TAG("OutZamtaPositionAdvice", DefaultNew, false) OutZamtaPositionAdvice();
    advice->x = x;
    advice->y = y;
    advice->width = width;
    advice->height = height;
    advice->clientDimensions = clientDimensions;
    return advice;
}

void OutZamtaSetCreatorIdName(OutZamtaWindowCreator* creator, const WChar* name)
{
    AssignedNames& names = Names();
    std::lock_guard<std::mutex> hold(names.lock);
    // Map nodes do not move, so adding other creators leaves this text's address valid; assigning
    // may reallocate it, hence the fresh pointer below.
    std::u16string& text = names.names[creator];
    text = name != nullptr ? name : u"";
    creator->idName_ = text.c_str();
}
