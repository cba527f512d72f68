// Operations of the platform UI binding package that do more than forward to one function: the
// makers the Qt layer installs (raster viewers, window painters, raster windows) and the clipboard
// read into buffers of the binding's own.
#pragma once

#include "Script/ScriptValue.h"
#include "ZamtaBase/ZamtaBase.h"

class GrasterDesc;
class PiGraUiWindowPainter;
class PiRenUiWindowPainter;
class PixUiGraViewer;
class PoxGraUiWindow;

struct UiScriptMakers
{
    // A viewer showing a copy of the raster, titled when a title is given; null when none can be made.
    PixUiGraViewer* (*makeGraViewer)(const GrasterDesc& raster, const WChar* title);
    PiGraUiWindowPainter* (*newGraUiWindowPainter)();
    PiRenUiWindowPainter* (*newRenUiWindowPainter)();
    PoxGraUiWindow* (*newGraUiWindow)();
};

// Installs the makers (kept, not copied); null removes them. Without makers the functions give null.
void SetUiScriptMakers(const UiScriptMakers* makers);

PixUiGraViewer* UiScriptMakeGraViewer(const GrasterDesc& raster);
PixUiGraViewer* UiScriptMakeGraViewer(const GrasterDesc& raster, const WChar* title);
PiGraUiWindowPainter* UiScriptNewGraUiWindowPainter();
PiRenUiWindowPainter* UiScriptNewRenUiWindowPainter();
PoxGraUiWindow* UiScriptNewGraUiWindow();

// The clipboard's text as UTF-8 into buffer (size bytes, terminated, cut at a whole character);
// false when the clipboard holds no text.
bool UiScriptGetTextFromClipboard(char* buffer, int size);
// The clipboard's text, or nil when it holds none.
ScriptValue UiScriptGetTextFromClipboardAllocate();
