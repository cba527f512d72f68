// The messenger's resource tree under ":/im-ui/" (images and fonts): registered when the program
// loads; these register it again on request and take it away.
#pragma once

// Registers the tree; returns 1.
int ImRegisterResources();
// Unregisters the tree; returns 1.
int ImUnregisterResources();
