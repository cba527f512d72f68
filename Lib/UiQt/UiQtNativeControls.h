// The native controls on Qt widgets: button, edit box, slider, progress bar, status strip, list
// and combo box, tab strip, tree, list view. Each reports to its parent window's handler with the Windows messages
// the window layer's controls handle, synthesised from the widget's signals and events.
#pragma once

#include "UiWin32/PiUiNativeControls.h"

class QObject;
class QKeyEvent;
class QWidget;

PiUiNativeButton* UiQtNewButton(PiUiNativeWindow* parent, u32 style, int id);
PiUiNativeEdit* UiQtNewEdit(PiUiNativeWindow* parent, u32 style);
PiUiNativeSlider* UiQtNewSlider(PiUiNativeWindow* parent, u32 style);
PiUiNativeProgress* UiQtNewProgress(PiUiNativeWindow* parent, u32 style);
PiUiNativeStatus* UiQtNewStatus(PiUiNativeWindow* parent, u32 style);
PiUiNativeList* UiQtNewList(PiUiNativeWindow* parent, u32 style, bool combo);
PiUiNativeTabs* UiQtNewTabs(PiUiNativeWindow* parent, u32 style);
PiUiNativeTree* UiQtNewTree(PiUiNativeWindow* parent, u32 style);
PiUiNativeListView* UiQtNewListView(PiUiNativeWindow* parent, u32 style);
// Drag and drop inside the program: the picture following the pointer, the pointer's look, and
// the drag sink on the widget under a screen point or on one of its parents.
PiUiNativeDragImage* UiQtNewDragImage(const UiNativeDragPicture& picture, int hotX, int hotY);
void UiQtSetDragCursor(UiNativeDragCursor cursor);
void* UiQtDragSinkAt(int x, int y);
// A non-modal file or folder dialog of our own; the answer comes when it closes.
bool UiQtOpenFileDialog(const UiNativeFileDialog& request, PiUiFileDialogAnswer* answer);

// The widget of a native control made here (null for another).
QWidget* UiQtControlWidget(PiUiNativeControl* control);
// Offers a key event to the accelerator sink of the control holding receiver; true when taken.
bool UiQtControlPreTranslateKey(QObject* receiver, const QKeyEvent& event);
