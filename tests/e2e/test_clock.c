/* A clock for the end-to-end tests, loaded with LD_PRELOAD in place of the
 * C library's time(): TEST_CLOCK="START STEP" makes the first reading START
 * seconds since 1970 and every later one STEP seconds more (STEP may be
 * negative or 0). Without TEST_CLOCK it reads 0. */
#include <stdlib.h>
#include <time.h>

time_t time(time_t* result) {
  static long long next;
  static long long step;
  static int started;
  if (!started) {
    const char* setting = getenv("TEST_CLOCK");
    char* rest = NULL;
    next = setting ? strtoll(setting, &rest, 10) : 0;
    step = rest ? strtoll(rest, NULL, 10) : 0;
    started = 1;
  }
  const time_t now = (time_t)next;
  next += step;
  if (result) {
    *result = now;
  }
  return now;
}
