// Whether the user's avatar changed its look since it was made: both looks are cut down to the
// properties a messenger user may change and compared by checksum.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PoXmlElement;

class ImLookCheck
{
public:
    ImLookCheck() = default;
    ~ImLookCheck();
    ImLookCheck(const ImLookCheck&) = delete;
    ImLookCheck& operator=(const ImLookCheck&) = delete;

    // Keeps a copy of the edprops the avatar was made with (null forgets it).
    void setReceivedLook(const PoXmlElement* edprops);
    bool hasReceivedLook() const { return received_ != nullptr; }
    // Cuts the current edprops down (in place) and tells whether they differ from the received
    // look (always, without one); logs which for the doid.
    bool changed(u64 doid, PoXmlElement* current);

private:
    PoXmlElement* received_ = nullptr;
};
