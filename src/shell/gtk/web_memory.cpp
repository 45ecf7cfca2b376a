/*
 * Pauses and resumes the page's media with injected scripts, and ends the WebKit web process after
 * a delay so that its memory is freed. release_later trims the heap and arms a timer. When the
 * timer fires and still_ holds, end_web_process sets ending_ and asks WebKit to terminate the
 * process. The terminated handler sets needs_reload_, trims our own memory when the ending was
 * requested, and otherwise reloads a visible window. restore() cancels the timer, then either
 * resumes media or reloads the route; needs_reload_ also stops resume scripts and repeated
 * terminations.
 */
#include "shell/gtk/web_memory.h"

#include <malloc.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <thread>

#include "shell/working_set.h"
#include "util/log.h"

namespace quivlet::shell {

// Records every playing video or audio element in window.__quivletTrayMedia before pausing it.
// Earlier entries that are still connected are kept, so a second pause before a resume loses
// nothing.
const char kPauseMediaScript[] = R"JS((() => {
  const live = (m) => m instanceof HTMLMediaElement && m.isConnected;
  const kept = Array.isArray(window.__quivletTrayMedia) ? window.__quivletTrayMedia.filter(live) : [];
  for (const m of document.querySelectorAll('video, audio')) {
    if (!m.paused && !m.ended) {
      if (!kept.includes(m)) kept.push(m);
      m.pause();
    }
  }
  window.__quivletTrayMedia = kept;
  return true;
})())JS";

// Takes the recorded list and deletes it, then plays only elements that are still connected,
// paused and not ended. A rejected play(), such as one refused by autoplay rules, is swallowed so
// the remaining elements still resume.
const char kResumeMediaScript[] = R"JS((() => {
  const list = Array.isArray(window.__quivletTrayMedia) ? window.__quivletTrayMedia : [];
  delete window.__quivletTrayMedia;
  for (const m of list) {
    try {
      if (m instanceof HTMLMediaElement && m.isConnected && m.paused && !m.ended) {
        const started = m.play();
        if (started && typeof started.catch === 'function') started.catch(() => {});
      }
    } catch (e) {}
  }
  return true;
})())JS";

// Unset, empty or partly numeric values such as "30s" give 60. Any negative number gives -1,
// meaning never release. Large values are capped: "100000" gives 86400.
int hidden_release_seconds() {
  const char* v = std::getenv("QUIVLET_TRAY_RELEASE_SECONDS");
  if (!v || !*v) return 60;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  if (*end != '\0') return 60;
  return n < 0 ? -1 : static_cast<int>(std::min<long>(n, 24 * 3600));
}

namespace {

// Returns freed heap pages to the system off the UI thread.
void trim_heap_in_background() {
  // Runs detached so that the UI thread never waits on malloc_trim.
  std::thread([] { malloc_trim(0); }).detach();
}

// The web process is gone: free what the page held on our side, then empty our own
// working set (files mapped by us alone; see shell/working_set.h).
void release_own_memory_in_background() {
  std::thread([] {
    malloc_trim(0);
    if (auto r = page_out_own_file_mappings(); !r) util::logf("[tray] trim app working set: {}", r.error().message);
  }).detach();
}

// done is heap-owned by this call: it is invoked once with "" for a true boolean result or with an
// error text, then deleted. A null done just discards the result.
void run_script(WebKitWebView* view, const char* script, std::function<void(std::string)>* done) {
  webkit_web_view_evaluate_javascript(
      view, script, -1, nullptr, nullptr, nullptr,
      +[](GObject* src, GAsyncResult* res, gpointer p) {
        auto* done = static_cast<std::function<void(std::string)>*>(p);
        GError* err = nullptr;
        JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(src), res, &err);
        std::string error;
        if (!v) error = err ? err->message : "the script gave no result";
        else if (!jsc_value_is_boolean(v) || !jsc_value_to_boolean(v))
          error = "the media script did not finish successfully";
        if (v) g_object_unref(v);
        g_clear_error(&err);
        if (done) {
          (*done)(error);
          delete done;
        }
      },
      done);
}

}  // namespace

