// The input tunnel's receiving face: the object's dispatch hands it the inner part of every deve
// and danim record of the tunnel's code.
#pragma once

#include "Sui/SuiDasp.h"
#include "ZamtaBase/ZamtaBase.h"

class PixSuiTunnelDupSink
{
public:
    // authDoid: the sender's authenticated doid.
    virtual void receiveDeve(u64 authDoid, const SuiTunnelDeve& holder) = 0;
    virtual void receiveDanim(const SuiTunnelDanim& holder) = 0;

protected:
    ~PixSuiTunnelDupSink() = default;
};
