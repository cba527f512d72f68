// What the developers' GUI service knows of the running Flash movies: each host registers its
// movie when it loads one and withdraws it when the movie goes. The service publishes this face
// under GuiServiceMoviesEnvName beside itself ("GuiService").
#pragma once

#include "ZamtaCore/StringId.h"

// A running movie as the service sees it.
class PixGuiServiceMovie
{
public:
    virtual StringId movieName() = 0;
    // As if the movie had sent the FsCommand.
    virtual void onFsCommand(const StringId& command, const WChar* args) = 0;

protected:
    ~PixGuiServiceMovie() = default;
};

inline constexpr const WChar* GuiServiceMoviesEnvName = u"GuiServiceMovies";

class PixGuiService
{
public:
    // A movie added twice is listed once.
    virtual void addFlashMovie(PixGuiServiceMovie* movie) = 0;
    // An unknown movie changes nothing.
    virtual void removeFlashMovie(PixGuiServiceMovie* movie) = 0;

protected:
    ~PixGuiService() = default;
};
