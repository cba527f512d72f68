// The program's built-in world-object factories are found by type name once the entry refers to
// them.
#include "Im/ZuvuvaMain.h"

#include "Dira/DiraFactoryRegistrant.h"

#include <gtest/gtest.h>

TEST(ZuvuvaMainFactories, TheAvatarIsABuiltInWorldObject)
{
    ReferenceProgramDiraFactories();
    PiDiraFactory* avatar = GetOrMakeDiraFactory(GetStringId(u"Avatar3"));
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->typeName(), GetStringId(u"Avatar3"));
    EXPECT_EQ(GetOrMakeDiraFactory(GetStringId(u"NoSuchWorldObject")), nullptr);
}
