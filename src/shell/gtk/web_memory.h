// What the tray asks of the main web view while the window is hidden: pausing and
// resuming the interface's playing media, and freeing the web view's memory.
//
// Hiding a WebKitGTK window frees nothing, and its memory-pressure settings make no
// measurable difference; ending the web process frees all of it. So after a grace period
// hidden (QUIVLET_TRAY_RELEASE_SECONDS, 60 by default; below 0 never) the web process is
// ended, and the interface is loaded again when the window is restored. Its state
// survives in local storage and in the back end; the address keeps its route. Once the
// web process is gone the program trims its heap and pages out the files it alone maps
// (shell/working_set.h), the counterpart of emptying its working set.
#pragma once

#include <functional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace quivlet::shell {

// Scripts run in the main page; both evaluate to true.
extern const char kPauseMediaScript[];
extern const char kResumeMediaScript[];

int hidden_release_seconds();

class WebMemory {
 public:
  WebMemory(WebKitWebView* view, std::string start_url);
  ~WebMemory();
  WebMemory(const WebMemory&) = delete;
  WebMemory& operator=(const WebMemory&) = delete;

  // Runs the pause script; done gets "" or the error text, on the UI thread.
  void pause_media(std::function<void(std::string error)> done);
  void resume_media();
  // Trims the program's own heap at once, then ends the web process once the grace
  // period has passed, if `still` holds then (hidden, same hide).
  void release_later(std::function<bool()> still);
  // Stops a pending release.
  void cancel();
  // The window is shown again: reloads the interface if its web process is gone,
  // otherwise resumes the media the pause script stopped.
  void restore();
  bool web_process_ended() const { return needs_reload_; }

  // The start address (with its token) and the route of `current`: where a reload goes.
  static std::string reload_address(const std::string& start_url, const std::string& current);

 private:
  void end_web_process();

  WebKitWebView* view_;
  std::string start_url_;
  unsigned timer_ = 0;
  unsigned long terminated_handler_ = 0;
  bool ending_ = false;       // we asked WebKit to end the process
  bool needs_reload_ = false;  // the page is gone and must be loaded again
  std::function<bool()> still_;
};

}  // namespace quivlet::shell
