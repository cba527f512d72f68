// The general widgit: per-state background (colour or picture) and text, children at positions,
// an optional border, and the container side that converts coordinates and invalidations between
// its children and its own container.
#pragma once

#include "Wig/Widgit.h"

class PiGraAsset;

class PoGraContainerWidgit
{
public:
    virtual PiWidgit* widgit() = 0;
    virtual void setUiEventSink(PiUiEventSink* sink) = 0;
    virtual void setWidth(int width) = 0;
    virtual void setHeight(int height) = 0;
    virtual void setRotateAngle(double angle) = 0;
    virtual void setBackgroundGraAsset(PiGraAsset* asset, int state) = 0;
    virtual void setBackgroundColor(int rgb, int state) = 0;
    virtual void setBackgroundPixel(int pixel, int state) = 0;
    virtual void setBackgroundStyle(int style, int state) = 0;
    virtual void setNumStates(int count) = 0;
    // Texts and font names are copied.
    virtual void setText(const WChar* text, int state) = 0;
    virtual void setXmlText(const WChar* text, int state) = 0;
    virtual void setFontName(const char* name, int state) = 0;
    virtual void setFontAttributes(int attributes, int state) = 0;
    virtual void setFontPointSize(int size, int state) = 0;
    virtual void setTextAlignment(int alignment, int state) = 0;
    // Text is always drawn without anti-aliasing: the flag stored is false whatever is asked.
    virtual void setAntiAliasText(bool antiAlias) = 0;
    virtual void setTextOffset(int x, int y, int state) = 0;
    virtual void setTextColor(int color, int state) = 0;
    virtual void setKeyColor(int rgb, int state) = 0;
    virtual void setBackgroundOffset(int x, int y, int state) = 0;
    virtual void setName(const WChar* name) = 0;
    virtual void setChildPosition(int x, int y, int index) = 0;
    virtual void setChild(PiWidgit* child, int index) = 0;
    virtual void setNumChildren(int count) = 0;
    virtual int numChildren() = 0;
    virtual PiWidgitContainer* widgitContainer() = 0;
    virtual PiWidgitScrollable* widgitScrollable() = 0;
    virtual void setContainer(PiWidgitContainer* container) = 0;
    virtual void setOwner(void* owner) = 0;
    virtual void setRunMode(RunMode mode) = 0;
    virtual void deleteMe() = 0;
    virtual RunMode runMode() = 0;
    virtual double scaleFactor(int state) = 0;

protected:
    ~PoGraContainerWidgit() = default;
};

PoGraContainerWidgit* NewGraContainerWidgit();
