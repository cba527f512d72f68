// The live pob of a deed (pob type 2): the display name from the deed's script, and, when the
// script says the deed has live data, the deed type and the property name from the deed's
// "/p_Standard" subtree, kept current. Houses, fun zones and custom houses are places.
//
//     PixLivePobFactory* f = GetOrMakePobFactory(PobTypeDeed);   // registered at start
//     auto* place = static_cast<PixPlacePob*>(live->getInterface(StringId(u"PixPlacePob"), 0));
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixLivePobFactory;

enum DeedPobType : int
{
    DeedPobTypeNone = 0,
    DeedPobTypeGeneric = 1,
    DeedPobTypeHouse = 2,
    DeedPobTypeFunzone = 3,
    DeedPobTypeCustomHouse = 4,
};

enum PlaceType : int
{
    PlaceTypeNone = 0,
    PlaceTypeHouse = 1,
    PlaceTypeFunzone = 2,
    PlaceTypeCustomHouse = 3,
};

class ZAMTA_NETCLIENT_API PixDeedPob
{
public:
    virtual int deedPobType() = 0;
    // Stores the type and writes its word into the subtree's "deedtype".
    virtual void setDeedPobType(int type) = 0;

protected:
    ~PixDeedPob() = default;
};

class ZAMTA_NETCLIENT_API PixPlacePob
{
public:
    virtual int placeType() = 0;
    // Empty while unknown.
    virtual const WChar* placeName() = 0;
    // Stores the name and writes it into the subtree's "propertyname".
    virtual void setPlaceName(const WChar* name) = 0;

protected:
    ~PixPlacePob() = default;
};

class ZAMTA_NETCLIENT_API PixOrganizerActivatablePob
{
public:
    // The place name for houses, fun zones and custom houses, else the script's name.
    virtual const WChar* displayName() = 0;
    virtual const WChar* secondText() = 0;
    virtual const WChar* thirdText() = 0;
    // A value the organizer keeps on the pob.
    virtual void setOrganizerValue(u64 value) = 0;

protected:
    ~PixOrganizerActivatablePob() = default;
};

// The word of a deed type ("generic", "house", "funzone", "customhouse"; empty for others), and
// the type of a word (generic for an unknown one).
ZAMTA_NETCLIENT_API const WChar* DeedPobTypeWord(int type);
ZAMTA_NETCLIENT_API int DeedPobTypeOfWord(const WChar* word);

ZAMTA_NETCLIENT_API PixLivePobFactory* NewDeedLivePobFactory();
