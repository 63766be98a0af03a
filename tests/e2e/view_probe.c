// What the helper sees of the shared screen, and how soon: changes the sharing pc's display
// (a window of its own over the whole screen) and watches the pixels of the helper's display
// where the helper's window draws the shared screen.
//   view_probe <sharing display> <helper display> [pid of the sharing program]
// Prints one line per figure (a small change, soon after another and after a still spell; the
// whole busy screen replaced; a region changing every 20 ms; the sharing pc's pointer) and the
// sharing program's share of a core in each phase; exits 1 when the shared screen, its changes
// or the pointer do not show in the helper's window.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { trials = 15, pointerTrials = 6, squareSide = 120, patchSide = 60 };
static const double seenWithin = 3000;  // ms: anything later counts as not shown

static Display *shared, *helper;
static Window stage;
static GC pen;
static int width, height;
static int frameL, frameT, frameR, frameB;  // the shared screen as drawn on the helper's display
static int sharingPid;

static double nowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void rest(double ms) {
  struct timespec t = {(time_t)(ms / 1000), (long)((ms - (time_t)(ms / 1000) * 1000) * 1e6)};
  nanosleep(&t, NULL);
}

// The sharing program's processor time so far, in ms; 0 without a pid.
static double cpuMs(void) {
  if (sharingPid <= 0) return 0;
  char path[64], line[2048];
  snprintf(path, sizeof path, "/proc/%d/stat", sharingPid);
  FILE* f = fopen(path, "r");
  if (!f) return 0;
  size_t n = fread(line, 1, sizeof line - 1, f);
  fclose(f);
  line[n] = 0;
  char* p = strrchr(line, ')');
  unsigned long user = 0, system = 0;
  // After the name: state and eleven more fields, then utime and stime.
  if (!p || sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2) return 0;
  return (user + system) * 1000.0 / sysconf(_SC_CLK_TCK);
}

static unsigned long rgb(int r, int g, int b) { return (unsigned long)r << 16 | (unsigned long)g << 8 | b; }

// Where a point of the shared screen lands on the helper's display.
static int mapX(int x) { return frameL + (int)((double)x * (frameR - frameL) / width); }
static int mapY(int y) { return frameT + (int)((double)y * (frameB - frameT) / height); }

// The mean colour of a small square of the helper's display around (x, y).
static void helperColour(int x, int y, int* r, int* g, int* b) {
  XImage* im = XGetImage(helper, DefaultRootWindow(helper), x - 2, y - 2, 5, 5, AllPlanes, ZPixmap);
  long sr = 0, sg = 0, sb = 0;
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 5; ++i) {
      unsigned long p = XGetPixel(im, i, j);
      sr += p >> 16 & 255, sg += p >> 8 & 255, sb += p & 255;
    }
  XDestroyImage(im);
  *r = (int)(sr / 25), *g = (int)(sg / 25), *b = (int)(sb / 25);
}

static int near(int r, int g, int b, unsigned long want) {
  return abs(r - (int)(want >> 16 & 255)) + abs(g - (int)(want >> 8 & 255)) + abs(b - (int)(want & 255)) < 100;
}

// Waits until the helper's display shows `want` at the shared screen's (x, y); the ms it took
// from `since`, or -1.
static double waitForColour(int x, int y, unsigned long want, double since) {
  int r, g, b;
  while (nowMs() - since < seenWithin) {
    helperColour(mapX(x), mapY(y), &r, &g, &b);
    if (near(r, g, b, want)) return nowMs() - since;
    rest(1);
  }
  return -1;
}

static void paint(unsigned long colour, int x, int y, int w, int h) {
  XSetForeground(shared, pen, colour);
  XFillRectangle(shared, stage, pen, x, y, w, h);
}

