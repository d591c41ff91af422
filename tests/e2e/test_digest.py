"""--digest: each pupil's week in a few plain lines, as text, Markdown, an
mbox that formail splits into a message per parent, and printable letters."""

import base64
import csv
import email
import email.policy
import io
import json
import os
import re
import shutil
import subprocess
import unittest

from browser import Browser
from described import MARKS, WORD
from test_gradebook import MANUAL, GradebookTestCase
from test_history import HISTORY
from test_html import pdf_pages

FRIDAY = "2024-09-13"  # the second week's Friday: MONDAY + 11 days
SUNDAY = "2024-09-15"

# Name typed into the drill, day after MONDAY, bound, percent.
TESTS = [
    ("Ada Berg", 2, 10, 90), ("Ada Berg", 4, 10, 95), ("Ada Berg", 7, 10, 95),
    ("Ada Berg", 8, 10, 100), ("Ada Berg", 9, 10, 90), ("Ada Berg", 10, 10, 95),
    ("Zoë Ås", 7, 20, 40), ("Zoë Ås", 8, 20, 45), ("Zoë Ås", 11, 20, 50), ("Zoë Ås", 3, 10, 85),
    ("Eve", 9, 5, 70), ("Eve", 13, 5, 75),
    ("Cy", 0, 10, 60),
]

ROSTER = ("Name,Parent email,ID\n"
          "Ada Berg,ada.parent@home.example,1\n"
          "Zoë Ås,zoe.family@home.example,2\n"
          "Eve,,3\n"
          "Cy,cy@home.example,4\n"
          "Ben Lund,ben@home.example,5\n")

TEACHER = "teacher@school.example"


def csv_rows(text):
    return csv.reader(io.StringIO(text))


def line_value(lines, label):
    found = [line.split(": ", 1)[1] for line in lines if line.startswith(label + ": ")]
    return found[0] if found else None


class DigestTestCase(GradebookTestCase):
    def setUp(self):
        super().setUp()
        self.write_records(TESTS)
        self.write("class.csv", ROSTER)

    def history_ok(self, *args):
        out, err, status = self.history(*args)
        self.assertEqual(status, 0, err)
        return out.decode("utf-8"), err.decode("utf-8")

    def json_students(self, *args):
        out, _ = self.history_ok("--json", *args)
        return {student["name"]: student for student in json.loads(out)["students"]}

    def split_mbox(self):
        """The messages formail finds in digest.mbox, each parsed."""
        folder = self.dir / "split"
        folder.mkdir()
        with open(self.dir / "digest.mbox", "rb") as mbox:
            subprocess.run(["formail", "-s", "sh", "-c", 'cat > "$FILENO.eml"'], stdin=mbox,
                           cwd=folder, check=True, timeout=60)
        return [email.message_from_bytes(path.read_bytes(), policy=email.policy.default)
                for path in sorted(folder.iterdir())]

    def check_figures(self, lines, student, goal=None):
        """Every figure of a pupil's lines is the JSON's for the student."""
        days = student["week_days"] or 0
        if days == 0:
            self.assertIn("No practice this week", lines)
        else:
            practised = line_value(lines, "Days practised")
            self.assertTrue(practised.startswith(f"{days} of 7"), practised)
            minutes = line_value(lines, "Minutes")
            self.assertTrue(minutes.startswith(f"{student['week_minutes']}"), minutes)
        bound = line_value(lines, "Bound")
        advice = next((m for m in MARKS.values() if m["word"] == student["advice"]), None)
        if advice is not None and student["advice_bound"]:
            self.assertIn(f"{advice['letterBound']}{student['advice_bound']}", bound)
        elif advice is not None:
            self.assertIn(advice["letterWithout"], bound)
        elif bound is not None:
            self.assertIn("right for now", bound)
        flags = [flag for flag in student["flags"] if flag != WORD["NoTests"]]
        attention = line_value(lines, "Needs attention")
        if flags:
            self.assertTrue(attention.startswith(", ".join(flags)), attention)
        else:
            self.assertIsNone(attention)


