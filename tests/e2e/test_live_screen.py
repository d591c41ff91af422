"""plinkor-history --live on a pseudo-terminal, its bytes read as they come:
the colours it sends, lines where the terminal cannot place the cursor, and
a screen that waits for its checks whatever standard input holds."""

import calendar
import fcntl
import os
import re
import select
import signal
import struct
import subprocess
import termios
import time

from driver import EXAMPLE_START, TEST_CLOCK_LIB
from test_history import HISTORY
import test_live
from test_live import SHOWS_WITHIN, SINCE, LiveTestCase

# A foreground colour: one of the eight, or of 256.
COLOUR = re.compile(rb"\x1b\[(?:[0-9;]*;)?3[0-7]m|\x1b\[38;5;\d+m")
TEST_LINE = re.compile(rb"2004-03-02 \d\d:\d\d:\d\d  Ada  bound 5  \d+/20  \d+%  F  score \d+")


class OnAPseudoTerminal(LiveTestCase):
    def start_on_pty(self, term, stdin=None):
        """The view of records.txt with a pseudo-terminal 80x24 as its
        standard output and error, and as its input unless `stdin` is given."""
        main, secondary = os.openpty()
        fcntl.ioctl(secondary, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        os.set_blocking(main, False)
        self.addCleanup(os.close, main)
        env = self.env()
        env.pop("TERM", None)
        if term is not None:
            env.update(TERM=term)
        proc = subprocess.Popen([HISTORY, "--live", *SINCE, "records.txt"], cwd=self.dir,
                                stdin=secondary if stdin is None else stdin, stdout=secondary,
                                stderr=secondary, env=env, start_new_session=True)
        os.close(secondary)
        self.addCleanup(proc.kill)
        return proc, main

    def read_for(self, main, seconds, enough=lambda seen: False):
        """What the view writes in `seconds`, or until `enough` of it came."""
        seen = b""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and not enough(seen):
            if select.select([main], [], [], 0.1)[0]:
                try:
                    seen += os.read(main, 65536)
                except OSError:
                    break
        return seen

    def stop(self, proc, main):
        proc.send_signal(signal.SIGTERM)
        self.read_for(main, 0.5)
        self.assertEqual(proc.wait(timeout=10), 0)

    def test_red_where_the_terminal_has_colours_and_lines_where_it_cannot_place_the_cursor(self):
        # Ada's two tests, answered with zeros, are under 60 %: she needs the teacher.
        self.play_zeros(b"Ada", b"5", EXAMPLE_START, tests=2)
        for term, enough in [("xterm-256color", COLOUR.search),
                             ("dumb", lambda seen: len(TEST_LINE.findall(seen)) >= 2),
                             (None, lambda seen: len(TEST_LINE.findall(seen)) >= 2)]:
            with self.subTest(term=term):
                proc, main = self.start_on_pty(term)
                seen = self.read_for(main, 4, enough)
                self.stop(proc, main)
                if term == "xterm-256color":
                    self.assertIn(b"Needs you now", seen)
                    self.assertRegex(seen, COLOUR)
                else:
                    lines = [line for line in seen.split(b"\r\n") if line]
                    self.assertEqual(len(lines), 2, seen)
                    for line in lines:
                        self.assertRegex(line, b"^" + TEST_LINE.pattern + b"$")

    def test_a_screen_whose_input_is_at_its_end_waits_for_its_checks(self):
        self.play_zeros(b"Ada", b"5", EXAMPLE_START)
        proc, main = self.start_on_pty("xterm-256color", stdin=subprocess.DEVNULL)
        started = time.monotonic()
        seen = self.read_for(main, 3)
        wall = time.monotonic() - started
        with open(f"/proc/{proc.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        # utime and stime, the 14th and 15th fields, in clock ticks.
        cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        self.stop(proc, main)
        self.assertIn(b"Needs you now", seen)
        self.assertLess(cpu, wall / 4, f"{cpu:.2f} s of CPU in {wall:.2f} s")


class InTmux(test_live.TmuxTestCase):
    """The screen as a person sees it, in tmux's terminal."""

    def screen_with(self, text):
        deadline = time.monotonic() + SHOWS_WITHIN
        while time.monotonic() < deadline:
            screen = self.tmux("capture-pane", "-p", "-t", "live").decode()
            if text in screen:
                return screen
            time.sleep(0.2)
        self.fail(f"{text!r} not on the screen:\n{screen}")

    def start(self, *args, clock=None):
        """The view at 80x24; with `clock`, its now is that many seconds since 1970."""
        command = " ".join([HISTORY, "--live", *SINCE, *args])
        if clock is not None:
            command = f"LD_PRELOAD={TEST_CLOCK_LIB} TEST_CLOCK='{clock} 0' {command}"
        self.tmux("new-session", "-d", "-s", "live", "-x", "80", "-y", "24", "-c",
                  str(self.dir), f"TZ=UTC0 {command}; sleep 60")

    def test_at_80x24_every_students_row_stays_and_the_not_started_are_counted(self):
        # Three who need the teacher, nine who do well, twelve not started.
        self.play_zeros(b"Ada", b"5", EXAMPLE_START, tests=2)
        low = self.records.read_bytes()
        self.records.unlink()
        self.play(b"Ada", [set()], start=EXAMPLE_START, bound=b"5")
        good = self.records.read_bytes()
        self.records.unlink()
        needing = ["Ada", "Bo", "Cy"]
        doing_well = ["Dan", "Eve", "Fay", "Gus", "Hal", "Ivy", "Jo", "Kit", "Lu"]
        absent = ["Annabelle", "Bartholomew", "Cornelius", "Desdemona", "Evangeline",
                  "Florentina", "Gwendolyn", "Hieronymus", "Isadora", "Jacqueline",
                  "Maximilian", "Ned"]
        records = b"".join(low.replace(b"for Ada:", b"for %s:" % name.encode())
                           for name in needing)
        records += b"".join(good.replace(b"for Ada:", b"for %s:" % name.encode())
                            for name in doing_well)
        self.write("records.txt", records)
        (self.dir / "class.txt").write_text("\n".join(needing + doing_well + absent) + "\n")
        # A minute after the last test: nobody is quiet yet.
        last = max(calendar.timegm(time.strptime(end.decode(), "%a %b %d %H:%M:%S %Y"))
                   for end in re.findall(rb"Ending time: +(.*)\n", records))
        self.start("--roster", "class.txt", "records.txt", clock=last + 60)
        screen = self.screen_with("q: quit").splitlines()
        rows = [line.split()[0] for line in screen if re.match(r"  \S+ +5 +\d+ +\d+%", line)]
        self.assertEqual(rows, sorted(needing + doing_well), "\n".join(screen))
        [line] = [line for line in screen if line.startswith("  Not started (12): ")]
        self.assertLessEqual(len(line), 80)
        shown, more = re.fullmatch(r"  Not started \(12\): (.*) \+(\d+) more", line).groups()
        self.assertEqual(shown.split(", "), absent[:12 - int(more)])
        self.tmux("send-keys", "-t", "live", "q")

    def test_a_drill_name_spelt_close_to_the_rosters_gets_the_reports_hint(self):
        (self.dir / "class.txt").write_bytes(b"Nia\nBo\n")
        self.play_zeros(b"Nya", b"5", EXAMPLE_START)
        self.play_zeros(b"Bo", b"5", EXAMPLE_START)
        self.start("--roster", "class.txt", ".")
        screen = self.screen_with("Needs you now")
        self.assertIn("At work (a test in the last 15 min): 0   Not started: 1 of 2", screen)
        self.assertIn("  Not started (1): Nia\n  Nia has no tests; did you mean Nya?\n", screen)
        self.tmux("send-keys", "-t", "live", "q")
