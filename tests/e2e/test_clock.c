/* A clock for the end-to-end tests, loaded with LD_PRELOAD in place of the
 * C library's time(): TEST_CLOCK="START STEP" makes the first reading START
 * seconds since 1970 and every later one STEP seconds more (STEP may be
 * negative or 0). TEST_CLOCK_READINGS="R1 R2 ..." (at most 16 numbers) gives
 * the readings one by one instead, the last repeated from then on; it wins
 * over TEST_CLOCK. Without either the clock reads 0. */
#include <stdlib.h>
#include <time.h>

enum { MaxReadings = 16 };

static long long readings[MaxReadings];
static int readingCount;
static long long next;
static long long step;

static void start(void) {
  const char* list = getenv("TEST_CLOCK_READINGS");
  if (list) {
    char* rest = NULL;
    for (const char* at = list; readingCount < MaxReadings; at = rest) {
      const long long reading = strtoll(at, &rest, 10);
      if (rest == at) {
        break;
      }
      readings[readingCount++] = reading;
    }
  }
  const char* setting = getenv("TEST_CLOCK");
  char* rest = NULL;
  next = setting ? strtoll(setting, &rest, 10) : 0;
  step = rest ? strtoll(rest, NULL, 10) : 0;
}

static long long reading(void) {
  static int taken;
  if (readingCount > 0) {
    const int at = taken < readingCount ? taken++ : readingCount - 1;
    return readings[at];
  }
  const long long now = next;
  next += step;
  return now;
}

time_t time(time_t* result) {
  static int started;
  if (!started) {
    start();
    started = 1;
  }
  const time_t now = (time_t)reading();
  if (result) {
    *result = now;
  }
  return now;
}
