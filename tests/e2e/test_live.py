"""plinkor-history --live: following a class's records files as tests
finish, into a pipe, on a terminal (in tmux) and as a page in a browser."""

import fcntl
import html
import json
import os
import re
import resource
import select
import shutil
import signal
import struct
import subprocess
import sys
import termios
import time
import uuid

from driver import EXAMPLE_START, PLINKOR, clock_env
from test_history import HISTORY, HistoryTestCase

# The lesson's window takes in the test clock's days.
SINCE = ("--since", "2004-03-01")
# A check every second: a test must show within two.
SHOWS_WITHIN = 4.0


def entry_body(name, start, elapsed):
    """An entry's lines after its header, for a test of 10 right answers."""
    def shown(seconds):
        return time.strftime("%a %b %d %H:%M:%S %Y", time.gmtime(seconds)).encode()
    return (b"Test results for %s:\nEnding time:    %s\nStarting time:  %s\n"
            b"Elapsed time:   %d seconds.\n20 problems, add/subtract whole numbers\n"
            b"Addend range [-5,5]\nResults: 10 right out of 20, grade 50%% / F\n"
            b"Time/performance rating: %d\n") % (
                name, shown(start + elapsed), shown(start), elapsed, 10 * 50 // elapsed)


class LiveTestCase(HistoryTestCase):
    def entry(self, name, start):
        """The bytes of one entry, as the real drill writes it."""
        self.play_zeros(name, b"5", start)
        data = self.records.read_bytes()
        self.records.unlink()
        return data

    def write(self, path, data, mode="wb"):
        path = self.dir / path
        path.parent.mkdir(parents=True, exist_ok=True)
        with open(path, mode) as out:
            out.write(data)

    def env(self):
        return dict(os.environ, TZ="UTC0", LC_ALL="C.UTF-8")

    def start_piped(self, *args):
        proc = subprocess.Popen([HISTORY, "--live", *SINCE, *args], cwd=self.dir,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env())
        self.addCleanup(proc.kill)
        self.pending = b""
        return proc

    def lines(self, proc, count, seconds=SHOWS_WITHIN):
        """The next `count` lines, waiting at most `seconds` for them."""
        deadline = time.monotonic() + seconds
        while self.pending.count(b"\n") < count and time.monotonic() < deadline:
            if select.select([proc.stdout], [], [], 0.1)[0]:
                more = os.read(proc.stdout.fileno(), 4096)
                if not more:
                    break
                self.pending += more
        got = self.pending.split(b"\n")
        self.assertGreaterEqual(len(got) - 1, count, self.pending)
        self.pending = b"\n".join(got[count:])
        return got[:count]

    def nothing_more(self, proc, seconds=2.5):
        ready = select.select([proc.stdout], [], [], seconds)[0]
        self.assertEqual(ready, [], os.read(proc.stdout.fileno(), 4096) if ready else b"")

    def stop(self, proc):
        proc.send_signal(signal.SIGTERM)
        _, err = proc.communicate(timeout=10)
        self.assertEqual((proc.returncode, err), (0, b""))


class IntoAPipe(LiveTestCase):
    def test_appends_halves_truncation_replacement_copies_and_new_files(self):
        ada, bo, cy, dan, eve = (self.entry(name, EXAMPLE_START + 600 * n) for n, name in
                                 enumerate([b"Ada", b"Bo", b"Cy", b"Dan", b"Eve"]))
        self.write("share/records.txt", ada)
        proc = self.start_piped("share")
        [line] = self.lines(proc, 1)
        self.assertRegex(line, rb"^2004-03-02 14:\d\d:\d\d  Ada  bound 5  \d+/20  \d+%  [A-F]")
        # An entry written in two halves shows once, when it is whole.
        self.write("share/records.txt", bo[:len(bo) // 2], "ab")
        self.nothing_more(proc)
        self.write("share/records.txt", bo[len(bo) // 2:], "ab")
        self.assertIn(b"  Bo  ", self.lines(proc, 1)[0])
        # Truncated and written anew: only what is new shows.
        self.write("share/records.txt", ada + cy)
        self.assertIn(b"  Cy  ", self.lines(proc, 1)[0])
        # Replaced by another file (a rename over it), with one more test: the
        # file's tests are what it holds now, Bo's again among them.
        self.write("share/new.tmp", ada + bo + cy + dan)
        os.replace(self.dir / "share/new.tmp", self.dir / "share/records.txt")
        back, new = self.lines(proc, 2)
        self.assertIn(b"  Bo  ", back)
        self.assertIn(b"  Dan  ", new)
        # A sync tool's copy adds nothing; a file that appears later is followed.
        shutil.copy(self.dir / "share/records.txt",
                    self.dir / "share/records.sync-conflict-1.txt")
        self.nothing_more(proc)
        self.write("share/room-2/records.txt", eve + ada)
        self.assertIn(b"  Eve  ", self.lines(proc, 1)[0])
        # A file that disappears keeps its tests and ends nothing.
        os.unlink(self.dir / "share/room-2/records.txt")
        self.nothing_more(proc, 1.5)
        self.stop(proc)

    def test_a_signal_ends_a_view_whose_reader_stopped_reading(self):
        one = self.entry(b"Ada", EXAMPLE_START)
        # More lines than a pipe holds, none of them read.
        self.write("records.txt", b"".join(
            one.replace(b"for Ada:", b"for Ada %d:" % n) for n in range(3000)))
        proc = self.start_piped("records.txt")
        time.sleep(2)
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.fail("the view went on writing after SIGTERM")

    def test_json_gives_an_object_a_line(self):
        self.write("records.txt", self.entry(b"Ada", EXAMPLE_START))
        proc = self.start_piped("--json", "records.txt")
        [line] = self.lines(proc, 1)
        test = json.loads(line)
        self.assertEqual((test["name"], test["bound"], test["problems"]), ("Ada", 5, 20))
        self.assertEqual(test["end"][:10], "2004-03-02")
        self.write("records.txt", self.entry(b"Bo", EXAMPLE_START + 60), "ab")
        self.assertEqual(json.loads(self.lines(proc, 1)[0])["name"], "Bo")
        self.stop(proc)


    def test_a_backlog_read_in_several_slices_comes_in_the_order_of_the_ends(self):
        # Two files of many slices each, their tests taking turns in time:
        # the lines come as one reading of both would give them.
        header = self.entry(b"Ada", EXAMPLE_START).split(b"\n")[0] + b"\n"
        files = {"room-1/records.txt": [], "room-2/records.txt": []}
        for n in range(40000):
            start = EXAMPLE_START + 30 * n
            files["room-%d/records.txt" % (n % 2 + 1)].append(
                header + entry_body(b"Pupil %d" % (n % 97), start, 20))
        for path, entries in files.items():
            self.write(path, b"".join(entries))
        proc = self.start_piped(".")
        ends = [line[:19] for line in self.lines(proc, 40000, seconds=120)]
        self.assertEqual(ends, sorted(ends))
        self.stop(proc)


class Refused(LiveTestCase):
    def test_what_does_not_go_with_live_is_a_usage_error(self):
        self.write("records.txt", b"")
        self.write("records.html", b"")
        for args, message in [
                (["--csv"], b"--csv does not go with --live"),
                (["--html"], b"--html does not go with --live"),
                (["--bounds"], b"--bounds does not go with --live"),
                (["--attention"], b"--attention does not go with --live"),
                (["--sort", "idle"], b"--sort does not go with --live"),
                (["--as-of", "2004-03-02"], b"--as-of does not go with --live"),
                (["--until", "2004-03-02"], b"--until does not go with --live"),
                (["-o", "lesson.txt"], b"with --live, -o names a page"),
                (["-"], b"--live follows files; it cannot follow standard input")]:
            with self.subTest(args=args):
                out, err, status = self.history("--live", *args)
                self.assertEqual((out, status), (b"", 2))
                self.assertTrue(err.startswith(b"plinkor-history: " + message), err)
        # A page that is a file being followed is refused before anything is written.
        out, err, status = self.history("--live", "-o", "records.html", "records.html")
        self.assertEqual((out, status), (b"", 1))
        self.assertIn(b"is a records file to read", err)


class TmuxTestCase(LiveTestCase):
    """A live test case with a tmux server of its own, for the view's screen."""

    def setUp(self):
        super().setUp()
        if shutil.which("tmux") is None:
            self.fail("no tmux; tools/install-test-deps installs it")
        self.socket = f"plinkor-{uuid.uuid4().hex[:12]}"
        self.addCleanup(subprocess.run, ["tmux", "-L", self.socket, "kill-server"],
                        stderr=subprocess.DEVNULL, check=False)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, *args], capture_output=True,
                              check=True, env=self.env()).stdout


class OnATerminal(TmuxTestCase):
    """The full screen in a real terminal: tmux's, read back as a person sees it."""

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "live").decode()

    def wait_for(self, text, seconds=SHOWS_WITHIN):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if text in self.screen():
                return
            time.sleep(0.2)
        self.fail(f"{text!r} not on the screen:\n{self.screen()}")

    def start(self, *args):
        command = " ".join([HISTORY, "--live", *SINCE, *args])
        self.tmux("new-session", "-d", "-s", "live", "-x", "100", "-y", "30", "-c",
                  str(self.dir), f"trap : INT; printf 'before the view\\n'; TZ=UTC0 {command}; "
                  "printf 'after the view: %s\\n' $?; sleep 60")

    def test_a_test_finished_by_the_drill_shows_and_q_leaves_a_clean_terminal(self):
        (self.dir / "class.txt").write_bytes(b"Ada\nZed\n")
        self.write("records.txt", self.entry(b"Bo", EXAMPLE_START))
        self.start("--roster", "class.txt", ".")
        self.wait_for("Needs you now")
        screen = self.screen()
        self.assertIn("Not started: 2 of 2", screen)
        self.assertIn("Not started (2): Ada, Zed", screen)
        # The real drill finishes a test in the watched folder.
        self.play_zeros(b"Ada", b"7", EXAMPLE_START + 600)
        self.wait_for("Not started: 1 of 2")
        self.assertRegex(self.screen(), r"14:\d\d:\d\d  Ada +bound +7 ")
        self.assertIn("Not started (1): Zed", self.screen())
        # Drawn anew for a narrower terminal: its lines cut where the view
        # cuts them ("..."), not where the terminal crops them.
        self.tmux("resize-window", "-t", "live", "-x", "30", "-y", "20")
        deadline = time.monotonic() + SHOWS_WITHIN
        while time.monotonic() < deadline:
            screen = self.screen().splitlines()
            if any(line.startswith("Lesson from") and line.endswith("...") for line in screen):
                break
            time.sleep(0.2)
        self.assertIn("Lesson from 2004-03-01   1 ...", screen)
        self.tmux("send-keys", "-t", "live", "q")
        self.wait_for("after the view: 0")
        lines = [line for line in self.screen().splitlines() if line.strip()]
        self.assertEqual(lines, ["before the view", "after the view: 0"])

    def test_sigterm_and_sighup_leave_a_clean_terminal_too(self):
        self.write("records.txt", self.entry(b"Bo", EXAMPLE_START))
        for signal_name in ("TERM", "HUP", "Ctrl-C"):
            with self.subTest(signal=signal_name):
                self.start("records.txt")
                self.wait_for("Latest tests")
                if signal_name == "Ctrl-C":
                    self.tmux("send-keys", "-t", "live", "C-c")
                else:
                    # Only this terminal's view: other tests' views may run beside it.
                    shell = self.tmux("display-message", "-p", "-t", "live", "#{pane_pid}")
                    subprocess.run(["pkill", f"-{signal_name}", "-P", shell.decode().strip(),
                                    "-f", "^" + re.escape(HISTORY) + " --live"], check=True)
                self.wait_for("after the view: 0")
                lines = [line for line in self.screen().splitlines() if line.strip()]
                self.assertEqual(lines, ["before the view", "after the view: 0"])
                self.tmux("kill-session", "-t", "live")


class AsAPage(LiveTestCase):
    """-o page.html in a real browser: the page reloads itself and shows a
    test finished after it was opened."""

    def test_the_page_shows_a_new_test_after_its_refresh(self):
        from browser import Browser  # only this test needs chromium

        self.write("records.txt", self.entry(b"Ada", EXAMPLE_START))
        proc = self.start_piped("-o", "live.html", "records.txt")
        self.lines(proc, 1)
        page = self.dir / "live.html"
        deadline = time.monotonic() + SHOWS_WITHIN
        while not page.exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        browser = Browser()
        self.addCleanup(browser.close)
        requests, errors = browser.load(page, 800)
        self.assertEqual(errors, [])
        self.assertEqual([url for url in requests if not url.startswith("file:")], [])
        text = browser.evaluate("document.body.innerText")
        self.assertIn("Needs you now", text)
        self.assertIn("Ada", text)
        self.assertNotIn("Bo", text)
        self.write("records.txt", self.entry(b"Bo", EXAMPLE_START + 60), "ab")
        self.lines(proc, 1)
        # The page reloads itself every few seconds; nothing else makes it.
        deadline = time.monotonic() + 15
        while "Bo" not in text and time.monotonic() < deadline:
            time.sleep(0.5)
            text = browser.evaluate("document.body ? document.body.innerText : ''")
        self.assertIn("Bo", text)
        self.assertEqual(browser.evaluate("document.scripts.length"), 0)
        self.stop(proc)
        self.assertEqual([p.name for p in self.dir.iterdir() if p.name.startswith(".")], [])


def wait_at_most(proc, seconds):
    """The end of `proc` waited for, `seconds` at most; a guard, not a timing."""
    try:
        proc.wait(timeout=max(seconds, 0))
    except subprocess.TimeoutExpired:
        pass


def kill_if_running(proc):
    """A hang guard's end: a view that did not end is killed, by its id."""
    if proc.poll() is None:
        proc.kill()
        proc.wait()


class WhateverAFileBecomes(LiveTestCase):
    """A followed file turned into something that never ends, or never
    answers, must not take the view with it."""

    def start_on_terminal(self, *args, command=None):
        """The view of `args` on a pseudo-terminal 100x30, or `command` there."""
        main, secondary = os.openpty()
        fcntl.ioctl(secondary, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
        proc = subprocess.Popen(command or [HISTORY, "--live", *SINCE, *args], cwd=self.dir,
                                stdin=secondary, stdout=secondary, stderr=secondary,
                                env=dict(self.env(), TERM="xterm-256color"))
        os.close(secondary)
        self.addCleanup(os.close, main)
        self.addCleanup(kill_if_running, proc)
        return main, proc

    def drain(self, main, proc, seconds, until=None):
        """What the screen got within `seconds`, or until `until` came or the
        view ended. A view closes its terminal (the read fails) a moment
        before its exit status can be had: it is waited for then."""
        shown = b""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and proc.poll() is None:
            if until is not None and until in shown:
                break
            if select.select([main], [], [], 0.1)[0]:
                try:
                    shown += os.read(main, 65536)
                except OSError:
                    wait_at_most(proc, deadline - time.monotonic())
                    break
        return shown

    def test_a_program_that_closed_its_terminal_is_waited_for_until_it_ends(self):
        # The view's terminal closes a moment before its end can be seen:
        # here that moment is made long, so that a drain seeing only the
        # closed terminal would take the program for one still running.
        closes_then_ends = "import os, time\nfor fd in (0, 1, 2): os.close(fd)\ntime.sleep(0.5)"
        main, proc = self.start_on_terminal(command=[sys.executable, "-c", closes_then_ends])
        self.drain(main, proc, 15)  # a hang guard, not a timing
        self.assertEqual(proc.poll(), 0)

    def test_q_ends_the_view_whatever_a_followed_file_becomes(self):
        ada = self.entry(b"Ada", EXAMPLE_START)
        records = self.dir / "share/records.txt"

        def linked_to(device):
            def change():
                records.unlink()
                records.symlink_to(device)
            return change

        def fifo():
            records.unlink()
            os.mkfifo(records)

        def sparse():
            os.truncate(records, 20 * 2 ** 30)

        def rewritten():
            self.write("share/records.txt", ada + self.entry(b"Bo", EXAMPLE_START + 60) + ada)

        for what, change in [("a link to /dev/zero", linked_to("/dev/zero")),
                             ("a link to a device", linked_to("/dev/urandom")),
                             ("a FIFO", fifo), ("a sparse 20 GB file", sparse),
                             ("rewritten", rewritten)]:
            with self.subTest(what):
                shutil.rmtree(self.dir / "share", ignore_errors=True)
                self.write("share/records.txt", ada)
                main, proc = self.start_on_terminal("share")
                self.assertIn(b"Latest tests", self.drain(main, proc, SHOWS_WITHIN, b"Latest tests"))
                change()
                self.drain(main, proc, 2.5)  # a check or two with the file changed
                os.write(main, b"q")
                self.drain(main, proc, 15)  # a hang guard on a loaded machine, not a timing
                self.assertEqual(proc.poll(), 0, f"q did not end the view after {what}")

    def test_a_file_that_is_no_regular_file_is_said_once_and_the_others_go_on(self):
        ada, bo = self.entry(b"Ada", EXAMPLE_START), self.entry(b"Bo", EXAMPLE_START + 60)
        for room in ("a", "b", "c"):
            self.write(f"share/{room}/records.txt", ada)
        proc = self.start_piped("share")
        self.addCleanup(kill_if_running, proc)
        self.lines(proc, 1)
        (self.dir / "share/a/records.txt").unlink()
        (self.dir / "share/a/records.txt").symlink_to("/dev/zero")
        (self.dir / "share/b/records.txt").unlink()
        os.mkfifo(self.dir / "share/b/records.txt")
        time.sleep(2.5)
        self.write("share/c/records.txt", bo, "ab")
        self.assertIn(b"  Bo  ", self.lines(proc, 1)[0])
        proc.send_signal(signal.SIGTERM)
        _, err = proc.communicate(timeout=10)
        self.assertEqual(proc.returncode, 0)
        self.assertEqual(sorted(err.decode().splitlines()), [
            "plinkor-history: not following 'share/a/records.txt': not a regular file",
            "plinkor-history: not following 'share/b/records.txt': not a regular file"])


class ManyFiles(LiveTestCase):
    def test_a_share_of_more_files_than_may_be_open_at_once_shows_every_test(self):
        one = self.entry(b"Ada", EXAMPLE_START)
        files = 2000
        for number in range(files):
            self.write(f"share/room-{number:04d}/records.txt",
                       one.replace(b"for Ada:", b"for Ada %d:" % number))
        proc = subprocess.Popen(
            [HISTORY, "--live", *SINCE, "share"], cwd=self.dir, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, env=self.env(),
            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (256, 256)))
        self.addCleanup(kill_if_running, proc)
        self.pending = b""
        shown = self.lines(proc, files, seconds=60)
        self.assertEqual(sorted(re.search(rb"  (Ada \d+)  ", line)[1] for line in shown),
                         sorted(b"Ada %d" % number for number in range(files)))
        self.stop(proc)


class CountedAsTheReportCounts(LiveTestCase):
    def test_equal_tests_of_one_file_are_two_with_a_copy_read_between_them(self):
        ada = self.entry(b"Ada", EXAMPLE_START)
        self.write("share/a/records.txt", ada)
        self.write("share/b/records.txt", ada)  # a copy, read after a's first
        proc = self.start_piped("share")
        self.lines(proc, 1)
        self.write("share/a/records.txt", ada, "ab")
        self.assertIn(b"  Ada  ", self.lines(proc, 1)[0])
        self.stop(proc)
        out, _, _ = self.history("--csv", *SINCE, "share")
        self.assertEqual(out.count(b"\nAda,"), 2)

    def test_the_page_names_each_student_as_the_json_report_does(self):
        # The first spelling of each is not the one most tests use.
        names = [b"ada", b"Ada", b"Ada", b"BO", b"Bo", b"Bo", b"cy"]
        self.write("records.txt", b"".join(self.entry(name, EXAMPLE_START + 60 * n)
                                           for n, name in enumerate(names)))
        for names_rule in ([], ["--exact-names"]):
            with self.subTest(names_rule=names_rule):
                page = self.dir / "lesson.html"
                page.unlink(missing_ok=True)
                proc = self.start_piped(*names_rule, "-o", "lesson.html", "records.txt")
                self.addCleanup(kill_if_running, proc)
                self.lines(proc, len(names))
                self.wait_for_page("lesson.html", "Students this lesson")
                self.stop(proc)
                rows = page.read_text().split("Students this lesson")[1]
                shown = [html.unescape(name) for name in re.findall(r"<tr><td>([^<]*)</td>", rows)]
                out, _, _ = self.history("--json", *names_rule, *SINCE, "records.txt")
                reported = [student["name"] for student in json.loads(out)["students"]]
                self.assertEqual(sorted(shown), sorted(reported))
                piped = self.start_piped(*names_rule, "--json", "records.txt")
                lines = self.lines(piped, len(names))
                self.stop(piped)
                self.assertEqual(sorted({json.loads(line)["name"] for line in lines}),
                                 sorted(reported))

    def test_a_csv_rosters_pupil_is_named_as_the_table_names_her(self):
        # Under a drill name of the roster's column, or matched by her first name alone.
        rosters = {"drill name": ("Name,Drill name\nZo\u00eb S\u00e1nchez,zoe\nBen Lund,\n", b"zoe"),
                   "first name": ("Name,ID\nZo\u00eb S\u00e1nchez,7\nBen Lund,8\n",
                                  "Zo\u00eb".encode())}
        for rule, (roster, drill_name) in rosters.items():
            with self.subTest(rule=rule):
                (self.dir / "class.csv").write_text(roster, encoding="utf-8")
                self.records.unlink(missing_ok=True)  # the entries are played into it
                names = [drill_name, b"Ben Lund", drill_name]
                self.write("records.txt", b"".join(self.entry(name, EXAMPLE_START + 60 * n)
                                                   for n, name in enumerate(names)))
                out, _, _ = self.history("--json", "--roster", "class.csv", *SINCE, "records.txt")
                reported = sorted(s["name"] for s in json.loads(out)["students"])
                self.assertEqual(reported, ["Ben Lund", "Zo\u00eb S\u00e1nchez"])
                piped = self.start_piped("--roster", "class.csv", "--json", "records.txt")
                lines = self.lines(piped, len(names))
                self.stop(piped)
                self.assertEqual(sorted({json.loads(line)["name"] for line in lines}), reported)

    def page_text(self, page):
        return html.unescape(re.sub(r"<[^>]*>", "", (self.dir / page).read_text()))

    def wait_for_page(self, page, text, seconds=SHOWS_WITHIN + 6):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if (self.dir / page).exists() and text in self.page_text(page):
                return
            time.sleep(0.2)
        self.fail(f"{text!r} not on the page")

    def test_a_file_that_shrank_says_so_and_counts_as_a_view_started_later(self):
        tests = [self.entry(name, EXAMPLE_START + 60 * n)
                 for n, name in enumerate([b"Ada", b"Bo", b"Cy"])]
        self.write("records.txt", b"".join(tests))
        proc = self.start_piped("-o", "lesson.html", "records.txt")
        self.addCleanup(kill_if_running, proc)
        self.lines(proc, 3)
        os.truncate(self.dir / "records.txt", len(tests[0]))
        said = "'records.txt' shrank: 2 of its tests went"
        self.wait_for_page("lesson.html", said)
        self.wait_for_page("lesson.html", "Tests: 1")
        proc.send_signal(signal.SIGTERM)
        _, err = proc.communicate(timeout=10)
        self.assertEqual(err.decode(), f"plinkor-history: {said}\n")
        later = self.start_piped("-o", "later.html", "records.txt")
        self.addCleanup(kill_if_running, later)
        self.lines(later, 1)
        self.wait_for_page("later.html", "Tests: 1")
        self.stop(later)
