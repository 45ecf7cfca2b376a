// The notification-area icon for X11 sessions without a StatusNotifierWatcher but with an
// XEmbed system tray (a manager owning the selection _NET_SYSTEM_TRAY_S<screen>): GTK's
// GtkStatusIcon, which is XEmbed on X11. A left click restores the window, a right click
// opens the program's own menu at the pointer. Made on first use, so no icon flashes up
// before the window is first hidden.
#pragma once

#include <functional>

typedef struct _GdkPixbuf GdkPixbuf;
typedef struct _GtkStatusIcon GtkStatusIcon;

namespace quivlet::shell {

// An X11 display whose default screen has an XEmbed tray manager right now.
bool xembed_tray_present();

class XEmbedIcon {
 public:
  struct Callbacks {
    std::function<void()> activate;                  // left click
    std::function<void(int x, int y)> context_menu;  // right click, pointer in device pixels
    std::function<void(bool embedded)> embedded_changed;
  };

  XEmbedIcon(Callbacks cb, GdkPixbuf* icon);  // takes its own reference to the icon
  ~XEmbedIcon();
  XEmbedIcon(const XEmbedIcon&) = delete;
  XEmbedIcon& operator=(const XEmbedIcon&) = delete;

  void show();
  void hide();
  bool shown() const { return shown_; }
  bool embedded() const;

 private:
  static void on_popup_menu(GtkStatusIcon*, unsigned button, unsigned time, void* self);

  Callbacks cb_;
  GdkPixbuf* icon_ = nullptr;
  GtkStatusIcon* status_ = nullptr;
  bool shown_ = false;
};

}  // namespace quivlet::shell
