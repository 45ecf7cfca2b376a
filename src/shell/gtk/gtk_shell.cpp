/*
 * Runs the program's desktop window: run() builds a WebKit view inside an undecorated, fixed-size
 * GTK window, connects its signals, loads the start address with the window still hidden and spins
 * the GTK main loop until something ends it. Other threads reach the UI through Impl::on_ui, which
 * queues work on the default main context, and through invoke_sync, which also blocks until that
 * work has run; both call straight through on the UI thread recorded by run(). The page drives the
 * window with script messages, and mouse presses are remembered so a "drag" message can move the
 * window. File choosers, the tray and the notification window are made on the UI thread on demand,
 * and quit requests from the page, the window manager and SIGINT/SIGTERM go to on_quit_requested
 * when it is set, otherwise they end the main loop.
 */
#include "shell/gtk/gtk_shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <csignal>
#include <future>
#include <thread>

#include "shell/gtk/layer_surface.h"
#include "shell/gtk/notification_window.h"
#include "shell/gtk/tray_controller.h"
#include "shell/gtk/window_shape.h"
#include "util/log.h"

namespace quivlet::shell {

// State shared by the shell's methods and the GTK signal handlers; most handlers get a pointer to
// it as user data, so it has to outlive the main loop.
struct GtkShell::Impl {
  GtkShellConfig config;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  // Set by run(); until then it equals no thread's id, so on_ui and invoke_sync never call through
  // directly before run().
  std::thread::id ui_thread;
  // Atomic because show, hide and present set it from any thread while the eight-second fallback
  // timer reads it on the UI thread.
  std::atomic<bool> ever_shown_or_hidden{false};
  std::function<bool()> close_hook;  // true: the close is cancelled
  std::function<bool()> show_guard;  // true: the window stays hidden
  // Set by a real drop and consumed by the next drag-data-received, so the data WebKit asks for
  // during motion is ignored.
  bool drop_pending = false;
  // The last mouse press on the view, for moving the window from the title bar.
  guint press_button = 0;
  gint press_x = 0, press_y = 0;
  guint32 press_time = 0;

  // On the UI thread fn runs inline; elsewhere it is copied to the heap and handed to the default
  // main context, where it runs once (G_SOURCE_REMOVE) and the copy is deleted. The caller does
  // not wait.
  void on_ui(const std::function<void()>& fn) {
    if (std::this_thread::get_id() == ui_thread) return fn();
    auto* task = new std::function<void()>(fn);
    g_main_context_invoke(
        nullptr,
        [](gpointer p) -> gboolean {
          auto* f = static_cast<std::function<void()>*>(p);
          (*f)();
          delete f;
          return G_SOURCE_REMOVE;
        },
        task);
  }
};

namespace {

// Each FileFilter's patterns are split at ';' and every non-empty piece becomes a glob whose ASCII
// letters match either case, e.g. "*.vpk" becomes "*.[vV][pP][kK]".
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    std::string patterns = f.patterns;
    size_t start = 0;
    // The <= lets the piece after the last ';' (or the whole string when there is none) be read;
    // an empty piece from ";;" or a trailing ';' is skipped below.
    while (start <= patterns.size()) {
      size_t end = patterns.find(';', start);
      if (end == std::string::npos) end = patterns.size();
      std::string p = patterns.substr(start, end - start);
      // Game files are named without regard to case ("Left4Dead2.exe", "*.VPK").
      if (!p.empty()) {
        std::string ci;
        for (char c : p) {
          if (g_ascii_isalpha(c)) {
            ci += '[';
            ci += g_ascii_tolower(c);
            ci += g_ascii_toupper(c);
            ci += ']';
          } else {
            ci += c;
          }
        }
        gtk_file_filter_add_pattern(filter, ci.c_str());
      }
      start = end + 1;
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// Shows a native file chooser modally over parent and returns the chosen local paths, or an empty
// vector when the dialog is not accepted. Must run on the UI thread, which the callers ensure
// through invoke_sync.
std::vector<std::string> run_chooser(GtkWindow* parent, GtkFileChooserAction action,
                                     const std::string& title, const std::vector<FileFilter>& filters,
                                     bool multiple) {
  // The two strings are the accept and cancel button labels.
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(title.c_str(), parent, action, "_打开", "_取消");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_create_folders(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  add_filters(chooser, filters);
  std::vector<std::string> out;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(native)) == GTK_RESPONSE_ACCEPT) {
    // The list and each path string belong to the caller, hence g_free per element after copying
    // and g_slist_free afterwards.
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* l = files; l; l = l->next) {
      out.emplace_back(static_cast<char*>(l->data));
      g_free(l->data);
    }
    g_slist_free(files);
  }
  g_object_unref(native);
  return out;
}

}  // namespace

