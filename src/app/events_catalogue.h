// The event catalogue: every event name the back end pushes to the interface.
//
// An entry ending in ':' is a prefix: the emitted name continues with an id the interface
// chose ("a2s:result:" + query id). Every other entry is emitted exactly as written.
//
// App::emitEvent takes an EventName, which a string literal becomes only when the catalogue
// covers it, so an emit site with an uncatalogued name does not compile. Names built at run
// time by a module (an id appended to a prefix) pass EventName::checked(). The build writes
// this list to bridge-events.json, which the interface's tests compare with its own list.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quivlet::app::events {

// clang-format off
inline constexpr std::array<std::string_view, 16> kCatalogue = {
    // Add-on catalogue, backgrounds and backups, my maps, fonts
    "addon:load-progress",
    "bgmod:detect-progress",
    "backup:progress",
    "mymaps:progress",
    "fontmerge:progress",
    // Live server queries: one result per server, then done with the totals
    "a2s:result:",
    "a2s:done:",
    // Workshop text translation
    "translate:chunk",
    "translate:done",
    // Desktop notifications
    "notification:incoming",
    "notification:navigate",
    "notification:dismissed",
    // The window and the tray
    "window:file-drop",
    "window:request-close",
    "window:tray-action",
    "window:tray-ready",
};
// clang-format on

constexpr bool is_prefix(std::string_view entry) { return entry.ends_with(':'); }

// True when `name` is a catalogue entry, or a prefix entry followed by a non-empty id.
constexpr bool covers(std::string_view name) {
  for (std::string_view entry : kCatalogue) {
    if (is_prefix(entry) ? name.size() > entry.size() && name.starts_with(entry) : name == entry)
      return true;
  }
  return false;
}

// Never defined: reaching it while a literal becomes an EventName stops the compilation.
void event_name_is_missing_from_the_catalogue();

// An event name the catalogue covers.
class EventName {
 public:
  // A literal at an emit site; an uncatalogued literal is a compile error.
  consteval EventName(const char* name) : name_(name) {  // NOLINT(google-explicit-constructor)
    if (!covers(name_)) event_name_is_missing_from_the_catalogue();
  }

  // A name built at run time; nullopt when the catalogue does not cover it. The result
  // refers to `name`'s characters.
  static std::optional<EventName> checked(std::string_view name) {
    if (!covers(name)) return std::nullopt;
    return EventName(name, Checked{});
  }

  std::string_view view() const { return name_; }

 private:
  struct Checked {};
  constexpr EventName(std::string_view name, Checked) : name_(name) {}
  std::string_view name_;
};

}  // namespace quivlet::app::events
