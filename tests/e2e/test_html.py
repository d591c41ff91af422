"""plinkor-history --html on records written by real plinkor runs, checked in
what a headless chromium builds and draws from the page."""

import base64
import os
import re
import resource
import signal
import subprocess
import time

from browser import Browser
from described import page_mark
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
    classRows: [...document.querySelectorAll(".class .rows bdi")].map(nodes),
    sparklines: document.querySelectorAll(".class .spark svg").length,
    attention: [...document.querySelectorAll("ul.attention li")].map(li => ({
      text: li.textContent, href: li.querySelector("a").getAttribute("href")})),
    improved: [...document.querySelectorAll("ol.improved li")].map(li => li.textContent),
    stopped: [...document.querySelectorAll("ul.stopped li")].map(li => li.textContent),
    answerTop: (document.querySelector("section.answer") || document.body).getBoundingClientRect().top,
    tableTop: (document.querySelector(".class") || document.body).getBoundingClientRect().top,
    overview: [...document.querySelectorAll(".class .rows .row")].map(tr => ({
      name: tr.querySelector("bdi").textContent,
      href: tr.querySelector("a") && tr.querySelector("a").getAttribute("href"),
      flags: [...tr.querySelectorAll(".flag")].map(f => f.textContent),
      colour: tr.querySelector(".flag") ? getComputedStyle(tr.querySelector(".flag")).color : "",
      nameLines: Math.round(tr.querySelector("bdi").getBoundingClientRect().height /
                            parseFloat(getComputedStyle(tr.querySelector("bdi")).lineHeight))})),
    ids: [...document.querySelectorAll("[id]")].map(e => e.id),
    groups: [...document.querySelectorAll("section.group")].map(s => ({
      heading: nodes(s.closest("section.student").querySelector("h2 bdi")),
      bound: s.querySelector("h3").textContent,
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
        scale: [...f.querySelectorAll(".values text")].map(t => t.textContent),
      })),
    })),
    rows: [...document.querySelectorAll("tr, li, .row")].map(e => getComputedStyle(e).breakInside),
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
        self.assertIn("4 tests from 2004-03-02 to 2004-03-07, evenly spaced in the order taken. "
                      "Percent: first 50%, last 95%, best 100%.", percent["summary"])
        points = percent["points"]
        self.assertEqual([value_of(p) for p in points], [50, 100, 90, 95])
        self.assertLess(points[1]["y"], points[3]["y"])  # 100% above 95%
        self.assertLess(points[3]["y"], points[2]["y"])  # 95% above 90%
        self.assertLess(points[2]["y"], points[0]["y"])  # 90% above 50%
        self.assertEqual(sorted(points, key=lambda p: p["x"]), points)  # oldest at the left
        # The two tests of the first day stand apart, as far as any two.
        self.assertGreater(points[1]["x"] - points[0]["x"], 100)
        box = percent["svg"]
        for point in points:
            self.assertTrue(box["left"] < point["x"] < box["right"], point)
            self.assertTrue(box["top"] < point["y"] < box["bottom"], point)
        labels = [d["label"] for d in percent["dates"]]
        # One format, days: the day each test's day begins, no hours.
        self.assertEqual(labels, ["Mar 4", "Mar 7"])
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



def pdf_pages(pdf):
    """The number of pages of a PDF that chromium printed."""
    return len(re.findall(rb"/Type\s*/Page\b(?!s)", pdf))


