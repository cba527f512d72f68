// The OpenGL platform's window backend on Qt: a QWindow of surface type OpenGL (which the painter
// places in its window with QWidget::createWindowContainer) and a QOpenGLContext on it, made in
// the process's shared surface format and sharing with every other context. Installed into the
// renderer during static initialisation. Nothing else draws on these windows.
#pragma once

class QWindow;

// A window for the renderer, width by height, created (not shown). The application object must
// exist.
QWindow* UiQtNewGlWindow(int width, int height);
