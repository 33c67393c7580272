/* Watches an X screen from outside the program under measurement and reports
 * two instants on CLOCK_MONOTONIC, the clock the runner reads before it starts
 * that program:
 *   map NS WxH   the first top-level window of at least 300 x 300 is mapped;
 *   colour NS    the screen first shows the page's background colour over
 *                most of a 1100 x 820 window (the page itself may not be
 *                there yet: a host that fills the window in that colour);
 *   paint NS     the screen shows the page looked for: its background and
 *                two colours of its own.
 * Two pages can be looked for: the launcher's loading page (cream background,
 * the mascot's brown and the page's dark text colour), and the benchmark's
 * stand-in companion page (pale blue background, a deep blue band and
 * navy text), which shares no colour with the first.
 * Frames are grabbed through shared memory whenever the server reports damage,
 * and at least every 10 ms, so a frame is never older than one poll interval.
 *   paint_watch [--look loading|companion] [--timeout-ms N] [--shot FILE.ppm]
 * It prints "ready" once it watches, and exits 0 after "paint", 1 on timeout. */
#define _POSIX_C_SOURCE 200809L

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/select.h>
#include <sys/shm.h>
#include <time.h>

#include "looks.h"

enum {
  poll_interval_ms = 10,
  minimum_window_side = 300,
};

static int mask_shift(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

struct frame {
  XImage* image;
  XShmSegmentInfo shm;
  struct pixels pixels;
};

static int attach_frame(Display* display, int screen, struct frame* f) {
  Visual* visual = DefaultVisual(display, screen);
  f->image = XShmCreateImage(display, visual, (unsigned)DefaultDepth(display, screen), ZPixmap,
                             NULL, &f->shm, (unsigned)DisplayWidth(display, screen),
                             (unsigned)DisplayHeight(display, screen));
  if (!f->image) {
    return 0;
  }
  f->shm.shmid =
      shmget(IPC_PRIVATE, (size_t)f->image->bytes_per_line * f->image->height, IPC_CREAT | 0600);
  if (f->shm.shmid < 0) {
    return 0;
  }
  f->shm.shmaddr = f->image->data = shmat(f->shm.shmid, NULL, 0);
  /* Marked for removal at once, so that no segment outlives this process. */
  shmctl(f->shm.shmid, IPC_RMID, NULL);
  if (f->shm.shmaddr == (char*)-1) {
    return 0;
  }
  f->shm.readOnly = False;
  if (!XShmAttach(display, &f->shm)) {
    return 0;
  }
  XSync(display, False);
  if (f->image->bits_per_pixel != 32) {
    return 0;
  }
  f->pixels = (struct pixels){(const uint8_t*)f->image->data,
                              f->image->width,
                              f->image->height,
                              f->image->bytes_per_line,
                              mask_shift(f->image->red_mask),
                              mask_shift(f->image->green_mask),
                              mask_shift(f->image->blue_mask)};
  return 1;
}

int main(int argc, char** argv) {
  struct watch_options options;
  if (!read_watch_options(argc, argv, "paint_watch", &options)) {
    return 2;
  }

  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "paint_watch: cannot open the display\n");
    return 2;
  }
  int screen = DefaultScreen(display);
  Window root = RootWindow(display, screen);
  int damage_event, damage_error;
  if (!XShmQueryExtension(display) ||
      !XDamageQueryExtension(display, &damage_event, &damage_error)) {
    fprintf(stderr, "paint_watch: the X server lacks MIT-SHM or DAMAGE\n");
    return 2;
  }
  struct frame frame = {0};
  if (!attach_frame(display, screen, &frame)) {
    fprintf(stderr, "paint_watch: cannot share a frame with the X server\n");
    return 2;
  }
  XSelectInput(display, root, SubstructureNotifyMask);
  Damage damage = XDamageCreate(display, root, XDamageReportNonEmpty);
  XSync(display, False);

  printf("ready\n");
  fflush(stdout);

  const int64_t deadline = now_ns() + options.timeout_ms * 1000000;
  int mapped = 0;
  int coloured = 0;
  int fd = ConnectionNumber(display);
  for (;;) {
    int damaged = 0;
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == damage_event + XDamageNotify) {
        damaged = 1;
      } else if (event.type == MapNotify && !mapped) {
        const int64_t at = now_ns();
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, event.xmap.window, &attributes) &&
            attributes.width >= minimum_window_side && attributes.height >= minimum_window_side) {
          mapped = 1;
          printf("map %lld %dx%d\n", (long long)at, attributes.width, attributes.height);
          fflush(stdout);
        }
      }
    }
    if (damaged) {
      XDamageSubtract(display, damage, None, None);
    }
    const int64_t grabbed_at = now_ns();
    if (!XShmGetImage(display, root, frame.image, 0, 0, AllPlanes)) {
      fprintf(stderr, "paint_watch: cannot grab the screen\n");
      return 2;
    }
    if (report_frame(options.look, &frame.pixels, grabbed_at, &coloured)) {
      if (options.shot_path) {
        write_shot(&frame.pixels, options.shot_path);
      }
      return 0;
    }
    if (now_ns() > deadline) {
      printf("timeout\n");
      if (options.shot_path) {
        write_shot(&frame.pixels, options.shot_path);
      }
      return 1;
    }
    XFlush(display);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    struct timeval wait = {0, poll_interval_ms * 1000};
    if (!XPending(display) && select(fd + 1, &readable, NULL, NULL, &wait) < 0 && errno != EINTR) {
      perror("paint_watch: select");
      return 2;
    }
  }
}
