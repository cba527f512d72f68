-- A buggy tuned for the tests: a heavier, longer chassis, a four-gear engine with a tuned table
-- that lacks its "minTorque", grippier rear wheels, and values of the wrong type that must be
-- passed over.
BUGGY_ANIMATIONS = { animBuggyPose = "buggyPose" }

BUGGY_PHYSPROPS = {
    length = 2.6,
    mass = 140,
    height = "tall",          -- not a number: the default stays
    springForce = 60000,
}

BUGGY_ENGINE = {
    maxTorque = 900,
    minTorque = 30,
    numGears = 4.9,           -- truncated to 4
    gearRatio4 = 0.8,
    nitro = 2.5,
    inertia = { 700 },        -- a table: the default stays
}

BUGGY_ENGINE_TUNED = {
    maxTorque = 1300,
    gearRatio4 = 1.0,
    nitro = 4.5,
}

BUGGY_REAR_WHEELS = {
    lateralStaticFriction = 12,
    radius = 0.65,
}

BUGGY_FRONT_WHEELS = "not a table"

BUGGY_UI = {
    doesUnlock = 1,
    keyReleaseTimeout = 7.8,
    pedalAtLevel3 = 1.0,
}

chassisSettings = { vehicleClass = "Dune Buggy", hideAntenna = 2 }
