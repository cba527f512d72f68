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