// prefer_x11_backend has to come before gtk_init_check, because the allowed GDK backends only
// matter when the display is opened.
bool GtkShell::available(int* argc, char*** argv) {
  // In a Wayland session the windows run through XWayland where it exists: there our menu
  // and notification window are placed and grab as they should.
  prefer_x11_backend();
  return gtk_init_check(argc, argv);
}

GtkShell::GtkShell(GtkShellConfig config) : impl_(std::make_unique<Impl>()) {
  impl_->config = std::move(config);
}

GtkShell::~GtkShell() = default;

// Blocks the caller until fn has run on the UI thread; the lambda captures fn and done by
// reference, which stays valid because this frame waits on the future.
void GtkShell::invoke_sync(const std::function<void()>& fn) {
  if (std::this_thread::get_id() == impl_->ui_thread) return fn();
  std::promise<void> done;
  impl_->on_ui([&] {
    fn();
    done.set_value();
  });
  done.get_future().wait();
}

// Setting the flag first stops the eight-second fallback in run() from showing the window later;
// the show guard is asked on the UI thread at the moment of showing, and a true answer leaves the
// window hidden.
void GtkShell::show_window() {
  impl_->ever_shown_or_hidden = true;
  impl_->on_ui([this] {
    if (impl_->show_guard && impl_->show_guard()) return;
    gtk_widget_show(impl_->window);
  });
}

// Hiding counts as a decision too, so the fallback timer will not show a window hidden here.
void GtkShell::hide_window() {
  impl_->ever_shown_or_hidden = true;
  impl_->on_ui([this] { gtk_widget_hide(impl_->window); });
}

void GtkShell::minimise_window() {
  impl_->on_ui([this] { gtk_window_iconify(GTK_WINDOW(impl_->window)); });
}

// Unlike show_window this ignores the show guard; it also un-minimises the window and asks the
// window manager to raise and focus it.
void GtkShell::present_window() {
  impl_->ever_shown_or_hidden = true;
  impl_->on_ui([this] {
    gtk_widget_show(impl_->window);
    gtk_window_deiconify(GTK_WINDOW(impl_->window));
    gtk_window_present_with_time(GTK_WINDOW(impl_->window), GDK_CURRENT_TIME);
  });
}

void GtkShell::quit() {
  // gtk_main returning lets run() tear down the window, the tray and the WebKit objects.
  impl_->on_ui([] { gtk_main_quit(); });
}

// A cancelled dialog gives an empty string, not an error; multiple selection is off, so at most
// one path comes back.
Result<std::string> GtkShell::open_file(const std::string& title, const std::vector<FileFilter>& filters) {
  std::vector<std::string> picked;
  invoke_sync([&] {
    picked = run_chooser(GTK_WINDOW(impl_->window), GTK_FILE_CHOOSER_ACTION_OPEN, title, filters, false);
  });
  return picked.empty() ? std::string() : picked.front();
}

Result<std::vector<std::string>> GtkShell::open_files(const std::string& title,
                                                      const std::vector<FileFilter>& filters) {
  std::vector<std::string> picked;
  invoke_sync([&] {
    picked = run_chooser(GTK_WINDOW(impl_->window), GTK_FILE_CHOOSER_ACTION_OPEN, title, filters, true);
  });
  return picked;
}

