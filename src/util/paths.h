// The program's own folders on Linux, resolved from HOME and the XDG variables on
// every call (tests point them at a scratch home).
//
//   configuration folder   $XDG_CONFIG_HOME/tovanel-quivlet      (session.json)
//   web view data folder   $XDG_DATA_HOME/TovanelQuivlet         (WebKit's profile)
//   home data folder       ~/.quivlet                            (downloads, history, backgrounds)
//   program folder         folder of the running executable, links resolved
//   default downloads      XDG download folder + "/Quivlet"
//   temporary folder       $TMPDIR, else /tmp
//   runtime folder         $XDG_RUNTIME_DIR, else /tmp/tovanel-quivlet-<uid> (lock, socket)
//
// When the home folder cannot be determined, the home data and configuration files are
// resolved relative to the current folder (".quivlet", "tovanel-quivlet").
#pragma once

#include <filesystem>
#include <string>

namespace quivlet::util {

std::filesystem::path home_dir();  // empty when unknown
std::filesystem::path config_base_dir();  // $XDG_CONFIG_HOME or ~/.config; empty when unknown
std::filesystem::path data_base_dir();    // $XDG_DATA_HOME or ~/.local/share; empty when unknown
std::filesystem::path config_dir();
std::filesystem::path webview_data_dir();
std::filesystem::path home_data_dir();
std::filesystem::path program_file();  // empty when it cannot be read
std::filesystem::path program_dir();
std::filesystem::path default_download_dir();
std::filesystem::path temp_dir();
std::filesystem::path runtime_dir();

// Moves the web view profile that older builds kept under the executable's file name
// ($XDG_DATA_HOME/<exe name>) to the web view data folder, once. Logs a failed rename.
void migrateUserDataPath();
// The same with explicit folders, for tests.
void migrate_user_data(const std::filesystem::path& data_base, const std::filesystem::path& exe);

}  // namespace quivlet::util
