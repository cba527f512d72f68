// The prop's shipped model, as the model writer makes it: a staff 0.5 long standing on the
// object's origin (held there), and a grip at its top on the joint "handle", which the default
// configuration binds to the holder's left hand. Its skeleton: "grip" at the origin and "handle"
// 0.5 above it, hanging from "grip". The shipped file ("Resources/Prop/prop.model") holds these
// bytes.
#pragma once

#include "SomWrittenModel.h"
#include "SomWrittenShapes.h"

#include <string>

inline std::string PropStaffModel()
{
    return SomWrittenModel([](PixSomWriter* w) {
        // The records start with the file's master root; a parent is a record's index, 0 none.
        const Triple positions[2] = {Triple(0, 0, 0), Triple(0, 0.5, 0)};
        const WChar* const names[3] = {u"root", u"grip", u"handle"};
        const u32 parents[3] = {0, 0, 1};
        const FastOri oris[3] = {FastOri::identity(), FastOri::identity(), FastOri::identity()};
        w->setSkeleton(2, positions);
        w->setJointArrays(3, names, parents, oris);
        for (int part = 0; part < 2; ++part) {
            PixSomComponentWriter* c = w->beginComponent();
            c->beginTriangleList();
            c->setFileVertexFormat(41);
            c->setRenVertexFormat(41);
            u32 next = 0;
            if (part == 0) {
                SomWriteBox(c, Triple(-0.015, 0, -0.015), Triple(0.015, 0.5, 0.015), &next);
            } else {
                // Posed with the joint "handle" (joint 1 of the loaded skeleton).
                c->setNumJointIndexes(1);
                c->setJointIndex(0, 1);
                SomWriteBox(c, Triple(-0.03, 0.47, -0.03), Triple(0.03, 0.53, 0.03), &next);
            }
            c->endTriangleList();
            w->endComponent();
        }
        w->beginLod(100.0);
        w->addGeometry(0);
        w->addGeometry(1);
        w->endLod();
    });
}