// Folder chooser with no filters; an empty string when cancelled.
Result<std::string> GtkShell::open_directory(const std::string& title) {
  std::vector<std::string> picked;
  invoke_sync([&] {
    picked = run_chooser(GTK_WINDOW(impl_->window), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, title, {}, false);
  });
  return picked.empty() ? std::string() : picked.front();
}


// Must be called on the thread that becomes the UI thread, after available() succeeded. Blocks in
// gtk_main and returns 0 once the loop ends, after releasing the notification window, the main
// window, the tray and the WebKit objects in that order.
int GtkShell::run() {
  Impl& s = *impl_;
  // Recorded first so on_ui and invoke_sync calls made from the handlers below run inline.
  s.ui_thread = std::this_thread::get_id();

  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", s.config.data_dir.c_str(), "base-cache-directory", s.config.cache_dir.c_str(),
      nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Messages to the handler named "quivlet" arrive through the script-message-received::quivlet
  // signal connected below.
  webkit_user_content_manager_register_script_message_handler(content, "quivlet");

  s.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                        "user-content-manager", content, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(s.view);
  // Developer tools only when QUIVLET_DEVTOOLS is present in the environment, whatever its value.
  webkit_settings_set_enable_developer_extras(settings, g_getenv("QUIVLET_DEVTOOLS") != nullptr);
  // The page's console (uncaught errors, rejected promises, console.*), one line each
  // ("CONSOLE JS ERROR …"); WebKit writes it to standard error. For desktop tests and debugging.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, g_getenv("QUIVLET_CONSOLE_LOG") != nullptr);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GdkRGBA white{1, 1, 1, 1};
  webkit_web_view_set_background_color(s.view, &white);

  s.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(s.window);
  gtk_window_set_title(win, s.config.title.c_str());
  // The theme icon name is set in any case; an embedded SVG, when present, is also rendered at
  // 256x256 and set as the window's image icon.
  gtk_window_set_icon_name(win, "tovanel-quivlet");
  if (!s.config.icon_svg.empty()) {
    // The icon travels inside the executable, so the window has it even when the
    // program was never installed into the icon theme.
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    gdk_pixbuf_loader_set_size(loader, 256, 256);
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(s.config.icon_svg.data()),
                                s.config.icon_svg.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(win, icon);
    } else {
      // A failed write still needs the loader closed before it is released; the error is not
      // reported.
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  }
  // The page provides the title bar (see the "drag" message); the size request on the view
  // together with resizable FALSE holds the window at width x height.
  gtk_window_set_decorated(win, FALSE);
  gtk_window_set_default_size(win, s.config.width, s.config.height);
  GdkGeometry hints{};
  hints.min_width = s.config.min_width;
  hints.min_height = s.config.min_height;
  gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_widget_set_size_request(GTK_WIDGET(s.view), s.config.width, s.config.height);
  gtk_window_set_resizable(win, FALSE);
  gtk_container_add(GTK_CONTAINER(s.window), GTK_WIDGET(s.view));
  gtk_widget_show(GTK_WIDGET(s.view));

  // Page messages arrive as JavaScript values: anything but a string is ignored, and unknown texts
  // have no effect. Its user data is the GtkShell, not Impl, so the public methods can be called.
  g_signal_connect(content, "script-message-received::quivlet",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer p) {
                     auto* self = static_cast<GtkShell*>(p);
                     Impl& impl = *self->impl_;
                     JSCValue* value = webkit_javascript_result_get_js_value(result);
                     if (!jsc_value_is_string(value)) return;
                     gchar* text = jsc_value_to_string(value);
                     std::string msg = text;
                     g_free(text);
                     if (msg == "show") self->show_window();
                     else if (msg == "hide") self->hide_window();
                     else if (msg == "minimise") self->minimise_window();
                     else if (msg == "quit") {
                       // The page's quit takes the same route as a window-manager close or a
                       // signal: on_quit_requested when set.
                       if (impl.config.on_quit_requested) impl.config.on_quit_requested();
                       else self->quit();
                     } else if (msg == "drag") {
                       // Only while a mouse button is down on the view: the press handler stores
                       // button, root position and time, and the release handler clears
                       // press_button.
                       if (impl.press_button != 0)
                         gtk_window_begin_move_drag(GTK_WINDOW(impl.window), impl.press_button, impl.press_x,
                                                    impl.press_y, impl.press_time);
                     } else if (msg.rfind("open-url:", 0) == 0) {
                       // 9 is the length of "open-url:"; only http, https and steam addresses are
                       // opened, others are dropped without a log line.
                       std::string url = msg.substr(9);
                       if (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0 ||
                           url.rfind("steam://", 0) == 0) {
                         GError* err = nullptr;
                         if (!gtk_show_uri_on_window(GTK_WINDOW(impl.window), url.c_str(), GDK_CURRENT_TIME, &err)) {
                           util::logf("[window] cannot open {}: {}", url, err ? err->message : "unknown error");
                           if (err) g_error_free(err);
                         }
                       }
                     }
                   }),
                   this);

  // Both mouse handlers return FALSE so WebKit still gets the events; only single presses are
  // recorded, a double-click event leaves the stored press as it was.
  g_signal_connect(s.view, "button-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventButton* ev, gpointer p) -> gboolean {
                     auto* impl = static_cast<Impl*>(p);
                     if (ev->type == GDK_BUTTON_PRESS) {
                       impl->press_button = ev->button;
                       impl->press_x = static_cast<gint>(ev->x_root);
                       impl->press_y = static_cast<gint>(ev->y_root);
                       impl->press_time = ev->time;
                     }
                     return FALSE;
                   }),
                   &s);
  g_signal_connect(s.view, "button-release-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventButton*, gpointer p) -> gboolean {
                     static_cast<Impl*>(p)->press_button = 0;
                     return FALSE;
                   }),
                   &s);

  // Dropped files: WebKit asks for the data on motion too; only a real drop counts.
  g_signal_connect(s.view, "drag-drop",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer p) -> gboolean {
                     static_cast<Impl*>(p)->drop_pending = true;
                     return FALSE;
                   }),
                   &s);
  g_signal_connect(s.view, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* sel, guint, guint,
                                  gpointer p) {
                     auto* impl = static_cast<Impl*>(p);
                     if (!impl->drop_pending) return;
                     impl->drop_pending = false;
                     // Each URI is turned into a local path; URIs that g_filename_from_uri
                     // rejects, such as non-file ones, are skipped, so on_file_drop only ever gets
                     // a non-empty list.
                     gchar** uris = gtk_selection_data_get_uris(sel);
                     if (!uris) return;
                     std::vector<std::string> files;
                     for (gchar** u = uris; *u; ++u) {
                       if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
                         files.emplace_back(path);
                         g_free(path);
                       }
                     }
                     g_strfreev(uris);
                     if (!files.empty() && impl->config.on_file_drop) impl->config.on_file_drop(files);
                   }),
                   &s);

  g_signal_connect(s.view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer p) {
                     auto* impl = static_cast<Impl*>(p);
                     // Fires after every finished load, reloads included, not only the first.
                     if (event == WEBKIT_LOAD_FINISHED && impl->config.on_ready) impl->config.on_ready();
                   }),
                   &s);

  // Navigations away from our origin open in the system browser instead of the window.
  g_signal_connect(s.view, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer p) -> gboolean {
                     // Only navigations and new-window requests are judged; returning FALSE leaves
                     // every other decision to WebKit's default.
                     auto* impl = static_cast<Impl*>(p);
                     if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                         type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
                       return FALSE;
                     auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
                     WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
                     const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                     std::string target = uri ? uri : "";
                     std::string origin = impl->config.start_url.substr(0, impl->config.start_url.find('/', 8));
                     if (target.rfind(origin, 0) == 0 || target == "about:blank") return FALSE;
                     // Anything else is cancelled in the view; http and https targets go to the
                     // system browser, other schemes are only blocked. TRUE tells WebKit the
                     // decision is made.
                     webkit_policy_decision_ignore(decision);
                     if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0)
                       gtk_show_uri_on_window(GTK_WINDOW(impl->window), target.c_str(), GDK_CURRENT_TIME, nullptr);
                     return TRUE;
                   }),
                   &s);

  // close_hook answering true cancels the close. TRUE is always returned, so GTK never destroys
  // the window itself; run() destroys it after the loop.
  g_signal_connect(s.window, "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) -> gboolean {
                     auto* impl = static_cast<Impl*>(p);
                     if (impl->close_hook && impl->close_hook()) return TRUE;
                     if (impl->config.on_quit_requested) impl->config.on_quit_requested();
                     else gtk_main_quit();
                     return TRUE;
                   }),
                   &s);

  // G_SOURCE_CONTINUE keeps the source installed, so a second SIGINT or SIGTERM sends the quit
  // request again.
  auto on_signal = +[](gpointer p) -> gboolean {
    auto* impl = static_cast<Impl*>(p);
    if (impl->config.on_quit_requested) impl->config.on_quit_requested();
    else gtk_main_quit();
    return G_SOURCE_CONTINUE;
  };
  g_unix_signal_add(SIGINT, on_signal, &s);
  g_unix_signal_add(SIGTERM, on_signal, &s);

  // The interface shows the window once it has drawn; if it never says anything (a
  // broken page), show it anyway so the user is not left with an invisible program.
  g_timeout_add_seconds(8, +[](gpointer p) -> gboolean {
    auto* impl = static_cast<Impl*>(p);
    // Any show, hide or present call before this moment cancels the one-shot fallback.
    if (!impl->ever_shown_or_hidden) gtk_widget_show(impl->window);
    return G_SOURCE_REMOVE;
  }, &s);

  // Realized but not shown: the native window exists while the page loads, and the page's "show"
  // message or the fallback makes it visible.
  gtk_widget_realize(s.window);
  webkit_web_view_load_uri(s.view, s.config.start_url.c_str());
  gtk_main();

  notification_.reset();
  gtk_widget_destroy(s.window);
  tray_.reset();
  g_object_unref(content);
  g_object_unref(context);
  g_object_unref(data);
  return 0;
}

}  // namespace quivlet::shell

