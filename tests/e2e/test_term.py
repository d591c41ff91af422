"""plinkor-history on a class's term, every test of it played by the real
drill: who improved, who is falling, who is ready for a bigger bound and who
went up too early; names spelt several ways; a week's practice."""

import calendar
import json
import os
import random
import re
import shutil
import tempfile
from datetime import datetime, timedelta
from pathlib import Path

from described import WORD, class_line
from driver import EXAMPLE_START, ZEROS, input_for
from test_history import HistoryTestCase

DAY = 86400
# Monday 2004-01-05, 00:00 UTC: the term's first day. It lasts 10 weeks,
# and the reports are made as of its last Friday.
TERM_START = calendar.timegm((2004, 1, 5, 0, 0, 0))
AS_OF = "2004-03-12"

# The kinds of pupil.
IMPROVER, DECLINER, STEADY, STRONG, STRUGGLER, QUITTER, MOVER, TOO_EARLY = (
    "improver", "decliner", "steady", "strong steady", "struggler", "quitter",
    "moved up when ready", "moved up too early")

# name, kind, room, weeks played, phases: (bound, sessions, wrong answers at
# the phase's first and last test, the spread around them). A phase of None
# sessions takes those the others leave.
PUPILS = [
    ("Ivy", IMPROVER, 1, 10, [(10, None, 10, 2, (-1, 1))]),
    ("Ian", IMPROVER, 2, 10, [(10, None, 10, 2, (-1, 1))]),
    ("Uma", IMPROVER, 1, 10, [(10, None, 10, 0, (0, 1)), (100, 2, 4, 3, (0, 1))]),
    ("Dora", DECLINER, 2, 10, [(10, None, 3, 9, (-1, 1))]),
    ("Dean", DECLINER, 1, 10, [(10, None, 3, 9, (-1, 1))]),
    ("Sam", STEADY, 2, 10, [(20, None, 5, 5, (-2, 2))]),
    ("Sara", STEADY, 1, 10, [(20, None, 4, 4, (-1, 2))]),
    ("Ada", STRONG, 2, 10, [(10, None, 0, 0, (0, 1))]),
    ("Abe", STRONG, 1, 10, [(20, None, 0, 0, (0, 1))]),
    ("Liam", STRUGGLER, 2, 10, [(10, None, 11, 11, (-1, 1))]),
    ("Lena", STRUGGLER, 1, 10, [(10, None, 11, 11, (-1, 1))]),
    ("Quinn", QUITTER, 2, 6, [(10, None, 5, 5, (-1, 1))]),
    ("Quentin", QUITTER, 1, 7, [(10, None, 5, 5, (-1, 1))]),
    ("Max", MOVER, 2, 10, [(10, None, 0, 0, (0, 1)), (100, 12, 3, 3, (0, 1))]),
    ("Mia", MOVER, 1, 10, [(10, None, 0, 0, (0, 1)), (100, 3, 3, 3, (0, 1))]),
    ("Tom", TOO_EARLY, 2, 10, [(10, None, 3, 3, (-1, 1)), (100, 5, 11, 11, (-1, 1))]),
    # Tia went through 20 on the way, without doing well there.
    ("Tia", TOO_EARLY, 1, 10, [(10, None, 3, 3, (-1, 1)), (20, 3, 6, 6, (0, 0)),
                               (100, 2, 11, 11, (-1, 1))]),
]
KINDS = {name: kind for name, kind, *_ in PUPILS}


# What the report says of each kind of pupil, and of some pupils besides.
# The flags go by name (described.py), the advice by its word.
SETTLED = {"Falling": False, "TooHard": False, "Low": False, "Idle": False}
EXPECTED = {
    IMPROVER: {"improved": True, "growth_bound": 10, **SETTLED},
    DECLINER: {"improved": False, "Falling": True, "growth_bound": 10},
    STEADY: {"improved": False, "advice": None, "growth_bound": 20, **SETTLED},
    STRONG: {"improved": False, "advice": WORD["readyFor"], **SETTLED},
    STRUGGLER: {"improved": False, "Falling": False, "TooHard": False, "Low": True,
                "advice": None},
    QUITTER: {"Idle": True, "TooHard": False},
    MOVER: {"improved": False, "advice": None, **SETTLED},
    TOO_EARLY: {"TooHard": True, "Low": True, "advice": WORD["TooHard"], "advice_bound": 10},
    # The bound after each strong pupil's is the next one the class uses.
    "Ada": {"advice_bound": 20, "growth_bound": 10},
    "Abe": {"advice_bound": 100, "growth_bound": 20},
    # Growth is at the latest bound when it has 8 tests, else at the one before.
    "Uma": {"growth_bound": 10},
    "Max": {"growth_bound": 100},
    "Mia": {"growth_bound": 10},
}


