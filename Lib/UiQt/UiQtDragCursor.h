// Drag pictures as Qt cursors: the 32 x 32 colour picture with its transparent pixels masked out,
// hot spot at the top left.
#pragma once

#include "UiWin32/Win32UiDragImage.h"

#include <QCursor>

QCursor UiQtDragCursor(const UiDragCursor& picture);
// The cursor of the process drag image's current picture; the arrow when none is chosen.
QCursor UiQtCurrentDragCursor();
