// Whether the Steam client runs, from the process list in /proc.
//
// A process counts when its name (the "comm" field of /proc/<pid>/stat) is "steam" in any
// letter case and it is not a zombie. A process list that cannot be read, or that holds no
// readable process at all, counts as "Steam runs": callers use the answer to refuse
// writing Steam's files, so a doubt must refuse.
#pragma once

#include <filesystem>

namespace quivlet::steam {

bool isSteamRunning();
// The same over another proc folder (tests give a synthetic one).
bool isSteamRunningIn(const std::filesystem::path& procDir);

}  // namespace quivlet::steam
