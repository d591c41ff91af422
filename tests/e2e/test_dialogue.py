"""The dialogue with the player: prompts, problems, feedback, the again
prompt, and how the program ends."""

import os
import pty
import re
import select
import subprocess
import time
import unittest

from driver import (AGAIN_PROMPT, BOUND_PROMPT, EXAMPLE_CLOCK, GOLDEN, NAME_PROMPT, PLINKOR,
                    DrillTestCase, clock_env, input_for, result_of)

BANNER = (b"Quillfen -- add/subtract integers numbers\n\n"
          b"plinkor.exe -- freeware from quillfen.example.org\n"
          b"Dedicated to Orlenna\n\n")


class WholeTranscript(DrillTestCase):
    def test_scripted_test_matches_the_transcript_byte_for_byte(self):
        stdin = (GOLDEN / "ada.in").read_bytes()
        out, status = self.run_piped(stdin, clock=EXAMPLE_CLOCK)
        self.assertSameBytes(out, (GOLDEN / "ada.out").read_bytes())
        self.assertEqual(status, 0)

    def test_two_runs_in_the_same_second_ask_the_same_problems(self):
        twenty_zeros = [[b"0"] * 20]
        first, _ = self.run_piped(input_for(twenty_zeros, name=b"A"))
        second, _ = self.run_piped(input_for([[b"5"] * 20], name=b"B"))
        problems = lambda out: re.findall(rb"\d\.   ([^=]*=)", out)
        self.assertEqual(len(problems(first)), 20)
        self.assertEqual(problems(first), problems(second))


class PromptByPrompt(DrillTestCase):
    """A front end that waits for each prompt before it answers."""

    def test_every_prompt_arrives_before_the_program_waits(self):
        talk = self.dialogue()
        talk.expect(BANNER + NAME_PROMPT)
        talk.send(b"Bo")
        talk.expect(BOUND_PROMPT)
        talk.send(b"9")
        talk.answer_test(wrong={2})
        talk.expect(b"Timed performance score is 1805\n" + AGAIN_PROMPT)
        talk.send(b"y")
        talk.expect_problem()
        self.assertRegex(talk.before_problem, rb"\AStarting time:  [^\n]*\n\n\nOk, GO")
        talk.send(b"0")
        out, status = talk.close()
        self.assertEqual(status, 0)

    def test_right_lines_count_problems_asked_so_far(self):
        talk = self.dialogue()
        talk.start(b"Cy", b"5")
        for number, right in enumerate([True, False, True], start=1):
            result = result_of(talk.expect_problem())
            talk.send(str(result if right else result + 1).encode())
        talk.expect_problem()
        self.assertEqual(talk.before_problem,
                         b"That is right, Cy!  Now you have 2 out of 3\n\n")

    def test_second_test_goes_on_with_the_problem_drawn_after_the_last(self):
        # Two tests in one run show the same 40 problems as a run that is
        # asked for 40 problems in a row would draw.
        zeros = [b"0"] * 20
        two_tests, _ = self.run_piped(input_for([zeros, zeros], again=(b"y", b"n")))
        problems = re.findall(rb"(\d+)\.   ([^=]*=)", two_tests)
        self.assertEqual([int(n) for n, _ in problems], list(range(1, 21)) * 2)
        self.assertEqual(two_tests.count(BANNER), 1)
        self.assertEqual(two_tests.count(b"Starting time:  "), 2 + 2)
        # Each test begins with a fresh problem, never a repeat of the first.
        self.assertNotEqual([p for _, p in problems[:20]], [p for _, p in problems[20:]])


