"""plinkor-history on a class's folders: the records files inside them, and
a test that a copied file holds too counted once."""

import json
import os
import shutil
import signal
import subprocess
import time

from driver import EXAMPLE_START
from test_history import CSV_HEADER, HISTORY, HistoryTestCase
from test_live import SINCE, LiveTestCase
from test_output import as_nobody


class ClassFolders(HistoryTestCase):
    def make_room(self, room, players, start):
        """A room's records.txt, with a test of each player, moved to `room`."""
        for number, name in enumerate(players):
            self.play_zeros(name, b"5", start + 600 * number)
        os.makedirs(os.path.join(self.dir, room), exist_ok=True)
        path = os.path.join(room, "records.txt")
        os.replace(os.path.join(self.dir, "records.txt"), os.path.join(self.dir, path))
        return path

    def student_tests(self, *args):
        out, err, status = self.history("--json", *args)
        self.assertEqual(status, 0, err)
        return {student["name"]: student["tests"] for student in json.loads(out)["students"]}, err

    def test_a_folder_is_read_for_its_records_files_at_any_depth(self):
        self.make_room("share/room-1", [b"Ada", b"Bo"], EXAMPLE_START)
        self.make_room("share/wing/room-2", [b"Cy"], EXAMPLE_START + 86400)
        with open(os.path.join(self.dir, "share", "notes.txt"), "w") as notes:
            notes.write("Ada: 3 tests\n")
        tests, err = self.student_tests("share")
        self.assertEqual((tests, err), ({"Ada": 1, "Bo": 1, "Cy": 1}, b""))

    def test_a_conflict_copy_beside_its_file_counts_each_test_once(self):
        original = self.make_room("share", [b"Ada", b"Bo"], EXAMPLE_START)
        conflict = "share/records.sync-conflict-20040302-150000-XYZ.txt"
        shutil.copy(os.path.join(self.dir, original), os.path.join(self.dir, conflict))
        # The copy went on by a test that the original lacks.
        self.play_zeros(b"Ada", b"5", EXAMPLE_START + 7200)
        with open(os.path.join(self.dir, "records.txt"), "rb") as more, \
                open(os.path.join(self.dir, conflict), "ab") as copy:
            copy.write(more.read())
        once = ({"Ada": 2, "Bo": 1},
                b"plinkor-history: 2 tests are in both '" + original.encode() + b"' and '" +
                conflict.encode() + b"': counted once\n")
        self.assertEqual(self.student_tests("share"), once)
        self.assertEqual(self.student_tests(original, conflict), once)
        out, err, status = self.history("--csv", "share")
        self.assertEqual((out.count(b"\n"), err, status), (1 + 3, once[1], 0))
        self.assertEqual(out.splitlines()[0].decode(), ",".join(CSV_HEADER))

    def test_the_copy_note_names_both_files_and_calls_neither_the_copy(self):
        # room2's own file went on after a copy of it was taken, and the copy
        # sorts first: the file that holds the newer test is read second.
        self.play_zeros(b"Ada", b"5", EXAMPLE_START)
        os.makedirs(os.path.join(self.dir, "share"))
        copy, room2 = "share/records-copy.txt", "share/records-room2.txt"
        shutil.copy(os.path.join(self.dir, "records.txt"), os.path.join(self.dir, copy))
        self.play_zeros(b"Bo", b"5", EXAMPLE_START + 600)
        os.replace(os.path.join(self.dir, "records.txt"), os.path.join(self.dir, room2))
        for args, first, second in [(["share"], copy, room2), ([copy, room2], copy, room2),
                                    ([room2, copy], room2, copy)]:
            with self.subTest(args=args):
                self.assertEqual(self.student_tests(*args), (
                    {"Ada": 1, "Bo": 1},
                    f"plinkor-history: 1 test is in both '{first}' and '{second}': "
                    "counted once\n".encode()))

    def test_a_file_named_twice_or_also_through_its_folder_is_read_once(self):
        path = self.make_room("share", [b"Ada"], EXAMPLE_START)
        for args in [(path, path), ("share", path), (path, "share/../" + path)]:
            self.assertEqual(self.student_tests(*args), ({"Ada": 1}, b""), args)

    def test_a_folder_without_records_says_so_and_fails(self):
        self.make_room("share", [b"Ada"], EXAMPLE_START)
        os.makedirs(os.path.join(self.dir, "empty"))
        out, err, status = self.history("--json", "share", "empty")
        self.assertEqual(status, 1)
        self.assertEqual(err, b"plinkor-history: no records file (records*.txt) in folder "
                              b"'empty'\n")
        self.assertEqual([s["name"] for s in json.loads(out)["students"]], ["Ada"])

    def test_output_onto_a_records_file_inside_a_folder_is_refused(self):
        path = self.make_room("share", [b"Ada"], EXAMPLE_START)
        with open(os.path.join(self.dir, path), "rb") as records:
            before = records.read()
        _, err, status = self.history("-o", path, "share")
        self.assertEqual(status, 1)
        self.assertIn(b"plinkor-history: ", err)
        with open(os.path.join(self.dir, path), "rb") as records:
            self.assertEqual(records.read(), before)


class LiveProblems(LiveTestCase):
    """What --live cannot read, said once on standard error as the report says it."""

    def test_an_unreadable_folder_or_a_missing_file_is_said_once(self):
        self.write("share/records.txt", self.entry(b"Ada", EXAMPLE_START))
        (self.dir / "share" / "locked").mkdir(mode=0o000)
        os.chmod(self.dir, 0o755)
        # A copy the other user can run: the build's own folder may be closed to it.
        program = shutil.copy(HISTORY, self.dir / "plinkor-history")
        folder = b"plinkor-history: cannot read folder 'share/locked': Permission denied\n"
        missing = b"plinkor-history: cannot read 'missing.txt': No such file or directory\n"
        # In the report's order: what the folders hold first, then each file.
        for args, err, status in [(["share", "missing.txt"], folder + missing, 0),
                                  (["missing.txt", "share/locked"], folder + missing, 1)]:
            with self.subTest(args=args):
                proc = subprocess.Popen([program, "--live", *SINCE, *args], cwd=self.dir,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        env=self.env(), preexec_fn=as_nobody)
                self.addCleanup(proc.kill)
                time.sleep(2.5)  # a few checks, each of which meets the problems again
                proc.send_signal(signal.SIGTERM)
                out, said = proc.communicate(timeout=10)
                self.assertEqual((said, proc.returncode), (err, status))
                self.assertEqual(out.count(b"  Ada  "), 1 if status == 0 else 0, out)
