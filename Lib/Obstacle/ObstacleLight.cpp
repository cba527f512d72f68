// The obstacle as a light source: a light at its model's "lightSource" node pointing away from
// "lightTarget", registered with the environment's light registrar while the mode is on.
#include "Obstacle/Obstacle.h"

#include "Obstacle/ObstacleTrampoline.h"
#include "Ren/LightManager1.h"

void Obstacle::setLightSourceMode(bool on)
{
    if (on && !lightMode_)
        skeletonReload_ = 1;
    if (!on && lightMode_ && environment_ != nullptr)
        if (PixLightRegistrar* registrar = GetLightRegistrar(environment_))
            registrar->unregisterLight(doid_, 0);
    lightMode_ = on ? 1 : 0;
}

void Obstacle::registerLight()
{
    if (!warehouse_.lightSourceDataPresent || environment_ == nullptr)
        return;
    PixLightRegistrar* registrar = GetLightRegistrar(environment_);
    if (registrar == nullptr)
        return;
    // The place of instance 0 (its presence), else the obstacle's.
    Triple place = position_;
    FastOri orientation = orientation_;
    if (tramps_[0] != nullptr && tramps_[0]->collidingModel() != nullptr)
        tramps_[0]->pose(&place, &orientation);
    const ObstacleSkeletonPoints& p = skeletonPoints_;
    Triple position = place;
    if (p.lightSourceFound) {
        Triple turned;
        FastOri::apply(p.lightSource, orientation, &turned);
        position.add(turned);
    }
    Triple direction = orientation.front();
    if (p.lightDirectionFound)
        FastOri::apply(p.lightDirection, orientation, &direction);
    if (direction.lengthSquared() > 0.0)
        direction.normalize();
    const ObstacleLightValues v = ObstacleLightFromRecord(warehouse_.lightSourceData);
    LightDesc light;
    light.enabled = true;
    light.ambient = v.ambient;
    light.diffuse = v.diffuse;
    light.specular = v.diffuse;
    light.constantAttenuation = v.constant;
    light.linearAttenuation = v.linear;
    light.quadraticAttenuation = v.quadratic;
    light.positional = true;
    light.position = position;
    light.direction = direction;
    light.spotCutoff = v.coneAngle;
    registrar->registerLight(doid_, this, &light, 0);
}
