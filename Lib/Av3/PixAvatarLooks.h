// How scripts and the appearance editor read an avatar's looks, listen to it and ask for changes.
// Changes are made by filling a request and starting it: the pilot's copy shows each change at
// once, the started request travels to the avatar's source of truth, which alone applies it.
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

class PixRequest;
class PoXmlDocument;

// Told, each inside its own domain's guard, what changes about an avatar.
class PixAvatarLooksListener
{
public:
    virtual void avatarSpaDoidChanged(u64 avatarDoid, u64 spaDoid) = 0;
    virtual void avatarAccoutrementsChanged() = 0;

protected:
    ~PixAvatarLooksListener() = default;
};

class PixAvatarLooks
{
public:
    virtual StringId skeletonName() = 0;
    virtual double siblingWeight(const WChar* name) = 0;
    // colour 0: the current feature 0 colour. Result 1 to 10.
    virtual int nearestSkinShade(u32 color = 0) = 0;
    virtual double phenomorphWeight(const WChar* name) = 0;
    // Null while the skin configuration is not loaded; the caller releases the document.
    virtual PoXmlDocument* looksAsXml() = 0;
    virtual void addAvatarLooksListener(PixAvatarLooksListener* listener) = 0;
    virtual void removeAvatarLooksListener(PixAvatarLooksListener* listener) = 0;
    virtual PixRequest* newAvatarLooksChangeRequest() = 0;
    virtual void setSkeletonName(PixRequest* request, const WChar* name) = 0;
    virtual void setSiblingWeight(PixRequest* request, const WChar* name, double weight) = 0;
    virtual void setPhenomorphWeight(PixRequest* request, const WChar* name, double weight) = 0;
    virtual void setSkinShade(PixRequest* request, int shade) = 0;
    virtual void setFactCode(PixRequest* request, int code) = 0;
    virtual u64 spaDoid() = 0;
    virtual void setSpaDoid(u64 doid) = 0;
    // An AccBodyFocus value.
    virtual void setBodyFocus(u32 focus) = 0;

protected:
    ~PixAvatarLooks() = default;
};

// What scripts learn about the pilot's own avatar.
class PixZsPilotAvatarInfo
{
public:
    virtual PixAvatarLooks* avatarLooks() = 0;

protected:
    ~PixZsPilotAvatarInfo() = default;
};

// Puts the avatar's safe lookset on (leaving a spa does so before anyone hears of it).
class PixAv3SafeLookset
{
public:
    virtual void putOnSafeLookset() = 0;

protected:
    ~PixAv3SafeLookset() = default;
};
