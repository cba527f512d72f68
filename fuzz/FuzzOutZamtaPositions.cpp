// Saved browser-window positions (the pilot's store, from the server) loaded and saved again by the
// browser-window manager, and addresses put to its URL rule. The input's first line is an address;
// the other lines are "key=value" pairs of the store (bytes taken as Latin-1).
#include "OutZamta/OutZamtaManager.h"

#include "MapAvCustStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string text(data, data + size);
    const size_t firstLine = text.find(u'\n');
    const std::u16string url = text.substr(0, firstLine);
    OutZamtaUrlAllowed(url.c_str(), u"/opt/zamta/resources");
    OutZamtaUrlScheme(url.c_str());

    MapAvCustStore store;
    size_t at = firstLine == std::u16string::npos ? text.size() : firstLine + 1;
    while (at < text.size()) {
        size_t end = text.find(u'\n', at);
        if (end == std::u16string::npos)
            end = text.size();
        const std::u16string line = text.substr(at, end - at);
        const size_t equals = line.find(u'=');
        if (equals != std::u16string::npos)
            store.setValue(line.substr(0, equals).c_str(), line.substr(equals + 1).c_str());
        at = end + 1;
    }
    PoxOutZamtaManager* manager = NewOutZamtaManager();
    manager->setRunMode(RunModeOperating);
    manager->loadPilotSpecificSettings(&store);
    MapAvCustStore saved;
    manager->saveSettings(&saved);
    // Never more records than the manager reads.
    if (saved.values.count("otnname_256") != 0)
        std::abort();
    manager->setRunMode(RunModeFrozen);
    manager->deleteMe();
    return 0;
}
