"""--roster with ids and --gradebook: CSV rosters as Canvas and Moodle export
them, and the files written for their grade imports."""

import csv
import io
import json
import re
import subprocess
import time
import unittest
from pathlib import Path

from test_history import HISTORY, HistoryTestCase

HEADER = "-------- plinkor.exe freeware from quillfen.example.org---------\n"
GRADES = ((98, "A+"), (90, "A"), (88, "B+"), (80, "B"), (78, "C+"), (70, "C"), (68, "D+"),
          (60, "D"))
MONDAY = 1725264000  # Mon 2024-09-02 08:00:00
DAY = 86400
MANUAL = Path(__file__).resolve().parents[2] / "src" / "history" / "plinkor-history.6"


def stamp(seconds):
    return time.strftime("%a %b %d %H:%M:%S %Y", time.gmtime(seconds))


def entry(name, start, bound, percent, elapsed=60):
    """One entry as plinkor writes it; `percent` a multiple of 5."""
    right = percent // 5
    grade = next((text for least, text in GRADES if percent >= least), "F")
    return (f"{HEADER}Test results for {name}:\n"
            f"Ending time:    {stamp(start + elapsed)}\n"
            f"Starting time:  {stamp(start)}\n"
            f"Elapsed time:   {elapsed} seconds.\n"
            "20 problems, add/subtract whole numbers\n"
            f"Addend range [{-bound},{bound}]\n"
            f"Results: {right} right out of 20, grade {percent}% / {grade}\n"
            f"Time/performance rating: {right * percent // elapsed}\n")


# Name typed into the drill, day after MONDAY, bound, percent.
TWO_WEEKS = [
    ("Ada Berg", 0, 10, 90), ("ada berg ", 1, 10, 80), ("Ada Berg", 2, 20, 50),
    ('Seán "Shay" O\'Brien', 3, 10, 100),
    ("Eve", 4, 5, 70), ("Eve", 4, 5, 75),
    ("Zed Stranger", 0, 10, 60),
    ("Ada Berg", 7, 20, 55), ("Ada Berg", 8, 20, 60), ("Ada Berg", 9, 10, 95),
    ("Eve", 13, 5, 85),
]
THIRD_WEEK = [("Ada Berg", 14, 20, 65)]

CANVAS_EXPORT = (
    "\ufeffStudent,ID,SIS User ID,SIS Login ID,Section,Homework 1 (501)\r\n"
    "    Points Possible,,,,,10\r\n"
    '"Berg, Ada",1001,S-1,ada.berg,"Maths 4, room 2",9\r\n'
    '"O\'Brien, Seán ""Shay""",1002,S-2,sean,"Maths 4, room 2",\r\n'
    '"=HYPERLINK(""http://x""), Eve",1003,=S3,eve,"Maths 4, room 2",7\r\n'
    '"Lund, Ben",1004,S-4,ben,"Maths 4, room 2",\r\n'
    '"Student, Test",9999,,,"Maths 4, room 2",\r\n')

MOODLE_EXPORT = (
    "First name,Last name,ID number,Institution,Department,Email address\n"
    "Ada,Berg,S1001,Hill School,Maths,ada@hill.example\n"
    'Seán "Shay",O\'Brien,S1002,Hill School,Maths,sean@hill.example\n'
    "Eve,Kaya,S1003,Hill School,Maths,eve@hill.example\n"
    "Ben,Lund,S1004,Hill School,Maths,ben@hill.example\n")

WEEK1, WEEK2, WEEK3 = (f"Quillfen week of 2024-09-{day}" for day in ("02", "09", "16"))


class GradebookTestCase(HistoryTestCase):
    def write_records(self, tests, name="records.txt"):
        with open(self.dir / name, "w", encoding="utf-8", newline="\n") as out:
            for player, day, bound, percent in tests:
                out.write(entry(player, MONDAY + day * DAY, bound, percent))

    def write(self, name, text):
        (self.dir / name).write_bytes(text.encode("utf-8"))

    def gradebook(self, *args, status=0):
        out, err, code = self.history(*args)
        self.assertEqual(code, status, err)
        return out.decode("utf-8"), err.decode("utf-8")

    def rows(self, text):
        return list(csv.reader(io.StringIO(text, newline="")))


