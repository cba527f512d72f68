#include "Fid/test/FidTestSupport.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/TypeName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class PixSample
{
public:
    virtual ~PixSample() = default;
};

class PoSample : public PixSample
{
};

struct PlainRecord
{
};

struct LateRecord
{
};

TEST(InterfaceStringId, NamesTheTypeAsInternedText)
{
    const StringId id = InterfaceStringIdFromTypeInfo(typeid(PixSample));
    EXPECT_EQ(u"class (anonymous namespace)::PixSample", std::u16string(id.chars()));
    EXPECT_EQ(id, InterfaceStringIdFromTypeInfo(typeid(PixSample)));
    EXPECT_EQ(id, GetStringId(u"class (anonymous namespace)::PixSample"));
}

TEST(InterfaceStringId, DynamicTypeAndStructs)
{
    PoSample object;
    PixSample& face = object;
    EXPECT_EQ(u"class (anonymous namespace)::PoSample", std::u16string(InterfaceStringIdFromTypeInfo(typeid(face)).chars()));
    RegisterStructTypeName(typeid(PlainRecord));
    EXPECT_EQ(u"struct (anonymous namespace)::PlainRecord",
              std::u16string(InterfaceStringIdFromTypeInfo(typeid(PlainRecord)).chars()));
}

// A name asked for before the type is marked as a struct is not kept past the marking.
TEST(InterfaceStringId, NameAfterMarkingAsStructIsTheStructName)
{
    EXPECT_EQ(u"class (anonymous namespace)::LateRecord",
              std::u16string(InterfaceStringIdFromTypeInfo(typeid(LateRecord)).chars()));
    RegisterStructTypeName(typeid(LateRecord));
    const StringId marked = InterfaceStringIdFromTypeInfo(typeid(LateRecord));
    EXPECT_EQ(u"struct (anonymous namespace)::LateRecord", std::u16string(marked.chars()));
    EXPECT_EQ(marked, GetStringId(u"struct (anonymous namespace)::LateRecord"));
    EXPECT_EQ(marked, InterfaceStringIdFromTypeInfo(typeid(LateRecord)));
}

}  // namespace

namespace {

class PixAskedInADyingDomain
{
public:
    virtual ~PixAskedInADyingDomain() = default;
};

// A type's name and interface name first asked by code inside a domain outlive it: the caches
// keep nothing of the domain's heap, which goes with the domain.
TEST(InterfaceStringId, NamesFirstAskedInsideADomainOutliveIt)
{
    StdFidImpl* m = Manager();
    TestDomain dies(u"asks", 16);
    PixStore* previous = DefaultStore();
    SetDefaultStore(PlatformDefaultStore());
    void* token = FidPushEntry(dies.id);
    const char* name = TypeNameOf(typeid(PixAskedInADyingDomain));
    StringId inside = InterfaceStringIdFromTypeInfo(typeid(PixAskedInADyingDomain));
    FidPopEntry(token);
    SetDefaultStore(previous);
    inside = StringId();
    m->terminateFid(dies.id);
    // Read after the domain's heap went.
    EXPECT_STREQ(name, "class (anonymous namespace)::PixAskedInADyingDomain");
    EXPECT_EQ(TypeNameOf(typeid(PixAskedInADyingDomain)), name);
    const StringId again = InterfaceStringIdFromTypeInfo(typeid(PixAskedInADyingDomain));
    EXPECT_EQ(u"class (anonymous namespace)::PixAskedInADyingDomain", std::u16string(again.chars()));
}

}  // namespace