class ClassPage(HistoryTestCase):
    """The page as a teacher opens it: the answer first, charts that compare,
    a card per student, on paper and on a phone."""

    AS_OF = "2004-03-30"

    @classmethod
    def setUpClass(cls):
        cls.browser = Browser()
        cls.addClassCleanup(cls.browser.close)

    def open_page(self, page, width=1280):
        requests, errors = self.browser.load(self.dir / page, width)
        self.assertEqual(requests, [(self.dir / page).resolve().as_uri()])
        self.assertEqual(errors, [])
        return self.browser.evaluate(FACTS)

    def play_class(self):
        """Ada fails of late, Bo stopped three weeks ago, Cy rises, and a
        long-named pupil plays once a day: all at bound 10."""
        day = lambda n: EXAMPLE_START + n * DAY
        for n in range(5):  # 100% each
            self.play(b"Cy", [set()], start=day(20 + n))
        self.play(b"Cy", [set(range(1, 9))] * 5, start=day(18))  # 60% five times, earlier
        self.play(b"Ada", [set(range(1, 13))] * 3, start=day(27))  # 40% three times a day
        self.play(b"Bo", [set()] * 2, start=day(5))
        self.long_name = b"Maximiliana Theodora " * 6 + b"von Hohenzollern-Sigmaringen"
        self.play(self.long_name, [{1}], start=day(28))

    def test_the_answer_comes_first_and_the_rows_follow_the_terminal(self):
        self.play_class()
        for sort in ("name", "recent", "trend", "idle", "tests"):
            with self.subTest(sort=sort):
                args = ["--as-of", self.AS_OF, "--sort", sort]
                out, err, status = self.history("--html", *args, "-o", "class.html")
                self.assertEqual((out, err, status), (b"", b"", 0))
                facts = self.open_page("class.html")
                table = self.history(*args, env=dict(os.environ, COLUMNS="300"))[0].decode()
                names = [line.split("  ")[0].strip() for line in table.splitlines()[1:]
                         if line and not line.startswith(("\n", " ")) and "  " in line][:4]
                self.assertEqual([row["name"][:20] for row in facts["overview"]],
                                 [name[:20] for name in names])
        self.assertLess(facts["answerTop"], facts["tableTop"])
        attention = {item["text"].split(" ", 1)[0]: item for item in facts["attention"]}
        self.assertEqual(sorted(attention), ["Ada", "Bo"])
        self.assertIn(page_mark("Low"), attention["Ada"]["text"])
        self.assertIn("recent 40.0%", attention["Ada"]["text"])
        self.assertIn(page_mark("Idle"), attention["Bo"]["text"])
        self.assertIn("23 days since the last test", attention["Bo"]["text"])
        for item in facts["attention"]:  # each links to the student's section
            self.assertIn(item["href"][1:], facts["ids"])
        self.assertEqual([text.split(":")[0] for text in facts["improved"]], ["Cy"])
        self.assertEqual([text.split(":")[0] for text in facts["stopped"]], ["Bo"])
        # The flag has a colour and says its word beside a symbol.
        flagged = {row["name"]: row for row in facts["overview"] if row["flags"]}
        self.assertEqual(flagged["Ada"]["flags"], [page_mark("Low")])
        self.assertNotIn(flagged["Ada"]["colour"], ("rgb(26, 26, 26)", "rgb(0, 0, 0)"))
        self.assertEqual(facts["sparklines"], 4)
        # A long name keeps to two lines, on the screen and on paper.
        for width, media in ((1280, ""), (703, "print")):
            self.browser.resize(width, media=media)
            lines = [row["nameLines"] for row in self.browser.evaluate(FACTS)["overview"]]
            self.assertLessEqual(max(lines), 2, (width, media))
        self.browser.resize(1280)

    def test_score_charts_of_one_bound_share_a_scale(self):
        self.play(b"Ada", [set(range(1, 20))], start=EXAMPLE_START)  # a score of 1
        self.play(b"Bo", [set()] * 2, start=EXAMPLE_START + DAY)     # 66
        self.play_zeros(b"Cy", b"5", EXAMPLE_START)
        self.history("--html", "--as-of", self.AS_OF, "-o", "class.html")
        facts = self.open_page("class.html")
        scales = {(g["heading"][0][1], g["bound"]): [c["scale"] for c in g["charts"]
                                                     if c["kind"] == "score"][0]
                  for g in facts["groups"]}
        self.assertEqual(scales[("Ada", "Bound 10")], scales[("Bo", "Bound 10")])
        self.assertGreaterEqual(int(scales[("Ada", "Bound 10")][-1]), 66)
        self.assertNotEqual(scales[("Cy", "Bound 5")], scales[("Ada", "Bound 10")])

    def test_a_folder_of_cards_with_hostile_names_stays_in_the_folder(self):
        hostile = [b"../x", b"/", b".", b"Ada", b"ADA", b"x\xff\x01y", b"N" * 1000]
        for n, name in enumerate(hostile):
            self.play_zeros(name, b"10", EXAMPLE_START + n * DAY, tests=2)
        # plinkor keeps the first bytes of a long name; a record's line may
        # hold 1024 (longer names are the unit tests' to try).
        self.records.write_bytes(re.sub(rb"for N+:", b"for " + b"N" * 1000 + b":",
                                        self.records.read_bytes()))
        cards = self.dir / "cards"
        cards.mkdir()
        (cards / "notes.txt").write_bytes(b"mine")
        (cards / "gone-0123456789ab.html").write_bytes(b"not a card of this program")
        outside = sorted(os.listdir(self.dir))
        for target in ("cards", "cards/"):
            with self.subTest(target=target):
                # Kept apart, Ada and ADA need cards whose names differ in more than case.
                out, err, status = self.history("--html", "--exact-names", "--as-of", self.AS_OF,
                                                "-o", target)
                self.assertEqual((out, err, status), (b"", b"", 0))
                self.assertEqual(sorted(os.listdir(self.dir)), outside)
                files = sorted(os.listdir(cards))
                # The cards, the class page, the list of cards written, and
                # the two files that were there.
                self.assertEqual(len(files), len(hostile) + 4, files)
                self.assertIn("index.html", files)
                self.assertEqual((cards / "notes.txt").read_bytes(), b"mine")
                self.assertEqual((cards / "gone-0123456789ab.html").read_bytes(),
                                 b"not a card of this program")
                if target == "cards":
                    first = files
                self.assertEqual(files, first)  # the same names every run
        card_files = [f for f in files if f not in ("index.html", "notes.txt",
                                                    "gone-0123456789ab.html",
                                                    ".plinkor-history-cards")]
        # A card's name made a link out of the folder is replaced, not followed.
        (self.dir / "victim.txt").write_bytes(b"keep")
        os.remove(cards / card_files[0])
        os.symlink("../victim.txt", cards / card_files[0])
        self.assertEqual(self.history("--html", "--exact-names", "--as-of", self.AS_OF, "-o",
                                      "cards")[1:], (b"", 0))
        self.assertEqual((self.dir / "victim.txt").read_bytes(), b"keep")
        self.assertFalse((cards / card_files[0]).is_symlink())
        os.remove(self.dir / "victim.txt")
        for name in card_files:
            self.assertRegex(name, r"^[a-z0-9][a-z0-9-]*-[0-9a-f]{12}\.html$")
        self.assertEqual(len({f.lower() for f in card_files}), len(hostile))
        facts = self.open_page("cards/index.html")
        self.assertEqual(sorted(row["href"] for row in facts["overview"]), card_files)
        self.assertEqual(facts["groups"], [])
        for name in card_files:
            page = (cards / name).read_text()
            self.assertIn('<a href="index.html">', page)
        # A card prints on one page of either paper, and fits a phone.
        card = cards / card_files[0]
        self.browser.load(card, 1280)
        for paper, size in (("A4", (8.27, 11.69)), ("Letter", (8.5, 11))):
            pdf = self.browser.call("Page.printToPDF", paperWidth=size[0], paperHeight=size[1],
                                    preferCSSPageSize=False)["data"]
            self.assertEqual(pdf_pages(base64.b64decode(pdf)), 1, paper)

    def test_a_busy_card_prints_on_one_page(self):
        for day in range(30):
            self.play_zeros(b"Ada", b"10", EXAMPLE_START + day * DAY, tests=3)
        self.play_zeros(b"Ada", b"5", EXAMPLE_START, tests=2)
        # The report's day is the last day played, so that every test counts.
        self.history("--html", "--as-of", "2004-03-31", "-o", "cards/")
        card = [f for f in os.listdir(self.dir / "cards") if f.endswith(".html")
                and f != "index.html"]
        self.assertEqual(len(card), 1)
        # The card says which tests its table shows, and names no command.
        text = (self.dir / "cards" / card[0]).read_text()
        self.assertIn("The table shows the latest 10 of the 92 tests at bounds 5 and 10.", text)
        self.assertIn("The timed score grows with right answers", text)
        self.assertNotIn("plinkor-history", text)
        self.browser.load(self.dir / "cards" / card[0], 1280)
        for paper, size in (("A4", (8.27, 11.69)), ("Letter", (8.5, 11))):
            pdf = self.browser.call("Page.printToPDF", paperWidth=size[0], paperHeight=size[1],
                                    preferCSSPageSize=False)["data"]
            self.assertEqual(pdf_pages(base64.b64decode(pdf)), 1, paper)

    def test_a_card_charts_every_bound_and_marks_each_move(self):
        # Ada: bound 10, then 20, back to 10, then moves an hour apart.
        for day, bound in enumerate((b"10", b"10", b"20", b"20", b"10")):
            self.play_zeros(b"Ada", bound, EXAMPLE_START + day * DAY, tests=3)
        for hour, bound in enumerate((b"5", b"30", b"5", b"30")):
            self.play_zeros(b"Ada", bound, EXAMPLE_START + 5 * DAY + hour * 3600)
        self.history("--html", "--as-of", self.AS_OF, "-o", "cards/")
        card = [f for f in os.listdir(self.dir / "cards") if f != "index.html"
                and f.endswith(".html")]
        self.assertEqual(len(card), 1)
        text = (self.dir / "cards" / card[0]).read_text()
        self.assertIn("19 tests at bounds 5, 10, 20 and 30", text)
        # Many moves are counted, with the last, so that the words stay short.
        self.assertIn("Starts at bound 10; a dashed rule marks each of 6 moves, the last to "
                      "bound 30 at test 19.", text)
        self.open_page("cards/" + card[0])
        # Every label of each chart as drawn: none touches another.
        labels = r"""[...document.querySelectorAll("figure.chart")].map(f => ({
          points: f.querySelectorAll("circle").length,
          rules: (f.querySelector("path.move").getAttribute("d").match(/M/g) || []).length,
          labels: [...f.querySelectorAll("svg text")].map(t => {
            const r = t.getBoundingClientRect();
            return {text: t.textContent, moves: !!t.closest(".moves"),
                    left: r.left, right: r.right, top: r.top, bottom: r.bottom}; })}))"""
        for width, media in ((1280, ""), (390, ""), (703, "print")):
            self.browser.resize(width, media=media)
            for chart in self.browser.evaluate(labels):
                with self.subTest(width=width, media=media):
                    self.assertEqual((chart["points"], chart["rules"]), (19, 6))
                    moves = [label for label in chart["labels"] if label["moves"]]
                    self.assertIn("bound 30", [label["text"] for label in moves])
                    for move in moves:
                        for other in chart["labels"]:
                            if other is not move and not (
                                    move["right"] <= other["left"] or other["right"] <= move["left"]
                                    or move["bottom"] <= other["top"]
                                    or other["bottom"] <= move["top"]):
                                self.fail(f"{move['text']} touches {other['text']}")
        self.browser.resize(1280)
        # On paper, still one page.
        for paper, size in (("A4", (8.27, 11.69)), ("Letter", (8.5, 11))):
            pdf = self.browser.call("Page.printToPDF", paperWidth=size[0], paperHeight=size[1],
                                    preferCSSPageSize=False)["data"]
            self.assertEqual(pdf_pages(base64.b64decode(pdf)), 1, paper)

    def test_a_card_shows_its_marks_whole_and_dates_of_days_played(self):
        # Two lessons a week apart: well at 10, then too low at 100.
        self.play(b"Dan", [set()] * 5, start=EXAMPLE_START)
        self.play(b"Dan", [set(range(1, 13))] * 3, start=EXAMPLE_START + 7 * DAY, bound=b"100")
        self.history("--html", "--as-of", self.AS_OF, "-o", "cards/")
        card = [f for f in os.listdir(self.dir / "cards") if f.endswith(".html")
                and f != "index.html"]
        self.assertEqual(len(card), 1)
        played = {time.strftime("%b %-d", time.gmtime(start))
                  for start in (EXAMPLE_START, EXAMPLE_START + 7 * DAY)}
        self.open_page("cards/" + card[0])
        standing = r"""(() => {
          const box = [...document.querySelectorAll(".figures div")].find(d => d.querySelector(".flag"));
          const r = box.getBoundingClientRect(), s = getComputedStyle(box);
          return {text: box.querySelector("dd").textContent,
                  left: r.left + parseFloat(s.paddingLeft), right: r.right - parseFloat(s.paddingRight),
                  marks: [...box.querySelectorAll(".flag")].map(f => {
                    const m = f.getBoundingClientRect();
                    return {text: f.textContent, left: m.left, right: m.right}; }),
                  dates: [...document.querySelectorAll(".dates text")].map(t => t.textContent)};
        })()"""
        for width, media in ((1280, ""), (390, ""), (PAPERS["A4"][0], "print"),
                             (PAPERS["Letter"][0], "print")):
            self.browser.resize(width, media=media)
            facts = self.browser.evaluate(standing)
            with self.subTest(width=width, media=media):
                self.assertIn(page_mark("TooHard", 10), [m["text"] for m in facts["marks"]])
                for mark in facts["marks"]:
                    self.assertTrue(facts["left"] <= mark["left"] and
                                    mark["right"] <= facts["right"], (mark, facts))
                self.assertNotIn("try 10:", facts["text"])
                self.assertTrue(facts["dates"], facts)
                self.assertLessEqual(set(facts["dates"]), played, facts["dates"])
        self.browser.resize(1280)

    def test_nothing_scrolls_sideways_on_a_phone(self):
        self.play_class()
        for day in range(25):  # a test table of 20 rows, and older ones
            self.play_zeros(b"Ada", b"10", EXAMPLE_START + day * DAY)
        self.history("--html", "--as-of", self.AS_OF, "-o", "class.html")
        self.history("--html", "--as-of", self.AS_OF, "-o", "cards/")
        pages = ["class.html"] + ["cards/" + f for f in os.listdir(self.dir / "cards")]
        for page in pages:
            with self.subTest(page=page):
                facts = self.open_page(page, width=390)
                self.assertLessEqual(facts["pageWidth"], facts["viewWidth"])
                wide = self.browser.evaluate(
                    "[...document.querySelectorAll('.scroll')]"
                    ".filter(e => e.scrollWidth > e.clientWidth).length")
                self.assertEqual(wide, 0, "a table scrolls sideways")
        facts = self.open_page("class.html")
        page = (self.dir / "class.html").read_text()
        self.assertIn("older tests not shown; <code>plinkor-history --csv --player &#39;Ada&#39;",
                      page)
        # On paper, rows and charts are never cut.
        self.browser.resize(703, 1032, media="print")
        facts = self.browser.evaluate(FACTS)
        self.assertLessEqual(facts["pageWidth"], facts["viewWidth"])
        self.assertEqual(set(facts["rows"]), {"avoid"})
        self.assertEqual({f["breakInside"] for f in facts["figures"]}, {"avoid"})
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
            self.assertIn("4 tests on 2004-03-02, ", chart)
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
        self.assertIn(b"1 student, 1 test", before)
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

    def wait_for_output_into_folder(self, proc):
        """Until `proc`'s standard output leads into the scratch folder."""
        output = f"/proc/{proc.pid}/fd/1"
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                if os.readlink(output).startswith(str(self.dir)):
                    return
            except OSError:
                pass
            time.sleep(0.001)

    def test_a_signal_mid_report_leaves_no_temporary_file(self):
        self.play_zeros(b"Ada", b"10", EXAMPLE_START)
        (self.dir / "old.html").write_bytes(b"old report\n")
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGKILL):
            with self.subTest(signal=number.name):
                # Reading a pipe that stays open: the report is under way.
                proc = subprocess.Popen(
                    [HISTORY, "--html", "-o", "old.html", "records.txt", "-"], cwd=self.dir,
                    stdin=subprocess.PIPE, stderr=subprocess.PIPE,
                    preexec_fn=lambda: number != signal.SIGKILL and signal.signal(
                        number, signal.SIG_DFL))
                self.addCleanup(proc.kill)
                self.wait_for_output_into_folder(proc)
                proc.send_signal(number)
                self.assertEqual(proc.wait(timeout=10), -number)
                proc.stdin.close()
                proc.stderr.close()
                self.assertEqual(self.files(), ["old.html", "records.txt"])
        self.assertEqual((self.dir / "old.html").read_bytes(), b"old report\n")
