"""plinkor-history on records written by real plinkor runs, on several files
and on damaged ones."""

import csv
import fcntl
import io
import json
import os
import re
import resource
import select
import signal
import struct
import subprocess
import sys
import termios
import time
import unicodedata

from described import WORD, class_json, class_line, json_key
from driver import AGAIN_PROMPT, EXAMPLE_START, ZEROS, DrillTestCase, input_for

HISTORY = os.environ.get("PLINKOR_HISTORY", "")

# Who played, with the problems each test got wrong.
PLAYERS = [
    (b"Ada", [set(), {1, 2, 3, 4}, {5}]),
    (b'Bo, the "best"', [set(range(1, 21))]),
    (b"C\xc3\xa9 %s \\", [{7}, {7, 8}]),
]

# Runs glibc's own getopt_long, printing its errors, on the arguments after
# the first; the first is the long options, "since=" for one that takes a value.
GLIBC_GETOPT_LONG = r"""
import ctypes, sys
class Option(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("has_arg", ctypes.c_int),
                ("flag", ctypes.c_void_p), ("val", ctypes.c_int)]
names = sys.argv[1].split(",")
options = (Option * (len(names) + 1))(*[Option(name.rstrip("=").encode(), name.endswith("="),
                                              None, 256 + i) for i, name in enumerate(names)])
args = [b"plinkor-history"] + [arg.encode() for arg in sys.argv[2:]]
argv = (ctypes.c_char_p * (len(args) + 1))(*args, None)
ctypes.CDLL(None).getopt_long(len(args), argv, b"p:iho:", options, None)
"""

CSV_HEADER = ["player", "start", "end", "elapsed_seconds", "bound", "right", "percent", "grade",
              "score", "student"]


def read_terminal(main, proc, seconds=10):
    """Everything a program writes to the pseudo-terminal `main` until it ends."""
    output = b""
    deadline = time.monotonic() + seconds
    while proc.poll() is None or select.select([main], [], [], 0)[0]:
        if time.monotonic() > deadline:
            proc.kill()
            raise AssertionError("no end")
        if select.select([main], [], [], 0.1)[0]:
            try:
                output += os.read(main, 4096)
            except OSError:
                break
    proc.wait()
    return output


