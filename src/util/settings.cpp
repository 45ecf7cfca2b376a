/*
 * Resolves deployment settings from environment variables with build-time defaults, reading the
 * environment on each call. env_or treats an unset or blank variable as absent and trims the
 * value; the getters pass it through normalize_base_url, split_host_list or the tray parser.
 * is_placeholder_url cuts the host out of a URL by hand to spot the .invalid domain.
 */
#include "util/settings.h"
#include "util/text.h"

#include <cctype>
#include <cstdlib>

#ifndef QUIVLET_DEFAULT_SERVICE_URL
// Placeholder: the reserved .invalid domain never resolves. Release builds set the real site.
#define QUIVLET_DEFAULT_SERVICE_URL "https://service.tovanel.invalid"
#endif
#ifndef QUIVLET_DEFAULT_UPDATE_URL
#define QUIVLET_DEFAULT_UPDATE_URL "https://updates.tovanel.invalid"
#endif
#ifndef QUIVLET_DEFAULT_IMAGE_HOSTS
#define QUIVLET_DEFAULT_IMAGE_HOSTS "img1.tovanel.invalid,img2.tovanel.invalid,img3.tovanel.invalid"
#endif

namespace quivlet::util {

namespace {

std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  // A value of only ASCII white space falls back as if unset; the kept value loses its surrounding
  // white space.
  if (v && !trim(v).empty()) return std::string(trim(v));
  return fallback;
}

}  // namespace

std::string normalize_base_url(std::string_view url) {
  url = trim(url);
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return std::string(url);
}

std::vector<std::string> split_host_list(std::string_view list) {
  std::vector<std::string> hosts;
  while (true) {
    size_t comma = list.find(',');
    // substr with npos takes the rest as the last piece; " A.x, ,b " yields "a.x" and "b", with
    // the blank piece dropped.
    std::string_view piece = trim(list.substr(0, comma));
    if (!piece.empty()) {
      std::string h(piece);
      // The unsigned char cast keeps bytes above 127 valid arguments to tolower.
      for (char& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      hosts.push_back(std::move(h));
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return hosts;
}

bool is_placeholder_url(std::string_view url) {
  size_t scheme = url.find("://");
  std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
  // The host ends at the first path, query or fragment mark; without "://" the whole text is
  // scanned from its start.
  std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  if (size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  if (size_t colon = host.rfind(':'); colon != std::string_view::npos) host = host.substr(0, colon);
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  std::string h(host);
  for (char& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The bare top-level name counts too; "notinvalid" does not, since the suffix includes the dot.
  return h == "invalid" || h.ends_with(".invalid");
}

std::string service_url() {
  return normalize_base_url(env_or("QUIVLET_SERVICE_URL", QUIVLET_DEFAULT_SERVICE_URL));
}

std::string update_url() {
  return normalize_base_url(env_or("QUIVLET_UPDATE_URL", QUIVLET_DEFAULT_UPDATE_URL));
}

std::vector<std::string> image_hosts() {
  return split_host_list(env_or("QUIVLET_IMAGE_HOSTS", QUIVLET_DEFAULT_IMAGE_HOSTS));
}

bool a2s_loopback_only() {
  std::string v = env_or("QUIVLET_A2S_NETWORK", "");
  for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Only "loopback", after trimming and lower-casing, returns true; unset, blank or any other
  // value returns false.
  return v == "loopback";
}

TrayMenuMode parse_tray_menu_mode(std::string_view text) {
  std::string v(trim(text));
  for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (v == "own") return TrayMenuMode::Own;
  if (v == "dbus") return TrayMenuMode::DBus;
  return TrayMenuMode::Auto;
}

std::span<const EnvironmentSetting> environment_settings() {
  // Static storage keeps the returned span valid for the life of the program.
  static constexpr EnvironmentSetting kSettings[] = {
      {"QUIVLET_SERVICE_URL", "base address of the service (accounts, server lists, maps)"},
      {"QUIVLET_UPDATE_URL",
       "object-storage endpoint of the version, AI, announcement and background records"},
      {"QUIVLET_IMAGE_HOSTS", "the three image-accelerator host names, comma-separated"},
      {"QUIVLET_TRAY_MENU",
       "tray icon menu: auto (default), own (never a D-Bus menu) or dbus (always one)"},
      {"QUIVLET_A2S_NETWORK",
       "loopback: live queries reach only game servers on this machine (tests, the demo)"},
      {"QUIVLET_TRAY_RELEASE_SECONDS",
       "seconds hidden in the tray before the page's memory is freed (60; below 0 never)"},
      {"QUIVLET_FRONTEND_DIR", "serve the interface from this built folder instead of the copy inside"},
      {"QUIVLET_DEVTOOLS", "set: the window's web inspector is enabled"},
      {"QUIVLET_CONSOLE_LOG", "set: the page's console messages go to standard error"},
      {"QUIVLET_FONTMERGE", "the font merge tool to run instead of the installed one"},
      {"QUIVLET_PYTHON", "the Python 3 that runs the font merge tool (/usr/bin/python3)"},
      {"HOME", "the user's home folder; ~/.quivlet holds the program's data"},
      {"XDG_CONFIG_HOME", "configuration base folder (~/.config)"},
      {"XDG_DATA_HOME", "data base folder (~/.local/share): the window's web profile"},
      {"XDG_RUNTIME_DIR", "folder of the single-instance lock and socket"},
      {"TMPDIR", "temporary folder (/tmp)"},
      {"DISPLAY", "X11 display; without it and WAYLAND_DISPLAY the program runs headless"},
      {"WAYLAND_DISPLAY", "Wayland display"},
      {"DBUS_SESSION_BUS_ADDRESS", "session bus of the tray icon and the key store"},
      {"PATH", "where xdg-open and steam are looked up"},
      {"https_proxy", "proxy for the program's HTTPS requests (also HTTPS_PROXY, http_proxy, no_proxy)"},
  };
  return kSettings;
}

// The default "auto" goes through the same parser as an override, so it yields Auto.
TrayMenuMode tray_menu_mode() { return parse_tray_menu_mode(env_or("QUIVLET_TRAY_MENU", "auto")); }

}  // namespace quivlet::util
