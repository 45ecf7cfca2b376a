// A stand-in StatusNotifierWatcher and host for the tray tests: owns
// org.kde.StatusNotifierWatcher on the session bus, accepts item registrations and
// prints one line per change on standard output, which the test scripts read:
//   ready
//   registered <service> ItemIsMenu=<true|false> menu=<path|none> icons=<WxH,...> tooltip=<text>
//   unregistered <service>
//   menu <service> <path>          an item with a D-Bus menu: its layout, read with
//   entry <depth> <id> <label> [separator] [disabled] [submenu] [active]
//   menu-end                       GetLayout at registration and on every LayoutUpdated
// It plays a host the way KDE Plasma and waybar do: it reads the item's properties and
// leaves clicks to the test (gdbus call … ContextMenu / Activate, or a menu Event). Started
// through a link named "gnome-shell" it passes for GNOME Shell's tray host, which the
// program recognises by the watcher's process name.
#include <gio/gio.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

const char kXml[] = R"(<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface></node>)";

// Set in main before any callback can run. Every helper below uses it.
GDBusConnection* g_conn = nullptr;
std::map<std::string, guint> g_items;  // service → name watch
std::map<std::string, guint> g_menu_subs;  // service → LayoutUpdated subscription

// Walks a dbusmenu layout recursively. Depth 0 is the root and is not printed. Missing properties
// keep their defaults: label "-", enabled, toggle 0. For example, a disabled child with id 7 and
// label "Quit" prints "entry 1 7 Quit disabled".
void print_entries(GVariant* node, int depth) {
  // node: (ia{sv}av)
  gint32 id = 0;
  GVariant* props = nullptr;
  GVariant* children = nullptr;
  // The @ formats return new references to props and children, which are released at the end.
  g_variant_get(node, "(i@a{sv}@av)", &id, &props, &children);
  if (depth > 0) {
    const char* label = nullptr;
    const char* type = nullptr;
    const char* display = nullptr;
    gboolean enabled = TRUE;
    gint32 toggle = 0;
    g_variant_lookup(props, "label", "&s", &label);
    g_variant_lookup(props, "type", "&s", &type);
    g_variant_lookup(props, "children-display", "&s", &display);
    g_variant_lookup(props, "enabled", "b", &enabled);
    g_variant_lookup(props, "toggle-state", "i", &toggle);
    std::printf("entry %d %d %s%s%s%s%s\n", depth, id, label && *label ? label : "-",
                g_strcmp0(type, "separator") == 0 ? " separator" : "", enabled ? "" : " disabled",
                g_strcmp0(display, "submenu") == 0 ? " submenu" : "", toggle == 1 ? " active" : "");
  }
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    // Each element of av is a variant boxing a (ia{sv}av) node, which must be unwrapped before
    // recursing.
    GVariant* child = g_variant_get_variant(boxed);
    print_entries(child, depth + 1);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(props);
  g_variant_unref(children);
}

void dump_menu(const std::string& service, const std::string& path) {
  // Parent 0 with depth -1 asks for the whole tree, and the empty array asks for all properties.
  // If the call fails, r is null and only the "menu" and "menu-end" lines are printed.
  GVariant* r = g_dbus_connection_call_sync(
      g_conn, service.c_str(), path.c_str(), "com.canonical.dbusmenu", "GetLayout",
      g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)),
      G_VARIANT_TYPE("(u(ia{sv}av))"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  std::printf("menu %s %s\n", service.c_str(), path.c_str());
  if (r) {
    // Child 0 of the reply is the layout revision, which is ignored. Child 1 is the tree itself.
    GVariant* layout = g_variant_get_child_value(r, 1);
    print_entries(layout, 0);
    g_variant_unref(layout);
    g_variant_unref(r);
  }
  std::printf("menu-end\n");
  // stdout going to a pipe is fully buffered, so each block is flushed for the script reading it.
  std::fflush(stdout);
}

void watch_menu(const std::string& service, const std::string& path) {
  // One subscription per service, so a repeated registration does not add duplicate LayoutUpdated
  // handlers.
  if (g_menu_subs.count(service)) return;
  // The heap pair outlives this call. The destroy notify frees it when the subscription is removed
  // in on_vanished.
  auto* key = new std::pair<std::string, std::string>(service, path);
  g_menu_subs[service] = g_dbus_connection_signal_subscribe(
      g_conn, service.c_str(), "com.canonical.dbusmenu", "LayoutUpdated", path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
         gpointer p) {
        auto* k = static_cast<std::pair<std::string, std::string>*>(p);
        dump_menu(k->first, k->second);
      },
      key, [](gpointer p) { delete static_cast<std::pair<std::string, std::string>*>(p); });
}

void emit(const char* signal, const std::string& service) {
  g_dbus_connection_emit_signal(g_conn, nullptr, "/StatusNotifierWatcher",
                                "org.kde.StatusNotifierWatcher", signal,
                                g_variant_new("(s)", service.c_str()), nullptr);
}

