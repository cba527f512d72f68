// The two service requests the obstacle's real-estate helper sends: a question to an avatar
// (service "message", command "add") and a real-estate command (service "RealEstate"). Each cancels
// the request pending in its slot first, stores the new request there and returns it; the caller
// starts it.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixAvManClient;
class PixAvManClientXmlUser;
class PixRequest;
class PoxAvManClientFactory;

// Null (and only the slot cleared) without a factory.
PixRequest* ObstacleAskAvatar(PixRequest** slot, PoxAvManClientFactory* factory, u64 avatarDoid,
                              const WChar* question, const WChar* answer0, const WChar* answer1,
                              PixAvManClientXmlUser* requester);

// zoneName may be null: "zonename" is then sent empty.
PixRequest* ObstacleRealEstateRequest(PixRequest** slot, PoxAvManClientFactory* factory,
                                      PixAvManClientXmlUser* requester, const WChar* command, u64 neighborhoodDoid,
                                      u64 zoneDoid, u64 ownerDoid, u64 clubDoid, u32 zoneType, u64 productId,
                                      const WChar* zoneName);
