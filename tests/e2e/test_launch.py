"""plinkor-launch, which the menu entry runs: the drill started in the site's
records folder, else the pupil's ~/plinkor, else the working folder, and
records.txt written there."""

import os
import stat
import subprocess
from pathlib import Path

from driver import ENTRY, PLINKOR, ZEROS, DrillTestCase, clock_env, input_for

# Built beside the programs, as it is installed.
LAUNCHER = Path(PLINKOR).parent / "plinkor-launch"
SITE = "QUILLFEN_RECORDS_DIR"


class Launcher(DrillTestCase):
    def setUp(self):
        super().setUp()
        self.home = self.dir / "home of ada"
        self.work = self.dir / "work"
        self.home.mkdir()
        self.work.mkdir()

    def launch(self, site=None, home=None, umask=0o022, launcher=LAUNCHER):
        """Plays one test through the launcher from self.work; returns the
        folders that got a records.txt with Ada's entry."""
        env = clock_env()
        env.pop(SITE, None)
        env["HOME"] = str(home or self.home)
        if site is not None:
            env[SITE] = str(site)
        done = subprocess.run([str(launcher)], input=input_for([ZEROS]), cwd=self.work,
                              env=env, capture_output=True, timeout=30, umask=umask,
                              check=False)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertIn(b"Test results for Ada:", done.stdout)
        found = []
        for records in self.dir.rglob("records.txt"):
            self.assertRegex(records.read_bytes(), ENTRY)
            found.append(records.parent)
        return found

    def test_the_first_usable_folder_gets_the_records(self):
        spaced = self.dir / "class 4b\nroom $(touch pwned) `touch pwned`"
        spaced.mkdir()
        (self.home / "plinkor").mkdir()
        dashed = self.work / "-n"
        cases = [
            ("site folder, blanks and shell text in its name", spaced, spaced),
            ("site folder made when missing", self.dir / "new site", self.dir / "new site"),
            ("site folder relative, with a leading dash", "-n", dashed),
            ("site folder that cannot be made", self.dir / "no" / "such", self.home / "plinkor"),
            ("empty variable", "", self.home / "plinkor"),
            ("no variable", None, self.home / "plinkor"),
        ]
        for what, site, expected in cases:
            with self.subTest(what):
                self.assertEqual(self.launch(site=site), [expected])
                (expected / "records.txt").unlink()
        self.assertEqual(list(self.dir.rglob("pwned")), [])

    def test_a_missing_home_folder_is_made_with_the_umask_s_modes(self):
        for umask, mode in [(0o022, 0o755), (0o027, 0o750), (0o077, 0o700)]:
            with self.subTest(umask=oct(umask)):
                self.assertEqual(self.launch(umask=umask), [self.home / "plinkor"])
                self.assertEqual(stat.S_IMODE((self.home / "plinkor").stat().st_mode), mode)
                (self.home / "plinkor" / "records.txt").unlink()
                (self.home / "plinkor").rmdir()

    def test_a_prepared_folder_keeps_its_group_and_mode(self):
        prepared = self.home / "plinkor"
        prepared.mkdir()
        prepared.chmod(0o2770)
        self.assertEqual(self.launch(umask=0o077), [prepared])
        self.assertEqual(stat.S_IMODE(prepared.stat().st_mode), 0o2770)

    def test_the_working_folder_when_no_other_can_be_made(self):
        (self.home / "plinkor").write_text("a file, not a folder\n")
        cases = [("~/plinkor is a file", self.home),
                 ("no home folder", self.dir / "gone")]
        for what, home in cases:
            with self.subTest(what):
                self.assertEqual(self.launch(home=home), [self.work])
                (self.work / "records.txt").unlink()

    def test_started_by_a_relative_path_it_still_finds_the_drill(self):
        relative = Path(os.path.relpath(LAUNCHER, self.work))
        self.assertEqual(self.launch(launcher=relative), [self.home / "plinkor"])
