"""plinkor under attack: odd clocks, closed or non-blocking standard streams,
a hostile records.txt, signals and resource limits. None of them may hang
the drill, kill it, or tear or lose an entry."""

import os
import subprocess
import time
import unittest

from driver import (NAME_PROMPT, PLINKOR, DrillTestCase, clock_env,
                    input_for)

ZEROS = [b"0"] * 20
INT64_MAX = 2**63 - 1


class ExtremeClock(DrillTestCase):
    def test_readings_far_apart_give_a_huge_elapsed_time(self):
        # Seeding reads 0; the start -5 (before 1970, so -1); the end the
        # largest reading there is.
        out, status = self.run_piped(input_for([ZEROS]), clock=[0, -5, INT64_MAX])
        self.assertEqual(status, 0)
        for text in (out, self.records.read_bytes()):
            self.assertIn(b"Ending time:    (null)Starting time:  (null)"
                          b"Elapsed time:   9.22337e+18 seconds.\n", text)
        self.assertIn(b"Timed performance score is 0\n", out)


class NonBlockingStreams(DrillTestCase):
    """Another program may leave a shared pipe or terminal non-blocking. The
    drill must lose nothing and leave the descriptor as it found it."""

    def test_input_that_is_not_there_yet_is_waited_for(self):
        stdin = input_for([ZEROS, ZEROS], again=(b"y", b"n"))
        expected, _ = self.run_piped(stdin)
        reader, writer = os.pipe()
        os.set_blocking(reader, False)
        proc = subprocess.Popen([PLINKOR], cwd=self.dir, env=clock_env(), stdin=reader,
                                stdout=subprocess.PIPE)
        self.addCleanup(proc.kill)
        # Input comes only once the drill has shown the name prompt and met
        # the empty pipe.
        out = b""
        while not out.endswith(NAME_PROMPT):
            chunk = os.read(proc.stdout.fileno(), 65536)
            self.assertTrue(chunk, out)
            out += chunk
        time.sleep(0.1)
        os.write(writer, stdin)
        os.close(writer)
        out += proc.stdout.read()
        proc.stdout.close()
        self.assertEqual(proc.wait(timeout=10), 0)
        self.assertSameBytes(out, expected)
        self.assertFalse(os.get_blocking(reader))
        os.close(reader)

    def test_output_to_a_full_pipe_is_waited_for(self):
        # 100 tests: about 180 kB of output, well past the pipe's 64 KiB.
        stdin = input_for([ZEROS] * 100, again=(b"y",) * 99 + (b"n",))
        expected, _ = self.run_piped(stdin)
        reader, writer = os.pipe()
        os.set_blocking(writer, False)
        proc = subprocess.Popen([PLINKOR], cwd=self.dir, env=clock_env(),
                                stdin=subprocess.PIPE, stdout=writer)
        self.addCleanup(proc.kill)
        proc.stdin.write(stdin)
        proc.stdin.close()
        time.sleep(0.3)  # the pipe fills while nobody reads
        self.assertFalse(os.get_blocking(writer))
        os.close(writer)
        with os.fdopen(reader, "rb") as pipe:
            out = pipe.read()
        self.assertEqual(proc.wait(timeout=10), 0)
        self.assertEqual(len(out), len(expected))
        self.assertSameBytes(out, expected)


if __name__ == "__main__":
    unittest.main()
