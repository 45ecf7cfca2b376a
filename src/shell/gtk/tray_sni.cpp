/*
 * Publishes the tray icon as a StatusNotifierItem on the session bus. start() connects and follows
 * the watcher's name, reporting its arrival or loss through watcher_changed. show() needs a
 * connection and a watcher: it exports the item object, owns a fresh bus name and registers that
 * name with the watcher once it is owned. The hosts' method calls reach the context_menu and
 * activate callbacks through on_method, and property reads are answered by on_get from the stored
 * icons and menu path. hide() withdraws the name and the object; the destructor also stops
 * watching and drops the connection.
 */
#include "shell/gtk/tray_sni.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "util/log.h"

namespace quivlet::shell {

namespace {

constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";

// The Menu property is declared only when with_menu is true. show() passes whether a menu path is
// set, so the exported interface and on_get agree.
std::string introspection(bool with_menu) {
  return std::string(R"X(<node><interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>)X") +
         (with_menu ? R"X(<property name="Menu" type="o" access="read"/>)X" : "") + R"X(
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewTitle"/><signal name="NewIcon"/><signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
</interface></node>)X";
}

// Builds one (width, height, bytes) entry per pixmap. An empty vector gives an empty array, which
// the tooltip uses for "no icon".
GVariant* pixmaps_variant(const std::vector<SniPixmap>& icon) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
  for (const auto& p : icon) {
    GVariant* bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, p.argb.data(), p.argb.size(), 1);
    g_variant_builder_add(&b, "(ii@ay)", p.width, p.height, bytes);
  }
  return g_variant_builder_end(&b);
}

// A session bus we may use without starting one: an address in the environment or the
// user bus socket in the runtime folder. (GIO would otherwise autolaunch a private bus
// through X11, which no tray host would ever see.)
bool session_bus_configured() {
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return true;
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  return run && *run && std::filesystem::is_socket(std::filesystem::path(run) / "bus", ec);
}

}  // namespace

// Produces one square pixmap per requested size; a null icon gives none, and sizes that fail to
// scale are skipped.
std::vector<SniPixmap> sni_pixmaps(GdkPixbuf* icon, const std::vector<int>& sizes) {
  std::vector<SniPixmap> out;
  if (!icon) return out;
  for (int size : sizes) {
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(icon, size, size, GDK_INTERP_HYPER);
    if (!scaled) continue;
    // Alpha is added when missing, so every pixel read below has 4 bytes. The extra reference
    // balances the two unrefs at the end.
    GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(scaled) ? g_object_ref(scaled)
                                                       : gdk_pixbuf_add_alpha(scaled, FALSE, 0, 0, 0);
    SniPixmap p{size, size, std::vector<uint8_t>(static_cast<size_t>(size) * size * 4)};
    const guchar* px = gdk_pixbuf_read_pixels(rgba);
    int stride = gdk_pixbuf_get_rowstride(rgba);
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        // Rows are read through the rowstride, because pixbuf rows may be padded. For example, R
        // 10, G 20, B 30, A 255 becomes the bytes 255, 10, 20, 30.
        const guchar* s = px + y * stride + x * 4;
        uint8_t* d = &p.argb[(static_cast<size_t>(y) * size + x) * 4];
        d[0] = s[3];  // A, R, G, B: network byte order of a 32-bit ARGB value
        d[1] = s[0];
        d[2] = s[1];
        d[3] = s[2];
      }
    }
    out.push_back(std::move(p));
    g_object_unref(rgba);
    g_object_unref(scaled);
  }
  return out;
}

SniItem::SniItem(Callbacks cb, std::vector<SniPixmap> icon)
    : cb_(std::move(cb)), icon_(std::move(icon)) {}

SniItem::~SniItem() {
  hide();
  if (watch_id_) g_bus_unwatch_name(watch_id_);
  if (node_) g_dbus_node_info_unref(node_);
  if (conn_) g_object_unref(conn_);
}

bool SniItem::start() {
  // Idempotent once connected: a second call keeps the existing connection and watch.
  if (conn_) return true;
  if (!session_bus_configured()) {
    util::logf("[tray] no session bus: no StatusNotifierItem");
    return false;
  }
  GError* err = nullptr;
  conn_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!conn_) {
    util::logf("[tray] session bus: {}", err ? err->message : "unavailable");
    g_clear_error(&err);
    return false;
  }
  watch_id_ = g_bus_watch_name_on_connection(
      conn_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const char*, const char*, gpointer p) {
        auto* self = static_cast<SniItem*>(p);
        // A known watcher state lets watcher_present() skip its bus query.
        self->watcher_state_ = 1;
        // The controller may first swap the item for one with another menu (a different
        // host); a new item registers itself once its name is ours.
        std::string before = self->bus_name_;
        if (self->cb_.watcher_changed) self->cb_.watcher_changed(true);
        // A restarted host: the item is still ours, tell the new watcher about it.
        if (self->shown() && self->bus_name_ == before) self->register_with_watcher();
      },
      +[](GDBusConnection*, const char*, gpointer p) {
        auto* self = static_cast<SniItem*>(p);
        // watcher_changed(false) fires only when the watcher was known to be present, not on the
        // first report that it is absent.
        bool was = self->watcher_state_ == 1;
        self->watcher_state_ = 0;
        if (was && self->cb_.watcher_changed) self->cb_.watcher_changed(false);
      },
      this, nullptr);
  return true;
}

