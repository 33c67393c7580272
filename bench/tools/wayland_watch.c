/* Watches a Wayland compositor's output from outside the program under
 * measurement, as paint_watch does an X screen, and reports on
 * CLOCK_MONOTONIC:
 *   colour NS    the output first shows the page's background colour over
 *                most of a 1100 x 820 window;
 *   paint NS     the output shows the page looked for.
 * Frames come through the compositor's screen copy protocol: the first at
 * once, each later one as soon as the output has changed.
 *   wayland_watch [--look loading|companion] [--timeout-ms N] [--shot FILE.ppm]
 * It prints "ready" once it watches, and exits 0 after "paint", 1 on timeout. */
#define _GNU_SOURCE

#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "looks.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

/* State that main shares with the protocol callbacks, which receive it as their data pointer.
   described, copied and failed belong to the current frame and are cleared before each capture;
   buffer, data, size and copies carry over from one frame to the next. */
struct watch {
  struct wl_shm* shm;
  struct wl_output* output;
  struct zwlr_screencopy_manager_v1* copier;
  uint32_t copier_version;
  /* The frame being copied, and its buffer, kept while the size holds. */
  struct zwlr_screencopy_frame_v1* frame;
  struct wl_buffer* buffer;
  uint8_t* data;
  size_t size;
  uint32_t format, width, height, stride;
  int described, copied, failed, copies;
};

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  struct watch* w = data;
  if (strcmp(interface, wl_shm_interface.name) == 0) {
    w->shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
  } else if (strcmp(interface, wl_output_interface.name) == 0 && w->output == NULL) {
    w->output = wl_registry_bind(registry, name, &wl_output_interface, 1);
  } else if (strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0) {
    /* Binding above the advertised version is a protocol error, and the listener below handles
       events up to version 3: an offer of 2 binds 2, an offer of 4 binds 3. */
    w->copier_version = version < 3 ? version : 3;
    w->copier =
        wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, w->copier_version);
  }
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

/* Provides shared memory that the compositor fills and this process reads through data. Returns 0
   on failure, which copy_now turns into failed. */
static int make_buffer(struct watch* w) {
  const size_t size = (size_t)w->stride * w->height;
  if (w->buffer != NULL && size == w->size) {
    return 1;
  }
  if (w->buffer != NULL) {
    wl_buffer_destroy(w->buffer);
    /* size still holds the old mapping's length here, as munmap needs; it is updated only once the
       new buffer exists. */
    munmap(w->data, w->size);
    /* Cleared so that, if a step below fails, the next call does not destroy the same buffer
       twice. */
    w->buffer = NULL;
  }
  int fd = memfd_create("wayland_watch", MFD_CLOEXEC);
  /* A new memfd is empty, so it must be given its length before it is mapped and shared. */
  if (fd < 0 || ftruncate(fd, (off_t)size) < 0) {
    return 0;
  }
  w->data = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (w->data == MAP_FAILED) {
    close(fd);
    return 0;
  }
  struct wl_shm_pool* pool = wl_shm_create_pool(w->shm, fd, (int32_t)size);
  w->buffer = wl_shm_pool_create_buffer(pool, 0, (int32_t)w->width, (int32_t)w->height,
                                        (int32_t)w->stride, w->format);
  /* The buffer keeps the pool's memory alive, and the mapping does not need the descriptor, so
     both can go now. */
  wl_shm_pool_destroy(pool);
  close(fd);
  w->size = size;
  return 1;
}

static void copy_now(struct watch* w) {
  if (!make_buffer(w)) {
    w->failed = 1;
    return;
  }
  /* The first copy is taken at once; later ones wait for the output to
   * change, as the X watcher waits for damage. */
  if (w->copies > 0 && w->copier_version >= 2) {
    /* This request exists from protocol version 2; with version 1 every copy is immediate. */
    zwlr_screencopy_frame_v1_copy_with_damage(w->frame, w->buffer);
  } else {
    zwlr_screencopy_frame_v1_copy(w->frame, w->buffer);
  }
}

static void on_buffer(void* data, struct zwlr_screencopy_frame_v1* frame, uint32_t format,
                      uint32_t width, uint32_t height, uint32_t stride) {
  (void)frame;
  struct watch* w = data;
  w->format = format;
  w->width = width;
  w->height = height;
  w->stride = stride;
  w->described = 1;
  /* Versions 1 and 2 send no buffer_done event, so this description is itself the cue to copy.
     From version 3 the copy waits for on_buffer_done, since other buffer kinds may still be
     announced. */
  if (w->copier_version < 3) {
    copy_now(w);
  }
}

static void on_flags(void* data, struct zwlr_screencopy_frame_v1* frame, uint32_t flags) {
  (void)data, (void)frame, (void)flags;
}

/* Ends main's wait. The compositor's timestamp is ignored; main reads its own clock instead. */
static void on_ready(void* data, struct zwlr_screencopy_frame_v1* frame, uint32_t sec_hi,
                     uint32_t sec_lo, uint32_t nsec) {
  (void)frame, (void)sec_hi, (void)sec_lo, (void)nsec;
  struct watch* w = data;
  w->copied = 1;
}