@unittest.skipUnless(shutil.which("formail"), "formail (procmail) is not installed")
class Mbox(DigestTestCase):
    def test_formail_splits_a_message_per_parent_with_the_jsons_figures(self):
        args = ["--as-of", FRIDAY, "--goal", "3,30", "--roster", "class.csv", "records.txt"]
        _, err = self.history_ok("--digest", "--from", TEACHER, "-o", "digest.mbox", *args)
        self.assertEqual(err.count("no parent email on the roster"), 1, err)
        self.assertIn("for: Eve\n", err)
        students = self.json_students(*args)
        self.assertEqual(students["Ada Berg"]["parent_email"], "ada.parent@home.example")
        self.assertIsNone(students["Eve"]["parent_email"])
        messages = self.split_mbox()
        to = {str(m["To"].addresses[0].addr_spec): m for m in messages}
        self.assertEqual(sorted(to), ["ada.parent@home.example", "ben@home.example",
                                      "cy@home.example", "zoe.family@home.example"])
        by_name = {"ada.parent@home.example": "Ada Berg", "zoe.family@home.example": "Zoë Ås",
                   "cy@home.example": "Cy", "ben@home.example": "Ben Lund"}
        for address, message in to.items():
            name = by_name[address]
            with self.subTest(name=name):
                self.assertEqual(message["From"], TEACHER)
                self.assertEqual(message["Subject"], f"Quillfen: {name}'s week to {FRIDAY}")
                self.assertEqual(message["To"].addresses[0].display_name, f"Parents of {name}")
                self.assertEqual(message["Date"], "Fri, 13 Sep 2024 12:00:00 +0000")
                self.assertEqual(message.get_content_type(), "text/plain")
                raw = message.as_bytes().split(b"\n\n", 1)[0]
                self.assertTrue(all(byte < 128 for byte in raw), raw)  # headers stay ASCII
                lines = message.get_content().rstrip("\n").split("\n")
                self.assertLessEqual(len(lines), 12, lines)
                self.assertEqual(lines[0], f"{name}: the week to Friday {FRIDAY}")
                self.check_figures(lines, students[name])
        ada = to["ada.parent@home.example"].get_content()
        self.assertIn("Next step: ready to try 20\n", ada)
        ben = to["ben@home.example"].get_content()
        self.assertIn("No practice this week\n", ben)

    def test_a_bad_address_is_refused_by_its_line_and_the_old_file_kept(self):
        (self.dir / "digest.mbox").write_bytes(b"old\n")
        for bad in ("ada@home.example, all@school.example", "Ada <ada@home.example>",
                    "\"ada\"@home.example", "ada"):
            with self.subTest(bad=bad):
                self.write("class.csv", ROSTER.replace("ada.parent@home.example", f'"{bad}"'))
                _, err, status = self.history("--digest", "--from", TEACHER, "--roster",
                                              "class.csv", "-o", "digest.mbox", "records.txt")
                self.assertEqual(status, 1, err)
                self.assertIn(b"roster line 2: the parent email", err)
                self.assertEqual((self.dir / "digest.mbox").read_bytes(), b"old\n")
        self.write("class.csv", ROSTER.replace("ada.parent@home.example", '"a@b\nBcc: x@y"'))
        _, err, status = self.history("--digest", "--from", TEACHER, "--roster", "class.csv",
                                      "-o", "digest.mbox", "records.txt")
        self.assertEqual(status, 1, err)
        self.assertIn(b"line 2: the Parent email field holds a line break", err)

    def test_mail_needs_a_plain_sender_and_the_roster(self):
        cases = [
            (["--digest", "--roster", "class.csv", "-o", "d.mbox"], b"needs --from ADDRESS"),
            (["--digest", "--from", TEACHER, "-o", "d.mbox"], b"needs --from ADDRESS"),
            (["--digest", "--from", "t@x\nBcc: all@x", "--roster", "class.csv", "-o", "d.mbox"],
             b"is no --from address"),
            (["--digest", "--from", "Teacher <t@x>", "--roster", "class.csv", "-o", "d.mbox"],
             b"is no --from address"),
            (["--from", TEACHER, "records.txt"], b"--from goes with --digest -o FILE.mbox"),
            (["--digest", "--from", TEACHER, "records.txt"], b"--from goes with --digest"),
            (["--digest", "--json"], b"--digest does not go with --csv, --html or --json"),
            (["--digest", "--player", "Eve"], b"--digest does not go with --player"),
        ]
        for args, said in cases:
            with self.subTest(args=args):
                _, err, status = self.history(*args)
                self.assertEqual(status, 2, err)
                self.assertIn(said, err)
                self.assertFalse((self.dir / "d.mbox").exists())


