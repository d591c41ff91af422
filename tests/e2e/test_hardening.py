"""plinkor under attack: odd clocks, closed or non-blocking standard streams,
a hostile records.txt, signals and resource limits. None of them may hang
the drill, kill it, or tear or lose an entry."""

import os
import random
import resource
import signal
import subprocess
import time
import unittest

from driver import (ENTRY, NAME_PROMPT, PLINKOR, SIGNAL_IN_WRITE_LIB, ZEROS,
                    DrillTestCase, clock_env, input_for)

INT64_MAX = 2**63 - 1
TERMINATING = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT)


def with_default_signals():
    """In the child, before the program starts: the terminating signals at
    their default, even where the shell that started the tests ignores some,
    and no core file from SIGQUIT."""
    for number in TERMINATING:
        signal.signal(number, signal.SIG_DFL)
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


class HardeningTestCase(DrillTestCase):
    def assertWholeEntries(self, count=None):
        """records.txt holds whole entries and nothing else: `count` of them,
        or at least one."""
        text = self.records.read_bytes() if self.records.exists() else b""
        entries = [match.group(0) for match in ENTRY.finditer(text)]
        self.assertEqual(b"".join(entries), text)
        if count is None:
            self.assertTrue(entries)
        else:
            self.assertEqual(len(entries), count)

    def run_with_closed(self, fds, stdin):
        """Runs plinkor with the descriptors `fds` closed and `stdin` read
        from a file (unless 0 is closed); returns (stderr, exit status). With
        all input waiting in a file, the screen's buffer is written out only
        when it is full, at the same points in every run."""
        given = self.dir / "input"
        given.write_bytes(stdin)
        with open(given, "rb") as file:
            proc = subprocess.run(
                [PLINKOR], cwd=self.dir, env=clock_env(), stdin=file,
                capture_output=2 not in fds, timeout=60, check=False,
                preexec_fn=lambda: [os.close(fd) for fd in fds])
        return proc.stderr, proc.returncode


class ExtremeClock(HardeningTestCase):
    def test_readings_far_apart_give_a_huge_elapsed_time(self):
        # Seeding reads 0; the start -5 (before 1970, so -1); the end the
        # largest reading there is.
        out, status = self.run_piped(input_for([ZEROS]), clock=[0, -5, INT64_MAX])
        self.assertEqual(status, 0)
        for text in (out, self.records.read_bytes()):
            self.assertIn(b"Ending time:    (null)Starting time:  (null)"
                          b"Elapsed time:   9.22337e+18 seconds.\n", text)
        self.assertIn(b"Timed performance score is 0\n", out)


class ClosedStandardStreams(HardeningTestCase):
    """Started by a careless script or service manager with a standard stream
    closed, the drill must not let records.txt take its place."""

    def test_screen_text_never_reaches_the_records(self):
        # A long batch, so that the screen's buffer is written out many times
        # (about every 36 tests): any of those writes that fell while
        # records.txt held descriptor 1 would put screen text in the file.
        tests = 1000
        for fds, name in [((1,), b"Ada Lovelace"), ((1, 2), b"Bo")]:
            with self.subTest(closed=fds):
                self.records.unlink(missing_ok=True)
                stdin = input_for([ZEROS] * tests, name=name,
                                  again=(b"y",) * (tests - 1) + (b"n",))
                _, status = self.run_with_closed(fds, stdin)
                self.assertEqual(status, 0)
                self.assertWholeEntries(tests)

    def test_closed_input_ends_at_once(self):
        stderr, status = self.run_with_closed((0,), b"")
        self.assertEqual((stderr, status), (b"", 0))
        self.assertFalse(self.records.exists())


class NonBlockingStreams(HardeningTestCase):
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


