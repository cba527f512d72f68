// The recording movie service that screens also join: "join <texture> <doid>" (or "leave ...")
// after the lines of RecordingMovieManager.
#pragma once

#include "Movie/Movie.h"
#include "NarrowText.h"
#include "RecordingMovieManager.h"

#include <string>

class RecordingMovieScreenManager final : public RecordingMovieManager, public PixMovieScreenHost
{
public:
    void addMovieHelper(PiMovieScreen* screen, bool add) override
    {
        calls.push_back((add ? "join " : "leave ") + NarrowText(screen->textureName().c_str()) + " " +
                        std::to_string(screen->screenDoid()));
    }
};
