/*
 * Holds the one process-wide painter maker, null until set; a later set replaces it.
 */
#include "UiWin32/PiRenUiWindowPainter.h"

namespace {

RenUiWindowPainterMaker sMaker = nullptr;

}  // namespace

void Win32SetRenUiWindowPainterMaker(RenUiWindowPainterMaker maker)
{
    sMaker = maker;
}

RenUiWindowPainterMaker Win32RenUiWindowPainterMaker()
{
    return sMaker;
}
