/* Writes a school district's records, as plinkor writes them, for
 * bench/district:
 *
 *     district_gen DIR TESTS ROOMS [COPY_ROOM]
 *
 * DIR/room-NNN/records.txt for ROOMS classroom folders, TESTS tests in all.
 * A room has 100 pupils in four lessons of 25; each pupil's name is theirs
 * alone in the district. A pupil takes up to 5 tests a school day, on school
 * days spread over the year from Mon Sep 02 2024 (180 days, weekdays without
 * the holidays); the room's file holds them in the order they ended, as
 * plinkor appends them. With COPY_ROOM, that room also gets
 * "records (conflicted copy).txt": the file as it was a third into the
 * year (after its first day on a short year), which then went on with the
 * last lesson's tests (they no longer reach records.txt). Every figure is made from a fixed seed.
 *
 *     district_gen --more MORE DIR TESTS ROOMS ROOM...
 *
 * makes the same district's rooms ROOM... again without writing them, and
 * writes DIR/more-NNN.txt for each: MORE tests its pupils take after the
 * year, on the weekdays that follow its last school day, as plinkor would
 * append them to that room's records.txt.
 */
#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#define PUPILS 100
#define LESSONS 4
#define SCHOOL_DAYS 180
#define MOST_A_DAY 5
#define PROBLEMS 20
#define YEAR_START 1725235200L /* Mon Sep 02 00:00:00 2024 UTC */
#define DAY 86400L

static const char* const HEADER =
    "-------- plinkor.exe freeware from quillfen.example.org---------\n";
static const char* const FIRST[] = {
    "Ada",   "Ben",   "Chloé",  "Dev",    "Elif",  "Finn",  "Greta",  "Hugo",  "Ines",  "Jonas",
    "Kai",   "Lena",  "Mia",    "Noah",   "Olga",  "Priya", "Quinn",  "Rosa",  "Sami",  "Tess",
    "Umar",  "Vera",  "Wen",    "Xavier", "Yusuf", "Zoë",   "Aiko",   "Bram",  "Cleo",  "Dario",
    "Emma",  "Felix", "Gus",    "Hana",   "Ivo",   "Jade",  "Karim",  "Luca",  "Maja",  "Nils",
    "Omar",  "Pia",   "Rafael", "Sofia",  "Theo",  "Una",   "Viktor", "Willa", "Yara",  "Zeno",
    "Amara", "Bodhi", "Cyrus",  "Dalia",  "Ezra",  "Freya", "Gideon", "Hedda", "Idris", "Juno"};
static const char* const SUR1[] = {"Ber", "Hal",  "Mor", "Lin", "Kas",  "Vel",
                                   "Dor", "Sten", "Ar",  "Tam", "Quel", "Fen"};
static const char* const SUR2[] = {"an", "ov", "el", "is", "ek", "und", "ar", "im", "ot", "ay"};
static const char* const SUR3[] = {"sen", "son", "berg", "ski",    "ez",
                                   "ova", "ley", "ton",  "dottir", "ini"};
#define COUNT(a) (sizeof(a) / sizeof((a)[0]))
#define NAME_KINDS (COUNT(FIRST) * COUNT(SUR1) * COUNT(SUR2) * COUNT(SUR3))
/* Coprime to NAME_KINDS (72,000 = 2^6 3^2 5^3): neighbouring pupils get
 * names far apart. */
#define NAME_STRIDE 48271u

static const char* const WEEKDAYS = "ThuFriSatSunMonTueWed"; /* from Jan 01 1970 */
static const char* const MONTHS = "JanFebMarAprMayJunJulAugSepOctNovDec";
static const int BOUNDS[] = {5, 10, 12, 20, 50, 100};

/* ---- random figures: splitmix64, one stream per room ------------------- */