// A busy, photo-like picture: smooth colour fields with fine grain, different per seed.
static Pixmap busyScreen(unsigned seed) {
  char* data = malloc((size_t)width * height * 4);
  XImage* im = XCreateImage(shared, DefaultVisual(shared, DefaultScreen(shared)), 24, ZPixmap, 0, data, width,
                            height, 32, 0);
  unsigned grain = 2463534242u + seed * 7919u;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      grain ^= grain << 13, grain ^= grain >> 17, grain ^= grain << 5;
      int noise = (int)(grain & 15);
      XPutPixel(im, x, y,
                rgb((y * y / (53 + (int)seed) + x / 3 + (int)seed * 40 + noise) % 256,
                    (x * x / (97 + (int)seed) + y * 2 + noise) % 256,
                    (x * (3 + (int)seed % 5) / 7 + y / 3 + noise) % 256));
    }
  Pixmap p = XCreatePixmap(shared, stage, width, height, DefaultDepth(shared, DefaultScreen(shared)));
  XPutImage(shared, p, pen, im, 0, 0, 0, 0, width, height);
  XDestroyImage(im);
  return p;
}

// Finds the shared screen in the helper's window: the whole shared screen turns one colour,
// and the box of that colour on the helper's display is where it is drawn.
static int findFrame(void) {
  const unsigned long magenta = rgb(255, 0, 255);
  paint(magenta, 0, 0, width, height);
  XSync(shared, False);
  Window root = DefaultRootWindow(helper);
  int hw = DisplayWidth(helper, DefaultScreen(helper)), hh = DisplayHeight(helper, DefaultScreen(helper));
  for (double start = nowMs(); nowMs() - start < 20000; rest(200)) {
    XImage* im = XGetImage(helper, root, 0, 0, hw, hh, AllPlanes, ZPixmap);
    int l = hw, t = hh, r = -1, b = -1;
    long count = 0;
    for (int y = 0; y < hh; y += 2)
      for (int x = 0; x < hw; x += 2) {
        unsigned long p = XGetPixel(im, x, y);
        if (near(p >> 16 & 255, p >> 8 & 255, p & 255, magenta)) {
          ++count;
          if (x < l) l = x;
          if (x > r) r = x;
          if (y < t) t = y;
          if (y > b) b = y;
        }
      }
    XDestroyImage(im);
    // Most of the box must be the colour: a few stray pixels are no frame. And it must have
    // the shared screen's shape: a picture copied while the colour was being painted shows
    // only part of the screen in it, and the next one all of it.
    const double shape = (double)(r - l + 1) * height / ((double)(b - t + 1) * width);
    if (count > 1000 && count * 4 * 10 > (long)(r - l) * (b - t) * 9 && shape > 0.97 && shape < 1.03) {
      frameL = l, frameT = t, frameR = r + 1, frameB = b + 1;
      return 1;
    }
  }
  return 0;
}