class HistoryTestCase(DrillTestCase):
    def setUp(self):
        super().setUp()
        self.assertTrue(HISTORY, "PLINKOR_HISTORY must name the built program")

    def play(self, name, tests, start, bound=b"10"):
        """One plinkor run: `tests` lists, per test, the problems answered
        wrong. The clock moves 30 seconds at every reading."""
        talk = self.dialogue(clock=(start, 30))
        talk.start(name, bound)
        for number, wrong in enumerate(tests, start=1):
            talk.answer_test(wrong=wrong)
            talk.expect(AGAIN_PROMPT)
            talk.send(b"y" if number < len(tests) else b"n")
        _, status = talk.close()
        self.assertEqual(status, 0)

    def play_everyone(self):
        for number, (name, tests) in enumerate(PLAYERS):
            self.play(name, tests, start=EXAMPLE_START + 3600 * number)

    def play_zeros(self, name, bound, start, tests=1):
        """A quick piped run answering 0 to every problem."""
        self.run_piped(input_for([ZEROS] * tests, name=name, bound=bound,
                                 again=[b"y"] * (tests - 1) + [b"n"]), clock=(start, 30))

    def history(self, *args, env=None, **streams):
        streams = {"stdout": subprocess.PIPE, "stderr": subprocess.PIPE, **streams}
        done = subprocess.run([HISTORY, *args], cwd=self.dir, timeout=60, env=env, check=False,
                              **streams)
        return done.stdout, done.stderr, done.returncode

    def on_terminal(self, *args, columns=80):
        main, secondary = os.openpty()
        fcntl.ioctl(secondary, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        env = dict(os.environ, LC_ALL="C.UTF-8")
        proc = subprocess.Popen([HISTORY, *args], cwd=self.dir, stdout=secondary, env=env)
        os.close(secondary)
        self.addCleanup(os.close, main)
        output = read_terminal(main, proc)
        self.assertEqual(proc.returncode, 0)
        return output

    def csv_rows(self, *args):
        out, err, status = self.history("--csv", *args)
        self.assertEqual((err, status), (b"", 0))
        rows = list(csv.reader(io.StringIO(out.decode("utf-8", "surrogateescape"), newline="")))
        self.assertEqual(rows[0], CSV_HEADER)
        return rows[1:]


class Reports(HistoryTestCase):
    def test_bounds_gives_one_row_per_player_and_bound_within_80_columns(self):
        self.play_everyone()
        self.play(b"Ada", [set()], start=EXAMPLE_START + 86400 * 3, bound=b"100000")
        out, err, status = self.history("--bounds",
                                        env=dict(os.environ, LC_ALL="C", COLUMNS="80"))
        self.assertEqual((err, status), (b"", 0))
        lines = out.splitlines()
        self.assertEqual(len(lines), 6, out)
        self.assertTrue(all(len(line) <= 80 for line in lines), out)
        self.assertRegex(lines[1], rb"^player +bound tests last test +best +avg +best +last ")
        # 3 tests of 100, 80 and 95 percent, 30 s each: scores 66, 42 and 60.
        self.assertRegex(lines[2], rb"^Ada +10 +3 2004-03-02 +100 +91\.7 +66 +60 #\+\*$")
        self.assertRegex(lines[3], rb"^Ada +100000 +1 2004-03-05 +100 +100\.0 +66 +66 #$")
        self.assertRegex(lines[4], rb'^Bo, t\.\.\.est" +10 +1 .* +0 +0\.0 +0 +0 _$')
        # In the C locale, the name's bytes above 127 and its backslash are escaped.
        self.assertRegex(lines[5], rb"^C\\xc3\.\.\.s \\\\ +10 +2 .* +95 +92\.5 ")

    def test_player_lists_their_tests_oldest_first(self):
        self.play_everyone()
        out, _, status = self.history("--player", "Ada")
        self.assertEqual(status, 0)
        lines = out.splitlines()
        self.assertEqual(lines[0], b"Ada at bound 10: 3 tests")
        self.assertTrue(all(len(line) <= 80 for line in lines), out)
        for number, (row, right, percent) in enumerate(
                zip(lines[2:], (20, 16, 19), (100, 80, 95)), start=1):
            self.assertRegex(row, rb"^ +%d  2004-03-02 \d\d:\d\d:\d\d +30 +%d/20 +%d " %
                             (number, right, percent))
        out, err, status = self.history("--player", "Nobody")
        self.assertEqual((out, err, status), (b"No finished tests for player Nobody.\n", b"", 0))

    def test_names_alike_but_for_case_and_blanks_are_one_student_unless_kept_apart(self):
        for number, name in enumerate([b"Ben", b"Ben ", b" BEN", b"ben"]):
            self.play_zeros(name, b"3", EXAMPLE_START + 600 * number)
        for args in ((), ("--ignore-case",)):
            out, _, _ = self.history("--bounds", *args)
            self.assertEqual(len(out.splitlines()), 3, out)
            # "Ben" twice (once with a blank after it): the spelling used most.
            self.assertRegex(out.splitlines()[2], rb"^Ben +3 +4 ")
        out, _, _ = self.history("--bounds", "--exact-names")
        self.assertEqual([line.split(b"  ")[0] for line in out.splitlines()[2:]],
                         [b'" BEN"', b"Ben", b'"Ben "', b"ben"])
        out, _, _ = self.history("--player", "BEN", "--csv")
        self.assertEqual(out.count(b"\r\n"), 5)
        out, _, _ = self.history("--exact-names", "--player", "BEN", "--csv")
        self.assertEqual(out.count(b"\r\n"), 1)
        out, err, status = self.history("-i", "--exact-names")
        self.assertEqual((out, status), (b"", 2))

    def test_a_student_is_shown_by_one_spelling_in_every_form(self):
        # Each spelling once: the latest test's ("emma") names the student,
        # at every bound, in every form; the tests' CSV keeps each entry's own
        # beside it.
        for number, (name, bound) in enumerate([(b" Emma ", b"3"), (b"EMMA", b"5"),
                                                (b"emma", b"3"), (b"Zoe", b"3")]):
            self.play_zeros(name, bound, EXAMPLE_START + 600 * number)
        rows = self.history("--as-of", "2004-03-02")[0].split(b"\n\n")[0].splitlines()
        self.assertEqual([row.split()[0] for row in rows[1:]], [b"emma", b"Zoe"])
        self.assertRegex(rows[1], rb"^emma +3 +3 ")
        bounds = self.history("--bounds")[0].splitlines()[2:]
        self.assertEqual([row.split()[:2] for row in bounds],
                         [[b"emma", b"3"], [b"emma", b"5"], [b"Zoe", b"3"]])
        for args in ((), ("-i",)):
            self.assertEqual([(row[0], row[-1]) for row in self.csv_rows(*args)],
                             [(" Emma ", "emma"), ("EMMA", "emma"), ("emma", "emma"),
                              ("Zoe", "Zoe")], args)
        students = json.loads(self.history("--json")[0])["students"]
        self.assertEqual([(s["name"], s["tests"]) for s in students], [("emma", 3), ("Zoe", 1)])
        (self.dir / "class.txt").write_bytes(b"EMMA\nZOE\n")
        self.assertEqual({(row[0], row[-1]) for row in self.csv_rows("--roster", "class.txt")},
                         {(" Emma ", "EMMA"), ("EMMA", "EMMA"), ("emma", "EMMA"), ("Zoe", "ZOE")})
        self.assertEqual([row[-1] for row in self.csv_rows("--exact-names")],
                         [" Emma ", "EMMA", "emma", "Zoe"])

    def test_with_a_roster_every_form_names_a_student_by_the_rosters_spelling(self):
        for number, (name, bound) in enumerate([(b"emma", b"3"), (b"Emma", b"5"),
                                                (b"emma", b"5"), (b"zoe", b"3")]):
            self.play_zeros(name, bound, EXAMPLE_START + 600 * number)
        (self.dir / "class.txt").write_bytes(b"EMMA\nZoe\n")
        roster = ("--roster", "class.txt", "--as-of", "2004-03-02")
        table = self.history(*roster)[0].split(b"\n\n")[0].splitlines()[1:]
        shown = {"table": [row.split()[0].decode() for row in table]}
        bounds = self.history("--bounds", *roster)[0].splitlines()[2:]
        shown["--bounds"] = [row.split()[0].decode() for row in bounds]
        shown["--player"] = [line.split()[0].decode() for line in
                             self.history("--player", "EMMA", *roster)[0].splitlines()
                             if b" at bound " in line]
        shown["--csv"] = sorted({row[-1] for row in self.csv_rows(*roster)})
        shown["--json"] = [s["name"] for s in json.loads(self.history("--json", *roster)[0])
                           ["students"]]
        self.assertEqual(shown, {"table": ["EMMA", "Zoe"], "--bounds": ["EMMA", "EMMA", "Zoe"],
                                 "--player": ["EMMA", "EMMA"], "--csv": ["EMMA", "Zoe"],
                                 "--json": ["EMMA", "Zoe"]})

    # A CSV roster's pupil, under a drill name of its column or matched by
    # her first name alone, and a pupil who plays under her roster name.
    CSV_ROSTERS = {"drill name": ("Name,Drill name\nZo\u00eb S\u00e1nchez,zoe\nBen Lund,\n", b"zoe"),
                   "first name": ("Name,ID\nZo\u00eb S\u00e1nchez,7\nBen Lund,8\n",
                                  "Zo\u00eb".encode())}

    def test_a_csv_rosters_pupil_is_named_alike_by_the_table_and_the_tests_csv(self):
        for rule, (roster, drill_name) in self.CSV_ROSTERS.items():
            (self.dir / "class.csv").write_text(roster, encoding="utf-8")
            self.records.unlink(missing_ok=True)
            for number, name in enumerate([drill_name, b"Ben Lund", drill_name]):
                self.play_zeros(name, b"5", EXAMPLE_START + 600 * number)
            for names_rule in ([], ["--exact-names"]):
                with self.subTest(rule=rule, names_rule=names_rule):
                    args = ("--roster", "class.csv", "--as-of", "2004-03-02", *names_rule)
                    table, err, _ = self.history(*args, env=dict(os.environ, LC_ALL="C.UTF-8"))
                    self.assertEqual(err, b"")
                    names = [row.decode().split("  ")[0]
                             for row in table.split(b"\n\n")[0].splitlines()[1:]]
                    self.assertEqual(sorted(names), ["Ben Lund", "Zo\u00eb S\u00e1nchez"])
                    rows = [(row[0], row[-1]) for row in self.csv_rows(*args)]
                    pupil = drill_name.decode()
                    self.assertEqual(rows, [(pupil, "Zo\u00eb S\u00e1nchez"),
                                            ("Ben Lund", "Ben Lund"),
                                            (pupil, "Zo\u00eb S\u00e1nchez")])

    def test_csv_reads_back_as_written(self):
        self.play_everyone()
        out, _, _ = self.history("--csv")
        self.assertIn(b"\r\n", out)
        rows = self.csv_rows()
        expected = []
        for name, tests in PLAYERS:
            for wrong in tests:
                right = 20 - len(wrong)
                expected.append([name.decode("utf-8"), "10", str(right), str(5 * right)])
        self.assertEqual([[r[0], r[4], r[5], r[6]] for r in rows], expected)
        self.assertEqual(rows[0][1:4], ["2004-03-02T14:06:50", "2004-03-02T14:07:20", "30"])

    def test_csv_names_never_become_formulas(self):
        for number, name in enumerate([b"=1+1", b"@SUM(A1)", b"-2", b"Ada=1"]):
            self.play_zeros(name, b"2", EXAMPLE_START + 600 * number)
        self.assertEqual([row[0] for row in self.csv_rows()], ["'=1+1", "'@SUM(A1)", "'-2", "Ada=1"])

    def test_every_mode_takes_only_the_player_asked_for(self):
        self.play_everyone()
        self.assertEqual({row[0] for row in self.csv_rows("--player", "Ada")}, {"Ada"})
        out, _, _ = self.history("--player", "Ada")
        self.assertNotIn(b"Bo", out)

    def test_a_terminal_with_utf8_gets_block_characters_and_names(self):
        self.play_everyone()
        output = self.on_terminal("--bounds")
        self.assertIn(" █▆▇\r\n".encode(), output)
        self.assertIn("Cé %s \\\\".encode(), output)

    def test_names_cannot_take_over_the_readers_terminal(self):
        clipboard = b"\x1b]52;c;aGk=\x07"
        reorder = "\u202eevil\u2066".encode()
        self.play_zeros(clipboard + b"\x1b[2J" + reorder, b"1", EXAMPLE_START)
        for args in ([], ["--csv"], ["--player", (clipboard + b"\x1b[2J" + reorder).decode()]):
            with self.subTest(args=args):
                output = self.on_terminal(*args)
                self.assertNotIn(b"\x1b", output)
                self.assertNotIn(b"\x07", output)
                self.assertNotIn(reorder[:3], output)
                self.assertIn(b"\\x1b]52;", output)
        self.assertIn(b"\\x1b]52;c;aGk=\\x07\\x1b[2J\\xe2\\x80\\xaeevil\\xe2\\x81\\xa6", output)
        # Into a file or a pipe, CSV keeps the exact bytes.
        out, _, _ = self.history("--csv")
        self.assertIn(clipboard + b"\x1b[2J" + reorder, out)


class RoundTrip(HistoryTestCase):
    def test_every_figure_reads_back_as_the_summary_showed(self):
        summaries = []
        for bound, step in [(b"7", 41), (b"0", 0), (b"-30", -5)]:
            out, _ = self.run_piped(input_for([ZEROS] * 2, name=b"Ro", bound=bound,
                                              again=(b"y", b"n")), clock=(EXAMPLE_START, step))
            summaries += re.findall(
                rb"Ending time:    \w+ (\w+) (\d\d) ([\d:]+) (\d+)\nStarting time:  \w+ \w+ \d\d "
                rb"([\d:]+) \d+\nElapsed time:   (-?\d+) seconds\.\n\n.*\nAddend range "
                rb"\[-?\d+,(\d+)\]\nYou got (\d+) right out of 20\.  Grade is (\d+)% -- (\S+)\n"
                rb"Timed performance score is (\d+)\n", out)
        rows = self.csv_rows()
        self.assertEqual(len(rows), 6)
        for summary, row in zip(summaries, rows):
            month, day, end, year, start, elapsed, bound, right, percent, grade, score = (
                field.decode() for field in summary)
            self.assertEqual(row[2], f"{year}-{'03' if month == 'Mar' else month}-{day}T{end}")
            self.assertEqual(row[1][11:], start)
            self.assertEqual(row[3:], [elapsed, bound, right, percent, grade, score, "Ro"])


class ManyFiles(HistoryTestCase):
    def machine(self, name, players):
        """A records file of another machine: `players` lists (name, start)."""
        for player, start in players:
            self.play_zeros(player, b"4", start)
        path = self.dir / name
        self.records.rename(path)
        return name

    def test_several_files_give_one_report_in_order_of_start(self):
        day = 86400
        files = [self.machine("a.txt", [(b"Ada", EXAMPLE_START + 2 * day), (b"Bo", EXAMPLE_START)]),
                 self.machine("b.txt", [(b"Ada", EXAMPLE_START)]),
                 self.machine("c.txt", [(b"Ada", EXAMPLE_START + day)])]
        (self.dir / "c.txt").write_bytes((self.dir / "c.txt").read_bytes() + b"cut entry\n")
        out, err, status = self.history(*files)
        self.assertEqual((err, status), (b"", 0))
        self.assertRegex(out, rb"\nAda +4 +3 2004-03-04 ")
        self.assertRegex(out, rb"\nBo +4 +1 2004-03-02 ")
        self.assertTrue(out.endswith(
            b"\nSkipped 1 line of 'c.txt' that is not part of a whole entry.\n"), out)
        out, _, _ = self.history("--player", "Ada", *files)
        self.assertEqual(re.findall(rb"\n +\d+  (\S+)", out),
                         [b"2004-03-02", b"2004-03-03", b"2004-03-04"])
        # Standard input as one of the files.
        with open(self.dir / "b.txt", "rb") as given:
            out, _, _ = self.history("a.txt", "-", stdin=given)
        self.assertRegex(out, rb"\nAda +4 +2 ")

    def test_since_and_until_take_the_tests_started_within(self):
        day = 86400
        for number in range(5):
            self.play_zeros(b"Ada", b"4", EXAMPLE_START + number * day - 1800)
        out, _, status = self.history("--since", "2004-03-03", "--until=2004-03-05")
        self.assertEqual(status, 0)
        self.assertRegex(out, rb"\nAda +4 +3 2004-03-05 ")
        out, _, status = self.history("--since", "2005-01-01")
        self.assertEqual((out, status), (
            b"No tests from 2005-01-01 on; all 5 tests found lie outside these days.\n", 0))
        out, _, _ = self.history("--until", "2004-03-01", "--player", "Ada")
        self.assertEqual(out, b"No tests of player Ada up to 2004-03-01; "
                              b"all 5 tests found lie outside these days.\n")
        out, _, _ = self.history("--since", "2004-03-07", "--until", "2004-03-08", "-p", "Bo")
        self.assertEqual(out, b"No finished tests for player Bo.\n")


class FormFromFileName(HistoryTestCase):
    def test_o_picks_the_form_from_the_extension_unless_one_is_asked_for(self):
        self.play_zeros(b"Ada", b"10", EXAMPLE_START)
        forms = {form: self.history(*flags)[0]
                 for form, flags in [("table", []), ("csv", ["--csv"]), ("html", ["--html"])]}
        for args, form in [(["-o", "class.csv"], "csv"), (["-o", "class.html"], "html"),
                           (["-o", "class.htm"], "html"), (["-o", "class.txt"], "table"),
                           (["--csv", "-o", "class.html"], "csv"),
                           (["-o", "class.csv", "--html"], "html")]:
            with self.subTest(args=args):
                out, err, status = self.history(*args)
                self.assertEqual((out, err, status), (b"", b"", 0))
                self.assertEqual((self.dir / args[args.index("-o") + 1]).read_bytes(), forms[form])


class TeacherReport(HistoryTestCase):
    """A class in three files, as of 2004-03-20: a steady good student, a
    struggling one, a falling one, one who stopped, and two whose names are
    not ASCII."""
    AS_OF = ("--as-of", "2004-03-20")
    DAY = 86400
    CLASS = [  # file, name, day after 2004-03-02, wrong problems per test
        ("a.txt", b"Ada", 15, [set(), {1}] * 5),
        ("a.txt", b"Ben", 16, [set(range(1, 12))] * 6),
        ("b.txt", b"Cleo", 16, [set()] * 5 + [set(range(1, 7))] * 5),
        ("b.txt", b"Dan", 0, [set()] * 3),
        ("c.txt", "Björn".encode(), 17, [{1, 2}] * 2),
        ("c.txt", "李小龍".encode(), 17, [{1, 2, 3, 4}]),
    ]

    def setUp(self):
        super().setUp()
        for file in ("a.txt", "b.txt", "c.txt"):
            for _, name, day, tests in (c for c in self.CLASS if c[0] == file):
                self.play(name, tests, start=EXAMPLE_START + day * self.DAY)
            self.records.rename(self.dir / file)

    def report(self, *args):
        out, err, status = self.history(*self.AS_OF, *args, "a.txt", "b.txt", "c.txt")
        self.assertEqual((err, status), (b"", 0))
        return out.decode()

    def rows(self, *args):
        """The students' rows of the table: name to the rest of its row."""
        lines = self.report(*args).split("\n\n")[0].splitlines()
        self.assertRegex(lines[0], r"^student +bound +tests +last test +recent +growth +idle "
                                   r"+week +attention$")
        return {line.split()[0]: line for line in lines[1:]}

    def test_one_row_per_student_with_the_flags_that_hold(self):
        out = self.report()
        self.assertTrue(all(len(line) <= 80 for line in out.splitlines()), out)
        rows = self.rows()
        self.assertEqual(list(rows), ["Ada", "Ben", "Björn", "Cleo", "Dan", "李小龍"])
        # bound, tests, last day, recent, growth, idle days, the week, flags and advice
        expected = {
            "Ada": (r"10 +10 2004-03-17 +97\.0 +-1\.0 +3 +1d 5m", WORD["readyFor"]),
            "Ben": (r"10 +6 2004-03-18 +45\.0 +2 +1d 3m", WORD["Low"]),
            "Cleo": (r"10 +10 2004-03-18 +70\.0 +-30\.0 +2 +1d 5m", WORD["Falling"]),
            "Dan": (r"10 +3 2004-03-02 +100\.0 +18 +0d 0m", WORD["Idle"]),
            "Björn": (r"10 +2 2004-03-19 +90\.0 +1 +1d 1m", ""),
        }
        for name, (figures, words) in expected.items():
            with self.subTest(name=name):
                self.assertRegex(rows[name], r"^%s +%s%s$" % (name, figures,
                                                             "  " + words if words else ""))
        # The class line says the figures --json gives it, in its own words.
        document = json.loads(self.report("--json"))
        self.assertIn("\n\n" + "\n".join(class_line(document["class"], "2004-03-20")) + "\n",
                      out)

    def test_attention_lists_the_flagged_worst_first_and_sort_orders_every_student(self):
        self.assertEqual(list(self.rows("--attention")), ["Ben", "Cleo", "Dan"])
        self.assertEqual(list(self.rows("--sort", "trend"))[:2], ["Cleo", "Ada"])
        self.assertEqual(list(self.rows("--sort", "growth"))[:2], ["Cleo", "Ada"])
        self.assertEqual(list(self.rows("--sort", "recent"))[:2], ["Ben", "Cleo"])
        self.assertEqual(list(self.rows("--sort", "idle"))[0], "Dan")
        self.assertEqual(list(self.rows("--sort", "tests"))[0], "李小龍")

    def test_roster_shows_who_never_played_and_who_is_not_on_it(self):
        (self.dir / "roster.txt").write_bytes("Ada\r\nBen\nCleo\nDan\nEve\nBjörn\n".encode())
        out = self.report("--roster", "roster.txt")
        rows = self.rows("--roster", "roster.txt")
        self.assertEqual(list(rows), ["Ada", "Ben", "Björn", "Cleo", "Dan", "Eve"])
        self.assertRegex(rows["Eve"], r"^Eve +0 +%s$" % WORD["NoTests"])
        self.assertRegex(out, r"\n\nNot on the roster:\n李小龍 +10 +1 ")
        self.assertIn("\n6 students, 4 of them", out)

    def test_a_roster_name_without_tests_is_offered_the_names_spelt_close_to_it(self):
        (self.dir / "roster.txt").write_bytes(b"Ada\nBen\nBjorn\nCleo\nDan\nEva\n")
        out = self.report("--roster", "roster.txt")
        self.assertIn("\n\nBjorn has no tests; did you mean Björn?\n\n6 students", out)
        self.assertNotIn("Eva has", out)  # nobody off the roster is spelt like her
        document = json.loads(self.report("--roster", "roster.txt", "--json"))
        hints = {s["name"]: s["did_you_mean"] for s in document["students"]}
        self.assertEqual((hints["Bjorn"], hints["Eva"], hints["Ada"]), (["Björn"], [], []))
        self.report("--roster", "roster.txt", "--html", "-o", "class.html")
        self.assertIn('on the roster, no test; did you mean <bdi class="name">Björn</bdi>?',
                      (self.dir / "class.html").read_text())

    def test_a_roster_takes_each_name_once_and_drops_a_byte_order_mark(self):
        (self.dir / "roster.txt").write_bytes("\ufeffBen\nAda\nada\nAda\nEve\nEVE\n".encode())
        roster = ("-i", "--roster", "roster.txt")
        self.assertEqual(list(self.rows(*roster)), ["Ada", "Ben", "Eve"])
        self.assertIn("\n3 students, 2 of them", self.report(*roster))
        # The card of the Ada who played is not written over by another.
        _, err, status = self.history(*self.AS_OF, *roster, "--html", "-o", "cards/",
                                      "a.txt", "b.txt", "c.txt")
        self.assertEqual((err, status), (b"", 0))
        cards = sorted((self.dir / "cards").glob("ada-*.html"))
        self.assertEqual(len(cards), 1, cards)
        self.assertNotIn(WORD["NoTests"], cards[0].read_text())

    def test_json_holds_every_figure_the_table_shows(self):
        document = json.loads(self.report("--json"))
        self.assertEqual(document["as_of"], "2004-03-20")
        students = {s["name"]: s for s in document["students"]}
        cleo = students["Cleo"]
        self.assertEqual((cleo["latest_bound"], cleo["tests"], cleo["last_day"],
                          cleo["recent_percent"], cleo["trend"], cleo["idle_days"],
                          cleo["flags"]),
                         (10, 10, "2004-03-18", 70.0, -30.0, 2, [WORD["Falling"]]))
        self.assertEqual(students["Ben"]["flags"], [WORD["Low"]])
        self.assertEqual(students["Dan"]["flags"], [WORD["Idle"]])
        self.assertEqual(students["Ada"]["bounds"][0]["latest_percents"], [100, 95] * 5)
        self.assertEqual(document["class"], class_json({
            "students": 6, "activeRecently": 5, "mean": 80.3, "grades": [3, 1, 1, 0, 1],
            "improved": 0, "goal": None, "metGoal": None}))
        # jq reads the same figures.
        out, _, _ = self.history("--json", *self.AS_OF, "a.txt", "b.txt", "c.txt")
        jq = subprocess.run(["jq", "-r", '.students[] | "\\(.name) \\(.recent_percent) \\(.trend)"'],
                            input=out, capture_output=True, check=True)
        self.assertIn("Cleo 70 -30\n", jq.stdout.decode())
        player = json.loads(self.report("--json", "--player", "Dan"))
        tests = player["students"][0]["bounds"][0]["tests_oldest_first"]
        self.assertEqual([t["percent"] for t in tests], [100, 100, 100])

    def test_names_line_up_in_terminal_columns_in_a_pipe_and_on_a_terminal(self):
        def columns(text):
            return sum(0 if unicodedata.combining(c) else
                       2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)

        piped = self.report()
        shown = self.on_terminal(*self.AS_OF, "a.txt", "b.txt", "c.txt").decode()
        for output in (piped, shown.replace("\r\n", "\n")):
            rows = output.split("\n\n")[0].splitlines()[1:]
            self.assertIn("Björn ", output)
            self.assertIn("李小龍 ", output)
            self.assertEqual(len({columns(row[:row.index(" 10 ")]) for row in rows}), 1, output)

    def test_a_terminal_cuts_long_names_in_the_middle_and_a_pipe_never(self):
        for name in (b"Alexandrina Victoria Petrovna", b"Alexandrina Victoria Pavlovna"):
            self.play(name, [set()], start=EXAMPLE_START)
        shown = self.on_terminal(*self.AS_OF).decode()
        self.assertIn("\nAlexandr...etrovna ", shown.replace("\r", ""))
        self.assertIn("\nAlexandr...avlovna ", shown.replace("\r", ""))
        self.assertTrue(all(len(line) <= 80 for line in shown.splitlines()), shown)
        wider = self.on_terminal(*self.AS_OF, columns=100).decode()
        self.assertIn("\nAlexandrina Victoria Petrovna ", wider.replace("\r", ""))
        out, _, _ = self.history(*self.AS_OF, env=dict(os.environ, COLUMNS="80"))
        self.assertIn(b"\nAlexandr...etrovna ", out)
        out, _, _ = self.history(*self.AS_OF)
        self.assertIn(b"\nAlexandrina Victoria Pavlovna ", out)

    def test_bounds_keeps_names_whole_in_a_pipe_and_cuts_them_in_the_middle_on_a_terminal(self):
        for name in (b"Alexandra Smith", b"Alexandra Smyth"):
            self.play(name, [set()], start=EXAMPLE_START)
        piped, _, _ = self.history("--bounds")
        fitted, _, _ = self.history("--bounds", env=dict(os.environ, COLUMNS="80"))
        shown = self.on_terminal("--bounds").decode().replace("\r", "").encode()
        for output, smith, smyth in ((piped, b"Alexandra Smith", b"Alexandra Smyth"),
                                     (fitted, b"Alexa...mith", b"Alexa...myth"),
                                     (shown, b"Alexa...mith", b"Alexa...myth")):
            with self.subTest(output=output):
                self.assertIn(b"\n" + smith + b" ", output)
                self.assertIn(b"\n" + smyth + b" ", output)
                self.assertTrue(all(len(line) <= 80 for line in output.splitlines()), output)

    def test_student_csv_holds_the_json_figures_of_every_student_the_table_shows(self):
        (self.dir / "roster.txt").write_bytes(b"Ada\nBen\nCleo\nDan\nEve\n")
        files = ("a.txt", "b.txt", "c.txt")
        for args in ((), ("--attention",), ("--sort", "trend"), ("--roster", "roster.txt")):
            with self.subTest(args=args):
                out, err, status = self.history(*self.AS_OF, "--csv", "--students", *args, *files)
                self.assertEqual((err, status), (b"", 0))
                self.assertTrue(out.endswith(b"\r\n"), out)
                header, *rows = csv.reader(io.StringIO(out.decode(), newline=""))
                self.assertEqual(header, ["student", "latest_bound", "tests", "last_day",
                                          "recent_percent", "trend", "growth", "growth_bound",
                                          "idle_days", "week_days", "week_minutes", "met_goal",
                                          "flags", "improved", "advice", "advice_bound",
                                          "on_roster"])
                document = json.loads(self.report("--json", *args))
                roster = "yes" if args and args[0] == "--roster" else ""
                expected = [(s, roster) for s in document["students"]] + \
                    [(s, "no") for s in document["not_on_roster"]]
                self.assertEqual([row[0] for row in rows], [s["name"] for s, _ in expected])
                on_roster = [row[0] for row in rows][:len(document["students"])]
                self.assertEqual(on_roster, list(self.rows(*args)))
                for row, (student, on_roster) in zip(rows, expected):
                    self.assertEqual(row[-1], on_roster)
                    for key, text in zip(header[1:-1], row[1:-1]):
                        self.assertEqual(self.csv_value(text, student[key]), student[key],
                                         (student["name"], key))

    @staticmethod
    def csv_value(text, like):
        """A CSV field read as the JSON value `like` is written."""
        if isinstance(like, list):
            return text.split(", ") if text else []
        if isinstance(like, bool):
            return {"yes": True, "no": False}[text]
        if text == "":
            return None
        return float(text) if isinstance(like, float) else int(text) \
            if isinstance(like, int) else text

    def test_student_csv_guards_names_and_goes_to_a_file(self):
        self.play(b"=1+1", [set()], start=EXAMPLE_START)
        _, err, status = self.history(*self.AS_OF, "--students", "-o", "class.csv")
        self.assertEqual((err, status), (b"", 0))
        rows = list(csv.reader(io.StringIO((self.dir / "class.csv").read_text(), newline="")))
        self.assertEqual(rows[1][:3], ["'=1+1", "10", "1"])
        out, err, status = self.history("--students")
        self.assertEqual((out, status), (b"", 2))
        self.assertTrue(err.startswith(b"plinkor-history: --students goes with --csv or -o FILE.csv\n"),
                        err)

    def test_json_is_valid_for_names_of_any_bytes(self):
        self.play(b"\xff\x01\"\\\x1b\xe2\x80\xa8", [set()], start=EXAMPLE_START)
        out, err, status = self.history("--json", *self.AS_OF)
        self.assertEqual((err, status), (b"", 0))
        student = json.loads(out.decode("utf-8"))["students"][0]
        self.assertEqual(student["name"], "\ufffd\x01\"\\\x1b\u2028")
        self.assertEqual(bytes.fromhex(student["name_bytes"]), b"\xff\x01\"\\\x1b\xe2\x80\xa8")
        self.assertNotIn(b"\x1b", out)  # escaped, never raw


    def test_as_of_a_past_day_gives_that_days_report_in_every_form(self):
        files = ("a.txt", "b.txt", "c.txt")
        note = b"plinkor-history: left out %d tests started after 2004-03-17 (--as-of)\n"
        # With --until too, the earlier day holds; the note counts what --as-of left out.
        for until, left_out in (((), 19), (("--until", "2004-03-18"), 16)):
            with self.subTest(until=until):
                out, err, status = self.history("--as-of", "2004-03-17", *until, *files)
                self.assertEqual((err, status), (note % left_out, 0))
                rows = out.decode().split("\n\n")[0].splitlines()[1:]
                self.assertEqual([row.split()[0] for row in rows], ["Ada", "Dan"])
                self.assertRegex(rows[0], r"^Ada +10 +10 2004-03-17 +97\.0 +-1\.0 +0 +1d 5m  %s$"
                                 % WORD["readyFor"])
                self.assertRegex(rows[1], r"^Dan +10 +3 2004-03-02 +100\.0 +15 +0d 0m  %s$"
                                 % WORD["Idle"])
                document = json.loads(self.history("--json", "--as-of", "2004-03-17", *until,
                                                   *files)[0])
                self.assertEqual(document["class"][json_key("students")], 2)
                self.assertIn("\n%s\n" % class_line(document["class"], "2004-03-17")[0],
                              out.decode())
        as_of = ("--as-of", "2004-03-17", *files)
        document = json.loads(self.history("--json", *as_of)[0])
        self.assertEqual([s["name"] for s in document["students"]], ["Ada", "Dan"])
        self.assertEqual(document["class"][json_key("activeRecently")], 1)
        out, err, _ = self.history("--csv", *as_of)
        self.assertEqual(err, note % 19)
        self.assertEqual({row[0] for row in list(csv.reader(io.StringIO(out.decode())))[1:]},
                         {"Ada", "Dan"})
        self.assertNotIn(b"Ben", self.history("--bounds", *as_of)[0])
        self.assertEqual(self.history("--player", "Ben", *as_of)[0],
                         b"No finished tests for player Ben.\n")

    def test_a_clock_ahead_gives_no_negative_idle_days_and_its_file_is_named(self):
        self.play(b"Eve", [set()], start=int(time.time()) + 3 * self.DAY)
        self.records.rename(self.dir / "room2.txt")
        out, err, status = self.history("a.txt", "room2.txt")
        self.assertEqual(status, 0)
        self.assertEqual(err, b"plinkor-history: 'room2.txt' holds 1 test dated after today; "
                              b"its clock may run ahead\n")
        eve = [row for row in out.decode().splitlines() if row.startswith("Eve ")]
        self.assertEqual(len(eve), 1, out)
        self.assertRegex(eve[0], r"^Eve +10 +1 +\d{4}-\d\d-\d\d +100\.0 +0 +0d 0m$")
        document = json.loads(self.history("--json", "room2.txt")[0])
        self.assertEqual(document["students"][0]["idle_days"], 0)


class DamagedFiles(HistoryTestCase):
    def test_damage_is_skipped_and_counted(self):
        self.play(b"Ada", [set(), {1}], start=EXAMPLE_START)
        whole = self.records.read_bytes()
        entries = whole.split(b"-------- plinkor")
        cut = b"-------- plinkor" + entries[1][:120]  # an entry cut short mid-line
        damaged = b"edited by hand\n" + whole + cut + b"-------- plinkor" + entries[2]
        self.records.write_bytes(damaged)
        out, err, status = self.history()
        self.assertEqual((err, status), (b"", 0))
        # The entry glued to the cut one is still read.
        self.assertRegex(out, rb"\nAda +10 +3 ")
        skipped = 1 + cut.count(b"\n") + 1
        self.assertIn(b"Skipped %d lines of 'records.txt' that are not part of a whole entry."
                      % skipped, out)

    def test_an_elapsed_time_no_clock_gives_is_skipped_and_json_stays_valid(self):
        self.play(b"Ada", [set(), {1}], start=EXAMPLE_START)
        # The first entry as it would read with that time: its score then is 0.
        first, second = self.records.read_bytes().split(b"\n--------")
        first = re.sub(rb"Elapsed time:   \d+ ", b"Elapsed time:   1e+300 ", first)
        first = re.sub(rb"rating: \d+$", b"rating: 0", first)
        self.records.write_bytes(first + b"\n--------" + second)
        out, err, status = self.history("--json", "--player", "Ada")
        self.assertEqual(status, 0)
        tests = json.loads(out)["students"][0]["bounds"][0]["tests_oldest_first"]
        self.assertEqual([test["elapsed_seconds"] for test in tests], [30])
        self.assertEqual(err, b"plinkor-history: Skipped 9 lines of 'records.txt' that are not "
                              b"part of a whole entry.\n")

    def test_notes_go_to_standard_error_beside_csv_json_and_html(self):
        self.play(b"Ada", [set()], start=EXAMPLE_START)
        self.records.write_bytes(b"edited by hand\n" + self.records.read_bytes())
        note = (b"plinkor-history: Skipped 1 line of 'records.txt' that is not part of a whole "
                b"entry.\n")
        for form in ("--csv", "--json", "--html"):
            with self.subTest(form=form):
                out, err, status = self.history(form)
                self.assertEqual((err, status), (note, 0))
                self.assertNotIn(b"Skipped", out)
        json.loads(self.history("--json")[0])

    def test_garbage_never_crashes(self):
        self.records.write_bytes(bytes(range(256)) * 40 + b"\r\n\r\n" + b"\n" * 10)
        out, err, status = self.history()
        self.assertEqual(status, 0)
        self.assertIn(b"No finished tests in 'records.txt'.", out)
        self.assertIn(b"Skipped ", out)
        out, err, status = self.history("--csv")
        self.assertEqual(status, 0)
        self.assertEqual(out, b",".join(name.encode() for name in CSV_HEADER) + b"\r\n")
        self.assertTrue(err.startswith(b"plinkor-history: Skipped "), err)

    def peak_memory_kb(self, *args):
        """The peak resident memory of one plinkor-history run on records.txt."""
        proc = subprocess.Popen([HISTORY, *args], cwd=self.dir, stdout=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        self.assertEqual(proc.returncode, 0)
        return usage.ru_maxrss

    def test_a_large_file_is_read_in_constant_memory(self):
        # Before the first measure: a child's peak counts this process's memory at the fork.
        with open(HISTORY, "rb") as program:
            sanitized = b"__asan_init" in program.read()
        self.play(b"Ada", [set()], start=EXAMPLE_START)
        entry = self.records.read_bytes()
        small = self.peak_memory_kb()
        thousand = entry * 1000
        with open(self.records, "ab") as big:
            for _ in range(64 * 1024 * 1024 // len(thousand)):
                big.write(thousand)
        # On a fixed number of threads, so that the bound holds on any machine;
        # AddressSanitizer keeps what several threads free in its quarantine.
        for jobs in ("1",) if sanitized else ("1", "4"):
            with self.subTest(jobs=jobs):
                self.assertLess(self.peak_memory_kb("-j", jobs), small + 16 * 1024)
        out, _, _ = self.history()
        self.assertRegex(out, rb"\nAda +10 +%d " % (self.records.stat().st_size // len(entry)))


class Errors(HistoryTestCase):
    def test_unreadable_files_and_wrong_usage(self):
        (self.dir / "folder").mkdir()
        for args, status, message in [
                (["missing.txt"], 1, b"plinkor-history: cannot read 'missing.txt': No such file"),
                (["folder"], 1,
                 b"plinkor-history: no records file (records*.txt) in folder 'folder'"),
                ([], 1, b"plinkor-history: cannot read 'records.txt'"),
                (["--colour"], 2, b"plinkor-history: unknown option '--colour'"),
                (["--player"], 2, b"plinkor-history: option '--player' needs a value"),
                (["--since", "2004-02-30"], 2, b"plinkor-history: '2004-02-30' is not a day"),
                (["--since", "2004-03-02", "--until", "2004-03-01"], 2,
                 b"plinkor-history: the --since day is after the --until day\n")]:
            with self.subTest(args=args):
                out, err, got = self.history(*args)
                self.assertEqual(got, status)
                self.assertTrue(err.startswith(message), err)
                self.assertEqual(out, b"")

    def test_a_usage_error_names_what_was_typed(self):
        try_help = "Try 'plinkor-history --help'.\n"
        for args, said in [
                (["--json", "--students", "-o", "s.csv"],
                 "--students does not go with --json; it goes with --csv or -o FILE.csv"),
                (["--students", "-o", "s.html"],
                 "--students does not go with -o s.html; it goes with --csv or -o FILE.csv"),
                (["--students"], "--students goes with --csv or -o FILE.csv"),
                (["--live", "-o", "x.csv"], "-o x.csv (CSV) does not go with --live"),
                (["--live", "--csv", "-o", "x.csv"], "--csv does not go with --live"),
                (["--live", "--goal", "3"], "--goal does not go with --live"),
                (["--help=yes"], "option '--help' takes no value"),
                (["--vers=1"], "option '--version' takes no value"),
                (["--since", "2026-02-30"], "'2026-02-30' is not a day: February 2026 has 28 days"),
                (["--until", "2024-02-30"], "'2024-02-30' is not a day: February 2024 has 29 days"),
                (["--as-of", "2026-04-31"], "'2026-04-31' is not a day: April 2026 has 30 days"),
                (["--since", "2026-13-01"], "'2026-13-01' is not a day: a year has 12 months"),
                (["--since", "2026-01-00"],
                 "'2026-01-00' is not a day: the days of a month start at 01"),
                (["--since", "2026-1-01"], "'2026-1-01' is not a date of the form YYYY-MM-DD"),
                (["-i", "--exact-names"], "-i and --exact-names ask for opposite things"),
                (["--exact-names", "-i"], "-i and --exact-names ask for opposite things"),
                (["--exact-names", "--ignore-case"],
                 "-i and --exact-names ask for opposite things"),
                (["-j", "0"], "'0' is no --jobs: a count of threads from 1 to 1024"),
                (["--jobs", "-3"], "'-3' is no --jobs: a count of threads from 1 to 1024"),
                (["-j", "four"], "'four' is no --jobs: a count of threads from 1 to 1024"),
                (["--jobs=1025"], "'1025' is no --jobs: a count of threads from 1 to 1024"),
                (["-j", "99999999999999999999"],
                 "'99999999999999999999' is no --jobs: a count of threads from 1 to 1024"),
                (["-j", ""], "'' is no --jobs: a count of threads from 1 to 1024"),
                (["-j"], "option '-j' needs a value")]:
            with self.subTest(args=args):
                out, err, status = self.history(*args)
                self.assertEqual((out, err.decode(), status),
                                 (b"", f"plinkor-history: {said}\n{try_help}", 2))

    def test_an_ambiguous_option_names_its_choices_as_glibc_does(self):
        shown = subprocess.run([HISTORY, "--help"], capture_output=True, text=True).stdout
        names = ",".join(name + ("=" if value else "") for name, value in
                         re.findall(r"^  (?:-\w, )?\s*--([\w-]+)( [A-Z]+)?  ", shown, re.M))
        for typed, choices in [("--s", "'--since' '--sort' '--students' '--state'"),
                               ("--s=name", "'--since' '--sort' '--students' '--state'"),
                               ("--a", "'--as-of' '--attention'"),
                               ("--h", "'--html' '--help'")]:
            with self.subTest(typed=typed):
                out, err, status = self.history(typed, "records.txt")
                self.assertEqual((out, status), (b"", 2))
                said = f"plinkor-history: option '{typed}' is ambiguous; possibilities: {choices}\n"
                self.assertEqual(err.decode(), said + "Try 'plinkor-history --help'.\n")
                glibc = subprocess.run([sys.executable, "-c", GLIBC_GETOPT_LONG, names, typed],
                                       capture_output=True, text=True,
                                       env=dict(os.environ, LC_ALL="C"))
                self.assertEqual(glibc.stderr, said)

    def test_bounds_has_no_csv_form(self):
        self.play_zeros(b"Ada", b"10", EXAMPLE_START)
        for args in (["--bounds", "--csv"], ["--bounds", "-o", "y.csv"],
                     ["-o", "Y.CSV", "--bounds"]):
            with self.subTest(args=args):
                out, err, status = self.history(*args)
                self.assertEqual((out, status), (b"", 2))
                self.assertEqual(err, b"plinkor-history: --bounds has no CSV form; --csv, or "
                                      b"-o FILE.csv, lists every test\n"
                                      b"Try 'plinkor-history --help'.\n")
                self.assertEqual(sorted(path.name for path in self.dir.iterdir()), ["records.txt"])
        self.assertEqual(self.history("--bounds", "-o", "y.txt"), (b"", b"", 0))
        self.assertEqual((self.dir / "y.txt").read_bytes(), self.history("--bounds")[0])

    def test_help_and_version(self):
        for flag in ("--help", "-h"):
            out, _, status = self.history(flag)
            self.assertEqual(status, 0)
            self.assertTrue(out.startswith(b"Usage: plinkor-history [OPTIONS] [FILE...]\n"))
        out, _, status = self.history("--version")
        self.assertEqual(status, 0)
        self.assertRegex(out, rb"^plinkor-history \d+\.\d+\.\d+\n$")

    def test_output_that_cannot_be_written_is_an_error(self):
        self.play_zeros(b"Ada", b"3", EXAMPLE_START, tests=40)
        with open("/dev/full", "wb") as full:
            for args in ([], ["--csv"], ["--player", "Ada"], ["--help"], ["--version"]):
                with self.subTest(args=args):
                    _, err, status = self.history(*args, stdout=full)
                    self.assertEqual(status, 1)
                    self.assertEqual(err, b"plinkor-history: write error: No space left on device\n")

    def test_a_disk_that_fills_part_way_through_a_csv(self):
        self.play_zeros(b"Ada", b"3", EXAMPLE_START, tests=40)

        def small_disk():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (1000, 1000))

        with open(self.dir / "out.csv", "wb") as out:
            done = subprocess.run([HISTORY, "--csv"], cwd=self.dir, stdout=out,
                                  stderr=subprocess.PIPE, preexec_fn=small_disk, timeout=60,
                                  check=False)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr, b"plinkor-history: write error: File too large\n")

    def test_running_out_of_memory_says_so(self):
        # The sanitizers reserve terabytes of address space: no limit fits them.
        if b"__asan_init" in open(HISTORY, "rb").read():
            self.skipTest("the program is built with AddressSanitizer")
        self.play(b"Ada", [set()], start=EXAMPLE_START)
        entry = self.records.read_bytes()

        def run(megabytes, *args):
            def limited():
                limit = megabytes * 1024 * 1024
                resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
            done = subprocess.run([HISTORY, *args], cwd=self.dir, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, preexec_fn=limited, timeout=60,
                                  check=False)
            return done.returncode, done.stderr

        # The least room, in whole megabytes, that reading one entry needs.
        least = next(mb for mb in range(4, 256) if run(mb, "--player", "Ada")[0] == 0)
        (self.dir / "big.txt").write_bytes(entry * 100_000)  # each test kept: tens of MB
        for args in (["--player", "Ada"], ["--html"]):
            with self.subTest(args=args):
                self.assertEqual(run(least + 4, *args, "big.txt"),
                                 (1, b"plinkor-history: out of memory reading 'big.txt'\n"))

    def test_a_closed_pipe_ends_quietly_or_with_a_message_when_ignored(self):
        self.play_zeros(b"Ada", b"3", EXAMPLE_START, tests=2)
        with open(self.records, "ab") as records:
            records.write(self.records.read_bytes() * 3000)
        for ignored in (False, True):
            with self.subTest(sigpipe_ignored=ignored):
                def setup(ignored=ignored):
                    signal.signal(signal.SIGPIPE, signal.SIG_IGN if ignored else signal.SIG_DFL)
                proc = subprocess.Popen([HISTORY, "--csv"], cwd=self.dir, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, preexec_fn=setup)
                proc.stdout.readline()
                proc.stdout.close()
                err = proc.stderr.read()
                proc.stderr.close()
                status = proc.wait(timeout=60)
                if ignored:
                    self.assertEqual((status, err),
                                     (1, b"plinkor-history: write error: Broken pipe\n"))
                else:
                    self.assertEqual((status, err), (-signal.SIGPIPE, b""))

    def test_a_closed_standard_output_is_a_write_error(self):
        # The report is lost: said as any failed write is (test_output has
        # the other reports, and -o).
        self.play_zeros(b"Ada", b"3", EXAMPLE_START)
        done = subprocess.run([HISTORY], cwd=self.dir, stderr=subprocess.PIPE, timeout=60,
                              check=False, preexec_fn=lambda: os.close(1))
        self.assertEqual((done.returncode, done.stderr),
                         (1, b"plinkor-history: write error: Bad file descriptor\n"))

    def test_the_records_file_is_never_written(self):
        self.play(b"Ada", [set()], start=EXAMPLE_START)
        before = self.records.read_bytes()
        stamp = self.records.stat().st_mtime_ns
        os.chmod(self.records, 0o444)
        for args in ([], ["--csv"], ["--player", "Ada"], ["--bogus"]):
            self.history(*args)
        self.assertEqual(self.records.read_bytes(), before)
        self.assertEqual(self.records.stat().st_mtime_ns, stamp)