namespace quivlet::shell {

GtkWidget* GtkShell::main_window() const { return impl_->window; }
WebKitWebView* GtkShell::main_view() const { return impl_->view; }
const GtkShellConfig& GtkShell::config() const { return impl_->config; }
// Inline on the UI thread, queued otherwise; never waits.
void GtkShell::post(std::function<void()> fn) { impl_->on_ui(fn); }
void GtkShell::set_close_hook(std::function<bool()> f) { impl_->close_hook = std::move(f); }
void GtkShell::set_show_guard(std::function<bool()> f) { impl_->show_guard = std::move(f); }

// Builds the tray once, on the UI thread. Returns nullptr when a tray already exists, when run()
// has not yet made the window, or when GtkTrayController::create gives nothing; tray_ keeps
// ownership until run() ends.
TrayControl* GtkShell::init_tray(TrayHooks hooks) {
  TrayControl* made = nullptr;
  invoke_sync([&] {
    if (tray_ || !impl_->window) return;
    auto tray = GtkTrayController::create(*this, std::move(hooks));
    if (!tray) return;
    made = tray.get();
    tray_ = std::move(tray);
  });
  return made;
}

// Queued, not waited for; does nothing while the window does not exist.
void GtkShell::refresh_window_shape() {
  post([this] {
    if (impl_->window) apply_window_shape(impl_->window);
  });
}

// Creates the notification window on the first call and returns the same one afterwards; nullptr
// while the main window does not exist or creation failed.
NotificationSurface* GtkShell::create_notification_surface() {
  NotificationSurface* made = nullptr;
  invoke_sync([&] {
    if (!notification_ && impl_->window) notification_ = NotificationWindow::create(*this);
    made = notification_.get();
  });
  return made;
}

}  // namespace quivlet::shell