bool SniItem::watcher_present() {
  if (!conn_) return false;
  // Before either watch callback has run, the state is unknown and the bus is asked directly, with
  // a 2-second timeout. A failed call counts as no watcher.
  if (watcher_state_ >= 0) return watcher_state_ == 1;
  GVariant* r = g_dbus_connection_call_sync(
      conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (!r) return false;
  gboolean has = FALSE;
  g_variant_get(r, "(b)", &has);
  g_variant_unref(r);
  return has;
}

std::string SniItem::watcher_process() {
  if (!conn_) return {};
  GVariant* r = g_dbus_connection_call_sync(
      conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetConnectionUnixProcessID", g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (!r) return {};
  guint32 pid = 0;
  g_variant_get(r, "(u)", &pid);
  g_variant_unref(r);
  // Reads the short command name of the watcher's process from /proc. A failed bus call or an
  // unreadable file gives an empty string.
  std::ifstream comm(fmt::format("/proc/{}/comm", pid));
  std::string name;
  std::getline(comm, name);
  return name;
}

bool SniItem::show() {
  if (shown()) return true;
  if (!conn_ || !watcher_present()) return false;
  // The interface description is rebuilt on every show, because whether Menu is declared depends
  // on the current menu path.
  if (node_) g_dbus_node_info_unref(node_);
  GError* err = nullptr;
  node_ = g_dbus_node_info_new_for_xml(introspection(!menu_path_.empty()).c_str(), &err);
  if (!node_) {
    util::logf("[tray] icon interface: {}", err ? err->message : "invalid");
    g_clear_error(&err);
    return false;
  }
  // Static, because the registration keeps a pointer to the vtable for as long as the object stays
  // exported.
  static const GDBusInterfaceVTable vtable{&SniItem::on_method, &SniItem::on_get, nullptr, {}};
  object_id_ = g_dbus_connection_register_object(conn_, kItemPath, node_->interfaces[0], &vtable,
                                                 this, nullptr, &err);
  if (!object_id_) {
    util::logf("[tray] export icon: {}", err ? err->message : "failed");
    g_clear_error(&err);
    return false;
  }
  // Each show takes a new name built from the process ID and a rising serial, for example a suffix
  // of -4242-1 and then -4242-2.
  bus_name_ = fmt::format("org.kde.StatusNotifierItem-{}-{}", ::getpid(), ++serial_);
  owner_id_ = g_bus_own_name_on_connection(
      conn_, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
      +[](GDBusConnection*, const char*, gpointer p) {
        // Registration waits until the name is actually owned, since the watcher is told this
        // name.
        static_cast<SniItem*>(p)->register_with_watcher();
      },
      +[](GDBusConnection*, const char* name, gpointer) {
        util::logf("[tray] lost the icon's bus name {}", name);
      },
      this, nullptr);
  return true;
}

void SniItem::hide() {
  // Both IDs are reset, so calling hide() twice, or from the destructor, does nothing extra.
  if (owner_id_) g_bus_unown_name(owner_id_);
  owner_id_ = 0;
  if (object_id_ && conn_) g_dbus_connection_unregister_object(conn_, object_id_);
  object_id_ = 0;
}

void SniItem::register_with_watcher() {
  if (!conn_ || !shown()) return;
  // Asynchronous with a 5-second timeout. The reply is discarded, and only an error is logged.
  g_dbus_connection_call(
      conn_, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
      g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      +[](GObject* src, GAsyncResult* res, gpointer) {
        GError* err = nullptr;
        GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, &err);
        if (r) g_variant_unref(r);
        if (err) {
          util::logf("[tray] register icon: {}", err->message);
          g_error_free(err);
        }
      },
      nullptr);
}

void SniItem::on_method(GDBusConnection*, const char*, const char*, const char*,
                        const char* method, GVariant* params, GDBusMethodInvocation* inv,
                        void* p) {
  auto* self = static_cast<SniItem*>(p);
  std::string m = method;
  int x = 0, y = 0;
  // Only these three methods carry coordinates. Scroll and unknown methods are still answered, but
  // nothing more happens.
  if (m == "ContextMenu" || m == "Activate" || m == "SecondaryActivate")
    g_variant_get(params, "(ii)", &x, &y);
  // Answer first: the host waits for the reply, and a menu grabs the pointer.
  g_dbus_method_invocation_return_value(inv, nullptr);
  if (m == "ContextMenu") {
    if (self->cb_.context_menu) self->cb_.context_menu(x, y);
  } else if (m == "Activate" || m == "SecondaryActivate") {
    // SecondaryActivate is treated exactly like Activate.
    if (self->cb_.activate) self->cb_.activate(x, y);
  }
}

GVariant* SniItem::on_get(GDBusConnection*, const char*, const char*, const char*,
                          const char* prop, GError** error, void* p) {
  auto* self = static_cast<SniItem*>(p);
  std::string k = prop;
  if (k == "Category") return g_variant_new_string("ApplicationStatus");
  if (k == "Id") return g_variant_new_string("tovanel-quivlet");
  if (k == "Title") return g_variant_new_string("Tovanel Quivlet");
  if (k == "Status") return g_variant_new_string("Active");
  if (k == "WindowId") return g_variant_new_int32(0);
  // No icon name: hosts then draw IconPixmap, the icon carried inside the program.
  if (k == "IconName" || k == "AttentionIconName") return g_variant_new_string("");
  if (k == "IconPixmap") return pixmaps_variant(self->icon_);
  if (k == "ToolTip")
    return g_variant_new("(s@a(iiay)ss)", "", pixmaps_variant({}), kTrayTooltip, "");
  if (k == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  // Menu is served only while a menu path is set; otherwise it falls through to the
  // unknown-property error.
  if (k == "Menu" && !self->menu_path_.empty())
    return g_variant_new_object_path(self->menu_path_.c_str());
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s on %s", prop,
              kItemInterface);
  return nullptr;
}

}  // namespace quivlet::shell
