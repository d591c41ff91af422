"""Runs the built plinkor as a player would: on pipes or a terminal, in a
scratch directory, with the clock held by the test clock (test_clock.c)."""

import os
import re
import select
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

PLINKOR = os.environ.get("PLINKOR", "")
TEST_CLOCK_LIB = os.environ.get("TEST_CLOCK_LIB", "")
SIGNAL_IN_WRITE_LIB = os.environ.get("SIGNAL_IN_WRITE_LIB", "")
GOLDEN = Path(__file__).resolve().parent / "golden"

# Tue Mar 02 14:06:20 2004 UTC, the start of the worked example.
EXAMPLE_START = 1078236380
# The worked example's clock, moving 95 s a reading: seeding at 14:04:45,
# start 14:06:20, end 14:07:55. The golden files are made with it.
EXAMPLE_CLOCK = (EXAMPLE_START - 95, 95)

# The tail of a problem line: number, operands, operator, waiting for input.
PROBLEM = re.compile(rb"([ \d]\d)\.   *(-?\d+) ([+-]) +(-?\d+) = \Z")

NAME_PROMPT = b"What is your name? "
BOUND_PROMPT = b"How big do you want the addends to be? "
AGAIN_PROMPT = b"\nDo you want to go again? (y or n) "

# The first line of every summary and records entry, and a whole entry.
HEADER = b"-------- plinkor.exe freeware from quillfen.example.org---------\n"
ENTRY = re.compile(
    rb"-------- plinkor\.exe freeware from quillfen\.example\.org---------\n"
    rb"Test results for (.*):\n"
    rb"Ending time:    [A-Z][a-z]{2} [A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d \d{4}\n"
    rb"Starting time:  [A-Z][a-z]{2} [A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d \d{4}\n"
    rb"Elapsed time:   -?[\d.e+]+ seconds\.\n"
    rb"20 problems, add/subtract whole numbers\n"
    rb"Addend range \[-?\d+,\d+\]\n"
    rb"Results: \d+ right out of 20, grade \d+% / [A-F]\+?\n"
    rb"Time/performance rating: \d+\n")

# The answers of a test that answers every problem with 0.
ZEROS = [b"0"] * 20


def clock_env(clock=EXAMPLE_START, tz="UTC0"):
    """The environment for a run whose clock reads `clock`: seconds since 1970
    for a clock that stands still, (start, step) for one that moves `step`
    seconds at every reading, or a list of the readings one by one (the last
    one repeated)."""
    env = dict(os.environ)
    env.update(TZ=tz, LD_PRELOAD=TEST_CLOCK_LIB)
    if isinstance(clock, list):
        env["TEST_CLOCK_READINGS"] = " ".join(str(reading) for reading in clock)
    else:
        start, step = clock if isinstance(clock, tuple) else (clock, 0)
        env["TEST_CLOCK"] = f"{start} {step}"
    return env


def result_of(problem_match):
    first, op, second = problem_match.group(2, 3, 4)
    return int(first) + int(second) if op == b"+" else int(first) - int(second)


def input_for(answers, name=b"Ada", bound=b"12", again=(b"n",)):
    """Input for a whole run: name, bound, then each test's answers and the
    reply to the again prompt."""
    lines = [name, bound]
    for test_answers, reply in zip(answers, again):
        lines += list(test_answers) + [reply]
    return b"".join(line + b"\n" for line in lines)