class Canvas(GradebookTestCase):
    def setUp(self):
        super().setUp()
        self.write_records(TWO_WEEKS)
        self.write("canvas.csv", CANVAS_EXPORT)

    def test_an_export_comes_back_with_its_student_columns_and_a_column_a_week(self):
        out, err = self.gradebook("--as-of", "2024-09-15", "--roster", "canvas.csv",
                                  "--gradebook", "canvas", "records.txt")
        self.assertEqual(out, (
            "Student,ID,SIS User ID,SIS Login ID,Section," + WEEK1 + "," + WEEK2 + "\r\n"
            "Points Possible,,,,,100,100\r\n"
            '"Berg, Ada",1001,S-1,ada.berg,"Maths 4, room 2",85.0,57.5\r\n'
            '"O\'Brien, Seán ""Shay""",1002,S-2,sean,"Maths 4, room 2",100.0,\r\n'
            '"\'=HYPERLINK(""http://x""), Eve",1003,\'=S3,eve,"Maths 4, room 2",72.5,85.0\r\n'
            '"Lund, Ben",1004,S-4,ben,"Maths 4, room 2",,\r\n'))
        # The pupil missing from the roster is named apart, once.
        self.assertEqual(err.count("Zed Stranger"), 1, err)
        self.assertRegex(err, r"drill names of no pupil on the roster: Zed Stranger\n")

    def test_next_weeks_file_keeps_the_titles_and_figures_and_adds_one_week(self):
        first, _ = self.gradebook("--as-of", "2024-09-15", "--roster", "canvas.csv",
                                  "--gradebook", "canvas", "records.txt")
        self.write_records(TWO_WEEKS + THIRD_WEEK)
        second, _ = self.gradebook("--as-of", "2024-09-22", "--roster", "canvas.csv",
                                   "--gradebook", "canvas", "records.txt")
        before, after = self.rows(first), self.rows(second)
        self.assertEqual(after[0], before[0] + [WEEK3])
        for old, new in zip(before, after):
            self.assertEqual(new[:-1], old)
        self.assertEqual(after[2][-1], "65.0")

    def test_every_figure_is_the_one_the_json_gives_for_that_week(self):
        for since, until in (("2024-09-02", "2024-09-08"), ("2024-09-09", "2024-09-15")):
            window = ("--as-of", until, "--since", since, "--until", until)
            out, _ = self.gradebook(*window, "--roster", "canvas.csv", "--goal", "1",
                                    "--gradebook", "canvas", "records.txt")
            rows = self.rows(out)
            self.assertEqual(len(rows[0]), 7)  # one week, with its days
            report, _, status = self.history(*window, "--roster", "canvas.csv", "--json",
                                             "records.txt")
            self.assertEqual(status, 0)
            students = {s["name"]: s for s in json.loads(report)["students"]}
            for row in rows[2:]:
                student = students[row[0].lstrip("'")]
                with self.subTest(week=since, student=student["name"]):
                    if not student["bounds"]:
                        self.assertEqual(row[5:], ["", ""])
                        continue
                    most = max(student["bounds"], key=lambda b: (b["tests"], b["bound"]))
                    self.assertEqual(row[5], f"{most['average_percent']:.1f}")
                    self.assertEqual(int(row[6]), student["week_days"])

    def test_a_roster_that_is_no_canvas_export_goes_by_name(self):
        self.write("class.csv", "name,id,email\r\nAda Berg,7,ada@x\r\nEve,8,eve@x\r\n")
        out, err = self.gradebook("--as-of", "2024-09-15", "--roster", "class.csv",
                                  "--gradebook", "canvas", "records.txt")
        self.assertEqual(self.rows(out)[2:], [["Berg, Ada", "", "", "", "", "85.0", "57.5"],
                                              ["Eve", "", "", "", "", "72.5", "85.0"]])
        self.assertIn("Canvas matches its students by name", err)


class Moodle(GradebookTestCase):
    def setUp(self):
        super().setUp()
        self.write_records(TWO_WEEKS)
        self.write("moodle.csv", MOODLE_EXPORT)

    def test_refuses_a_file_moodle_would_stop_at_and_names_who_is_missing(self):
        out, err = self.gradebook("--as-of", "2024-09-15", "--roster", "moodle.csv",
                                  "--gradebook", "moodle", "-o", "grades.csv", "records.txt",
                                  status=1)
        self.assertEqual(out, "")
        self.assertIn("Zed Stranger", err)
        self.assertIn("no gradebook written", err)
        self.assertFalse((self.dir / "grades.csv").exists())

    def test_the_id_number_heads_the_rows_of_the_pupils_on_the_roster(self):
        self.write("moodle.csv", MOODLE_EXPORT + "Zed,Stranger,S1009,,,zed@hill.example\n")
        out, err = self.gradebook("--as-of", "2024-09-15", "--roster", "moodle.csv", "--goal",
                                  "2", "--gradebook", "moodle", "records.txt")
        self.assertEqual(err, "")
        days1, days2 = (f"Quillfen days in week of 2024-09-{day}" for day in ("02", "09"))
        self.assertEqual(self.rows(out), [
            ["ID number", WEEK1, days1, WEEK2, days2],
            ["S1001", "85.0", "3", "57.5", "3"],
            ["S1002", "100.0", "1", "", ""],
            ["S1003", "72.5", "1", "85.0", "1"],
            ["S1004", "", "", "", ""],
            ["S1009", "60.0", "1", "", ""],
        ])

    def test_a_sheets_drill_names_make_one_pupil_of_several_names(self):
        self.write_records([t for t in TWO_WEEKS if not t[0].startswith("Seán")] +
                           [("Speedy", 1, 10, 100)])
        self.write("class.csv", "Name,ID,Drill name,Parent email\n"
                                "Ada Berg,A1,Speedy; Ada Berg,mum@home.example\n"
                                "Zed Stranger,Z9,,\n"
                                "Eve Kaya,E3,,\n")
        out, err = self.gradebook("--as-of", "2024-09-15", "--roster", "class.csv",
                                  "--gradebook", "moodle", "records.txt")
        self.assertEqual(err, "")
        # Speedy's 100 joins Ada's bound 10 of the first week: (90 + 80 + 100) / 3.
        self.assertEqual(self.rows(out), [["ID number", WEEK1, WEEK2], ["A1", "90.0", "57.5"],
                                          ["Z9", "60.0", ""], ["E3", "72.5", "85.0"]])


