// An obstacle's text form parsed through its dira operation: the parser stays inside the text;
// a record it accepts prints again through the dira, and goes into the obstacle's record sink and
// one step of digests without a fault.
#include "Obstacle/Obstacle.h"

#include "Tbuf/PoTbuf.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<char> text(data, data + size);
    static Obstacle* obstacle = [] {
        auto* o = new Obstacle(false);
        o->setDoid(5);
        o->setDiraType(ObstacleClob);
        return o;
    }();
    PoTbuf* state = nullptr;
    const unsigned used = obstacle->daspPrettyParse(state, text.data(), static_cast<int>(text.size()));
    if (used == 0 || state == nullptr)
        return 0;
    if (used > text.size())
        __builtin_trap();
    char printed[16384];
    obstacle->daspPrettyPrint(printed, sizeof printed, state);
    if (!obstacle->daspSink()->takeDasp(state, 0, state->length()))
        state->deleteMe(TBUF_HERE);
    obstacle->step();
    return 0;
}