class DrillTestCase(unittest.TestCase):
    """Each test runs in a fresh scratch directory."""

    def setUp(self):
        self.assertTrue(PLINKOR, "PLINKOR must name the built program")
        self.assertTrue(TEST_CLOCK_LIB, "TEST_CLOCK_LIB must name the test clock")
        scratch = tempfile.TemporaryDirectory(prefix="plinkor-e2e-")
        self.addCleanup(scratch.cleanup)
        self.dir = Path(scratch.name)
        self.records = self.dir / "records.txt"

    def run_piped(self, stdin, clock=EXAMPLE_START, tz="UTC0"):
        """Runs plinkor with all of `stdin` waiting on a pipe; returns
        (stdout, exit status)."""
        done = subprocess.run([PLINKOR], input=stdin, capture_output=True,
                              cwd=self.dir, env=clock_env(clock, tz),
                              timeout=30, check=False)
        self.assertEqual(done.stderr, b"")
        return done.stdout, done.returncode

    def dialogue(self, clock=EXAMPLE_START):
        return Dialogue(self, clock_env(clock))

    def assertSameBytes(self, actual, expected):
        """Byte comparison that names the first difference."""
        if actual == expected:
            return
        at = next((i for i, (a, b) in enumerate(zip(actual, expected)) if a != b),
                  min(len(actual), len(expected)))
        self.fail(f"first difference at byte {at}:\n"
                  f"  got      {actual[max(0, at - 60):at + 40]!r}\n"
                  f"  expected {expected[max(0, at - 60):at + 40]!r}")


class Dialogue:
    """plinkor on two pipes, answered only after each prompt has arrived. A
    prompt left in the program's buffer makes `expect` time out."""

    def __init__(self, case, env, timeout=5.0):
        self.case = case
        self.timeout = timeout
        self.seen = b""
        self.proc = subprocess.Popen([PLINKOR], cwd=case.dir, env=env,
                                     stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE)
        case.addCleanup(self._stop)

    def _stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.proc.stdin.close()
        self.proc.stdout.close()

    def _read_more(self, deadline, waiting_for):
        remaining = deadline - time.monotonic()
        ready, _, _ = select.select([self.proc.stdout], [], [], max(remaining, 0))
        if not ready:
            self.case.fail(f"waited {self.timeout} s for {waiting_for!r}; "
                           f"output ends {self.seen[-120:]!r}")
        chunk = os.read(self.proc.stdout.fileno(), 65536)
        if not chunk:
            self.case.fail(f"output ended before {waiting_for!r}: {self.seen[-120:]!r}")
        self.seen += chunk

    def expect(self, text):
        """Waits until the bytes `text` arrive; returns the output up to and
        including them, and keeps what follows for the next expectation."""
        deadline = time.monotonic() + self.timeout
        while (at := self.seen.find(text)) < 0:
            self._read_more(deadline, text)
        end = at + len(text)
        seen, self.seen = self.seen[:end], self.seen[end:]
        return seen

    def expect_problem(self):
        """Waits for the next problem line and returns its match; what came
        before it is kept in `before_problem`."""
        deadline = time.monotonic() + self.timeout
        while (match := PROBLEM.search(self.seen)) is None:
            self._read_more(deadline, "a problem")
        self.before_problem = self.seen[:match.start()]
        self.seen = b""
        return match

    def output_within(self, seconds):
        """Whatever arrives within `seconds`, without waiting for anything."""
        while select.select([self.proc.stdout], [], [], seconds)[0]:
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                break
            self.seen += chunk
        return self.seen

    def start(self, name, bound):
        """Answers the name prompt and the bound prompt."""
        self.expect(NAME_PROMPT)
        self.send(name)
        self.expect(BOUND_PROMPT)
        self.send(bound)

    def send(self, line):
        self.proc.stdin.write(line + b"\n")
        self.proc.stdin.flush()

    def answer_test(self, wrong=()):
        """Answers the 20 problems of a test, right but for the numbers in
        `wrong`; returns the problem matches."""
        problems = []
        for number in range(1, 21):
            match = self.expect_problem()
            self.case.assertEqual(int(match.group(1)), number)
            result = result_of(match)
            self.send(str(result + (1 if number in wrong else 0)).encode())
            problems.append(match)
        return problems

    def close(self):
        """Ends input and returns (rest of the output, exit status)."""
        self.proc.stdin.close()
        rest = self.proc.stdout.read()
        return self.seen + rest, self.proc.wait(timeout=self.timeout)