class HostileRecordsFile(HardeningTestCase):
    """What stands at records.txt, or a limit on its size, never stops the
    drill or changes its screen; an entry is written whole or not at all."""

    def screen_of_a_good_run(self, stdin):
        out, status = self.run_piped(stdin)
        self.assertEqual(status, 0)
        self.records.unlink()
        return out

    def test_a_fifo_is_passed_over_without_waiting(self):
        stdin = input_for([ZEROS, ZEROS], again=(b"y", b"n"))
        good = self.screen_of_a_good_run(stdin)
        os.mkfifo(self.records)
        for reader in (False, True):
            with self.subTest(reader=reader):
                if reader:  # a classmate listening at the FIFO gets nothing
                    fifo = os.open(self.records, os.O_RDONLY | os.O_NONBLOCK)
                    self.addCleanup(os.close, fifo)
                done = subprocess.run([PLINKOR], input=stdin, capture_output=True,
                                      cwd=self.dir, env=clock_env(), timeout=10,
                                      check=False)
                self.assertEqual((done.stderr, done.returncode), (b"", 0))
                self.assertSameBytes(done.stdout, good)
                if reader:
                    self.assertEqual(os.read(fifo, 65536), b"")

    def test_the_screen_itself_is_passed_over(self):
        # records.txt leading to the file the screen is appended to (as a link
        # to /dev/stdout would with >>): the entries would land in the middle
        # of the screen, or be overwritten by it with >.
        stdin = input_for([ZEROS, ZEROS], again=(b"y", b"n"))
        good = self.screen_of_a_good_run(stdin)
        screen = self.dir / "screen"
        self.records.symlink_to(screen.name)
        with open(screen, "ab") as file:
            done = subprocess.run([PLINKOR], input=stdin, stdout=file, stderr=subprocess.PIPE,
                                  cwd=self.dir, env=clock_env(), timeout=10, check=False)
        self.assertEqual((done.stderr, done.returncode), (b"", 0))
        self.assertSameBytes(screen.read_bytes(), good)

    def run_with_size_limit(self, limit, stdin, stdout):
        return subprocess.run(
            [PLINKOR], input=stdin, stdout=stdout, stderr=subprocess.PIPE,
            cwd=self.dir, env=clock_env(), timeout=30, check=False,
            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE,
                                                  (limit, resource.RLIM_INFINITY)))

    def test_a_file_size_limit_is_a_failed_write(self):
        stdin = input_for([ZEROS, ZEROS], again=(b"y", b"n"))
        good = self.screen_of_a_good_run(stdin)
        # records.txt close to the limit: no room for an entry, none begun.
        before = b"x" * 1000
        self.records.write_bytes(before)
        done = self.run_with_size_limit(1100, stdin, subprocess.PIPE)
        self.assertEqual((done.stderr, done.returncode), (b"", 0))
        self.assertSameBytes(done.stdout, good)
        self.assertEqual(self.records.read_bytes(), before)
        # The screen going to a file: it stops at the limit, the drill goes
        # on, and both entries (about 310 bytes each) fit below it.
        self.records.unlink()
        screen = self.dir / "screen"
        self.assertGreater(len(good), 2048)
        with open(screen, "wb") as file:
            done = self.run_with_size_limit(1024, stdin, file)
        self.assertEqual((done.stderr, done.returncode), (b"", 0))
        self.assertSameBytes(screen.read_bytes(), good[:1024])
        self.assertWholeEntries(2)


class TerminatingSignals(HardeningTestCase):
    """A signal that ends the drill leaves each entry whole or absent."""

    def test_a_signal_during_the_write_waits_for_the_whole_entry(self):
        self.assertTrue(SIGNAL_IN_WRITE_LIB, "SIGNAL_IN_WRITE_LIB must name the library")
        stdin = input_for([ZEROS, ZEROS], again=(b"y", b"n"))
        for number in TERMINATING:
            with self.subTest(signal=number.name):
                self.records.unlink(missing_ok=True)
                env = clock_env()
                env.update(LD_PRELOAD=f"{env['LD_PRELOAD']} {SIGNAL_IN_WRITE_LIB}",
                           SIGNAL_IN_WRITE=str(int(number)))
                done = subprocess.run([PLINKOR], input=stdin, capture_output=True,
                                      cwd=self.dir, env=env, timeout=10, check=False,
                                      preexec_fn=with_default_signals)
                self.assertEqual(done.returncode, -number)  # right after the first entry
                self.assertWholeEntries(1)

    def test_entries_stay_whole_under_a_hail_of_kills(self):
        # Long batches, each killed by a random terminating signal up to
        # 10 ms after its first entry has arrived, for two and a half seconds.
        tests = 20000
        given = self.dir / "input"
        given.write_bytes(input_for([ZEROS] * tests, name=b"N" * 255,
                                    again=(b"y",) * (tests - 1) + (b"n",)))
        size = lambda: self.records.stat().st_size if self.records.exists() else 0
        chance = random.Random(13)
        deadline = time.monotonic() + 2.5
        while time.monotonic() < deadline:
            before = size()
            with open(given, "rb") as file:
                proc = subprocess.Popen([PLINKOR], cwd=self.dir, env=clock_env(), stdin=file,
                                        stdout=subprocess.DEVNULL,
                                        preexec_fn=with_default_signals)
            waiting_until = time.monotonic() + 10
            while size() == before and proc.poll() is None and time.monotonic() < waiting_until:
                time.sleep(0.001)
            time.sleep(chance.uniform(0, 0.01))
            number = chance.choice(TERMINATING)
            proc.send_signal(number)
            self.assertEqual(proc.wait(timeout=30), -number)
        self.assertWholeEntries()

if __name__ == "__main__":
    unittest.main()