static int byValue(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

// Prints a row of latencies; 1 when at least half of the tries showed.
static int report(const char* what, double* ms, int n, double cpu, double seconds) {
  double seen[64];
  int k = 0;
  for (int i = 0; i < n; ++i)
    if (ms[i] >= 0) seen[k++] = ms[i];
  qsort(seen, k, sizeof seen[0], byValue);
  if (k == 0) {
    printf("  %-44s never shown (%d tries)\n", what, n);
    return 0;
  }
  printf("  %-44s median %4.0f ms (%.0f-%.0f), %d of %d shown; sharing program %.0f %% of a core\n", what,
         seen[k / 2], seen[0], seen[k - 1], k, n, sharingPid > 0 ? 100 * cpu / (seconds * 1000) : 0.0);
  return k * 2 >= n;
}

static const unsigned long palette[] = {0xDC1414, 0x1414DC, 0x14C814, 0xE6E614};

// A square on the busy screen changes colour, `tries` times, with the screen left still for
// `stillMs` (and a little more, out of step with any pacing) before each: under a second, as
// when one click follows another; longer, as when a change comes out of the blue.
static int smallChange(Pixmap busy, const char* what, int tries, double stillMs) {
  XCopyArea(shared, busy, stage, pen, 0, 0, width, height, 0, 0);
  XSync(shared, False);
  rest(1500);
  double ms[trials], cpu = cpuMs(), start = nowMs();
  const int x = width / 2 - squareSide / 2, y = height / 2 - squareSide / 2;
  for (int i = 0; i < tries; ++i) {
    rest(stillMs + 97 * (i % 4));
    paint(palette[i % 4], x, y, squareSide, squareSide);
    XSync(shared, False);
    ms[i] = waitForColour(width / 2, height / 2, palette[i % 4], nowMs());
  }
  return report(what, ms, tries, cpuMs() - cpu, (nowMs() - start) / 1000);
}

// The whole busy screen replaced by another, with a patch that tells the two apart.
static int wholeScreen(Pixmap busy[2]) {
  double ms[trials], cpu = cpuMs(), start = nowMs();
  for (int i = 0; i < trials; ++i) {
    rest(300 + 97 * (i % 4));
    XCopyArea(shared, busy[i % 2], stage, pen, 0, 0, width, height, 0, 0);
    paint(palette[i % 4], width / 2 - patchSide / 2, height / 2 - patchSide / 2, patchSide, patchSide);
    XSync(shared, False);
    ms[i] = waitForColour(width / 2, height / 2, palette[i % 4], nowMs());
  }
  return report("whole busy screen replaced", ms, trials, cpuMs() - cpu, (nowMs() - start) / 1000);
}

// A region whose six cells (three by two, black or white) count up every 20 ms; every new
// count the helper's display shows is an update.
enum { cells = 6, cellSide = 40 };
static int regionX(void) { return width / 2 - cellSide * 3 / 2; }
static int regionY(void) { return height / 2 - cellSide; }

static void showCount(int count) {
  for (int c = 0; c < cells; ++c)
    paint(count >> c & 1 ? rgb(255, 255, 255) : 0, regionX() + c % 3 * cellSide, regionY() + c / 3 * cellSide,
          cellSide, cellSide);
  XSync(shared, False);
}

static int readCount(void) {
  int count = 0, r, g, b;
  for (int c = 0; c < cells; ++c) {
    helperColour(mapX(regionX() + c % 3 * cellSide + cellSide / 2), mapY(regionY() + c / 3 * cellSide + cellSide / 2),
                 &r, &g, &b);
    if (r + g + b > 3 * 128) count |= 1 << c;
  }
  return count;
}

static int changingRegion(Pixmap busy) {
  XCopyArea(shared, busy, stage, pen, 0, 0, width, height, 0, 0);
  const double length = 5000;
  int count = 0, lastSeen = -1, candidate = -1, updates = 0;
  double cpu = cpuMs(), start = nowMs(), nextChange = start;
  while (nowMs() - start < length) {
    if (nowMs() >= nextChange) {
      showCount(++count % (1 << cells));
      nextChange += 20;
    }
    // A count read twice alike: the cells are read one by one, and a paint between two of
    // them would otherwise count as an update of its own.
    const int seen = readCount();
    if (seen != lastSeen && seen == candidate) {
      if (lastSeen >= 0) ++updates;
      lastSeen = seen;
    }
    candidate = seen;
    rest(1);
  }
  const double seconds = (nowMs() - start) / 1000;
  printf("  %-44s %.1f updates a second; sharing program %.0f %% of a core\n", "a region changing every 20 ms",
         updates / seconds, sharingPid > 0 ? 100 * (cpuMs() - cpu) / (seconds * 1000) : 0.0);
  return updates > 0;
}

// True when the helper's display shows something dark over the plain grey just below and
// right of the shared screen's (x, y), where a pointer's arrow would be drawn.
static int pointerShows(int x, int y) {
  int l = mapX(x) - 2, t = mapY(y) - 2, w = mapX(x + 24) - l + 2, h = mapY(y + 30) - t + 2;
  XImage* im = XGetImage(helper, DefaultRootWindow(helper), l, t, w, h, AllPlanes, ZPixmap);
  int dark = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      unsigned long p = XGetPixel(im, i, j);
      if ((p >> 16 & 255) + (p >> 8 & 255) + (p & 255) < 3 * 50) ++dark;
    }
  XDestroyImage(im);
  return dark >= 3;
}