static void on_failed(void* data, struct zwlr_screencopy_frame_v1* frame) {
  (void)frame;
  struct watch* w = data;
  w->failed = 1;
}

static void on_damage(void* data, struct zwlr_screencopy_frame_v1* frame, uint32_t x, uint32_t y,
                      uint32_t width, uint32_t height) {
  (void)data, (void)frame, (void)x, (void)y, (void)width, (void)height;
}

static void on_linux_dmabuf(void* data, struct zwlr_screencopy_frame_v1* frame, uint32_t format,
                            uint32_t width, uint32_t height) {
  (void)data, (void)frame, (void)format, (void)width, (void)height;
}

static void on_buffer_done(void* data, struct zwlr_screencopy_frame_v1* frame) {
  (void)frame;
  struct watch* w = data;
  /* Without a shared-memory description there are no dimensions to allocate for, so the frame
     counts as failed. */
  if (w->described) {
    copy_now(w);
  } else {
    w->failed = 1;
  }
}

/* Positional, so the order must match the protocol's events. Unused events still need a handler,
   because libwayland aborts on a null one. */
static const struct zwlr_screencopy_frame_v1_listener frame_listener = {
    on_buffer, on_flags, on_ready, on_failed, on_damage, on_linux_dmabuf, on_buffer_done};

/* Channel shifts of the 32-bit shared-memory formats, stored little-endian. */
static int shifts_of(uint32_t format, struct pixels* pixels) {
  /* For example, the cream ff f6 ec in XRGB8888 lies in memory as ec f6 ff and a filler byte; read
     as a little-endian word, its red is at bit 16. */
  switch (format) {
    case WL_SHM_FORMAT_ARGB8888:
    case WL_SHM_FORMAT_XRGB8888:
      pixels->red_shift = 16, pixels->green_shift = 8, pixels->blue_shift = 0;
      return 1;
    case WL_SHM_FORMAT_ABGR8888:
    case WL_SHM_FORMAT_XBGR8888:
      pixels->red_shift = 0, pixels->green_shift = 8, pixels->blue_shift = 16;
      return 1;
    default:
      return 0;
  }
}

int main(int argc, char** argv) {
  struct watch_options options;
  if (!read_watch_options(argc, argv, "wayland_watch", &options)) {
    return 2;
  }

  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "wayland_watch: cannot connect to the compositor\n");
    return 2;
  }
  struct watch w = {0};
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, &w);
  /* The globals are announced before this round trip completes, so the three pointers can be
     checked right after it. */
  wl_display_roundtrip(display);
  if (!w.shm || !w.output || !w.copier) {
    fprintf(stderr, "wayland_watch: the compositor offers no screen copy of an output\n");
    return 2;
  }

  printf("ready\n");
  fflush(stdout);

  const int64_t deadline = now_ns() + options.timeout_ms * 1000000;
  int coloured = 0;
  struct pixels last = {0};
  for (;;) {
    w.described = w.copied = w.failed = 0;
    /* The 0 leaves the pointer cursor out of the frame. */
    w.frame = zwlr_screencopy_manager_v1_capture_output(w.copier, 0, w.output);
    zwlr_screencopy_frame_v1_add_listener(w.frame, &frame_listener, &w);
    while (!w.copied && !w.failed && now_ns() < deadline) {
      wl_display_flush(display);
      struct pollfd readable = {wl_display_get_fd(display), POLLIN, 0};
      /* Fails when events are already queued; they are then dispatched below without polling. Once
         it succeeds, it must be paired with a read or a cancel. */
      if (wl_display_prepare_read(display) == 0) {
        /* An unchanged output may send nothing, so the wait is cut into 50 ms slices to recheck
           the deadline. */
        if (poll(&readable, 1, 50) > 0) {
          wl_display_read_events(display);
        } else {
          wl_display_cancel_read(display);
        }
      }
      /* The callbacks run here, on this thread, and set the flags that the loop tests. */
      if (wl_display_dispatch_pending(display) < 0) {
        fprintf(stderr, "wayland_watch: the compositor went away\n");
        return 2;
      }
    }
    /* Read before the frame is judged, so that assessing it does not delay the reported instant. */
    const int64_t copied_at = now_ns();
    zwlr_screencopy_frame_v1_destroy(w.frame);
    if (w.copied) {
      ++w.copies;
      /* Points into the shared buffer rather than copying it; shifts_of then fills in the three
         zero shifts. */
      last = (struct pixels){w.data, (int)w.width, (int)w.height, (int)w.stride, 0, 0, 0};
      if (!shifts_of(w.format, &last)) {
        fprintf(stderr, "wayland_watch: frames come in format %#x, which it cannot read\n",
                w.format);
        return 2;
      }
      if (report_frame(options.look, &last, copied_at, &coloured)) {
        if (options.shot_path) {
          write_shot(&last, options.shot_path);
        }
        return 0;
      }
    } else if (w.failed) {
      /* Pauses 10 ms so that repeated failures do not spin until the deadline. */
      usleep(10000);
    }
    if (now_ns() > deadline) {
      printf("timeout\n");
      /* data stays null until a first copy succeeds, and then there is no frame to write. */
      if (options.shot_path && last.data) {
        write_shot(&last, options.shot_path);
      }
      return 1;
    }
  }
}