def sessions_of(number, weeks, phases):
    """A pupil's sessions, oldest first: (start, bound, wrong answers per
    test). Each week has 2 or 3 sessions, each of 1 to 3 tests, all drawn
    from a generator seeded with the pupil's number."""
    rng = random.Random(number)
    days = [7 * week + day for week in range(weeks) for day in sorted(
        rng.sample(range(5), rng.choice((2, 3))))]
    fixed = sum(count for _, count, *_ in phases if count is not None)
    counts = [len(days) - fixed if count is None else count for _, count, *_ in phases]
    sizes = [rng.choice((1, 2, 3)) for _ in days]
    sessions, first = [], 0
    for (bound, _, wrong_first, wrong_last, (low, high)), count in zip(phases, counts):
        tests = sum(sizes[first:first + count])
        wrongs = [wrong_first + (wrong_last - wrong_first) * i / max(tests - 1, 1)
                  for i in range(tests)]
        wrongs = [min(20, max(0, round(w) + rng.randint(low, high))) for w in wrongs]
        for day, size in zip(days[first:first + count], sizes[first:first + count]):
            start = TERM_START + day * DAY + 9 * 3600 + 600 * number
            sessions.append((start, bound, [set(rng.sample(range(1, 21), w))
                                            for w in wrongs[:size]]))
            wrongs = wrongs[size:]
        first += count
    return sessions


def read_entries(path):
    """Each records entry of `path`: name, start, elapsed seconds, bound and percent."""
    found = re.findall(
        rb"Test results for (.*):\nEnding time: .*\nStarting time:  (.*)\n"
        rb"Elapsed time:   (-?\d+) seconds\.\n.*\nAddend range \[-?\d+,(\d+)\]\n"
        rb"Results: \d+ right out of 20, grade (\d+)%", Path(path).read_bytes())
    return [(name.decode(), datetime.strptime(start.decode(), "%a %b %d %H:%M:%S %Y"),
             int(elapsed), int(bound), int(percent))
            for name, start, elapsed, bound, percent in found]


def mean(values):
    return sum(values) / len(values)


