// Deployment settings: values fixed when the program is built, each with an environment
// override so that tests, demos and private deployments can point the program elsewhere.
//
// Every variable the program reads, with its meaning, is listed once in
// `environment_settings()` below (what --help and the manual page print).
//
// The built-in defaults are placeholders under the reserved ".invalid" domain; a release
// build sets the real addresses with -DQUIVLET_DEFAULT_SERVICE_URL=... (and friends).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quivlet::util {

// One environment variable the program reads, as `tovanel-quivlet --help` and the manual
// page describe it.
struct EnvironmentSetting {
  std::string_view name;
  std::string_view meaning;
};
// Every environment variable any part of the program reads, the program's own first and
// then the system's, in the order --help lists them. A name read anywhere in src/ and
// missing here fails the tests.
std::span<const EnvironmentSetting> environment_settings();

// Read on every call (tests change the environment between cases).
std::string service_url();
std::string update_url();
std::vector<std::string> image_hosts();

// Whether live queries are kept to the loopback interface (QUIVLET_A2S_NETWORK=loopback).
bool a2s_loopback_only();

enum class TrayMenuMode { Auto, Own, DBus };
TrayMenuMode tray_menu_mode();
// "auto", "own", "dbus" in any case, blanks around ignored; anything else is Auto.
TrayMenuMode parse_tray_menu_mode(std::string_view text);

// True for an address under the reserved ".invalid" domain: the built-in placeholders of a
// build that was given no real service. scripts/run.sh then starts the local stand-in.
bool is_placeholder_url(std::string_view url);

// The rules of the overrides, for tests: a URL loses its trailing slashes; the host list
// is split at commas, each name trimmed and lower-cased, empty names dropped.
std::string normalize_base_url(std::string_view url);
std::vector<std::string> split_host_list(std::string_view list);

}  // namespace quivlet::util
