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

namespace quivlet {

namespace {

std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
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
    std::string_view piece = trim(list.substr(0, comma));
    if (!piece.empty()) {
      std::string h(piece);
      for (char& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      hosts.push_back(std::move(h));
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return hosts;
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
  return v == "loopback";
}

TrayMenuMode parse_tray_menu_mode(std::string_view text) {
  std::string v(trim(text));
  for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (v == "own") return TrayMenuMode::Own;
  if (v == "dbus") return TrayMenuMode::DBus;
  return TrayMenuMode::Auto;
}

TrayMenuMode tray_menu_mode() { return parse_tray_menu_mode(env_or("QUIVLET_TRAY_MENU", "auto")); }

}  // namespace quivlet