class Term(HistoryTestCase):
    """A class of 17 pupils over a 10-week term in two rooms, each session one
    plinkor run, every answer typed to the real drill."""

    @classmethod
    def setUpClass(cls):
        cls.folder = Path(tempfile.mkdtemp(prefix="plinkor-term-"))
        cls.files = [cls.folder / f"room{room}.txt" for room in (1, 2)]
        cls.addClassCleanup(shutil.rmtree, cls.folder)
        for room, path in enumerate(cls.files, start=1):
            player = HistoryTestCase()  # plays the term once, before any test
            player.dir = cls.folder
            player.records = cls.folder / "records.txt"
            runs = sorted((start, name.encode(), str(bound).encode(), tests)
                          for number, (name, _, in_room, weeks, phases) in enumerate(PUPILS)
                          if in_room == room
                          for start, bound, tests in sessions_of(number, weeks, phases))
            try:
                for start, name, bound, tests in runs:
                    player.play(name, tests, start=start, bound=bound)
            finally:
                player.doCleanups()
            player.records.rename(path)

    def report(self, *args, note=b""):
        out, err, status = self.history("--json", *args, *map(str, self.files))
        self.assertEqual((err, status), (note, 0))
        return {student["name"]: student for student in json.loads(out)["students"]}

    def played_by_pupil(self):
        """Each pupil's tests as the records files hold them, oldest first:
        (start, elapsed, bound, percent)."""
        pupils = {}
        for path in self.files:
            for name, start, elapsed, bound, percent in read_entries(path):
                pupils.setdefault(name, []).append((start, elapsed, bound, percent))
        return {name: sorted(tests) for name, tests in pupils.items()}

    def test_the_records_hold_the_class_as_planned(self):
        tests = self.played_by_pupil()
        planned = {name: sum(len(tests) for *_, tests in sessions_of(number, weeks, phases))
                   for number, (name, _, _, weeks, phases) in enumerate(PUPILS)}
        self.assertEqual({name: len(played) for name, played in tests.items()}, planned)
        as_of = datetime.strptime(AS_OF, "%Y-%m-%d")
        for name, played in tests.items():
            kind = KINDS[name]
            at = {}
            for _, _, bound, percent in played:
                at.setdefault(bound, []).append(percent)
            latest = at[played[-1][2]]
            with self.subTest(name=name, kind=kind, percents=at):
                idle = (as_of - played[-1][0].replace(hour=0, minute=0, second=0)).days
                if kind == QUITTER:
                    self.assertGreaterEqual(idle, 21)
                else:
                    self.assertLess(idle, 7)
                if kind == IMPROVER:
                    self.assertLessEqual(mean(at[10][:8]), 60)
                    self.assertGreaterEqual(mean(at[10][-8:]), 85)
                if kind == DECLINER:
                    self.assertGreaterEqual(mean(at[10][:8]), 80)
                    self.assertLessEqual(mean(at[10][-8:]), 60)
                if kind == STEADY:
                    self.assertTrue(all(65 <= p <= 90 for p in latest))
                    self.assertLess(abs(mean(latest[:8]) - mean(latest[-8:])), 10)
                if kind == STRONG:
                    self.assertTrue(all(p >= 95 for p in latest))
                if kind == MOVER:
                    self.assertTrue(all(p >= 95 for p in at[10]))
                    self.assertTrue(all(75 <= p <= 90 for p in at[100]))
                if kind == STRUGGLER:
                    self.assertTrue(all(40 <= p <= 50 for p in latest))
                if kind == TOO_EARLY:
                    self.assertGreaterEqual(mean(at[10][-5:]), 80)
                    self.assertGreaterEqual(len(at[100]), 3)
                    self.assertTrue(all(40 <= p <= 55 for p in at[100]))
        # Uma moved up when ready; Max has 8 tests or more at his new bound,
        # Uma and Mia fewer.
        uma = [p for _, _, bound, p in tests["Uma"] if bound == 10]
        self.assertGreaterEqual(sum(p >= 90 for p in uma[-5:]), 4)
        at_100 = {name: sum(t[2] == 100 for t in tests[name]) for name in ("Uma", "Max", "Mia")}
        self.assertTrue(at_100["Uma"] < 8 <= at_100["Max"] and at_100["Mia"] < 8, at_100)
        self.assertLess(mean([p for _, _, b, p in tests["Tia"] if b == 20][-5:]), 80)

    def test_attention_and_the_class_line_count_them(self):
        # Too hard asks for attention; improved does not.
        attention = self.report("--as-of", AS_OF, "--attention")
        flagged = {name for name in KINDS
                   if KINDS[name] in (DECLINER, STRUGGLER, QUITTER, TOO_EARLY)}
        self.assertEqual(set(attention), flagged)
        out, _, _ = self.history("--json", "--as-of", AS_OF, *map(str, self.files))
        improvers = sum(s["improved"] for s in self.report("--as-of", AS_OF).values())
        self.assertEqual(json.loads(out)["class"]["improved"], improvers)
        self.assertGreaterEqual(improvers, 3)

    def test_each_kind_of_pupil_gets_its_figures_flags_and_advice(self):
        students = self.report("--as-of", AS_OF)
        self.assertEqual(set(students), set(KINDS))
        for name, student in students.items():
            kind = KINDS[name]
            got = {**{key: student.get(key, "missing") for key in
                      ("improved", "advice", "advice_bound", "growth_bound")},
                   **{flag: WORD[flag] in student["flags"] for flag in SETTLED}}
            want = EXPECTED[kind] | EXPECTED.get(name, {})
            with self.subTest(name=name, kind=kind):
                self.assertEqual({key: got[key] for key in want}, want)
                growth = student.get("growth")
                if kind in (IMPROVER, DECLINER):
                    self.assertGreaterEqual(growth if kind == IMPROVER else -growth, 15)
                if growth is not None:
                    self.assertEqual(round(growth, 1), growth)  # points, one decimal

    def test_as_of_a_past_day_counts_the_tests_up_to_it(self):
        day = "2004-02-06"
        as_of = datetime.strptime(day, "%Y-%m-%d") + timedelta(days=1)
        played_by_pupil = self.played_by_pupil()
        later = sum(start >= as_of for played in played_by_pupil.values() for start, *_ in played)
        self.assertGreater(later, 0)
        students = self.report("--as-of", day, note=b"plinkor-history: left out %d tests started "
                                                    b"after %s (--as-of)\n" % (later, day.encode()))
        for name, played in played_by_pupil.items():
            starts = [start for start, *_ in played if start < as_of]
            with self.subTest(name=name):
                self.assertEqual((students[name]["tests"], students[name]["last_day"]),
                                 (len(starts), max(starts).strftime("%Y-%m-%d")))