// Reads every item property from the fixed /StatusNotifierItem path, whatever path the
// registration named. A missing ItemIsMenu is printed as "missing".
void describe(const std::string& service) {
  GVariant* r = g_dbus_connection_call_sync(
      g_conn, service.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
      g_variant_new("(s)", "org.kde.StatusNotifierItem"), G_VARIANT_TYPE("(a{sv})"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  std::string is_menu = "missing", menu = "none", icons, tooltip;
  if (r) {
    GVariant* dict = g_variant_get_child_value(r, 0);
    GVariant* v = nullptr;
    if ((v = g_variant_lookup_value(dict, "ItemIsMenu", G_VARIANT_TYPE_BOOLEAN))) {
      is_menu = g_variant_get_boolean(v) ? "true" : "false";
      g_variant_unref(v);
    }
    if ((v = g_variant_lookup_value(dict, "Menu", G_VARIANT_TYPE_OBJECT_PATH))) {
      menu = g_variant_get_string(v, nullptr);
      g_variant_unref(v);
    }
    if ((v = g_variant_lookup_value(dict, "IconPixmap", G_VARIANT_TYPE("a(iiay)")))) {
      for (gsize i = 0; i < g_variant_n_children(v); ++i) {
        gint w = 0, h = 0;
        GVariant* bytes = nullptr;
        g_variant_get_child(v, i, "(ii@ay)", &w, &h, &bytes);
        gsize n = g_variant_n_children(bytes);
        // A size counts only when its pixel data is complete and not all transparent.
        const guchar* data = static_cast<const guchar*>(g_variant_get_fixed_array(bytes, &n, 1));
        bool opaque_somewhere = false;
        // Inspects the first byte of each four-byte pixel. For example, a 16x16 entry is listed
        // only when n is exactly 1024.
        for (gsize k = 0; k + 3 < n; k += 4) opaque_somewhere |= data[k] != 0;
        if (n == static_cast<gsize>(w) * h * 4 && opaque_somewhere)
          icons += (icons.empty() ? "" : ",") + std::to_string(w) + "x" + std::to_string(h);
        g_variant_unref(bytes);
      }
      g_variant_unref(v);
    }
    // The third field of ToolTip is read as the text printed after tooltip=.
    if ((v = g_variant_lookup_value(dict, "ToolTip", nullptr))) {
      const char* title = nullptr;
      g_variant_get_child(v, 2, "&s", &title);
      tooltip = title ? title : "";
      g_variant_unref(v);
    }
    g_variant_unref(dict);
    g_variant_unref(r);
  }
  std::printf("registered %s ItemIsMenu=%s menu=%s icons=%s tooltip=%s\n", service.c_str(),
              is_menu.c_str(), menu.c_str(), icons.empty() ? "none" : icons.c_str(), tooltip.c_str());
  std::fflush(stdout);
  // The menu is printed right away and then watched, so every later LayoutUpdated prints it again.
  if (menu != "none") {
    dump_menu(service, menu);
    watch_menu(service, menu);
  }
}

// Ignores names that are not registered. It drops the name watch and any menu subscription
// together, so both maps stay in step.
void on_vanished(GDBusConnection*, const gchar* name, gpointer) {
  auto it = g_items.find(name);
  if (it == g_items.end()) return;
  g_bus_unwatch_name(it->second);
  g_items.erase(it);
  if (auto sub = g_menu_subs.find(name); sub != g_menu_subs.end()) {
    g_dbus_connection_signal_unsubscribe(g_conn, sub->second);
    g_menu_subs.erase(sub);
  }
  std::printf("unregistered %s\n", name);
  std::fflush(stdout);
  emit("StatusNotifierItemUnregistered", name);
}

void on_method(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
               const gchar* method, GVariant* params, GDBusMethodInvocation* inv, gpointer) {
  const char* arg = nullptr;
  g_variant_get(params, "(&s)", &arg);
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    // A path means "the sender's object at this path"; a bus name means that name.
    std::string service = arg[0] == '/' ? std::string(sender) : std::string(arg);
    // Replies before describe makes its synchronous calls back to the item, so an item that blocks
    // waiting for this reply can still answer GetAll.
    g_dbus_method_invocation_return_value(inv, nullptr);
    // A repeated registration keeps the existing watch but is described and announced again.
    if (!g_items.count(service)) {
      g_items[service] = g_bus_watch_name_on_connection(g_conn, service.c_str(),
                                                        G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                                        on_vanished, nullptr, nullptr);
    }
    describe(service);
    emit("StatusNotifierItemRegistered", service);
    return;
  }
  // RegisterStatusNotifierHost gets an empty reply and records nothing.
  g_dbus_method_invocation_return_value(inv, nullptr);
}

GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* prop,
                 GError**, gpointer) {
  if (g_strcmp0(prop, "RegisteredStatusNotifierItems") == 0) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
    for (const auto& [name, watch] : g_items) g_variant_builder_add(&b, "s", name.c_str());
    return g_variant_builder_end(&b);
  }
  // A host is always reported as registered. Any other property, ProtocolVersion included, reads
  // as 0.
  if (g_strcmp0(prop, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  return g_variant_new_int32(0);
}

}  // namespace

int main() {
  GError* err = nullptr;
  g_conn = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!g_conn) {
    std::fprintf(stderr, "sni_watcher: %s\n", err ? err->message : "no session bus");
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
  // No set_property handler, matching the read-only properties.
  static const GDBusInterfaceVTable vtable{on_method, on_get, nullptr, {}};
  g_dbus_connection_register_object(g_conn, "/StatusNotifierWatcher", node->interfaces[0], &vtable,
                                    nullptr, nullptr, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // With DO_NOT_QUEUE a second watcher does not wait for the name: the lost callback quits the
  // loop and main returns 0.
  g_bus_own_name_on_connection(
      g_conn, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
      [](GDBusConnection*, const gchar*, gpointer) {
        // Printed only once the name is owned, so scripts can wait for "ready" before starting
        // items.
        std::printf("ready\n");
        std::fflush(stdout);
      },
      [](GDBusConnection*, const gchar*, gpointer loop) {
        std::fprintf(stderr, "sni_watcher: the watcher name is taken\n");
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
      },
      loop, nullptr);
  g_main_loop_run(loop);
  return 0;
}
