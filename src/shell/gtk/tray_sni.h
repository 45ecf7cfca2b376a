// The notification-area icon as a StatusNotifierItem on the session bus, written with
// GDBus (no GTK menu needed).
//
// While shown, the item owns the bus name org.kde.StatusNotifierItem-<pid>-<n> (a new n
// for each showing), exports /StatusNotifierItem and registers that name with the
// org.kde.StatusNotifierWatcher; hiding releases the name, which is how watchers learn
// that the item is gone. ItemIsMenu is false and no menu path is exported unless asked
// (set_menu_path), so hosts call ContextMenu(x, y) for our own menu and Activate(x, y) on
// a left click. When the watcher (re)appears while the item is shown, it registers again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GDBusMethodInvocation GDBusMethodInvocation;
typedef struct _GDBusNodeInfo GDBusNodeInfo;
typedef struct _GError GError;
typedef struct _GVariant GVariant;
typedef struct _GdkPixbuf GdkPixbuf;

namespace quivlet::shell {

inline constexpr char kTrayTooltip[] = "Tovanel Quivlet · 单击显示，右键快捷导航";

// One icon size as the item sends it: ARGB32 in network byte order.
struct SniPixmap {
  int width = 0, height = 0;
  std::vector<uint8_t> argb;
};
std::vector<SniPixmap> sni_pixmaps(GdkPixbuf* icon, const std::vector<int>& sizes);

class SniItem {
 public:
  struct Callbacks {
    std::function<void(int x, int y)> activate;      // left click: restore
    std::function<void(int x, int y)> context_menu;  // right click: our own menu
    std::function<void(bool present)> watcher_changed;
  };

  SniItem(Callbacks cb, std::vector<SniPixmap> icon);
  ~SniItem();
  SniItem(const SniItem&) = delete;
  SniItem& operator=(const SniItem&) = delete;

  // Connects to the session bus and starts watching for the watcher. False without a
  // session bus (the item is then never shown). Never starts a bus of its own.
  bool start();
  bool has_bus() const { return conn_ != nullptr; }
  GDBusConnection* connection() const { return conn_; }
  // A StatusNotifierWatcher owns its name right now.
  bool watcher_present();
  // The watcher's process name (from /proc), empty when unknown.
  std::string watcher_process();

  // Registers the item; false when no watcher is there to show it.
  bool show();
  void hide();
  bool shown() const { return owner_id_ != 0; }
  const std::string& bus_name() const { return bus_name_; }

  // Object path of an exported D-Bus menu ("" for none: hosts then call ContextMenu).
  // Takes effect at the next show().
  void set_menu_path(std::string path) { menu_path_ = std::move(path); }
  const std::string& menu_path() const { return menu_path_; }

 private:
  static void on_method(GDBusConnection*, const char*, const char*, const char*, const char*,
                        GVariant*, GDBusMethodInvocation*, void*);
  static GVariant* on_get(GDBusConnection*, const char*, const char*, const char*, const char*,
                          GError**, void*);
  void register_with_watcher();

  Callbacks cb_;
  std::vector<SniPixmap> icon_;
  GDBusConnection* conn_ = nullptr;
  unsigned watch_id_ = 0, owner_id_ = 0, object_id_ = 0;
  int watcher_state_ = -1;  // -1 unknown, 0 absent, 1 present
  unsigned serial_ = 0;
  std::string bus_name_, menu_path_;
  GDBusNodeInfo* node_ = nullptr;
};

}  // namespace quivlet::shell
