"""plinkor-history on records written by real plinkor runs and on damaged
files."""

import csv
import io
import os
import select
import subprocess
import time

from driver import AGAIN_PROMPT, DrillTestCase

HISTORY = os.environ.get("PLINKOR_HISTORY", "")

# Who played, with the problems each test got wrong.
PLAYERS = [
    (b"Ada", [set(), {1, 2, 3, 4}, {5}]),
    (b'Bo, the "best"', [set(range(1, 21))]),
    (b"C\xc3\xa9 %s \\", [{7}, {7, 8}]),
]


class HistoryTestCase(DrillTestCase):
    def setUp(self):
        super().setUp()
        self.assertTrue(HISTORY, "PLINKOR_HISTORY must name the built program")

    def play(self, name, tests, start):
        """One plinkor run: `tests` lists, per test, the problems answered
        wrong. The clock moves 30 seconds at every reading."""
        talk = self.dialogue(clock=(start, 30))
        talk.start(name, b"10")
        for number, wrong in enumerate(tests, start=1):
            talk.answer_test(wrong=wrong)
            talk.expect(AGAIN_PROMPT)
            talk.send(b"y" if number < len(tests) else b"n")
        _, status = talk.close()
        self.assertEqual(status, 0)

    def play_everyone(self):
        for number, (name, tests) in enumerate(PLAYERS):
            self.play(name, tests, start=1078236380 + 3600 * number)

    def history(self, *args, env=None):
        done = subprocess.run([HISTORY, *args], cwd=self.dir, capture_output=True, timeout=60,
                              env=env, check=False)
        return done.stdout, done.stderr, done.returncode


class Reports(HistoryTestCase):
    def test_one_row_per_player_with_their_figures(self):
        self.play_everyone()
        out, err, status = self.history()
        self.assertEqual((err, status), (b"", 0))
        lines = out.splitlines()
        self.assertEqual(len(lines), 4, out)
        self.assertRegex(lines[0], rb"^player +tests +first test +last test +best% +avg% ")
        # 3 tests of 100, 80 and 95 percent, 30 s each: scores 66, 42 and 60.
        self.assertRegex(lines[1], rb"^Ada +3  2004-03-02 14:06  2004-03-02 14:09 +100 +91\.7 "
                                   rb"+66 +60  #\+\*$")
        self.assertRegex(lines[2], rb'^Bo, the "best" +1 .* +0 +0\.0 +0 +0  _$')
        # Not a terminal: the name's bytes above 127 and its backslash are escaped.
        self.assertRegex(lines[3], rb"^C\\xc3\\xa9 %s \\\\ +2 .* +95 +92\.5 ")

    def test_player_lists_their_tests_oldest_first(self):
        self.play_everyone()
        out, _, status = self.history("--player", "Ada")
        self.assertEqual(status, 0)
        rows = out.splitlines()[1:]
        self.assertEqual(len(rows), 3)
        for number, (row, right, percent) in enumerate(
                zip(rows, (20, 16, 19), (100, 80, 95)), start=1):
            self.assertRegex(row, rb"^ +%d  2004-03-02 \d\d:\d\d:\d\d  2004-03-02 [\d:]{8} +30 +"
                                  rb"\[-10,10\] +%d/20 +%d%% " % (number, right, percent))
        out, _, status = self.history("--player", "Nobody")
        self.assertEqual(status, 0)
        self.assertIn(b"No finished tests for player 'Nobody'.", out)

    def test_csv_reads_back_as_written(self):
        self.play_everyone()
        out, err, status = self.history("--csv")
        self.assertEqual((err, status), (b"", 0))
        self.assertIn(b"\r\n", out)
        rows = list(csv.reader(io.StringIO(out.decode("utf-8", "surrogateescape"), newline="")))
        self.assertEqual(rows[0], ["player", "start", "end", "elapsed_seconds", "bound", "right",
                                   "percent", "grade", "score"])
        expected = []
        for number, (name, tests) in enumerate(PLAYERS):
            for wrong in tests:
                right = 20 - len(wrong)
                expected.append([name.decode("utf-8"), "10", str(right), str(5 * right)])
        self.assertEqual([[r[0], r[4], r[5], r[6]] for r in rows[1:]], expected)
        self.assertEqual(rows[1][1:4], ["2004-03-02T14:06:50", "2004-03-02T14:07:20", "30"])

    def test_a_terminal_with_utf8_gets_block_characters_and_names(self):
        self.play_everyone()
        main, secondary = os.openpty()
        env = dict(os.environ, LC_ALL="C.UTF-8")
        proc = subprocess.Popen([HISTORY], cwd=self.dir, stdout=secondary, env=env)
        os.close(secondary)
        self.addCleanup(os.close, main)
        output = b""
        deadline = time.monotonic() + 10
        while proc.poll() is None or select.select([main], [], [], 0)[0]:
            if time.monotonic() > deadline:
                proc.kill()
                self.fail("no end")
            if select.select([main], [], [], 0.1)[0]:
                try:
                    output += os.read(main, 4096)
                except OSError:
                    break
        self.assertEqual(proc.wait(), 0)
        self.assertIn("  █▆▇\r\n".encode(), output)
        self.assertIn("Cé %s \\\\".encode(), output)


