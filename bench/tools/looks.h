/* The pages the watchers look for on screen, and how a frame is judged. */
#pragma once

#include <stdint.h>

struct colour {
  int r, g, b, tolerance;
};

/* A page is taken as painted when its three colours each cover at least so
 * many screen pixels (estimated from the samples); its first colour, the
 * background, alone over its threshold is the first frame in its colour. */
struct look {
  const char* name;
  struct colour colours[3];
  long thresholds[3];
};

/* A frame of 32-bit pixels, in rows of `stride` bytes, each channel at its
 * shift. */
struct pixels {
  const uint8_t* data;
  int width, height, stride;
  int red_shift, green_shift, blue_shift;
};

enum { shows_colour = 1, shows_page = 2 };

/* NULL when no look has that name. */
const struct look* find_look(const char* name);
/* shows_colour, shows_page, both or neither. */
int assess(const struct look* look, const struct pixels* frame);
/* Judges a frame taken at `at` and prints what it shows, as the bench reads
 * it: "colour AT" the first time the page's colour shows (`*coloured`
 * remembers it), "paint AT" once the page does. True once the page shows. */
int report_frame(const struct look* look, const struct pixels* frame, int64_t at, int* coloured);
int64_t now_ns(void);

/* What both watchers are told on their command line. */
struct watch_options {
  const struct look* look;
  long timeout_ms;
  const char* shot_path; /* NULL for no shot */
};
/* Reads `program`'s command line: the loading page's look and 30 s unless it
 * says otherwise. False, having said why on the standard error, when it is
 * not understood. */
int read_watch_options(int argc, char** argv, const char* program, struct watch_options* options);
/* Writes the frame to `path` as a binary PPM, to see what a watcher saw. */
void write_shot(const struct pixels* frame, const char* path);
