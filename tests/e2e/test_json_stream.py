"""plinkor-history --json on a class of many students: each student is
written as it is made, so the report needs no room for the whole class."""

import json
import os
import resource
import subprocess
import tempfile
import unittest
from pathlib import Path

HISTORY = os.environ.get("PLINKOR_HISTORY", "")

ENTRY = (b"-------- plinkor.exe freeware from quillfen.example.org---------\n"
         b"Test results for NAME:\n"
         b"Ending time:    Mon Sep 02 08:00:40 2024\n"
         b"Starting time:  Mon Sep 02 08:00:00 2024\n"
         b"Elapsed time:   40 seconds.\n"
         b"20 problems, add/subtract whole numbers\n"
         b"Addend range [-10,10]\n"
         b"Results: 15 right out of 20, grade 75% / C\n"
         b"Time/performance rating: 28\n")

STUDENTS = 200_000
# Writing 200,000 students took 215 MB when the whole document was held,
# about 75 MB when each goes out as it is made. The limit is on resident
# memory: the address space the report reserves is about twice what it
# uses, as each block on huge pages is aligned to one.
LIMIT_MB = 128


class JsonStreamTest(unittest.TestCase):
    def setUp(self):
        self.assertTrue(HISTORY, "PLINKOR_HISTORY must name the built program")
        if b"__asan_init" in Path(HISTORY).read_bytes():
            self.skipTest("the sanitizers reserve terabytes of address space")
        self.dir = Path(tempfile.mkdtemp())
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", str(self.dir)], check=False))

    def test_a_large_class_is_written_within_a_fixed_room(self):
        with open(self.dir / "records.txt", "wb") as records:
            # A line at a time: the child's peak counts what it holds when forked.
            records.writelines(ENTRY.replace(b"NAME", b"student %07d" % i)
                               for i in range(STUDENTS))

        with open(self.dir / "out.json", "wb") as out:
            done = subprocess.run([HISTORY, "--json", "--as-of", "2024-09-10"], cwd=self.dir,
                                  stdout=out, stderr=subprocess.PIPE, timeout=120, check=False)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        # The only child this process has run, so its peak (kB on Linux).
        peak_mb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
        self.assertLess(peak_mb, LIMIT_MB)
        with open(self.dir / "out.json", "rb") as out:
            report = json.load(out)
        self.assertEqual(len(report["students"]), STUDENTS)
        self.assertEqual(report["class"]["students"], STUDENTS)
        self.assertEqual(report["students"][-1]["name"], "student %07d" % (STUDENTS - 1))
        self.assertEqual(report["students"][0]["idle_days"], 8)


if __name__ == "__main__":
    unittest.main()
