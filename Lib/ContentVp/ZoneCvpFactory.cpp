/*
 * Makes a fresh provider for each request and keeps no record of it, so factory and provider are
 * freed separately.
 */
#include "ContentVp/ZoneCvpFactory.h"

#include "ContentVp/ContentVp1.h"

namespace {

class ZoneCvpFactoryImpl final : public ZoneCvpFactory
{
public:
    ContentVp1* newContentVp() override { return NewContentVp1(); }
    void deleteMe() override { delete this; }
};

} // namespace

ZoneCvpFactory* NewZoneCvpFactory()
{
    return new ZoneCvpFactoryImpl();
}
