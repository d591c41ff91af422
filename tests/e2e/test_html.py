"""plinkor-history --html on records written by real plinkor runs, checked in
what a headless chromium builds and draws from the page."""

import os
import re
import resource
import signal
import subprocess
import time

from browser import Browser
from driver import EXAMPLE_START
from test_history import HISTORY, HistoryTestCase

DAY = 86400
PERCENT_INK = bytes.fromhex("1f5fa8")
SCORE_INK = bytes.fromhex("b04a00")

# Print areas in CSS pixels, with the page's margins of 12 mm: A4 and Letter.
PAPERS = {"A4": (703, 1032), "Letter": (725, 965)}

# What the page holds, as the browser laid it out. Points are read with their
# tooltips ("Test 2, 2004-03-02 14:17: 100%"), positions as centres on screen.
FACTS = r"""(() => {
  const centre = e => { const r = e.getBoundingClientRect();
                        return {x: r.x + r.width / 2, y: r.y + r.height / 2}; };
  const rect = e => { const r = e.getBoundingClientRect();
                      return {left: r.left, right: r.right, top: r.top, bottom: r.bottom}; };
  const nodes = e => [...e.childNodes].map(n => [n.nodeType, n.nodeType === 3 ? n.data : n.nodeName]);
  return {
    title: document.title,
    scripts: document.querySelectorAll("script").length,
    handlers: [...document.querySelectorAll("*")].flatMap(e => [...e.attributes])
                  .map(a => a.name).filter(n => n.startsWith("on")),
    classRows: [...document.querySelectorAll("table.class tbody tr bdi")].map(nodes),
    sparklines: document.querySelectorAll("svg.spark").length,
    groups: [...document.querySelectorAll("section.group")].map(s => ({
      heading: nodes(s.querySelector("h2 bdi")),
      tests: s.querySelectorAll("table.tests tbody tr").length,
      charts: [...s.querySelectorAll("figure.chart")].map(f => ({
        kind: f.classList[1],
        title: f.querySelector("svg > title").textContent,
        summary: f.querySelector("figcaption").textContent,
        svg: rect(f.querySelector("svg")),
        points: [...f.querySelectorAll("circle")].map(c => ({
          ...centre(c), tip: c.querySelector("title").textContent})),
        dates: [...f.querySelectorAll(".dates text")].map(t => ({
          ...centre(t), label: t.textContent})),
      })),
    })),
    figures: [...document.querySelectorAll("figure")].map(f => ({
      ...rect(f), breakInside: getComputedStyle(f).breakInside})),
    pageWidth: document.documentElement.scrollWidth,
    viewWidth: document.documentElement.clientWidth,
  };
})()"""


def value_of(point):
    """The percent or score a point's tooltip gives."""
    return int(point["tip"].rsplit(": ", 1)[1].rstrip("%"))