class Text(DigestTestCase):
    def test_every_pupil_has_lines_and_the_teacher_a_summary(self):
        out, _ = self.history_ok("--digest", "--as-of", FRIDAY, "--goal", "3,30", "--roster",
                                 "class.csv", "records.txt")
        blocks = out.rstrip("\n").split("\n\n")
        self.assertEqual([block.split(":")[0] for block in blocks],
                         ["Ada Berg", "Ben Lund", "Cy", "Eve", "Zoë Ås", "For the teacher"])
        students = self.json_students("--as-of", FRIDAY, "--goal", "3,30", "--roster",
                                      "class.csv", "records.txt")
        for block in blocks[:-1]:
            lines = [line.strip() for line in block.split("\n")]
            self.assertLessEqual(len(lines), 12)
            self.check_figures(lines, students[lines[0].split(":")[0]])
        summary = blocks[-1].split("\n")
        met = sum(1 for s in students.values() if s["met_goal"])
        self.assertIn(f"  Met the goal: {met} of 5", summary)
        self.assertIn("  Did not practise: 2 (Ben Lund, Cy)", summary)

    def test_the_weeks_percent_is_the_gradebooks_on_a_sunday(self):
        out, _ = self.history_ok("--digest", "--as-of", SUNDAY, "--roster", "class.csv",
                                 "records.txt")
        grades, _ = self.history_ok("--gradebook", "canvas", "--as-of", SUNDAY, "--roster",
                                    "class.csv", "records.txt")
        rows = list(csv_rows(grades))
        week = rows[0].index("Quillfen week of 2024-09-09")
        before = rows[0].index("Quillfen week of 2024-09-02")
        for row in rows[2:]:
            name = " ".join(reversed(row[0].split(", ")))
            block = next(b for b in out.split("\n\n") if b.startswith(name + ":"))
            percent = line_value([l.strip() for l in block.split("\n")], "Percent this week")
            with self.subTest(name=name):
                this, last = percent.split("; the week before: ")
                for figure, cell in ((this, row[week]), (last, row[before])):
                    self.assertEqual(figure.split("%")[0] if cell else figure,
                                     cell if cell else "no tests")

    def test_the_weeks_tests_are_those_the_csv_lists_for_its_days(self):
        out, _ = self.history_ok("--digest", "--as-of", FRIDAY, "records.txt")
        rows, _ = self.history_ok("--csv", "--since", "2024-09-07", "--until", FRIDAY,
                                  "records.txt")
        for name in ("Ada Berg", "Zoë Ås", "Eve"):
            block = next(b for b in out.split("\n\n") if b.startswith(name + ":"))
            tests = re.search(r"tests: (\d+)", block)
            expected = sum(1 for row in list(csv_rows(rows))[1:] if row[-1] == name)
            self.assertEqual(int(tests.group(1)), expected, block)

    def test_markdown_has_a_heading_per_pupil(self):
        self.history_ok("--digest", "--as-of", FRIDAY, "--roster", "class.csv", "-o",
                        "digest.md", "records.txt")
        text = (self.dir / "digest.md").read_text(encoding="utf-8")
        self.assertEqual(re.findall(r"^## (.*?):", text, re.M),
                         ["Ada Berg", "Ben Lund", "Cy", "Eve", "Zoë Ås", "For the teacher"])
        self.assertIn("- Next step: ready to try 20\n", text)

    def test_the_manuals_digest_examples_run_as_written(self):
        text = MANUAL.read_text(encoding="utf-8")
        section = text.split(".SH EXAMPLES", 1)[1].split(".SH", 1)[0]
        examples = [line.replace("\\-", "-") for line in
                    re.findall(r"^\.B (plinkor\\-history \\-\\-digest .*)$", section, re.M)]
        self.assertEqual(len(examples), 3, examples)
        days = {"room1.txt": TESTS[:6], "room2.txt": TESTS[6:]}
        for name, tests in days.items():
            self.write_records(tests, name)
        for example in examples:
            with self.subTest(example=example):
                command = example.replace("plinkor-history", HISTORY, 1)
                done = subprocess.run(["sh", "-c", command], cwd=self.dir, capture_output=True,
                                      timeout=60)
                self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(len(self.split_mbox()), 4)
        self.assertTrue((self.dir / "letters" / "index.html").exists())


class Letters(DigestTestCase):
    @classmethod
    def setUpClass(cls):
        cls.browser = Browser()
        cls.addClassCleanup(cls.browser.close)

    def test_each_letter_prints_on_one_page_of_a4_and_letter(self):
        self.history_ok("--digest", "--as-of", FRIDAY, "--goal", "3,30", "--roster", "class.csv",
                        "-o", "letters/", "records.txt")
        folder = self.dir / "letters"
        letters = sorted(f for f in os.listdir(folder) if f != "index.html")
        self.assertEqual(len(letters), 5)
        for name in letters:
            self.assertRegex(name, r"^[a-z0-9][a-z0-9-]*-[0-9a-f]{12}\.html$")
        index = (folder / "index.html").read_text(encoding="utf-8")
        self.assertEqual(sorted(re.findall(r'href="([^"]+\.html)"', index)), letters)
        for name in letters:
            with self.subTest(letter=name):
                _, errors = self.browser.load(folder / name, 1280)
                self.assertEqual(errors, [])
                for paper, size in (("A4", (8.27, 11.69)), ("Letter", (8.5, 11))):
                    pdf = self.browser.call("Page.printToPDF", paperWidth=size[0],
                                            paperHeight=size[1], preferCSSPageSize=False)["data"]
                    self.assertEqual(pdf_pages(base64.b64decode(pdf)), 1, paper)


if __name__ == "__main__":
    unittest.main()