static uint64_t next_random(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

static double uniform(uint64_t* state) { return (next_random(state) >> 11) * 0x1.0p-53; }

static long below(uint64_t* state, long n) { return (long)(uniform(state) * n); }

static double gauss(uint64_t* state, double mean, double deviation) {
  const double u = 1.0 - uniform(state);
  const double v = uniform(state);
  return mean + deviation * sqrt(-2.0 * log(u)) * cos(6.283185307179586 * v);
}

/* ---- the school year --------------------------------------------------- */

static long school_days[SCHOOL_DAYS]; /* midnight of each, seconds */

/* Weekdays from Sep 02 2024 without the winter (Dec 23 to Jan 03), February
 * (Feb 17 to 21) and spring (Apr 14 to 25) holidays. */
static void plan_year(void) {
  const long holidays[][2] = {{112, 124}, {168, 173}, {224, 236}}; /* days after Sep 02 */
  int found = 0;
  for (long day = 0; found < SCHOOL_DAYS; ++day) {
    int off = (day % 7) >= 5; /* Sep 02 2024 is a Monday */
    for (size_t h = 0; h < COUNT(holidays); ++h) {
      off |= day >= holidays[h][0] && day < holidays[h][1];
    }
    if (!off) {
      school_days[found++] = YEAR_START + day * DAY;
    }
  }
}

/* ---- writing an entry -------------------------------------------------- */

typedef struct {
  char* at;
} Out;

static void put(Out* out, const char* text) {
  const size_t length = strlen(text);
  memcpy(out->at, text, length);
  out->at += length;
}

static void put_int(Out* out, long value) {
  char digits[24];
  int n = 0;
  const int negative = value < 0;
  unsigned long rest = negative ? 0ul - (unsigned long)value : (unsigned long)value;
  do {
    digits[n++] = (char)('0' + rest % 10);
    rest /= 10;
  } while (rest);
  if (negative) {
    *out->at++ = '-';
  }
  while (n) {
    *out->at++ = digits[--n];
  }
}

static void put_two(Out* out, int value) {
  *out->at++ = (char)('0' + value / 10);
  *out->at++ = (char)('0' + value % 10);
}

/* "Mon Sep 02 08:00:00 2024\n", in UTC (days to a civil date after Howard
 * Hinnant's algorithm). */
static void put_time(Out* out, long seconds) {
  const long days = seconds / DAY;
  const long in_day = seconds % DAY;
  const long z = days + 719468;
  const long era = z / 146097;
  const long of_era = z - era * 146097;
  const long year_of_era = (of_era - of_era / 1460 + of_era / 36524 - of_era / 146096) / 365;
  const long day_of_year = of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const long mp = (5 * day_of_year + 2) / 153;
  const int day = (int)(day_of_year - (153 * mp + 2) / 5 + 1);
  const int month = (int)(mp < 10 ? mp + 3 : mp - 9);
  const long year = year_of_era + era * 400 + (month <= 2);
  memcpy(out->at, WEEKDAYS + 3 * (days % 7), 3);
  out->at[3] = ' ';
  memcpy(out->at + 4, MONTHS + 3 * (month - 1), 3);
  out->at[7] = ' ';
  out->at += 8;
  put_two(out, day);
  *out->at++ = ' ';
  put_two(out, (int)(in_day / 3600));
  *out->at++ = ':';
  put_two(out, (int)(in_day / 60 % 60));
  *out->at++ = ':';
  put_two(out, (int)(in_day % 60));
  *out->at++ = ' ';
  put_int(out, year);
  *out->at++ = '\n';
}

static const char* grade_for(int percent) {
  static const int least[] = {98, 90, 88, 80, 78, 70, 68, 60};
  static const char* const text[] = {"A+", "A", "B+", "B", "C+", "C", "D+", "D"};
  for (size_t g = 0; g < COUNT(least); ++g) {
    if (percent >= least[g]) {
      return text[g];
    }
  }
  return "F";
}

typedef struct {
  long start;
  long elapsed;
  int bound;
  int right;
  int pupil;
} Test;

static void put_entry(Out* out, const char* name, const Test* test) {
  const int percent = test->right * 100 / PROBLEMS;
  put(out, HEADER);
  put(out, "Test results for ");
  put(out, name);
  put(out, ":\nEnding time:    ");
  put_time(out, test->start + test->elapsed);
  put(out, "Starting time:  ");
  put_time(out, test->start);
  put(out, "Elapsed time:   ");
  put_int(out, test->elapsed);
  put(out, " seconds.\n20 problems, add/subtract whole numbers\nAddend range [");
  put_int(out, -test->bound);
  put(out, ",");
  put_int(out, test->bound);
  put(out, "]\nResults: ");
  put_int(out, test->right);
  put(out, " right out of 20, grade ");
  put_int(out, percent);
  put(out, "% / ");
  put(out, grade_for(percent));
  put(out, "\nTime/performance rating: ");
  put_int(out, test->right * percent / (test->elapsed > 0 ? test->elapsed : 1));
  put(out, "\n");
}

/* ---- a room ------------------------------------------------------------ */

typedef struct {
  char name[64];
  double skill;  /* right answers at the start of the year */
  double growth; /* right answers gained over the year */
  int bound;     /* the bound they mostly take */
  long left;     /* tests still to take */
} Pupil;

static void name_pupil(Pupil* pupil, unsigned long number) {
  const unsigned long kind = number * NAME_STRIDE % NAME_KINDS;
  const unsigned long round = number / NAME_KINDS;
  unsigned long rest = kind / COUNT(FIRST);
  const char* last3 = SUR3[rest % COUNT(SUR3)];
  rest /= COUNT(SUR3);
  const char* last2 = SUR2[rest % COUNT(SUR2)];
  const char* last1 = SUR1[rest / COUNT(SUR2)];
  if (round == 0) {
    snprintf(pupil->name, sizeof pupil->name, "%s %s%s%s", FIRST[kind % COUNT(FIRST)], last1, last2,
             last3);
  } else {
    snprintf(pupil->name, sizeof pupil->name, "%s %c. %s%s%s", FIRST[kind % COUNT(FIRST)],
             (int)('A' + round - 1), last1, last2, last3);
  }
}

static int by_end(const void* a, const void* b) {
  const Test* x = a;
  const Test* y = b;
  const long ex = x->start + x->elapsed;
  const long ey = y->start + y->elapsed;
  return ex != ey ? (ex > ey) - (ex < ey) : x->pupil - y->pupil;
}

/* The tests a pupil takes on one day, from `at` on. */
static int take_tests(Pupil* pupil, int number, long at, double year_part, int a_day,
                      uint64_t* random, Test* tests) {
  int made = 0;
  for (; made < a_day && pupil->left > 0; ++made, --pupil->left) {
    Test* test = &tests[made];
    if (uniform(random) < 0.03) {
      pupil->bound = BOUNDS[below(random, COUNT(BOUNDS))];
    }
    test->bound = uniform(random) < 0.85 ? pupil->bound : BOUNDS[below(random, COUNT(BOUNDS))];
    const double level = pupil->skill + pupil->growth * year_part - test->bound / 50.0;
    const long right = lround(gauss(random, level, 2.5));
    test->right = right < 0 ? 0 : right > PROBLEMS ? PROBLEMS : (int)right;
    const long elapsed = lround(gauss(random, 45 + test->bound, 15));
    test->elapsed = elapsed < 5 ? 5 : elapsed;
    test->start = at;
    test->pupil = number;
    at += test->elapsed + 5 + below(random, 40);
  }
  return made;
}

typedef struct {
  FILE* file;
  FILE* copy;
  int copy_from_day; /* the first day whose last lesson goes to the copy */
} RoomFiles;

static void write_day(RoomFiles* files, Pupil* pupils, Test* tests, int count, int day,
                      char* buffer) {
  Out out = {buffer};
  Out copied = {buffer + (size_t)count * 1024};
  qsort(tests, (size_t)count, sizeof *tests, by_end);
  for (int t = 0; t < count; ++t) {
    const int last_lesson = tests[t].pupil >= PUPILS - PUPILS / LESSONS;
    if (files->copy && day >= files->copy_from_day && last_lesson) {
      put_entry(&copied, pupils[tests[t].pupil].name, &tests[t]);
    } else {
      put_entry(&out, pupils[tests[t].pupil].name, &tests[t]);
    }
  }
  const size_t length = (size_t)(out.at - buffer);
  fwrite(buffer, 1, length, files->file);
  if (files->copy && day < files->copy_from_day) {
    fwrite(buffer, 1, length, files->copy);
  }
  if (files->copy) {
    const char* copy_start = buffer + (size_t)count * 1024;
    fwrite(copy_start, 1, (size_t)(copied.at - copy_start), files->copy);
  }
}

/* The midnight of the `day`th weekday after the year's last school day. */
static long day_after_year(int day) {
  long midnight = school_days[SCHOOL_DAYS - 1];
  for (int found = -1; found < day;) {
    midnight += DAY;
    const long weekday = (midnight / DAY + 3) % 7; /* Monday 0 */
    found += weekday < 5;
  }
  return midnight;
}

static FILE* open_file(const char* folder, const char* name) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", folder, name);
  FILE* file = fopen(path, "w");
  if (!file) {
    perror(path);
    exit(1);
  }
  setvbuf(file, NULL, _IOFBF, 1 << 20);
  return file;
}

