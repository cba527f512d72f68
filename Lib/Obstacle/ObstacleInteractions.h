// The obstacle's interaction menu: a fixed space of 58 indices, the helpers that answer their own
// blocks of it, and the names the menu shows.
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

class PiWobAvatar;

// Every obstacle offers this many interaction indices, whatever it is.
constexpr int ObstacleNumInteractions = 58;

// The blocks of the index space that hosted helpers answer: the first index and the count.
constexpr int ObstacleJukeboxFirst = 8;
constexpr int ObstacleJukeboxCount = 7;
constexpr int ObstacleMovieFirst = 31;
constexpr int ObstacleMovieCount = 16;
constexpr int ObstacleMannequinFirst = 48;
constexpr int ObstacleMannequinCount = 10;
// The mannequin's entries are the texts of the slots from this one on.
constexpr u32 ObstacleMannequinFirstSlot = 20;
// The slot naming the configured teleport.
constexpr u32 ObstacleTeleportNameSlot = 40;

enum class ObstacleHelperKind
{
    Jukebox,
    MovieScreen,
    Mannequin,
};
constexpr int ObstacleHelperKinds = 3;

// A helper an obstacle hosts (jukebox, movie screen, mannequin), asked by its local index. The
// mannequin's entry is the text of its slot; the others get the null id.
class PixObstacleInteractionHelper
{
public:
    virtual StringId helperInteraction(int local, PiWobAvatar* avatar, bool* shown, const StringId& entry) = 0;
    virtual void executeHelperInteraction(int local, PiWobAvatar* avatar, const StringId& entry) = 0;

protected:
    ~PixObstacleInteractionHelper() = default;
};

// The names the menu shows (kept for the program's life).
namespace ObstacleInteractionNames {
inline constexpr const WChar* StartOneWay = u"Start One Way";
inline constexpr const WChar* StartTwoWay = u"Start Two Way";
inline constexpr const WChar* Close = u"Close";
inline constexpr const WChar* Customize = u"Customize";
inline constexpr const WChar* Edit = u"Edit";
inline constexpr const WChar* Read = u"Read";
inline constexpr const WChar* TakeACopy = u"Take a Copy";
inline constexpr const WChar* AddToList = u"Add to List";
inline constexpr const WChar* KillFromList = u"Kill from List";
inline constexpr const WChar* ExitKillMode = u"Exit Kill Mode";
inline constexpr const WChar* HideBoundary = u"Hide Boundary";
inline constexpr const WChar* ShowBoundary = u"Show Boundary";
inline constexpr const WChar* EditMannequin = u"Edit Mannequin";
inline constexpr const WChar* Megaphone = u"Megaphone";
inline constexpr const WChar* Sign = u"Sign";
}  // namespace ObstacleInteractionNames
