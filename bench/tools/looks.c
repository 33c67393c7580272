#define _POSIX_C_SOURCE 200809L

#include "looks.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { sample_step = 2 }; /* every second pixel of every second row */

/* The loading page's 1100 x 820 viewport is about 0.9 Mpx of cream; the
 * mascot's head and ears are about 9000 px of brown at 160 x 160; text and the
 * mascot's features give several thousand dark pixels. The companion page
 * (bench/standin.py) is pale blue with a 480 x 120 deep blue band (57 600 px)
 * and a 64 px navy heading. The thresholds sit well under what the painted
 * page gives and well over what a blank or half-styled page gives. */
static const struct look looks[] = {
    {"loading",
     {{0xff, 0xf6, 0xec, 3}, {0xb0, 0x76, 0x4a, 24}, {0x3b, 0x2a, 0x1e, 24}},
     {450000, 3000, 1500}},
    {"companion",
     {{0xdc, 0xee, 0xfb, 3}, {0x1e, 0x5a, 0xa0, 6}, {0x0a, 0x25, 0x40, 24}},
     {450000, 30000, 1500}},
};

const struct look* find_look(const char* name) {
  for (size_t i = 0; i < sizeof looks / sizeof looks[0]; ++i) {
    if (strcmp(looks[i].name, name) == 0) {
      return &looks[i];
    }
  }
  return NULL;
}

static int near(const struct colour* c, int r, int g, int b) {
  return abs(r - c->r) <= c->tolerance && abs(g - c->g) <= c->tolerance &&
         abs(b - c->b) <= c->tolerance;
}

int assess(const struct look* look, const struct pixels* frame) {
  long counts[3] = {0, 0, 0};
  const long weight = (long)sample_step * sample_step;
  for (int y = 0; y < frame->height; y += sample_step) {
    const uint8_t* row = frame->data + (long)y * frame->stride;
    for (int x = 0; x < frame->width; x += sample_step) {
      uint32_t p;
      memcpy(&p, row + (long)x * 4, sizeof p);
      const int r = (int)(p >> frame->red_shift) & 0xff;
      const int g = (int)(p >> frame->green_shift) & 0xff;
      const int b = (int)(p >> frame->blue_shift) & 0xff;
      for (int i = 0; i < 3; ++i) {
        if (near(&look->colours[i], r, g, b)) {
          ++counts[i];
          break;
        }
      }
    }
  }
  int found = counts[0] * weight >= look->thresholds[0] ? shows_colour : 0;
  if (found && counts[1] * weight >= look->thresholds[1] &&
      counts[2] * weight >= look->thresholds[2]) {
    found |= shows_page;
  }
  return found;
}

int report_frame(const struct look* look, const struct pixels* frame, int64_t at, int* coloured) {
  const int found = assess(look, frame);
  if ((found & shows_colour) && !*coloured) {
    *coloured = 1;
    printf("colour %lld\n", (long long)at);
    fflush(stdout);
  }
  if (found & shows_page) {
    printf("paint %lld\n", (long long)at);
    fflush(stdout);
    return 1;
  }
  return 0;
}

int64_t now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

int read_watch_options(int argc, char** argv, const char* program, struct watch_options* options) {
  *options = (struct watch_options){find_look("loading"), 30000, NULL};
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--look") == 0 && i + 1 < argc) {
      const char* name = argv[++i];
      options->look = find_look(name);
      if (!options->look) {
        fprintf(stderr, "%s: no look named %s\n", program, name);
        return 0;
      }
    } else if (strcmp(argv[i], "--timeout-ms") == 0 && i + 1 < argc) {
      options->timeout_ms = strtol(argv[++i], NULL, 10);
    } else if (strcmp(argv[i], "--shot") == 0 && i + 1 < argc) {
      options->shot_path = argv[++i];
    } else {
      fprintf(stderr, "usage: %s [--look loading|companion] [--timeout-ms N] [--shot FILE.ppm]\n",
              program);
      return 0;
    }
  }
  return 1;
}

void write_shot(const struct pixels* frame, const char* path) {
  FILE* out = fopen(path, "wb");
  if (!out) {
    perror(path);
    return;
  }
  fprintf(out, "P6\n%d %d\n255\n", frame->width, frame->height);
  for (int y = 0; y < frame->height; ++y) {
    for (int x = 0; x < frame->width; ++x) {
      uint32_t p;
      memcpy(&p, frame->data + (long)y * frame->stride + (long)x * 4, sizeof p);
      fputc((int)(p >> frame->red_shift) & 0xff, out);
      fputc((int)(p >> frame->green_shift) & 0xff, out);
      fputc((int)(p >> frame->blue_shift) & 0xff, out);
    }
  }
  fclose(out);
}