static void close_file(FILE* file) {
  if (file && fclose(file) != 0) {
    perror("writing the records");
    exit(1);
  }
}

static void write_days(RoomFiles* files, Pupil* pupils, long lesson_hour, int first_day, int days,
                       int year_days, int a_day, uint64_t* random, Test* day_tests, char* buffer) {
  for (int d = first_day; d < first_day + days; ++d) {
    const long midnight = d < year_days ? school_days[(long)d * SCHOOL_DAYS / year_days]
                                        : day_after_year(d - year_days);
    const double year_part = (double)d / year_days;
    int count = 0;
    for (int p = 0; p < PUPILS; ++p) {
      const long lesson = lesson_hour + (p / (PUPILS / LESSONS)) * 5400;
      count += take_tests(&pupils[p], p, midnight + lesson + below(random, 180), year_part, a_day,
                          random, day_tests + count);
    }
    write_day(files, pupils, day_tests, count, d, buffer);
  }
}

static void give_tests(Pupil* pupils, long tests) {
  for (int p = 0; p < PUPILS; ++p) {
    pupils[p].left = tests / PUPILS + (p < tests % PUPILS);
  }
}

/* The room's year in DIR/room-NNN/, or with `more` (the continuation's file)
 * the year to nowhere and `more_tests` tests after it to `more`. */
