// Operations of the channel's binding packages that do more than forward to one member.
#pragma once

#include "EtpConnection/PoxEtpConnection1.h"
#include "Tbuf/PoTbufChain.h"

// A payload for a script session whose script took no function for it.
inline void EtpReleaseUnhandledChain(PoTbufChain* chain)
{
    TbufChainDelete(chain, __FILE__, __LINE__);
}

// A new connection as its run-mode part, the only face a script gets of it.
inline RunModeMixIn* EtpScriptNewConnection()
{
    return NewEtpConnection1();
}
