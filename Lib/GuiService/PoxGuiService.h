// "GuiService", a developers' service of the local service host: lists the running Flash movies
// ("listFlashMovies"), makes a movie act as if it had sent an FsCommand ("simulateFsCommand") and
// runs a GUI command as if a menu or page had issued it ("simulateGuiCommand"). Without
// arguments the two simulations answer a form that sends them. The host admits only callers
// with the local user's key (its default for services), and the program's own pages reach it in
// process. Published with SetGuiService.
#pragma once

#include "AppApi/PixGuiService.h"
#include "AvManSession/AvManSynchronous.h"
#include "ZamtaCore/StringId.h"

#include <vector>

class PixEnvironment;

class PoxGuiService final : public AvManSynchronousMixInBase, public PixGuiService
{
public:
    PoxGuiService();
    ~PoxGuiService();

    // The movie hosts of the environment register their movies from now on.
    void setEnvironment(PixEnvironment* env);
    void addFlashMovie(PixGuiServiceMovie* movie) override;
    void removeFlashMovie(PixGuiServiceMovie* movie) override;
    // "0x<identity> - <name>": unique among running movies, also for movies of one name.
    static StringId movieKey(PixGuiServiceMovie* movie);

private:
    struct NamedFlashMovie
    {
        StringId key;
        PixGuiServiceMovie* movie;
    };

    void listFlashMovies(PixFiber* fiber, PixAvManSyncSession* session);
    void simulateFsCommand(PixFiber* fiber, PixAvManSyncSession* session);
    void simulateGuiCommand(PixFiber* fiber, PixAvManSyncSession* session);

    PixEnvironment* env_ = nullptr;
    std::vector<NamedFlashMovie> movies_;
};

// Made on the heap for the client's start-up.
PoxGuiService* NewGuiService();
