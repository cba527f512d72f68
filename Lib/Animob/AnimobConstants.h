// The numbers of the animated-object module that scripts name: how getting on a seat changes the
// rider's action mode, the camera's projection types and modes as a configuration file writes
// them, the visibility ensurer's modes, and the empty group.
#pragma once

// What getting on a seat does to the rider's action mode.
enum AnimobActionModeChange : int
{
    AnimobActionModeChangeNone = 0,
    AnimobActionModeChangeNotify = 1,
    AnimobActionModeChangeToActionMode = 2,
    AnimobActionModeChangeMax = 3,
};

enum AnimobCameraProjectionType : int
{
    AnimobCameraProjectionTypePerspective = 0,
    AnimobCameraProjectionTypeOrthographic = 1,
};

// A seat camera's "cameraMode" values.
enum AnimobCameraMode : int
{
    AnimobCameraModeChase = 0,
    AnimobCameraModeAim = 1,
    AnimobCameraModeVehicle = 2,
};

// A seat camera's "visibilityEnsurerMode" values.
enum AnimobVisibilityEnsurerMode : int
{
    AnimobVisibilityEnsurerModeTightenToFocus = 0,
    AnimobVisibilityEnsurerModeTightenToFocusNoAnticipation = 1,
    AnimobVisibilityEnsurerModeAvoidTerrain = 2,
};

// The group number that names no group.
constexpr int AnimobGroupEmpty = 1;
