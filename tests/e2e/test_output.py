"""plinkor-history's -o: the file it writes, the folder of report cards, and
standard output when it is the file named or is closed."""

import os
import re
import resource
import shutil
import signal
import stat
import subprocess
import time
import unittest

from driver import EXAMPLE_START
from test_history import HISTORY, HistoryTestCase
from test_live import SINCE, LiveTestCase

DAY = 86400
AS_OF = "2004-03-10"


def limit_file_size(size):
    """For a child: files may grow to `size` bytes; past it a write fails."""
    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, resource.RLIM_INFINITY))
    return limit


def as_nobody():
    """For a child: run without root's right to write anywhere."""
    if os.geteuid() == 0:
        os.setgid(65534)
        os.setuid(65534)


def links_of(page):
    """The pages a class page links to."""
    return set(re.findall(r'href="([^"#:]+\.html)"', page.read_text()))


class OutputTestCase(HistoryTestCase):
    def files(self, folder=None):
        return sorted(os.listdir(folder or self.dir))

    def run_history(self, *args, program=HISTORY, **options):
        options = {"timeout": 60, **options}
        done = subprocess.run([program, *args], cwd=self.dir, capture_output=True, check=False,
                              **options)
        return done.stdout, done.stderr, done.returncode

    def shell(self, script):
        """`script` in sh, with $H the program."""
        env = dict(os.environ, H=HISTORY)
        done = subprocess.run(["sh", "-c", script], cwd=self.dir, capture_output=True,
                              timeout=60, check=False, env=env)
        return done.stdout, done.stderr, done.returncode

    def class_of(self, names, file):
        """A records file `file` of one test by each of `names`."""
        self.records.unlink(missing_ok=True)
        for n, name in enumerate(names):
            self.play_zeros(name, b"10", EXAMPLE_START + n * DAY)
        os.rename(self.records, self.dir / file)


class CardFolder(OutputTestCase):
    def test_only_cards_it_wrote_are_removed_when_their_students_leave(self):
        self.class_of([b"Ada", b"Bo", b"Cy"], "all.txt")
        self.class_of([b"Ada"], "ada.txt")
        cards = self.dir / "cards"
        cards.mkdir()
        teachers = {"lesson-202612150930.html": b"a lesson", "notes.txt": b"mine"}
        for name, text in teachers.items():
            (cards / name).write_bytes(text)
        self.assertEqual(self.run_history("--html", "--as-of", AS_OF, "-o", "cards/",
                                          "all.txt"), (b"", b"", 0))
        first = set(self.files(cards))
        everyone = links_of(cards / "index.html")
        self.assertEqual(len(everyone), 3)
        # A file given a card's form of name after the run is still the teacher's.
        teachers["gone-0123456789ab.html"] = b"an old card"
        (cards / "gone-0123456789ab.html").write_bytes(b"an old card")
        self.assertEqual(self.run_history("--html", "--as-of", AS_OF, "-o", "cards",
                                          "ada.txt"), (b"", b"", 0))
        ada = links_of(cards / "index.html")
        self.assertEqual(len(ada), 1)
        self.assertEqual(set(self.files(cards)),
                         first - (everyone - ada) | {"gone-0123456789ab.html"})
        for name, text in teachers.items():
            self.assertEqual((cards / name).read_bytes(), text)

    def test_a_list_of_cards_that_is_no_file_is_replaced_unread(self):
        self.class_of([b"Ada"], "records.txt")
        cards = self.dir / "cards"
        cards.mkdir()
        os.mkfifo(cards / ".plinkor-history-cards")
        self.assertEqual(self.run_history("--html", "-o", "cards/", timeout=10), (b"", b"", 0))
        self.assertEqual((cards / ".plinkor-history-cards").read_text(),
                         "".join(f + "\n" for f in links_of(cards / "index.html")))

    def test_a_run_that_fails_part_way_leaves_every_link_of_the_old_index_whole(self):
        self.class_of([b"Ada", b"Bo"], "old.txt")
        self.class_of([b"Ada", b"Cy", b"Di"], "new.txt")
        self.assertEqual(self.run_history("--html", "--as-of", AS_OF, "-o", "cards/",
                                          "old.txt"), (b"", b"", 0))
        cards = self.dir / "cards"
        index = (cards / "index.html").read_bytes()
        # Every page holds its style sheet: none fits in 4 KiB.
        out, err, status = self.run_history("--html", "--as-of", AS_OF, "-o", "cards/",
                                            "new.txt", preexec_fn=limit_file_size(4096))
        self.assertEqual((out, status), (b"", 1))
        self.assertIn(b"File too large", err)
        self.assertEqual((cards / "index.html").read_bytes(), index)
        for link in links_of(cards / "index.html"):
            self.assertTrue((cards / link).is_file(), link)
        self.assertEqual([f for f in self.files(cards) if f.startswith(".plinkor-history-")
                          and not f.endswith("cards")], [])

    def test_a_folder_that_cannot_be_one_or_be_written_is_named(self):
        self.class_of([b"Ada"], "records.txt")
        (self.dir / "afile").write_bytes(b"mine")
        os.chmod(self.dir, 0o755)
        (self.dir / "ro").mkdir(mode=0o555)
        # A copy the other user can run: the build's own folder may be closed to it.
        program = shutil.copy(HISTORY, self.dir / "plinkor-history")
        for args, message in [
                (["--html", "-o", "afile/"], b"'afile/' is not a folder"),
                (["--html", "-o", "ro/"], b"cannot write into the folder 'ro/': Permission denied"),
                (["-o", "ro/report.txt"],
                 b"cannot write into the folder 'ro/': Permission denied")]:
            with self.subTest(args=args):
                self.assertEqual(self.run_history(*args, program=program, preexec_fn=as_nobody),
                                 (b"", b"plinkor-history: " + message + b"\n", 1))
        self.assertEqual((self.dir / "afile").read_bytes(), b"mine")
        self.assertEqual(self.files(self.dir / "ro"), [])


