// A movie service that records what it is asked, one line per call, and answers from its fields:
// the movie texture it holds, and which movies exist (a placed movie exists until the test drops
// it from `movies`).
#pragma once

#include "Tex/PixTexAsset.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Logs movie requests as text and answers them from a table the test can read and change. A
// placement enters the narrowed name in movies; the yes-or-no requests log a line through ask and
// answer by whether that name is a key, and endMovie calls the callbacks kept under it.
// movieTexture and movieReady work apart from the table: they use the texture field and add no
// line to calls.
class RecordingMovieManager : public PixTexMovieManager
{
public:
    PixRenTexture* movieTexture(const StringId& name) override
    {
        asked = name;
        return texture;
    }
    bool movieReady(PixRenTexture* t) override { return t == texture; }

    void setMoviePosition(const Triple& position, double fullRadius, double zeroRadius, double viewRadius,
                          double unloadRadius, u64 channelId, const std::u16string& rating, const WChar* name,
                          u64 doid, bool add) override
    {
        char line[256];
        // The buffer holds 255 characters and a null. snprintf cuts a longer line, so a very long
        // name can push out the closing add or remove.
        std::snprintf(line, sizeof line, "place %s at %g %g %g radii %g %g %g %g channel %llu rating %s doid %llu %s",
                      Narrow(name).c_str(), position.x(), position.y(), position.z(), fullRadius, zeroRadius,
                      viewRadius, unloadRadius, static_cast<unsigned long long>(channelId), Narrow(rating.c_str()).c_str(),
                      static_cast<unsigned long long>(doid), add ? "add" : "remove");
        calls.push_back(line);
        // Indexing creates an entry with no callbacks, or keeps the callbacks of one already
        // there. It runs for add and remove alike, so hasMovie is true after either.
        movies[Narrow(name)];
    }
    void addMovieCallback(const WChar* name, PiMovieCallback* callback) override
    {
        calls.push_back("callback " + Narrow(name));
        // find, not indexing: a callback for an unknown movie is logged but not kept, and must not
        // make the movie exist.
        auto it = movies.find(Narrow(name));
        if (it != movies.end())
            it->second.push_back(callback);
    }
    void removeMovieCallback(const WChar* name, PiMovieCallback* callback) override
    {
        calls.push_back("forget callback " + Narrow(name));
        auto it = movies.find(Narrow(name));
        if (it != movies.end())
            it->second.erase(std::remove(it->second.begin(), it->second.end(), callback), it->second.end());
    }
    bool prepareMovieTexAsset(const WChar* name) override { return ask("prepare ", name); }
    void setMovieMasterVolume(double volume) override
    {
        char line[48];
        std::snprintf(line, sizeof line, "master volume %.2f", volume);
        calls.push_back(line);
    }
    bool hasMovie(const WChar* name) override { return ask("has ", name); }
    bool setMovieStartTime(const WChar* name, double seconds) override
    {
        char at[64];
        std::snprintf(at, sizeof at, " at %.3f", seconds);
        const bool known = ask("start ", name);
        // ask has just pushed the bare line, so the time goes on its end: "start intro at 1.500".
        calls.back() += at;
        return known;
    }
    bool startMovieRender(const WChar* name) override { return ask("render ", name); }
    bool stopMovieRender(const WChar* name) override { return ask("stop ", name); }

    // Calls the callbacks registered for that movie, as the service does when it ends.
    void endMovie(const std::string& name)
    {
        for (PiMovieCallback* c : movies[name])
            c->onMovieCallback();
    }

    StringId asked;
    PixRenTexture* texture = nullptr;
    std::vector<std::string> calls;
    std::map<std::string, std::vector<PiMovieCallback*>> movies;

private:
    // Records the call; true when the movie exists.
    bool ask(const char* what, const WChar* name)
    {
        calls.push_back(what + Narrow(name));
        return movies.count(Narrow(name)) != 0;
    }
    static std::string Narrow(const WChar* text)
    {
        std::string out;
        // A null text gives an empty string. Each unit from 128 up becomes one question mark, so a
        // surrogate pair gives two.
        for (; text && *text; ++text)
            out.push_back(*text < 128 ? static_cast<char>(*text) : '?');
        return out;
    }
};