// The sharing pc's pointer jumps to places over a plain grey screen; each time until its arrow
// shows there in the helper's window.
static int pointer(void) {
  paint(rgb(128, 128, 128), 0, 0, width, height);
  XSync(shared, False);
  Window root = DefaultRootWindow(shared);
  double ms[pointerTrials], cpu = cpuMs(), start = nowMs();
  for (int i = 0; i < pointerTrials; ++i) {
    const int x = width / 4 + i * width / 12, y = height / 3 + (i % 2) * height / 4;
    // Out of the way first, until the place is plain grey in the helper's window.
    XWarpPointer(shared, None, root, 0, 0, 0, 0, width / 8, height - height / 8);
    XSync(shared, False);
    for (double wait = nowMs(); pointerShows(x, y) && nowMs() - wait < seenWithin;) rest(5);
    rest(300 + 97 * (i % 4));
    XWarpPointer(shared, None, root, 0, 0, 0, 0, x, y);
    XSync(shared, False);
    const double moved = nowMs();
    ms[i] = -1;
    while (nowMs() - moved < seenWithin) {
      if (pointerShows(x, y)) {
        ms[i] = nowMs() - moved;
        break;
      }
      rest(1);
    }
  }
  return report("the sharing pc's pointer", ms, pointerTrials, cpuMs() - cpu, (nowMs() - start) / 1000) &&
         // Every move must show, not most: a pointer that shows only now and then is no pointer.
         (qsort(ms, pointerTrials, sizeof ms[0], byValue), ms[0] >= 0);
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: view_probe <sharing display> <helper display> [pid of the sharing program]\n");
    return 2;
  }
  shared = XOpenDisplay(argv[1]);
  helper = XOpenDisplay(argv[2]);
  if (!shared || !helper) {
    fprintf(stderr, "view_probe: cannot open the displays\n");
    return 2;
  }
  sharingPid = argc > 3 ? atoi(argv[3]) : 0;
  const int screen = DefaultScreen(shared);
  width = DisplayWidth(shared, screen), height = DisplayHeight(shared, screen);
  XSetWindowAttributes above = {.override_redirect = True, .background_pixel = 0};
  stage = XCreateWindow(shared, RootWindow(shared, screen), 0, 0, width, height, 0, CopyFromParent, InputOutput,
                        CopyFromParent, CWOverrideRedirect | CWBackPixel, &above);
  pen = XCreateGC(shared, stage, 0, NULL);
  XMapRaised(shared, stage);
  XSync(shared, False);

  int ok = findFrame();
  if (!ok) {
    printf("view_probe: the shared screen does not show in the helper's window\n");
    return 1;
  }
  printf("  %d x %d shared, drawn at %d x %d from (%d, %d) on the helper's display\n", width, height,
         frameR - frameL, frameB - frameT, frameL, frameT);
  Pixmap busy[2] = {busyScreen(0), busyScreen(1)};
  ok &= smallChange(busy[0], "small change (120 x 120 on a busy screen)", trials, 300);
  ok &= smallChange(busy[0], "the same after 2 s of a still screen", trials / 2, 2000);
  ok &= wholeScreen(busy);
  ok &= changingRegion(busy[0]);
  ok &= pointer();
  XDestroyWindow(shared, stage);
  XCloseDisplay(shared);
  XCloseDisplay(helper);
  return ok ? 0 : 1;
}
