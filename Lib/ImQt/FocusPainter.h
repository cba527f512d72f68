// The typing hint of a chat's 3-D view: which hint the view needs ("click here and start typing
// to chat" while it lacks the focus, "start typing to chat" until the first key), and the hint's
// picture, drawn again at the start of every 150 frames or when the hint changed.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <QImage>

// What the hint depends on, read each frame.
struct FocusPainterView
{
    bool exists = false;
    int width = 0;
    int height = 0;
    bool windowActive = false;
    // The 3-D view or the history has the keyboard focus.
    bool hasFocus = false;
};

class FocusPainter
{
public:
    enum Mode
    {
        ModeNone = 0,
        ModeClickToChat = 1,
        ModeTypeToChat = 2,
    };

    static int modeFor(const FocusPainterView& view, bool forced);
    // The hint's text, empty for none.
    static const char16_t* text(int mode);
    // The hint over a view of that size: transparent but for the text, in blue-green-red order.
    static QImage hintImage(int mode, int width, int height);

    // The view took its first key press.
    void onKeyDown() { forced_ = false; }
    bool forced() const { return forced_; }
    // The view's size changed.
    void onResize() { sizeChanged_ = true; }
    void incrementFrame() { ++frames_; }

    // Logs and, when a hint is needed and the picture is due, draws it into image; true when drawn.
    bool preRender(const FocusPainterView& view, QImage* image);
    // Logs; true when there is a hint picture to draw over the view.
    bool render(const FocusPainterView& view);

    int lastMode() const { return lastMode_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    u32 frames_ = 0;
    bool forced_ = true;
    int lastMode_ = ModeNone;
    bool imageCurrent_ = false;
    bool sizeChanged_ = true;
    int width_ = 0;
    int height_ = 0;
};
