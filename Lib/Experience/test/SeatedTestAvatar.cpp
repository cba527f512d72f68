// The real avatar of the experience tests.
#define SEATED_TEST_AVATAR_SOURCE 1
#include "SeatedTestAvatar.h"

#include "Av3/Avatar3.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "Tbuf/PoTbuf.h"

#include <gtest/gtest.h>

// Environment, id and skin header are all given before the avatar is switched to operating.
PiDira* NewSeatedTestAvatar(PixEnvironment* env, u64 doid)
{
    auto* avatar = static_cast<Avatar3*>(Avatar3Factory()->createDira());
    avatar->setEnvironment(env);
    avatar->setDoid(doid);
    Avatar3Dasp header{};
    header.code = 50;
    header.skinHeader.skeletonName.filename = StringIdToStringIdLeaky(GetStringId(u"ft0"));
    PoTbuf* t = Avatar3DaspMarshal(header);
    EXPECT_NE(t, nullptr);
    // A refused buffer is still this function's to delete, while an accepted one is not touched
    // again. The test is marked failed but goes on, and the avatar is returned either way.
    if (t != nullptr && !avatar->daspSink()->takeDasp(t, 0, t->length())) {
        ADD_FAILURE() << "the skin header was refused";
        t->deleteMe(TBUF_HERE);
    }
    avatar->setRunMode(RunModeOperating);
    avatar->setDiraType(1);
    return avatar;
}

void DeleteSeatedTestAvatar(PiDira* avatar)
{
    delete static_cast<Avatar3*>(avatar);
}