class Spellings(HistoryTestCase):
    """Emma, playing in two rooms under three spellings: EMMA in most tests,
    Emma in the latest, each room's first test under another."""
    ROOMS = {"a.txt": [(b"Emma", 0, 1), (b"EMMA", 2, 2), (b"Emma", 5, 1)],
             "b.txt": [(b" Emma", 1, 1), (b"EMMA", 3, 2), (b"Zoe", 3, 1)]}

    def setUp(self):
        super().setUp()
        for room, runs in self.ROOMS.items():
            for name, day, tests in runs:
                self.play_zeros(name, b"10", EXAMPLE_START + day * DAY, tests=tests)
            self.records.rename(self.dir / room)

    def students(self, *args, files=("a.txt", "b.txt")):
        out, err, status = self.history("--json", *args, *files)
        self.assertEqual((err, status), (b"", 0))
        document = json.loads(out)
        return {s["name"]: s for s in document["students"]}, document["not_on_roster"]

    def test_spellings_alike_are_one_student_named_as_most_tests_spell_it(self):
        for files in (("a.txt", "b.txt"), ("b.txt", "a.txt")):
            with self.subTest(files=files):
                students, _ = self.students(files=files)
                self.assertEqual({name: s["tests"] for name, s in students.items()},
                                 {"EMMA": 7, "Zoe": 1})
        students, _ = self.students("--exact-names")
        self.assertEqual({name: s["tests"] for name, s in students.items()},
                         {"Emma": 2, "EMMA": 4, " Emma": 1, "Zoe": 1})

    def test_a_roster_with_a_byte_order_mark_and_crlf_names_its_pupils(self):
        (self.dir / "roster.txt").write_bytes("\ufeffemma\r\nZoe\r\n".encode())
        students, not_on_roster = self.students("--roster", "roster.txt")
        self.assertEqual({name: (s["tests"], WORD["NoTests"] in s["flags"])
                          for name, s in students.items()},
                         {"emma": (7, False), "Zoe": (1, False)})
        self.assertEqual(not_on_roster, [])

    def test_one_players_report_names_them_as_the_table_does(self):
        (self.dir / "roster.txt").write_bytes(b"emma\nZoe\n")
        for roster in ((), ("--roster", "roster.txt")):
            students, _ = self.students(*roster)
            for typed in ("emma", "EMMA", " Emma", "ZOE"):
                name = next(n for n in students if n.casefold() == typed.strip().casefold())
                with self.subTest(roster=roster, typed=typed):
                    out, err, status = self.history("--player", typed, *roster, "a.txt", "b.txt")
                    self.assertEqual((err, status), (b"", 0))
                    self.assertEqual(out.splitlines()[0], b"%s at bound 10: %d test%s" % (
                        name.encode(), students[name]["tests"],
                        b"" if students[name]["tests"] == 1 else b"s"))
                    page, _, _ = self.history("--html", "--player", typed, *roster, "a.txt",
                                              "b.txt")
                    title = re.search(rb"<title>Progress of (.*) in plinkor</title>", page)
                    self.assertEqual(title[1], name.encode())