class StandardOutput(OutputTestCase):
    def test_o_onto_the_file_standard_output_appends_to_appends(self):
        self.class_of([b"Ada"], "records.txt")
        report = self.run_history()[0]
        for script, expected in [
                ('"$H" -o /dev/stdout records.txt >> log.txt', b"old\n" + report),
                ('{ echo header; "$H" -o /dev/stdout; echo footer; } >> log.txt',
                 b"old\nheader\n" + report + b"footer\n"),
                ('"$H" -o log.txt >> log.txt', b"old\n" + report)]:
            with self.subTest(script=script):
                (self.dir / "log.txt").write_bytes(b"old\n")
                self.assertEqual(self.shell(script), (b"", b"", 0))
                self.assertEqual((self.dir / "log.txt").read_bytes(), expected)
                self.assertEqual(self.files(), ["log.txt", "records.txt"])

    def test_a_closed_standard_output_is_a_write_error(self):
        self.class_of([b"Ada"], "records.txt")
        error = b"plinkor-history: write error: Bad file descriptor\n"
        for args, expected in [("--html records.txt", (b"", error, 1)),
                               ("--csv", (b"", error, 1)),
                               ("--version", (b"", error, 1)),
                               ("-o out.txt records.txt", (b"", b"", 0))]:
            with self.subTest(args=args):
                self.assertEqual(self.shell(f'"$H" {args} >&-'), expected)
        self.assertEqual((self.dir / "out.txt").read_bytes(), self.run_history()[0])

    def test_o_onto_the_roster_is_refused(self):
        self.class_of([b"Ada"], "records.txt")
        (self.dir / "class.txt").write_bytes(b"Ada\nBo\n")
        for args in (["--roster", "class.txt", "-o", "class.txt"],
                     ["--roster=class.txt", "--html", "-o", "./class.txt"]):
            with self.subTest(args=args):
                self.assertEqual(self.run_history(*args), (
                    b"", b"plinkor-history: '" + args[-1].encode() +
                    b"' is also a file to read; it is left as it is\n", 1))
        self.assertEqual((self.dir / "class.txt").read_bytes(), b"Ada\nBo\n")


class LivePage(LiveTestCase):
    """--live -o: the page replaced as -o replaces any report."""

    def run_view(self, page, **options):
        """The view of records.txt with -o `page` for two checks: its
        standard error and status."""
        proc = subprocess.Popen([HISTORY, "--live", *SINCE, "-o", page, "records.txt"],
                                cwd=self.dir, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                env=self.env(), **options)
        self.addCleanup(proc.kill)
        time.sleep(2)
        proc.send_signal(signal.SIGTERM)
        _, err = proc.communicate(timeout=10)
        return err, proc.returncode

    def test_the_page_keeps_its_mode_and_its_link_and_a_failure_keeps_the_old_page(self):
        self.write("records.txt", self.entry(b"Ada", EXAMPLE_START))
        (self.dir / "pages").mkdir()
        (self.dir / "link.html").symlink_to("pages/kept.html")
        for page, file, mode in [("private.html", "private.html", 0o600),
                                 ("link.html", "pages/kept.html", 0o640)]:
            with self.subTest(page=page):
                (self.dir / file).write_bytes(b"old")
                os.chmod(self.dir / file, mode)
                self.assertEqual(self.run_view(page), (b"", 0))
                self.assertIn(b"Needs you now", (self.dir / file).read_bytes())
                self.assertEqual(stat.S_IMODE(os.stat(self.dir / file).st_mode), mode)
        self.assertTrue((self.dir / "link.html").is_symlink())
        # Every page holds its style sheet: none fits in 1 KiB.
        old = (self.dir / "private.html").read_bytes()
        self.assertEqual(self.run_view("private.html", preexec_fn=limit_file_size(1024)),
                         (b"plinkor-history: cannot write 'private.html': File too large\n", 1))
        self.assertEqual((self.dir / "private.html").read_bytes(), old)
        self.assertEqual(sorted(self.dir.iterdir()), [self.dir / name for name in (
            "link.html", "pages", "private.html", "records.txt")])


if __name__ == "__main__":
    unittest.main()