static void write_room(const char* dir, int room, long tests, int with_copy, FILE* more,
                       long more_tests) {
  uint64_t random = 0x5EED0000ull + (uint64_t)room * 0x100000001B3ull;
  Pupil pupils[PUPILS];
  for (int p = 0; p < PUPILS; ++p) {
    name_pupil(&pupils[p], (unsigned long)room * PUPILS + (unsigned long)p);
    pupils[p].skill = 8 + uniform(&random) * 11.5;
    pupils[p].growth = gauss(&random, 1.5, 1.5);
    pupils[p].bound = BOUNDS[below(&random, COUNT(BOUNDS))];
  }
  give_tests(pupils, tests);
  const long most = pupils[0].left;
  const int a_day = most > (long)SCHOOL_DAYS * MOST_A_DAY
                        ? (int)((most + SCHOOL_DAYS - 1) / SCHOOL_DAYS)
                        : MOST_A_DAY;
  const int days = (int)((most + a_day - 1) / a_day);
  char folder[4096];
  snprintf(folder, sizeof folder, "%s/room-%03d", dir, room);
  if (!more && mkdir(folder, 0755) != 0 && errno != EEXIST) {
    perror(folder);
    exit(1);
  }
  RoomFiles files = {more ? open_file("/dev", "null") : open_file(folder, "records.txt"),
                     with_copy ? open_file(folder, "records (conflicted copy).txt") : NULL,
                     days >= 6 ? days / 3 : 1};
  Test* day_tests = malloc(sizeof(Test) * PUPILS * (size_t)a_day);
  char* buffer = malloc((size_t)PUPILS * (size_t)a_day * 1024 * 2);
  if (!day_tests || !buffer) {
    fputs("out of memory\n", stderr);
    exit(1);
  }
  const long lesson_hour = 8 * 3600 + (room % 6) * 600; /* rooms start 10 minutes apart */
  write_days(&files, pupils, lesson_hour, 0, days, days, a_day, &random, day_tests, buffer);
  if (more) {
    give_tests(pupils, more_tests);
    RoomFiles after = {more, NULL, 0};
    const int more_days = (int)((pupils[0].left + a_day - 1) / a_day);
    write_days(&after, pupils, lesson_hour, days, more_days, days, a_day, &random, day_tests,
               buffer);
  }
  free(buffer);
  free(day_tests);
  close_file(files.file);
  close_file(files.copy);
}

static void check_sizes(long tests, int rooms) {
  if (tests < 1 || rooms < 1 || (unsigned long)rooms * PUPILS > NAME_KINDS * 27) {
    fputs("district_gen: TESTS and ROOMS must be positive, ROOMS at most 19,440\n", stderr);
    exit(2);
  }
}

static long room_tests(long tests, int rooms, int room) {
  return tests / rooms + (room < tests % rooms);
}

/* district_gen --more MORE DIR TESTS ROOMS ROOM... */
static int write_more(int argc, char** argv) {
  const long more_tests = atol(argv[2]);
  const long tests = atol(argv[4]);
  const int rooms = atoi(argv[5]);
  check_sizes(tests, rooms);
  for (int at = 6; at < argc; ++at) {
    const int room = atoi(argv[at]);
    if (room < 0 || room >= rooms || more_tests < 1) {
      fputs("district_gen: each ROOM from 0 to ROOMS - 1, MORE positive\n", stderr);
      return 2;
    }
    char name[64];
    snprintf(name, sizeof name, "more-%03d.txt", room);
    FILE* more = open_file(argv[3], name);
    write_room(argv[3], room, room_tests(tests, rooms, room), 0, more, more_tests);
    close_file(more);
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 7 && strcmp(argv[1], "--more") == 0) {
    plan_year();
    return write_more(argc, argv);
  }
  if (argc < 4 || argc > 5) {
    fputs(
        "usage: district_gen DIR TESTS ROOMS [COPY_ROOM]\n"
        "       district_gen --more MORE DIR TESTS ROOMS ROOM...\n",
        stderr);
    return 2;
  }
  const long tests = atol(argv[2]);
  const int rooms = atoi(argv[3]);
  const int copy_room = argc == 5 ? atoi(argv[4]) : -1;
  check_sizes(tests, rooms);
  plan_year();
  for (int room = 0; room < rooms; ++room) {
    write_room(argv[1], room, room_tests(tests, rooms, room), room == copy_room, NULL, 0);
  }
  return 0;
}
