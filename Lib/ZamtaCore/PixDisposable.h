// An object its owner ends with deleteMe().
#pragma once

class PixDisposable
{
public:
    virtual void deleteMe() = 0;

protected:
    ~PixDisposable() = default;
};