class PracticeWeek(HistoryTestCase):
    """The days and minutes practised in the 7 days to the as-of day, counted
    from each test's start and its elapsed time, at most 15 minutes a test."""
    AS_OF = "2004-03-12"
    RUNS = [  # player, start (UTC), elapsed seconds
        (b"Ada", (2004, 3, 5, 23, 59, 0), 120),  # started the day before the 7
        (b"Ada", (2004, 3, 6, 8, 0, 0), 1000),   # counts 900
        (b"Ada", (2004, 3, 6, 8, 30, 0), 61),
        (b"Ada", (2004, 3, 9, 17, 0, 0), 29),
        (b"Ada", (2004, 3, 12, 12, 0, 0), -30),  # a clock set back: counts 0
        (b"Ada", (2004, 3, 13, 9, 0, 0), 200),   # after the as-of day
        (b"Bo", (2004, 3, 1, 9, 0, 0), 300),
    ]

    def setUp(self):
        super().setUp()
        for name, start, elapsed in self.RUNS:
            start = calendar.timegm(start)
            self.run_piped(input_for([ZEROS], name=name, bound=b"10"),
                           clock=[start - 10, start, start + elapsed])

    def counted_week(self):
        """Each player's days and minutes in the week, from the records file."""
        last = datetime.strptime(self.AS_OF, "%Y-%m-%d").date()
        days, seconds = {}, {}
        for name, start, elapsed, _, _ in read_entries(self.records):
            days.setdefault(name, set())
            seconds.setdefault(name, 0)
            if timedelta(0) <= last - start.date() < timedelta(days=7):
                days[name].add(start.date())
                seconds[name] += min(max(elapsed, 0), 900)
        return {name: (len(days[name]), (seconds[name] + 30) // 60) for name in days}

    def report(self, *args):
        out, _, status = self.history("--json", "--as-of", self.AS_OF, *args)
        self.assertEqual(status, 0)
        return {s["name"]: s for s in json.loads(out)["students"]}

    def test_week_days_and_minutes_are_those_the_records_give(self):
        counted = self.counted_week()
        # 990 s: 16.5 minutes, a half that rounds up.
        self.assertEqual(counted, {"Ada": (3, 17), "Bo": (0, 0)})
        students = self.report()
        self.assertEqual({name: tuple(s.get(key, "missing")
                                      for key in ("week_days", "week_minutes", "met_goal"))
                          for name, s in students.items()},
                         {name: (*week, None) for name, week in counted.items()})

    def test_a_goal_is_met_with_enough_days_and_minutes(self):
        days, minutes = self.counted_week()["Ada"]
        for goal, met in [(f"{days}", True), (f"{days + 1}", False),
                          (f"{days},{minutes}", True), (f"{days},{minutes + 1}", False)]:
            with self.subTest(goal=goal):
                students = self.report("--goal", goal)
                self.assertEqual((students["Ada"]["met_goal"], students["Bo"]["met_goal"]),
                                 (met, False))
                out, _, _ = self.history("--json", "--as-of", self.AS_OF, "--goal", goal)
                self.assertEqual(json.loads(out)["class"]["met_goal"], 1 if met else 0)

    def test_the_goal_names_whom_it_sets_apart_and_the_week_shows_where_rows_fit(self):
        args = ("--as-of", self.AS_OF, "--goal", "3")
        env = {key: value for key, value in os.environ.items() if key != "COLUMNS"}
        piped, _, status = self.history(*args, env=env)  # into a pipe: every column
        self.assertEqual(status, 0)
        shown = self.on_terminal(*args, columns=80).replace(b"\r\n", b"\n")
        # The rows are short: the terminal's table has the pipe's columns.
        self.assertEqual(shown.splitlines()[0], piped.splitlines()[0])
        self.assertTrue(all(len(line) <= 80 for line in shown.splitlines()), shown)
        # Ada met it, Bo did not: of one each, the one to act on is named.
        document = json.loads(self.history("--json", *args)[0])["class"]
        said = class_line(document, self.AS_OF, names=", all but Bo")[-1].encode()
        self.assertIn(b"; 1 met", said)
        self.assertIn(said, shown)
        page, _, _ = self.history("--html", *args)
        self.assertIn(said.replace(b"'", b"&#39;") + b"</p>", page)