class HtmlReport(HistoryTestCase):
    @classmethod
    def setUpClass(cls):
        cls.browser = Browser()
        cls.addClassCleanup(cls.browser.close)

    def play_days(self, name, days):
        """One plinkor run a day: `days` maps days after the example's start
        to the problems each test got wrong."""
        for day, tests in days.items():
            self.play(name, tests, start=EXAMPLE_START + day * DAY)

    def open_page(self, page, width=1280):
        """Loads `page` from the scratch directory; it must load nothing else
        and log no error. Returns what the browser built."""
        requests, errors = self.browser.load(self.dir / page, width)
        self.assertEqual(requests, [(self.dir / page).resolve().as_uri()])
        self.assertEqual(errors, [])
        return self.browser.evaluate(FACTS)

    def assertDrawn(self, width, inks):
        """A screenshot `width` pixels wide: not blank, and holding some
        pixels of each of `inks`."""
        self.browser.resize(width)
        facts = self.browser.evaluate(FACTS)
        self.assertLessEqual(facts["pageWidth"], facts["viewWidth"], "the page scrolls sideways")
        channels, rows = self.browser.screenshot()
        self.assertEqual(channels, 3)
        pixels = sum(len(row) for row in rows) // channels
        white = sum(row.count(b"\xff\xff\xff") for row in rows)
        self.assertGreater(pixels - white, pixels // 50, f"a blank screen at {width} px")
        for ink in inks:
            self.assertGreater(sum(row.count(ink) for row in rows), 20,
                               f"no {ink.hex()} at {width} px")

    def test_charts_show_each_test_where_its_figures_put_it(self):
        # Ada: 50% and 100% on the first day, 90% two days on, 95% on the sixth.
        self.play_days(b"Ada", {0: [set(range(1, 11)), set()], 2: [{1, 2}], 5: [{3}]})
        self.play_days(b"Bo", {1: [{1, 2, 3, 4}]})
        out, err, status = self.history("--html")
        self.assertEqual((err, status), (b"", 0))
        (self.dir / "class.html").write_bytes(out)
        facts = self.open_page("class.html")

        self.assertEqual(facts["sparklines"], 2)
        self.assertEqual([g["heading"] for g in facts["groups"]], [[[3, "Ada"]], [[3, "Bo"]]])
        ada, bo = facts["groups"]
        self.assertEqual([c["kind"] for c in ada["charts"] + bo["charts"]],
                         ["percent", "score"] * 2)
        self.assertEqual([len(c["points"]) for c in ada["charts"] + bo["charts"]], [4, 4, 1, 1])
        self.assertEqual((ada["tests"], bo["tests"]), (4, 1))

        percent = ada["charts"][0]
        self.assertEqual(percent["title"], "Percent per test: Ada, bound 10")
        self.assertIn("4 tests from 2004-03-02 to 2004-03-07. Percent: first 50%, last 95%, "
                      "best 100%.", percent["summary"])
        points = percent["points"]
        self.assertEqual([value_of(p) for p in points], [50, 100, 90, 95])
        self.assertLess(points[1]["y"], points[3]["y"])  # 100% above 95%
        self.assertLess(points[3]["y"], points[2]["y"])  # 95% above 90%
        self.assertLess(points[2]["y"], points[0]["y"])  # 90% above 50%
        self.assertEqual(sorted(points, key=lambda p: p["x"]), points)  # oldest at the left
        box = percent["svg"]
        for point in points:
            self.assertTrue(box["left"] < point["x"] < box["right"], point)
            self.assertTrue(box["top"] < point["y"] < box["bottom"], point)
        labels = [d["label"] for d in percent["dates"]]
        self.assertIn("Mar 3", labels)
        self.assertIn("Mar 7", labels)
        self.assertEqual(sorted(percent["dates"], key=lambda d: d["x"]), percent["dates"])

        # Each test takes 30 s: 10 right x 50% / 30 = 16, 20 x 100 / 30 = 66 ...
        score = ada["charts"][1]
        self.assertEqual([value_of(p) for p in score["points"]], [16, 66, 54, 60])
        self.assertGreater(score["points"][0]["y"], score["points"][1]["y"])

        self.assertDrawn(1280, [PERCENT_INK, SCORE_INK])
        self.assertDrawn(360, [PERCENT_INK])

    def test_names_are_text_and_nothing_runs(self):
        names = {b"<script>alert(1)</script>": "<script>alert(1)</script>",
                 b'" onmouseover="x': '"\\x22 onmouseover=\\x22x"',
                 b"Z\xe9": "Z\\xe9"}
        for name in names:
            self.play_zeros(name, b"10", EXAMPLE_START)
        out, err, status = self.history("--html")
        self.assertEqual((err, status), (b"", 0))
        (self.dir / "names.html").write_bytes(out)
        facts = self.open_page("names.html")
        self.assertEqual(facts["scripts"], 0)
        self.assertEqual(facts["handlers"], [])
        shown = sorted(names.values())
        self.assertEqual(facts["classRows"], [[[3, text]] for text in shown])
        self.assertEqual([g["heading"] for g in facts["groups"]], [[[3, text]] for text in shown])
        for group, text in zip(facts["groups"], shown):
            self.assertEqual([c["title"] for c in group["charts"]],
                             [f"Percent per test: {text}, bound 10",
                              f"Timed score per test: {text}, bound 10"])

    def test_one_players_page_prints_without_cut_charts(self):
        self.play_days(b"Ada", {0: [set(), {1}], 3: [{2, 3}]})
        self.play_days(b"Bo", {1: [set()]})
        out, err, status = self.history("--html", "--player", "Ada", "-o", "ada.html")
        self.assertEqual((out, err, status), (b"", b"", 0))
        facts = self.open_page("ada.html")
        self.assertEqual(facts["title"], "Progress of Ada in plinkor")
        self.assertEqual(facts["classRows"], [])
        self.assertEqual([g["heading"] for g in facts["groups"]], [[[3, "Ada"]]])
        self.assertEqual([len(c["points"]) for c in facts["groups"][0]["charts"]], [3, 3])
        for paper, (width, height) in PAPERS.items():
            with self.subTest(paper=paper):
                self.browser.resize(width, height, media="print")
                figures = self.browser.evaluate(FACTS)["figures"]
                self.assertEqual(len(figures), 2)
                for figure in figures:
                    self.assertEqual(figure["breakInside"], "avoid")
                    self.assertGreaterEqual(figure["left"], 0)
                    self.assertLessEqual(figure["right"], width)
                    self.assertLess(figure["bottom"] - figure["top"], height / 2)
        self.browser.resize(1280)


class UnknownStarts(HistoryTestCase):
    def test_tests_whose_clock_read_before_1970_are_listed_but_never_drawn(self):
        # 1969-12-31 12:00:00 UTC: plinkor writes "(null)" for both times. Read
        # first, such a test is ordered before every other; read later, by
        # the test before it. Neither is a time.
        before_1970 = -43200
        self.play_zeros(b"Ada", b"10", before_1970)
        self.assertIn(b"Starting time:  (null)", self.records.read_bytes())
        self.play_zeros(b"Ada", b"10", EXAMPLE_START, tests=2)
        self.play_zeros(b"Ada", b"10", before_1970)
        for args in (["--html"], [], ["--player", "Ada"], ["--csv"]):
            with self.subTest(args=args):
                out, err, status = self.history(*args)
                self.assertEqual((err, status), (b"", 0))  # nothing from UBSan either
        page = self.history("--html")[0].decode()
        charts = re.findall(r'<figure class="chart \w+">.*?</figure>', page, re.S)
        self.assertEqual(len(charts), 2)
        for chart in charts:
            width = float(re.search(r'<svg viewBox="0 0 ([\d.]+) ', chart).group(1))
            xs = [float(x) for x in re.findall(r'<circle cx="([-\d.]+)"', chart)]
            self.assertEqual(len(xs), 2)
            self.assertTrue(all(0 < x < width for x in xs), xs)
            self.assertLess(xs[0], xs[1])
            self.assertRegex(chart, r'<g class="dates"><text x="[\d.]+" y="[\d.]+">\d\d:\d\d<')
            self.assertIn("4 tests on 2004-03-02. ", chart)
            self.assertIn(" 2 without a time not drawn.", chart)


class OutputFile(HistoryTestCase):
    def test_o_writes_any_report_to_a_file_but_never_over_one_it_reads(self):
        self.play_zeros(b"Ada", b"10", EXAMPLE_START)
        records = self.records.read_bytes()
        out, err, status = self.history("--csv", "-o", "all.csv")
        self.assertEqual((out, err, status), (b"", b"", 0))
        self.assertEqual((self.dir / "all.csv").read_bytes(), self.history("--csv")[0])
        (self.dir / "copy.txt").write_bytes(records)
        with open(self.dir / "copy.txt", "rb") as copy:
            stdin_case = self.history("-", "-o", "copy.txt", stdin=copy)
        for args, (out, err, status) in [
                (["-o", "records.txt"], self.history("-o", "records.txt")),
                (["--html", "--output=./records.txt", "records.txt"],
                 self.history("--html", "--output=./records.txt", "records.txt")),
                (["-", "-o", "copy.txt"], stdin_case)]:
            with self.subTest(args=args):
                self.assertEqual((out, status), (b"", 1))
                self.assertRegex(err, rb"^plinkor-history: '[^']+' is also a file to read")
        self.assertEqual(self.records.read_bytes(), records)
        self.assertEqual((self.dir / "copy.txt").read_bytes(), records)
        out, err, status = self.history("--html", "-o", "nowhere/page.html")
        self.assertEqual((out, status), (b"", 1))
        self.assertIn(b"cannot write 'nowhere/page.html': No such file", err)

    def files(self):
        """Every name in the scratch folder, temporary files included."""
        return sorted(os.listdir(self.dir))

    def test_a_failed_or_refused_run_leaves_the_old_report_and_creates_nothing(self):
        self.play_zeros(b"Ada", b"10", EXAMPLE_START)
        good = self.dir / "good.html"
        self.history("--html", "-o", "good.html")
        before = good.read_bytes()
        self.assertIn(b"1 player, 1 test", before)
        names = self.files()
        for args in (["-o", "good.html", "missing.txt"],
                     ["--html", "-o", "good.html", "records.txt", "missing.txt"],
                     ["-o", "new.txt", "new.txt"],
                     ["--html", "-o", "new.html", "missing.txt"]):
            with self.subTest(args=args):
                out, err, status = self.history(*args)
                self.assertEqual((out, status), (b"", 1))
                self.assertIn(b"cannot read '", err)
                self.assertEqual(good.read_bytes(), before)
                self.assertEqual(self.files(), names)

    def test_a_new_report_replaces_the_old_one_whole_and_keeps_its_mode(self):
        self.play_zeros(b"Ada", b"10", EXAMPLE_START)
        kept = self.dir / "kept.txt"
        kept.write_bytes(b"old")
        os.chmod(kept, 0o640)
        (self.dir / "link.txt").symlink_to("kept.txt")
        for name in ("kept.txt", "link.txt", "new.txt"):
            with self.subTest(name=name):
                done = subprocess.run([HISTORY, "-o", name], cwd=self.dir, capture_output=True,
                                      timeout=60, check=False, preexec_fn=lambda: os.umask(0o002))
                self.assertEqual((done.stdout, done.stderr, done.returncode), (b"", b"", 0))
                self.assertEqual((self.dir / name).read_bytes(), self.history()[0])
        self.assertTrue((self.dir / "link.txt").is_symlink())
        self.assertEqual(kept.stat().st_mode & 0o7777, 0o640)
        self.assertEqual((self.dir / "new.txt").stat().st_mode & 0o7777, 0o664)
        self.assertEqual(self.files(), ["kept.txt", "link.txt", "new.txt", "records.txt"])

    def big_records(self, copies):
        """records.txt with two tests, copied `copies` times."""
        self.play_zeros(b"Ada", b"3", EXAMPLE_START, tests=2)
        self.records.write_bytes(self.records.read_bytes() * copies)

    def test_a_size_limit_fails_the_report_with_one_line_and_keeps_the_old_one(self):
        # About 180 kB of CSV against a limit of 64 KiB, with SIGXFSZ at its
        # default: the program must not die of it.
        self.big_records(1000)
        (self.dir / "old.csv").write_bytes(b"old report\n")

        def small_disk():
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
            resource.setrlimit(resource.RLIMIT_FSIZE, (65536, resource.RLIM_INFINITY))

        for args in (["--csv", "-o", "old.csv"], ["--csv"]):
            with self.subTest(args=args), open(self.dir / "out.csv", "wb") as out:
                done = subprocess.run([HISTORY, *args], cwd=self.dir, stdout=out,
                                      stderr=subprocess.PIPE, preexec_fn=small_disk, timeout=60,
                                      check=False)
                self.assertEqual((done.returncode, done.stderr),
                                 (1, b"plinkor-history: write error: File too large\n"))
        self.assertEqual((self.dir / "old.csv").read_bytes(), b"old report\n")
        self.assertEqual(self.files(), ["old.csv", "out.csv", "records.txt"])

    def test_a_signal_mid_report_leaves_no_temporary_file(self):
        self.play_zeros(b"Ada", b"10", EXAMPLE_START)
        (self.dir / "old.html").write_bytes(b"old report\n")
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number.name):
                # Reading a pipe that stays open: the report is under way.
                proc = subprocess.Popen(
                    [HISTORY, "--html", "-o", "old.html", "records.txt", "-"], cwd=self.dir,
                    stdin=subprocess.PIPE, stderr=subprocess.PIPE,
                    preexec_fn=lambda: signal.signal(number, signal.SIG_DFL))
                self.addCleanup(proc.kill)
                deadline = time.monotonic() + 10
                while len(self.files()) < 3 and time.monotonic() < deadline:
                    time.sleep(0.001)
                proc.send_signal(number)
                self.assertEqual(proc.wait(timeout=10), -number)
                proc.stdin.close()
                proc.stderr.close()
                self.assertEqual(self.files(), ["old.html", "records.txt"])
        self.assertEqual((self.dir / "old.html").read_bytes(), b"old report\n")
