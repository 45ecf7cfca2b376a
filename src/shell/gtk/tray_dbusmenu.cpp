/*
 * Exports the tray menu over D-Bus with libdbusmenu. Each update builds a fresh item tree from
 * trayMenuEntries and installs it as the server's root, replacing the previous tree. Leaf items
 * keep their id as object data and report activation through on_activated to on_choose_; items
 * with children become submenus and are not connected. The constructor installs an empty state so
 * the server always has a root.
 */
#include "shell/gtk/tray_dbusmenu.h"

#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

#include "shell/tray_host.h"

namespace quivlet::shell {

namespace {

constexpr char kIdKey[] = "quivlet-id";

void on_activated(DbusmenuMenuitem* mi, guint, gpointer p) {
  auto* choose = static_cast<TrayDBusMenu::Choose*>(p);
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(mi), kIdKey));
  // An empty or missing id, or an empty callback, is ignored.
  if (id && *id && *choose) (*choose)(id);
}

void append(DbusmenuMenuitem* parent, const TrayMenuEntry& e, TrayDBusMenu::Choose* choose) {
  DbusmenuMenuitem* mi = dbusmenu_menuitem_new();
  if (e.separator) {
    dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
  } else {
    dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_LABEL, dbusMenuLabel(e.label).c_str());
    dbusmenu_menuitem_property_set_bool(mi, DBUSMENU_MENUITEM_PROP_ENABLED, e.enabled);
    if (e.active) {
      // The page the interface is on: hosts draw a mark beside it.
      dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE, DBUSMENU_MENUITEM_TOGGLE_RADIO);
      dbusmenu_menuitem_property_set_int(mi, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
                                         DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED);
    }
    // The id copy is freed together with the item.
    g_object_set_data_full(G_OBJECT(mi), kIdKey, g_strdup(e.id.c_str()), g_free);
    if (!e.children.empty()) {
      dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY,
                                     DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
      for (const auto& child : e.children) append(mi, child, choose);
    } else {
      // Handlers hold a pointer to on_choose_, so the TrayDBusMenu must outlive every item it
      // built.
      g_signal_connect(mi, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_activated), choose);
    }
  }
  dbusmenu_menuitem_child_append(parent, mi);
  // Once appended the parent holds the item, so the local reference is dropped.
  g_object_unref(mi);
}

}  // namespace

TrayDBusMenu::TrayDBusMenu(Choose on_choose) : on_choose_(std::move(on_choose)) {
  server_ = dbusmenu_server_new(kTrayDBusMenuPath);
  update(TrayMenuState{});
}

TrayDBusMenu::~TrayDBusMenu() {
  // The items' handlers point at on_choose_; releasing the server releases them all.
  if (server_) g_object_unref(server_);
}

void TrayDBusMenu::update(const TrayMenuState& state) {
  DbusmenuMenuitem* root = dbusmenu_menuitem_new();
  for (const auto& e : trayMenuEntries(state)) append(root, e, &on_choose_);
  // The server keeps the new root; the local reference is released.
  dbusmenu_server_set_root(server_, root);
  g_object_unref(root);
}

}  // namespace quivlet::shell
