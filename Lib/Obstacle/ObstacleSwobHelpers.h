// An obstacle's jukebox, movie screen and mannequin: the helpers its configuration switches on (or,
// for the jukebox and the screen, the first record of theirs that arrives). The jukebox and the
// screen are parts of the obstacle (its part manager steps and releases them); their records travel
// as the obstacle's under codes 136 and 137. The mannequin is set operating and lives with the
// obstacle. Each one answers its block of the obstacle's menu.
#pragma once

#include "Obstacle/ObstacleInteractions.h"
#include "Obstacle/ObstacleRecordSink.h"
#include "Swob/SwobMannequinHelper.h"
#include "Swob/SwobMovieHelper.h"
#include "Swob/SwobMusicHelper.h"

class Obstacle;
struct ObstacleDasp;
struct ObstacleDeve;
class PixSubthob;
class Triple;

class ObstacleSwobHelpers final : private PixSwobMusicHelperUser,
                                  private PixSwobMovieHelperUser,
                                  private PixSwobMannequinHelperUser
{
public:
    explicit ObstacleSwobHelpers(Obstacle* obstacle);
    ~ObstacleSwobHelpers();
    ObstacleSwobHelpers(const ObstacleSwobHelpers&) = delete;
    ObstacleSwobHelpers& operator=(const ObstacleSwobHelpers&) = delete;

    // Each makes its helper once (a source of truth that makes one for its configuration gives it
    // its defaults); false when the obstacle's parts are full.
    bool makeMusic(bool defaults);
    bool makeMovie(bool defaults);
    void makeMannequin();
    SwobMusicHelper* music() const { return music_; }
    SwobMovieHelper* movie() const { return movie_; }
    SwobMannequinHelper* mannequin() const { return mannequin_; }

    // A record of code 136 or 137 (the helper is made first); an event for a helper held.
    void receiveDasp(const ObstacleDasp& record);
    void receiveDeve(u64 sender, const ObstacleDeve& event);
    // Where the helpers' sound and screen stand; a carried obstacle is not in the world.
    void place(const Triple& position, bool carried);
    // Lets the mannequin go (the part manager releases the others).
    void release();

private:
    // PixSwobMusicHelperUser, PixSwobMovieHelperUser, PixSwobMannequinHelperUser.
    s64 activeStepNumber() override;
    u64 ownerAvatarDoid() override;
    bool avatarPresent(u64 doid, bool* canHearMusic) override;

    class Part;
    class Menu;
    bool addPart(PixSubthob* part);

    Obstacle* o_;
    SwobMusicHelper* music_ = nullptr;
    SwobMovieHelper* movie_ = nullptr;
    SwobMannequinHelper* mannequin_ = nullptr;
    // The helpers' records are the obstacle's already (the helper's code byte first).
    ObstacleRecordSink states_;
    ObstacleRecordSink events_;
    Menu* menus_[ObstacleHelperKinds];
};
