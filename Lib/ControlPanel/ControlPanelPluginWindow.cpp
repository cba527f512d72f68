#include "ControlPanel/ControlPanelPluginWindow.h"

#include "Url/PoxUrlGenerator.h"
#include "ZamtaCore/StringId.h"

std::u16string ControlPanelGenericUrls::urlFor(const WChar* name)
{
    const StringId url = GenerateGenericUrl(name);
    return url.chars() != nullptr ? std::u16string(url.chars()) : std::u16string();
}
