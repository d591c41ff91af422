"""The test summary on the screen and the entries appended to records.txt."""

import re
import subprocess
import unittest

from driver import (AGAIN_PROMPT, ENTRY, EXAMPLE_CLOCK, GOLDEN, HEADER, PLINKOR, ZEROS,
                    DrillTestCase, clock_env, input_for)


def summary_lines(out):
    """The nine summary lines of the last test on the screen."""
    start = out.rindex(HEADER)
    return out[start:out.index(b"\n" + AGAIN_PROMPT, start) + 1]


class Entry(DrillTestCase):
    def test_the_worked_example_is_written_byte_for_byte(self):
        out, status = self.run_piped((GOLDEN / "ada.in").read_bytes(),
                                     clock=EXAMPLE_CLOCK)
        self.assertEqual(status, 0)
        self.assertSameBytes(self.records.read_bytes(),
                             (GOLDEN / "ada.records").read_bytes())

    def test_elapsed_time_and_score_agree_on_screen_and_in_the_file(self):
        # The clock steps at every reading: seeding, start, end.
        for step, elapsed in [(95, b"95"), (-3, b"-3"), (0, b"0"),
                              (1000000, b"1e+06"), (1234567, b"1.23457e+06")]:
            with self.subTest(step=step):
                self.records.unlink(missing_ok=True)
                out, _ = self.run_piped(input_for([ZEROS]),
                                        clock=(EXAMPLE_CLOCK[0], step))
                screen = summary_lines(out)
                entry = self.records.read_bytes()
                self.assertIn(b"Elapsed time:   " + elapsed + b" seconds.\n\n", screen)
                self.assertIn(b"Elapsed time:   " + elapsed + b" seconds.\n", entry)
                screen_score = re.search(rb"score is (\d+)\n", screen).group(1)
                file_score = re.search(rb"rating: (\d+)\n", entry).group(1)
                self.assertEqual(screen_score, file_score)

    def test_a_clock_set_back_still_divides_by_one(self):
        out, _ = self.run_piped((GOLDEN / "ada.in").read_bytes(),
                                clock=(EXAMPLE_CLOCK[0], -5))
        self.assertIn(b"Elapsed time:   -5 seconds.\n", out)
        self.assertIn(b"Timed performance score is 1445\n", out)
        self.assertIn(b"Elapsed time:   -5 seconds.\n", self.records.read_bytes())
        self.assertTrue(self.records.read_bytes().endswith(b"rating: 1445\n"))

    def test_summary_shows_the_bound_and_an_empty_name(self):
        out, _ = self.run_piped(input_for([ZEROS], name=b"", bound=b"0"))
        entry = self.records.read_bytes()
        for text in (out, entry):
            self.assertIn(b"Test results for :\n", text)
            self.assertIn(b"Addend range [0,0]\n", text)
        self.assertIn(b"Results: 20 right out of 20, grade 100% / A+\n", entry)
        self.assertIn(b"You got 20 right out of 20.  Grade is 100% -- A+\n", out)


class Appending(DrillTestCase):
    def test_a_missing_file_is_created_with_one_entry(self):
        self.run_piped(input_for([ZEROS]))
        text = self.records.read_bytes()
        self.assertRegex(text, b"\\A" + ENTRY.pattern + b"\\Z")
        self.assertEqual(text.count(b"\n"), 9)

    def test_existing_bytes_stay_and_an_unfinished_line_is_continued(self):
        before = b"kept\r\nfirst line\nno newline at end"
        self.records.write_bytes(before)
        self.run_piped(input_for([ZEROS]))
        text = self.records.read_bytes()
        self.assertTrue(text.startswith(before + HEADER), text[:80])
        self.assertRegex(text[len(before):], b"\\A" + ENTRY.pattern + b"\\Z")

    def test_two_tests_append_two_entries_in_order(self):
        self.run_piped(input_for([ZEROS, [b"1"] * 20], again=(b"y", b"n")))
        entries = ENTRY.findall(self.records.read_bytes())
        self.assertEqual(len(entries), 2)
        self.assertEqual(b"".join(m.group(0) for m in ENTRY.finditer(
            self.records.read_bytes())), self.records.read_bytes())

    def test_each_entry_is_complete_when_the_again_prompt_shows(self):
        talk = self.dialogue()
        talk.send(b"Lu")
        talk.send(b"5")
        for _ in range(20):
            talk.expect_problem()
            talk.send(b"0")
        talk.expect(AGAIN_PROMPT)
        self.assertRegex(self.records.read_bytes(), b"\\A" + ENTRY.pattern + b"\\Z")


class UnwritableFile(DrillTestCase):
    """Whatever stops the entry, the screen and the exit status stay as in
    a run that could write it."""

    def screen_of_a_good_run(self):
        out, status = self.run_piped(input_for([ZEROS, ZEROS], again=(b"y", b"n")))
        self.assertEqual(status, 0)
        self.records.unlink()
        return out

    def test_screen_is_unchanged_when_the_file_cannot_be_written(self):
        good = self.screen_of_a_good_run()
        setups = {
            "a directory": lambda: self.records.mkdir(),
            "a full device": lambda: self.records.symlink_to("/dev/full"),
            "a missing directory": lambda: self.records.symlink_to(
                self.dir / "gone" / "records.txt"),
        }
        for what, make in setups.items():
            with self.subTest(records=what):
                make()
                out, status = self.run_piped(
                    input_for([ZEROS, ZEROS], again=(b"y", b"n")))
                self.assertSameBytes(out, good)
                self.assertEqual(status, 0)
                self.assertFalse((self.dir / "gone").exists())
                if self.records.is_dir():
                    self.records.rmdir()
                else:
                    self.records.unlink()


class ManyPlayers(DrillTestCase):
    def test_entries_of_players_at_the_same_time_never_interleave(self):
        players = 24
        runs = []
        for number in range(players):
            name = (b"%02d" % number) * 120  # long entries: about 600 bytes
            stdin = input_for([ZEROS] * 5, name=name, again=(b"y",) * 4 + (b"n",))
            proc = subprocess.Popen([PLINKOR], cwd=self.dir, env=clock_env(),
                                    stdin=subprocess.PIPE,
                                    stdout=subprocess.DEVNULL)
            runs.append((proc, stdin))
        for proc, stdin in runs:
            proc.stdin.write(stdin)
            proc.stdin.close()
        for proc, _ in runs:
            self.assertEqual(proc.wait(timeout=60), 0)
        text = self.records.read_bytes()
        entries = list(ENTRY.finditer(text))
        self.assertEqual(b"".join(m.group(0) for m in entries), text)
        self.assertEqual(len(entries), players * 5)
        for match in entries:
            name = match.group(1)
            self.assertEqual(name, name[:2] * 120)


if __name__ == "__main__":
    unittest.main()
