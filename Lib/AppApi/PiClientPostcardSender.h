// The postcard sender as the GUI commands see it (published with SetClientPostcardSender).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiClientPostcardSender
{
public:
    // Makes a postcard page of the photo at path and opens it; false for no path.
    virtual bool sendImageAsPostcard(const WChar* path) = 0;

protected:
    ~PiClientPostcardSender() = default;
};
