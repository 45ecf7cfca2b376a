// The desktop notification window: a second top-level GTK window showing the interface's
// "/notification.html" in its own web view (same web context, so the same local storage
// and theme). Undecorated, kept above, left out of the taskbar and pager, typed as a
// notification, never taking the focus, 400 pixels wide and 96 to 520 high, at the
// bottom-right of the primary monitor's work area with an 18-pixel margin. Transparent
// where a compositor runs; elsewhere the page is told to draw opaque cards
// ("opaque=1" in its address), since transparent pixels would be black.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "shell/notification_host.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace quivlet::shell {

class GtkShell;

inline constexpr int kNotificationWidth = 400, kNotificationMargin = 18;

// Where the window goes for a work area and height: x = right − 418, y = bottom − h − 18,
// each at least the area's left or top.
struct NotificationPlace {
  int x, y;
};
NotificationPlace notification_place(int area_x, int area_y, int area_w, int area_h, int height);

// The page's address for a start address "http://127.0.0.1:<port>/?token=…".
std::string notification_address(const std::string& start_url, bool opaque);

class NotificationWindow final : public NotificationSurface {
 public:
  static std::unique_ptr<NotificationWindow> create(GtkShell& shell);
  ~NotificationWindow() override;

  void show() override;
  void hide() override;
  void layout(int height) override;
  bool is_visible() override { return mapped_.load(); }

  GtkWidget* window() const { return window_; }

 private:
  explicit NotificationWindow(GtkShell& shell) : shell_(shell) {}
  void layout_now(int height);

  GtkShell& shell_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::atomic<bool> mapped_{false};
  bool layered_ = false;  // a layer surface (native Wayland)
};

}  // namespace quivlet::shell
