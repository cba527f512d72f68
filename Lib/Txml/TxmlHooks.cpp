// Installs the module's hooks into the kernel when the library loads: the XML escaper of the
// printable chain.
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/XmlFunctions.h"

namespace {

struct Installer
{
    Installer() { SetPrintableTbufChainXmlEscaper(XmlEntityEscapeStringToTbufChain); }
} sInstaller;

}  // namespace