class Terminal(DrillTestCase):
    """plinkor on a pseudo-terminal, as a player at a console runs it. The
    terminal echoes what is typed and turns each newline into CR LF."""

    def start_on_terminal(self):
        main, secondary = pty.openpty()
        proc = subprocess.Popen([PLINKOR], cwd=self.dir, env=clock_env(),
                                stdin=secondary, stdout=secondary, stderr=secondary)
        os.close(secondary)
        self.addCleanup(os.close, main)
        self.addCleanup(proc.wait)
        self.addCleanup(proc.kill)
        return main, proc

    def read_screen(self, main, until=None, timeout=5):
        """What the terminal shows up to and including `until`, or, without
        it, up to the program's end."""
        seen = b""
        deadline = time.monotonic() + timeout
        while until is None or not seen.endswith(until):
            self.assertLess(time.monotonic(), deadline, seen[-120:])
            if select.select([main], [], [], 0.2)[0]:
                try:
                    chunk = os.read(main, 4096)
                except OSError:  # the program has ended and closed the terminal
                    chunk = b""
                if not chunk:
                    self.assertIsNone(until, seen[-120:])
                    return seen
                seen += chunk
        return seen

    def test_name_prompt_is_readable_before_any_input(self):
        main, proc = self.start_on_terminal()
        seen = self.read_screen(main, until=NAME_PROMPT)
        self.assertEqual(seen, BANNER.replace(b"\n", b"\r\n") + NAME_PROMPT)
        os.write(main, b"Di\n")
        os.write(main, b"\x04")  # end of input on a terminal
        self.assertEqual(proc.wait(timeout=5), 0)

    def test_end_of_input_ends_the_line_on_the_screen(self):
        # What the terminal shows after the last prompt: the echo of the
        # reply, and a line end only where input has ended.
        cases = [
            ([], NAME_PROMPT, b"\x04", b"\r\n"),
            ([b"Di", b"xx"], BOUND_PROMPT, b"\x04", b"\r\n"),
            ([b"Di", b"4"], b" = ", b"\x04", b"\r\n"),
            ([b"Di", b"4"] + [b"0"] * 20, AGAIN_PROMPT.replace(b"\n", b"\r\n"), b"\x04",
             b"\r\n"),
            ([b"Di", b"4"] + [b"0"] * 20, AGAIN_PROMPT.replace(b"\n", b"\r\n"), b"n\n",
             b"n\r\n"),
        ]
        for lines, last_prompt, last_keys, rest in cases:
            with self.subTest(lines=lines[:2], last_keys=last_keys):
                main, proc = self.start_on_terminal()
                self.read_screen(main, until=NAME_PROMPT)
                if lines:
                    os.write(main, b"".join(line + b"\n" for line in lines))
                    self.read_screen(main, until=last_prompt)
                os.write(main, last_keys)
                self.assertEqual(self.read_screen(main), rest)
                self.assertEqual(proc.wait(timeout=5), 0)


class BoundLine(DrillTestCase):
    def range_line(self, *bound_lines):
        lines = b"".join(line + b"\n" for line in bound_lines)
        out, status = self.run_piped(b"Ed\n" + lines + b"0\n" * 20 + b"n\n")
        self.assertEqual(status, 0)
        self.assertEqual(out.count(BOUND_PROMPT), 1)
        return re.search(rb"Addend range \[(-?\d+),(-?\d+)\]\n", out).group(0)

    def test_lines_without_a_number_are_passed_over_in_silence(self):
        self.assertEqual(self.range_line(b"lots", b"", b"x5", b"-7"),
                         b"Addend range [-7,7]\n")
        self.assertEqual(self.range_line(b"12 apples"), b"Addend range [-12,12]\n")
        self.assertEqual(self.range_line(b"0"), b"Addend range [0,0]\n")

    def test_the_lowest_int32_gives_the_largest_bound(self):
        self.assertEqual(self.range_line(b"-2147483648"),
                         b"Addend range [-2147483647,2147483647]\n")

    def test_a_wide_bound_draws_operands_on_both_sides_of_zero(self):
        out, status = self.run_piped(input_for([[b"0"] * 20] * 5, bound=b"100000",
                                               again=(b"y",) * 4 + (b"n",)))
        self.assertEqual(status, 0)
        operands = [int(number) for first, _, second in
                    re.findall(rb"\d\.   *(-?\d+) ([+-]) +(-?\d+) = ", out)
                    for number in (first, second)]
        self.assertEqual(len(operands), 2 * 100)
        self.assertTrue(all(-100000 <= x <= 100000 for x in operands), operands)
        self.assertGreater(sum(x > 0 for x in operands), 20, operands)
        self.assertGreater(sum(x < 0 for x in operands), 20, operands)

    def test_the_largest_bound_gets_exact_answers(self):
        talk = self.dialogue()
        talk.start(b"Fay", b"2147483647")
        problems = talk.answer_test()
        talk.expect(b"You got 20 right out of 20.  Grade is 100% -- A+\n")
        results = [result_of(p) for p in problems]
        self.assertTrue(any(r < -2**31 for r in results), results)


