// Annotation properties of the pilot as the server sends them: each input line is "name=value"
// (bytes taken as Latin-1). The first half of the lines is the subtree as loaded, the rest arrive
// as changes to the annotations client.
#include "AvAnnot/AvAnnotClient.h"

#include "FakeOidpropNode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Flags final : PixAvAnnotListener
{
    u64 lastDoid = 0;
    bool lastFlag = false;
    void onAvAnnotFlag(u64 doid, bool annotated) override
    {
        lastDoid = doid;
        lastFlag = annotated;
    }
};

// The doid of a "valid_" name of at most 18 digits, else 0.
u64 SmallDoid(const std::u16string& name)
{
    if (name.rfind(u"valid_", 0) != 0 || name.size() <= 6 || name.size() > 24)
        return 0;
    u64 n = 0;
    for (size_t i = 6; i < name.size(); ++i) {
        if (name[i] < u'0' || name[i] > u'9')
            return 0;
        n = n * 10 + static_cast<u64>(name[i] - u'0');
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::u16string text(data, data + size);
    std::vector<std::pair<std::u16string, std::u16string>> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(u'\n', at);
        if (end == std::u16string::npos)
            end = text.size();
        // A property text ends at its first NUL.
        std::u16string line = text.substr(at, end - at);
        line = line.substr(0, line.find(u'\0'));
        const size_t equals = line.find(u'=');
        if (equals != std::u16string::npos && equals > 0)
            lines.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        at = end + 1;
    }

    FakeOidpropManagerOf<> manager;
    FakeOidpropSubtree& subtree = manager.subtree(42, u"/p_annots");
    const size_t loaded = lines.size() / 2;
    for (size_t i = 0; i < loaded; ++i)
        subtree.change(lines[i].first, lines[i].second.c_str());

    Flags flags;
    AvAnnotClient* client = NewAvAnnotClient();
    client->setOidpropManager(&manager);
    client->setAvAnnotListener(&flags);
    client->setPilotDoid(42);
    for (size_t i = loaded; i < lines.size(); ++i) {
        subtree.change(lines[i].first, lines[i].second.c_str());
        // A plain "valid_<doid>" line decides that doid at once.
        if (const u64 doid = SmallDoid(lines[i].first); doid != 0 && lines[i].first.find(u'/') == std::u16string::npos) {
            const bool one = lines[i].second == u"1";
            if (client->avAnnotClient()->hasValidAvAnnot(doid) != one || flags.lastDoid != doid || flags.lastFlag != one)
                std::abort();
        }
    }
    client->setPilotDoid(0);
    client->deleteMe();
    return 0;
}