class DamagedFiles(HistoryTestCase):
    def test_damage_is_skipped_and_counted(self):
        self.play(b"Ada", [set(), {1}], start=1078236380)
        whole = self.records.read_bytes()
        entries = whole.split(b"-------- plinkor")
        cut = b"-------- plinkor" + entries[1][:120]  # an entry cut short
        damaged = b"edited by hand\n" + whole + cut + b"-------- plinkor" + entries[2]
        self.records.write_bytes(damaged)
        out, err, status = self.history()
        self.assertEqual((err, status), (b"", 0))
        # The cut entry's unfinished last line swallows the next header, so
        # only the two entries before it are whole.
        self.assertRegex(out, rb"\nAda +2 ")
        skipped = 1 + cut.count(b"\n") + 1 + 8
        self.assertIn(b"Skipped %d lines that are not part of a whole entry." % skipped, out)

    def test_garbage_never_crashes(self):
        self.records.write_bytes(bytes(range(256)) * 40 + b"\r\n\r\n" + b"\n" * 10)
        out, err, status = self.history()
        self.assertEqual(status, 0)
        self.assertIn(b"No finished tests in 'records.txt'.", out)
        self.assertIn(b"Skipped ", out)
        out, err, status = self.history("--csv")
        self.assertEqual(status, 0)
        self.assertEqual(out, b"player,start,end,elapsed_seconds,bound,right,percent,grade,score\r\n")
        self.assertIn(b"Skipped ", err)

    def peak_memory_kb(self):
        """The peak resident memory of one plinkor-history run on records.txt."""
        proc = subprocess.Popen([HISTORY], cwd=self.dir, stdout=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        self.assertEqual(proc.returncode, 0)
        return usage.ru_maxrss

    def test_a_large_file_is_read_in_constant_memory(self):
        self.play(b"Ada", [set()], start=1078236380)
        entry = self.records.read_bytes()
        small = self.peak_memory_kb()
        thousand = entry * 1000
        with open(self.records, "ab") as big:
            for _ in range(64 * 1024 * 1024 // len(thousand)):
                big.write(thousand)
        self.assertLess(self.peak_memory_kb(), small + 16 * 1024)
        out, _, _ = self.history()
        self.assertRegex(out, rb"\nAda +%d " % (self.records.stat().st_size // len(entry)))


class Errors(HistoryTestCase):
    def test_unreadable_files_and_wrong_usage(self):
        (self.dir / "folder").mkdir()
        for args, status, message in [
                (["missing.txt"], 1, b"plinkor-history: cannot read 'missing.txt': No such file"),
                (["folder"], 1, b"plinkor-history: cannot read 'folder': Is a directory"),
                ([], 1, b"plinkor-history: cannot read 'records.txt'"),
                (["--colour"], 2, b"plinkor-history: unknown option '--colour'"),
                (["--player"], 2, b"plinkor-history: --player needs a name"),
                (["a", "b"], 2, b"plinkor-history: only one FILE")]:
            with self.subTest(args=args):
                out, err, got = self.history(*args)
                self.assertEqual(got, status)
                self.assertTrue(err.startswith(message), err)
                self.assertEqual(out, b"")

    def test_help_and_version(self):
        out, _, status = self.history("--help")
        self.assertEqual(status, 0)
        self.assertTrue(out.startswith(b"Usage: plinkor-history [OPTIONS] [FILE]\n"))
        out, _, status = self.history("--version")
        self.assertEqual(status, 0)
        self.assertRegex(out, rb"^plinkor-history \d+\.\d+\.\d+\n$")

    def test_the_records_file_is_never_written(self):
        self.play(b"Ada", [set()], start=1078236380)
        before = self.records.read_bytes()
        stamp = self.records.stat().st_mtime_ns
        os.chmod(self.records, 0o444)
        for args in ([], ["--csv"], ["--player", "Ada"], ["--bogus"]):
            self.history(*args)
        self.assertEqual(self.records.read_bytes(), before)
        self.assertEqual(self.records.stat().st_mtime_ns, stamp)