class Answers(DrillTestCase):
    def test_empty_answer_lines_are_skipped_and_blank_ones_are_wrong(self):
        talk = self.dialogue()
        talk.start(b"Gil", b"3")
        result = result_of(talk.expect_problem())
        talk.send(b"")
        self.assertEqual(talk.output_within(0.3), b"")
        talk.send(b"   ")
        self.assertEqual(int(talk.expect_problem().group(1)), 2)
        self.assertEqual(talk.before_problem,
                         f"Sorry ... the correct answer is   {result}\n\n".encode())

    def test_a_wrapped_number_is_not_the_answer(self):
        talk = self.dialogue()
        talk.start(b"Hal", b"10")
        result = result_of(talk.expect_problem())
        talk.send(str(result + 2**32).encode())
        talk.expect(f"Sorry ... the correct answer is   {result}\n\n".encode())

    def test_name_is_shown_exactly_as_typed(self):
        for name in [b"", b"%s %d %n 100% sure", b"  Ivy \xe9 "]:
            with self.subTest(name=name):
                talk = self.dialogue()
                talk.start(name, b"4")
                talk.send(str(result_of(talk.expect_problem())).encode())
                talk.expect(b"That is right, " + name + b"!  Now you have 1 out of 1\n\n")

    def test_long_lines_keep_255_characters_and_lose_the_rest(self):
        name = b"N" * 300
        talk = self.dialogue()
        talk.start(name + b" 5", b"6")  # the name's tail must not become the bound
        result = result_of(talk.expect_problem())
        talk.send(str(result).encode() + b" " + b"9" * 400)
        talk.expect(b"That is right, " + b"N" * 255 + b"!  Now you have 1 out of 1\n\n")
        self.assertEqual(int(talk.expect_problem().group(1)), 2)


class AgainPrompt(DrillTestCase):
    def test_only_replies_beginning_with_y_go_again(self):
        for reply, again in [(b"y", True), (b"Y", True), (b"yes", True),
                             (b"n", False), (b"no", False), (b" y", False),
                             (b"", False), (b"\xff", False)]:
            with self.subTest(reply=reply):
                zeros = [b"0"] * 20
                out, status = self.run_piped(input_for([zeros, zeros], again=(reply, b"n")))
                self.assertEqual(status, 0)
                self.assertEqual(out.count(b"Starting time:  "), 4 if again else 2)
                self.assertTrue(out.endswith(AGAIN_PROMPT))


class EndOfInput(DrillTestCase):
    def test_ends_at_once_with_status_zero_at_every_read(self):
        zeros = b"0\n" * 20
        for stdin, last_words in [
                (b"", NAME_PROMPT),
                (b"Jo\n", BOUND_PROMPT),
                (b"Jo\nnone\n\n", BOUND_PROMPT),
                (b"Jo\n4\n1\n2\n", None),
                (b"Jo\n4\n" + zeros, AGAIN_PROMPT),
                (b"Jo\n4\n" + zeros + b"y\n", None)]:
            with self.subTest(stdin=stdin[:20]):
                self.records.unlink(missing_ok=True)
                out, status = self.run_piped(stdin)
                self.assertEqual(status, 0)
                if last_words is None:
                    self.assertRegex(out, rb"\d\.   [^\n]*= \Z")
                else:
                    self.assertTrue(out.endswith(last_words), out[-80:])
                summaries = out.count(b"Timed performance score is")
                self.assertEqual(self.records.read_bytes().count(b"Test results for")
                                 if self.records.exists() else 0, summaries)

    def test_a_last_line_without_newline_still_counts(self):
        out, status = self.run_piped(b"Kim\n-3")
        self.assertEqual(status, 0)
        self.assertRegex(out, rb" 1\.   [^\n]*= \Z")


class Clock(DrillTestCase):
    def test_times_after_2038_are_shown_right(self):
        out, _ = self.run_piped(input_for([[b"0"] * 20]), clock=2214172798)
        self.assertIn(b"Starting time:  Wed Feb 29 23:59:58 2040\n", out)
        self.assertIn(b"Ending time:    Wed Feb 29 23:59:58 2040\n", out)

    def test_times_are_local_with_summer_time(self):
        out, _ = self.run_piped(input_for([[b"0"] * 20]), clock=1088683200,
                                tz="CET-1CEST,M3.5.0,M10.5.0/3")
        self.assertIn(b"Starting time:  Thu Jul 01 14:00:00 2004\n", out)

    def test_a_local_time_before_1970_is_shown_as_null(self):
        out, _ = self.run_piped(input_for([[b"0"] * 20]), clock=5,
                                tz="PST8")
        self.assertIn(b"Starting time:  (null)\n\nOk, GO!!!", out)
        self.assertIn(b"Ending time:    (null)Starting time:  (null)Elapsed", out)


if __name__ == "__main__":
    unittest.main()