// Keeps start_url up to its '#' and appends current's fragment. Example: start "index?k=1#/a" with
// current "x#/b" gives "index?k=1#/b"; a current without '#' gives "index?k=1".
std::string WebMemory::reload_address(const std::string& start_url, const std::string& current) {
  std::string base = start_url.substr(0, start_url.find('#'));
  size_t hash = current.find('#');
  return hash == std::string::npos ? base : base + current.substr(hash);
}

WebMemory::WebMemory(WebKitWebView* view, std::string start_url)
    : view_(view), start_url_(std::move(start_url)) {
  // Every termination marks the page for reloading. Only an API termination while ending_ is set
  // counts as our own release; a crash or memory-limit end reloads at once if the toplevel is
  // mapped, and otherwise waits for restore().
  terminated_handler_ = g_signal_connect(
      view_, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer p) {
        auto* self = static_cast<WebMemory*>(p);
        self->needs_reload_ = true;
        if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API && self->ending_) {
          util::logf("[tray] web process ended while hidden; the interface reloads on restore");
          release_own_memory_in_background();
        } else {
          util::logf("[window] the web process {}",
               reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                                                                   : "crashed");
          // A visible window must not stay blank.
          if (gtk_widget_get_mapped(gtk_widget_get_toplevel(GTK_WIDGET(view)))) self->restore();
        }
        // Cleared in both branches, so a later crash is not taken for a requested release.
        self->ending_ = false;
      }),
      this);
}

WebMemory::~WebMemory() {
  // Removes a pending timer, whose callback would otherwise reach a destroyed object.
  cancel();
  if (terminated_handler_ && G_IS_OBJECT(view_)) g_signal_handler_disconnect(view_, terminated_handler_);
}

void WebMemory::pause_media(std::function<void(std::string)> done) {
  run_script(view_, kPauseMediaScript, new std::function<void(std::string)>(std::move(done)));
}

void WebMemory::resume_media() {
  // After the process has ended, the recorded elements died with the old page, so there is nothing
  // to resume.
  if (!needs_reload_) run_script(view_, kResumeMediaScript, nullptr);
}

// Replaces any earlier pending release. The heap is trimmed even when releasing is disabled.
// still_ is checked only when the timer fires, so a restore or a new hide in between can veto the
// ending.
void WebMemory::release_later(std::function<bool()> still) {
  cancel();
  trim_heap_in_background();
  int seconds = hidden_release_seconds();
  if (seconds < 0) return;
  still_ = std::move(still);
  timer_ = g_timeout_add_seconds(
      static_cast<guint>(seconds),
      +[](gpointer p) -> gboolean {
        auto* self = static_cast<WebMemory*>(p);
        // Zeroed first, so that a later cancel() does not remove a source that has already
        // finished.
        self->timer_ = 0;
        if (self->still_ && self->still_()) self->end_web_process();
        return G_SOURCE_REMOVE;
      },
      this);
}

void WebMemory::end_web_process() {
  // The process is already gone, so no second termination is requested.
  if (needs_reload_) return;
  ending_ = true;
  webkit_web_view_terminate_web_process(view_);
}

void WebMemory::cancel() {
  if (timer_) g_source_remove(timer_);
  timer_ = 0;
  still_ = nullptr;
}

void WebMemory::restore() {
  cancel();
  if (!needs_reload_) {
    resume_media();
    return;
  }
  needs_reload_ = false;
  const char* current = webkit_web_view_get_uri(view_);
  // A null URI falls back to the plain start address, without a route.
  std::string address = reload_address(start_url_, current ? current : "");
  util::logf("[tray] loading the interface again after its web process was ended");
  webkit_web_view_load_uri(view_, address.c_str());
}

}  // namespace quivlet::shell
