// Icons read from icon files without an application object: the file's images are kept, and
// the QIcon is made when a window asks for it.
#pragma once

#include <QIcon>

// Reads the image of the file that is size x size pixels (or the nearest larger one, scaled);
// a handle kept for the process, or null when the file holds no readable image.
void* UiQtLoadIcon(const char* path, int size);
// The icon of a handle from UiQtLoadIcon (a null icon for null); needs the application object.
QIcon UiQtIconFromHandle(void* handle);
// The image of a handle (a null image for null).
QImage UiQtIconImage(void* handle);