class RosterForms(GradebookTestCase):
    def test_a_line_break_in_a_name_or_id_is_refused_with_its_line(self):
        self.write_records(TWO_WEEKS)
        self.write("class.csv", 'Name,ID,Notes\nAda Berg,A1,"two\nlines"\n"Eve\nKaya",E3,\n')
        _, err, status = self.history("--as-of", "2024-09-15", "--roster", "class.csv",
                                      "records.txt")
        self.assertEqual(status, 1)
        self.assertEqual(err.decode(), "plinkor-history: 'class.csv' line 4: the Name field "
                                       "holds a line break or a NUL byte\n")

    def test_the_table_shows_a_csv_rosters_pupils_by_its_names(self):
        self.write_records(TWO_WEEKS)
        self.write("canvas.csv", CANVAS_EXPORT)
        out, err, status = self.history("--as-of", "2024-09-15", "--roster", "canvas.csv",
                                        "--csv", "--students", "records.txt")
        self.assertEqual(status, 0)
        rows = {row[0]: row[-1] for row in self.rows(out.decode())[1:]}
        self.assertEqual(rows, {"Berg, Ada": "yes", "O'Brien, Seán \"Shay\"": "yes",
                                "'=HYPERLINK(\"http://x\"), Eve": "yes", "Lund, Ben": "yes",
                                "Zed Stranger": "no"})
        self.assertEqual(err.decode().count("Zed Stranger"), 1)


class Usage(GradebookTestCase):
    def test_a_gradebook_needs_a_roster_and_goes_with_no_other_form(self):
        self.write("class.csv", MOODLE_EXPORT)
        roster = ["--roster", "class.csv"]
        cases = [
            (["--gradebook", "canvas"], "--gradebook needs --roster FILE"),
            (["--gradebook", "blackboard", *roster], "no --gradebook: canvas or moodle"),
            (["--gradebook", "moodle", *roster, "--json"], "does not go with --html or --json"),
            (["--gradebook", "moodle", *roster, "--live"], "does not go with --live"),
            (["--gradebook", "moodle", *roster, "-o", "grades.html"], "-o names a CSV file"),
        ]
        for args, said in cases:
            with self.subTest(args=args):
                _, err, status = self.history(*args, "records.txt")
                self.assertEqual(status, 2)
                self.assertIn(said, err.decode())


class ManualExamples(GradebookTestCase):
    def examples(self):
        """The EXAMPLES of the manual page that write a gradebook, as typed."""
        text = MANUAL.read_text(encoding="utf-8")
        section = text.split(".SH EXAMPLES", 1)[1].split(".SH", 1)[0]
        lines = re.findall(r"^\.B (plinkor\\-history .*--gradebook.*)$",
                           section.replace("\\-\\-gradebook", "--gradebook"), re.M)
        return [line.replace("\\-", "-") for line in lines]

    def test_the_manuals_gradebook_examples_run_as_written(self):
        self.write_records(TWO_WEEKS[:7], "room1.txt")
        self.write_records(TWO_WEEKS[7:], "room2.txt")
        self.write_records(TWO_WEEKS)
        self.write("canvas-export.csv", CANVAS_EXPORT)
        self.write("moodle-export.csv", MOODLE_EXPORT + "Zed,Stranger,S1009,,,zed@x\n")
        examples = self.examples()
        self.assertEqual(len(examples), 2, examples)
        for example in examples:
            with self.subTest(example=example):
                (self.dir / "grades.csv").unlink(missing_ok=True)
                command = example.replace("plinkor-history", HISTORY, 1)
                done = subprocess.run(["sh", "-c", command], cwd=self.dir, capture_output=True,
                                      timeout=60)
                self.assertEqual(done.returncode, 0, done.stderr)
                written = (self.dir / "grades.csv").read_text(encoding="utf-8")
                self.assertRegex(written.splitlines()[0], r"^(Student|ID number),.*" + WEEK2)


if __name__ == "__main__":
    unittest.main()
