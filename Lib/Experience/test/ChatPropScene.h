// The chat prop's written model loaded through the model rig, and both copies of an experience
// put a metre above a floor, showing it.
#pragma once

#include "Experience/ExperienceSomModel.h"
#include "Som/Som1.h"
#include "World/PixWobPresenceDirectory.h"

#include "ChatPropModel.h"
#include "ExperienceRig.h"
#include "RovivTestTesters.h"
#include "SomLoadRig.h"

// "chat.model" (by default the written model with its areas), as the rig has loaded it (or not).
inline PixSom* LoadChatPropSom(SomLoadRig& models, const std::string& bytes = ChatPropModel(true))
{
    models.files.putFile(u"/Resources/chat.model", bytes);
    PixSom* som = models.manager->somFactory()->makeSom(GetStringId(u"chat.model"));
    models.settle();
    return som;
}

// Both copies find their presences in space and stand a metre above its floor, showing model.
inline void PlaceChatPropCopies(ExperienceTwoCopies& two, RovivTestDirectory& space, ExperienceSomModel* model)
{
    for (ExperienceCopy* c : {&two.sob, &two.clone}) {
        c->services.presences = &space;
        c->framework->setServices(c->services);
        c->framework->setRootPosition(Triple(0, 1.0, 0));
        c->framework->setModelSource(model);
    }
}
