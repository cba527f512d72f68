// The helper tags: short hints shown over the world view, added by text and removed by id.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixLabelHelperTagManager
{
public:
    // The new tag's id (never -1).
    virtual int addHelperTag(const WChar* text) = 0;
    virtual void placeHelperTag(int id, float x, float y) = 0;
    virtual void setHelperTagMode(int id, int mode) = 0;
    virtual void removeHelperTag(int id, bool immediately) = 0;

protected:
    ~PixLabelHelperTagManager() = default;
};
