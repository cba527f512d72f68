// Makes the content view providers of zones.
#pragma once

class ContentVp1;

constexpr const char* ZoneCvpFactoryTypeName = "ZoneCvpFactory";

class ZoneCvpFactory
{
public:
    // A new provider in Reboot; the caller frees it with its deleteMe.
    virtual ContentVp1* newContentVp() = 0;
    virtual void deleteMe() = 0;

protected:
    ~ZoneCvpFactory() = default;
};

ZoneCvpFactory* NewZoneCvpFactory();
