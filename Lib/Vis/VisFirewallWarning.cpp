/*
 * Registers the text handle once, at static initialisation, and formats the handle's text anew on
 * each call.
 */
#include "Vis/VisFirewallWarning.h"

#include "DataDriven/DataDrivenSprintf.h"

namespace {

_dataDrivenSprintfHandle* const FirewallWarningText = RegisterDataDrivenSprintfHandle(u"Firewall warning", u"");

}  // namespace

int VisFormatFirewallWarning(WChar* out, size_t size)
{
    DataDrivenFormatter formatter(FirewallWarningText);
    return formatter.format(out, size);
}
