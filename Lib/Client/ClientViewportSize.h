// The viewport's client-area size and the brand flag: process-wide, read once from the
// application's local settings on first use. Main thread only.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

// The application's local settings as the viewport reads them.
class PixClientLocalSettings
{
public:
    // True when the value was read; value is defaultValue otherwise.
    virtual bool getInt64Value(const WChar* name, s64& value, s64 defaultValue) = 0;
    // True when the value was read; at most maxChars characters are returned.
    virtual bool getStringValue(const WChar* name, std::u16string& value, size_t maxChars,
                                const WChar* defaultValue) = 0;

protected:
    ~PixClientLocalSettings() = default;
};

void SetViewportLocalSettings(PixClientLocalSettings* settings);
PixClientLocalSettings* ViewportLocalSettings();

unsigned ViewportClientAreaWidth();
unsigned ViewportClientAreaHeight();
void SetViewportClientAreaWidth(unsigned width);
void SetViewportClientAreaHeight(unsigned height);

// 1 when the installation is branded; never cleared once set.
extern s32 clientBrandFlag;
