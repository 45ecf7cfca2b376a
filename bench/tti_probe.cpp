// Starts a program and times, without disturbing it, when its window appears and when a
// pixel of that window takes one of the given colours. The window is noticed from the
// root window's MapNotify events (no polling), and the pixel is read with a 1x1 XGetImage
// every 2 ms: each read costs a round trip to the X server, not a process start, so the
// program being measured keeps the machine to itself.
//
// Usage: bench_tti_probe <title> <dx> <dy> <RRGGBB[,RRGGBB...]> <timeout s> -- <program> [args]
// The pixel sits at (width/2 + dx, height/2 + dy). Prints "shown <ms> interactive <ms>"
// (milliseconds from the program's start), then ends the program with SIGTERM.
// Exit status: 0 when both were seen, 1 on a timeout or when the program died first.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long ms_since(Clock::time_point t0) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

bool has_title(Display* d, Window w, const std::string& title) {
  char* name = nullptr;
  bool same = XFetchName(d, w, &name) && name && title == name;
  if (name) XFree(name);
  return same;
}

bool alive(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

int finish(pid_t pid, int rc) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 8 || std::strcmp(argv[6], "--") != 0) {
    std::fprintf(stderr,
                 "usage: %s <title> <dx> <dy> <RRGGBB[,RRGGBB...]> <timeout s> -- <program> [args]\n",
                 argv[0]);
    return 2;
  }
  std::string title = argv[1];
  int dx = std::atoi(argv[2]), dy = std::atoi(argv[3]);
  std::vector<unsigned long> colours;
  for (char* c = std::strtok(argv[4], ","); c; c = std::strtok(nullptr, ","))
    colours.push_back(std::strtoul(c, nullptr, 16));
  auto timeout = std::chrono::seconds(std::atoi(argv[5]));

  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  XSetErrorHandler(ignore_x_errors);
  Window root = DefaultRootWindow(d);
  XSelectInput(d, root, SubstructureNotifyMask);
  XSync(d, False);

  Clock::time_point t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    close(ConnectionNumber(d));
    execvp(argv[7], argv + 7);
    _exit(127);
  }
  Clock::time_point deadline = t0 + timeout;

  // The window: the first top-level window with the title that gets mapped.
  Window win = 0;
  long shown = -1;
  pollfd pfd{ConnectionNumber(d), POLLIN, 0};
  while (!win) {
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == MapNotify && has_title(d, ev.xmap.window, title)) {
        win = ev.xmap.window;
        shown = ms_since(t0);
        break;
      }
    }
    if (win) break;
    if (Clock::now() > deadline || !alive(pid)) {
      std::printf("the window never appeared\n");
      return finish(pid, 1);
    }
    poll(&pfd, 1, 50);
  }

  XWindowAttributes attrs{};
  XGetWindowAttributes(d, win, &attrs);
  int x = attrs.width / 2 + dx, y = attrs.height / 2 + dy;
  for (;;) {
    if (XImage* img = XGetImage(d, win, x, y, 1, 1, AllPlanes, ZPixmap)) {
      unsigned long px = XGetPixel(img, 0, 0) & 0xFFFFFF;
      XDestroyImage(img);
      for (unsigned long c : colours)
        if (px == c) {
          std::printf("shown %ld interactive %ld\n", shown, ms_since(t0));
          return finish(pid, 0);
        }
    }
    if (Clock::now() > deadline || !alive(pid)) {
      std::printf("shown %ld; the pixel never took the colour\n", shown);
      return finish(pid, 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}
