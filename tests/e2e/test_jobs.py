"""plinkor-history on one thread, on three and on every core: each form of
the report says the same, byte for byte, on the classes tools/snapshot-outputs
makes (copies, a damaged file with CR LF line ends, hostile names, a roster)
and on a file of tests started in the same second or at no known time, read
from a file and from a pipe."""

import importlib.machinery
import os
import shutil
import subprocess
import tempfile
import types
import unittest
from pathlib import Path

HISTORY = os.environ.get("PLINKOR_HISTORY", "")
ROOT = Path(__file__).resolve().parents[2]


def snapshot_tool():
    loader = importlib.machinery.SourceFileLoader("snapshot_outputs",
                                                  str(ROOT / "tools" / "snapshot-outputs"))
    module = types.ModuleType(loader.name)
    module.__file__ = loader.path
    loader.exec_module(module)
    return module


SNAPSHOT = snapshot_tool()
JOBS = [["-j", "1"], ["-j", "3"], []]  # the last: one thread per usable CPU


def same_second_text():
    """Tests of a few players, most started in the same second as the one
    before, some at no known time (the first one too)."""
    entries = []
    start = SNAPSHOT.START
    for number in range(3000):
        start += 0 if number % 4 else 1
        name = ["Ada", "ADA", "Bo", "Cy"][number % 4]
        text = SNAPSHOT.entry(name, start, 40 + number % 30, 10, number % 21)
        if number % 9 == 0:
            ending = text.index("Starting time:  ")
            text = text[:ending + 16] + "(null)" + text[text.index("\n", ending) + 1:]
        entries.append(text)
    return "".join(entries)


class EveryForm(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="jobs-"))
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TZ": "UTC0",
                    "LC_ALL": "C.UTF-8"}

    def tearDown(self):
        shutil.rmtree(self.dir)

    def run_history(self, args, env=None, stdin=None):
        result = subprocess.run([HISTORY] + args, env={**self.env, **(env or {})},
                                input=stdin, capture_output=True, timeout=300,
                                stdin=None if stdin is not None else subprocess.DEVNULL)
        return result.returncode, result.stdout, result.stderr

    def assert_same_for_every_jobs(self, label, args, env=None, stdin=None):
        outputs = [self.run_history(jobs + args, env, stdin) for jobs in JOBS]
        with self.subTest(form=label):
            self.assertNotEqual(outputs[0][1] + outputs[0][2], b"")
            for jobs, output in zip(JOBS[1:], outputs[1:]):
                self.assertEqual(output, outputs[0], f"{label} with {jobs or 'the default'}")

    def test_every_form_of_the_generated_classes(self):
        for students, tests, seed in [(30, 900, 1), (3000, 60000, 3)]:
            folder = self.dir / f"class-{students}"
            names = SNAPSHOT.write_class(folder, students, tests, seed)
            forms = SNAPSHOT.commands(folder, names)
            roster = str(self.dir / f"class-{students}-roster.txt")
            plain = ["--as-of", SNAPSHOT.AS_OF, str(folder)]
            forms["digest"] = ({}, ["--digest"] + plain)
            forms["digest-roster"] = ({}, ["--digest", "--roster", roster] + plain)
            forms["json-player"] = ({}, ["--json", "--player", "emma"] + plain)
            for label, (env, args) in forms.items():
                self.assert_same_for_every_jobs(f"{students} {label}", args, env)

    def test_same_second_and_unknown_starts_from_a_file_and_a_pipe(self):
        text = same_second_text().encode()
        records = self.dir / "records.txt"
        records.write_bytes(text)
        for label, args in [("table", []), ("bounds", ["--bounds"]),
                            ("player", ["--player", "ada"]), ("json", ["--json"]),
                            ("students", ["--csv", "--students"])]:
            args = ["--as-of", SNAPSHOT.AS_OF] + args
            self.assert_same_for_every_jobs(f"file {label}", args + [str(records)])
            self.assert_same_for_every_jobs(f"pipe {label}", args + ["-"], stdin=text)


if __name__ == "__main__":
    unittest.main()
