"""plinkor-history --state FILE: a run that keeps what it learnt in FILE, and
on the next run reads only what was appended to the records files since,
prints what a run without it prints, byte for byte, whatever happened to the
files in between. A damaged state, or one of other options, is said and read
anew; FILE is replaced whole, and nothing else is left beside it."""

import os
import random
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from test_jobs import HISTORY, JOBS, SNAPSHOT

TEST_CLOCK_LIB = os.environ.get("TEST_CLOCK_LIB", "")

AS_OF = ["--as-of", SNAPSHOT.AS_OF]
FORMS = [("table", []), ("bounds", ["--bounds"]), ("students", ["--csv", "--students"]),
         ("json", ["--json"])]
IGNORING = b"plinkor-history: ignoring the state in "
# Players that several files hold: names that fold together, UTF-8, a long one.
SHARED = ["Emma", "EMMA", "emma", "Björn Øster", "BJÖRN ØSTER", "李雷", "Zoë", "a" * 40]
# Names of players that one file holds, each made unique by a number.
OWN = ["Pupil {}", "PUPIL {}", "Élève Ünal-Çelik {}", "A name far over sixteen bytes {}"]
DAMAGED_LINES = [b"stray line\n", b"Test results for\n", b"\xff\xfe not text\r\n",
                 b"Results: 3 right out of\n"]
DAMAGED_STATES = [
    ("cut to half", lambda data: data[:len(data) // 2]),
    ("a byte flipped in the middle",
     lambda data: data[:len(data) // 2] + bytes([data[len(data) // 2] ^ 1]) +
     data[len(data) // 2 + 1:]),
    ("empty", lambda data: b""),
    ("a text file", lambda data: b"Emma: 12 tests\nBo: 3 tests\n"),
]


def said_ignoring(err):
    return [line for line in err.splitlines(True) if line.startswith(IGNORING)]


def without_ignoring(err):
    return b"".join(line for line in err.splitlines(True) if not line.startswith(IGNORING))


def unknown_start(text):
    begin = text.index("Starting time:  ") + 16
    return text[:begin] + "(null)" + text[text.index("\n", begin):]


class Classroom:
    """A folder of rooms with records files, changed one random step at a time
    as the drill, a sync tool or a teacher would change them."""

    def __init__(self, folder, seed, growing=False):
        """A `growing` class's files only grow, each with players of its own:
        a state is read on from at most steps."""
        self.folder = folder
        self.rng = random.Random(seed)
        self.growing = growing
        self.players = {}  # a growing class's files: the players each holds
        self.clock = SNAPSHOT.START + 70 * 86400  # tests up to about the --as-of day
        self.made = 0  # players and files made so far, for unique names
        self.pending = {}  # file: the rest of an entry still being written
        self.rooms = [folder / room for room in ["room-a", "room-b", "wing/room-c"]]
        for room in self.rooms:
            self.write_new(room / "records.txt", self.rng.randint(20, 60))

    def player(self, file):
        rng = self.rng
        if not self.growing:
            return rng.choice(SHARED) if rng.random() < 0.3 else rng.choice(OWN).format(self.unique())
        own = self.players.setdefault(file, [])
        if len(own) < 4 or rng.random() < 0.1:
            own.append(rng.choice(OWN).format(self.unique()))
        return rng.choice(own)

    def files(self):
        return sorted(path for path in self.folder.rglob("*") if path.is_file())

    def arguments(self):
        """The folder, or now and then its files named one by one in any order."""
        if self.growing or self.rng.random() < 0.7:
            return [self.folder.name]
        files = [str(path.relative_to(self.folder.parent)) for path in self.files()]
        self.rng.shuffle(files)
        return files

    def unique(self):
        self.made += 1
        return self.made

    def entry(self, file=None):
        rng = self.rng
        name = self.player(file)
        self.clock += 0 if rng.random() < 0.3 else rng.randint(1, 15000)
        text = SNAPSHOT.entry(name, self.clock, rng.randint(20, 120), rng.choice(SNAPSHOT.BOUNDS),
                              rng.randint(0, 20))
        return (unknown_start(text) if rng.random() < 0.1 else text).encode()

    def entries(self, count, file=None):
        return b"".join(self.entry(file) for _ in range(count))

    def add(self, file, data):
        """Appends `data` to `file`, after the rest of an entry it was writing."""
        with open(file, "ab") as out:
            out.write(self.pending.pop(file, b"") + data)

    def write_new(self, file, count):
        file.parent.mkdir(parents=True, exist_ok=True)
        file.write_bytes(self.entries(count, file))

    def step(self):
        """One random change; says what it did."""
        changes = [(self.append, 6), (self.half, 2), (self.finish, 2), (self.damage, 1),
                   (self.new_file, 1)]
        if not self.growing:
            changes += [(self.truncate, 1), (self.rename, 1), (self.replace, 1),
                        (self.rewrite, 2), (self.copy, 1), (self.delete, 1)]
        change = self.rng.choices([c for c, _ in changes], [w for _, w in changes])[0]
        return change()

    def append(self):
        files = self.files()
        files = self.rng.sample(files, self.rng.randint(1, min(3, len(files))))
        count = self.rng.randint(1, 6)
        same = not self.growing and self.rng.random() < 0.2  # as a copy holds them
        data = self.entries(count)
        for file in files:
            self.add(file, data if same else self.entries(count, file))
        return f"{count} {'same ' if same else ''}entries appended to {self.named(*files)}"

    def half(self):
        file = self.rng.choice(self.files())
        text = self.entry(file)
        cut = self.rng.randrange(1, len(text))
        self.add(file, text[:cut])
        self.pending[file] = text[cut:]
        return f"half an entry appended to {self.named(file)}"

    def finish(self):
        if not self.pending:
            return self.half()
        file = self.rng.choice(sorted(self.pending))
        self.add(file, b"")
        return f"the half entry of {self.named(file)} finished"

    def damage(self):
        file = self.rng.choice(self.files())
        self.add(file, self.rng.choice(DAMAGED_LINES))
        return f"a damaged line appended to {self.named(file)}"

    def truncate(self):
        file = self.rng.choice(self.files())
        size = self.rng.randrange(file.stat().st_size + 1)
        os.truncate(file, size)
        self.pending.pop(file, None)
        return f"{self.named(file)} cut to {size} bytes"

    def rename(self):
        file = self.rng.choice(self.files())
        target = self.rng.choice(self.rooms) / f"records-moved-{self.unique()}.txt"
        os.rename(file, target)
        if file in self.pending:
            self.pending[target] = self.pending.pop(file)
        return f"{self.named(file)} renamed to {self.named(target)}"

    def replace(self):
        """Another file under the name: the same with a percent changed, or
        another file's tests and one more."""
        file = self.rng.choice(self.files())
        other = self.rng.choice(self.files())
        data = file.read_bytes()
        changed = self.changed_percent(data)
        if changed is None or self.rng.random() < 0.5:
            changed = other.read_bytes() + self.entry()
        incoming = self.folder.parent / "incoming.txt"
        incoming.write_bytes(changed)
        os.replace(incoming, file)
        self.pending.pop(file, None)
        return f"{self.named(file)} replaced by {len(changed)} bytes ({len(data)} before)"

    def rewrite(self):
        """A digit of a percent changed in place, at the same size; now and
        then with the file's times set back, as a tool that keeps them does."""
        file = self.rng.choice(self.files())
        times = file.stat()
        changed = self.changed_percent(file.read_bytes())
        if changed is None:
            return self.append()
        with open(file, "r+b") as out:
            out.write(changed)
        keep_times = self.rng.random() < 0.5
        if keep_times:
            os.utime(file, ns=(times.st_atime_ns, times.st_mtime_ns))
        return f"a percent of {self.named(file)} changed in place{', times kept' * keep_times}"

    def changed_percent(self, data):
        """`data` with one percent below 100 moved by 5 (its last digit
        changed), or None if it holds none."""
        places = []
        at = data.find(b", grade ")
        while at != -1:
            end = data.find(b"%", at)
            if end != -1 and end - at - 8 in (1, 2):
                places.append(end - 1)
            at = data.find(b", grade ", at + 1)
        if not places:
            return None
        place = self.rng.choice(places)
        digit = b"5" if data[place:place + 1] == b"0" else b"0"
        return data[:place] + digit + data[place + 1:]

    def copy(self):
        file = self.rng.choice(self.files())
        target = file.parent / f"records.sync-conflict-20241215-{93000 + self.unique():06d}-QF7.txt"
        shutil.copy2(file, target)
        return f"{self.named(file)} copied to {self.named(target)}"

    def new_file(self):
        if self.rng.random() < 0.3:
            self.rooms.append(self.folder / f"room-new-{self.unique()}")
        room = self.rng.choice(self.rooms)
        file = room / "records.txt"
        if file.exists():
            file = room / f"records-new-{self.unique()}.txt"
        self.write_new(file, self.rng.randint(1, 8))
        return f"new file {self.named(file)}"

    def delete(self):
        files = self.files()
        if len(files) == 1:
            return self.append()
        file = self.rng.choice(files)
        file.unlink()
        self.pending.pop(file, None)
        return f"{self.named(file)} deleted"

    def named(self, *files):
        return ", ".join(str(file.relative_to(self.folder)) for file in files)


class StateTestCase(unittest.TestCase):
    def setUp(self):
        self.assertTrue(HISTORY, "PLINKOR_HISTORY must name the built program")
        self.dir = Path(tempfile.mkdtemp(prefix="state-"))
        self.state = self.dir / "kept" / "class.state"
        self.state.parent.mkdir()
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TZ": "UTC0",
                    "LC_ALL": "C.UTF-8"}

    def tearDown(self):
        shutil.rmtree(self.dir)

    def history(self, *args, timeout=60):
        """Status, standard output and standard error of a run in the test's folder."""
        result = subprocess.run([HISTORY, *args], cwd=self.dir, env=self.env,
                                capture_output=True, stdin=subprocess.DEVNULL, timeout=timeout)
        return result.returncode, result.stdout, result.stderr

    def stated(self, *args):
        return self.history("--state", str(self.state.relative_to(self.dir)), *args)

    def assert_as_fresh(self, stated, fresh, note=None):
        """The same status, output and errors, but for saying that the state was ignored."""
        self.assertEqual(stated[:2] + (without_ignoring(stated[2]),), fresh, note)

    def assert_only_the_state(self, names=None):
        """The state's folder holds the state file alone, or `names`."""
        expected = [self.state.name] if names is None else names
        self.assertEqual(sorted(os.listdir(self.state.parent)), expected)


class RandomChanges(StateTestCase):
    """After each change, each form is run with a state of its own and with
    one that every form shares, so that a state is read again by a later run
    of its own form whether or not a run of another form takes it."""

    def test_after_each_change_the_report_is_a_fresh_runs(self):
        for seed in [1, 2, 3]:
            with self.subTest(seed=seed):
                self.run_changes(seed, steps=25)

    def test_a_class_whose_files_only_grow_is_read_on_from_the_state(self):
        for seed in [4, 5]:
            with self.subTest(seed=seed):
                self.run_changes(seed, steps=25, growing=True)

    def run_changes(self, seed, steps, growing=False):
        shutil.rmtree(self.dir / "share", ignore_errors=True)
        shutil.rmtree(self.state.parent)
        self.state.parent.mkdir()
        room = Classroom(self.dir / "share", seed, growing)
        done = ["the first files"]
        for step in range(steps):
            if step:
                done.append(room.step())
            form, args = FORMS[step % len(FORMS)]
            args = JOBS[step % len(JOBS)] + AS_OF + args + room.arguments()
            fresh = self.history(*args)
            self.assertNotEqual(fresh[1], b"")
            for state in [self.state.name, f"{form}.state"]:
                self.assert_as_fresh(
                    self.history("--state", f"kept/{state}", *args), fresh,
                    f"step {step}, {state}, {' '.join(args)}, after: " + "; ".join(done[-4:]))
            kept = [self.state.name] + [f"{name}.state" for name, _ in FORMS[:step + 1]]
            self.assert_only_the_state(sorted(kept))


class KeptState(StateTestCase):
    def setUp(self):
        super().setUp()
        self.room = Classroom(self.dir / "share", 5)
        self.plain = AS_OF + ["share"]

    def test_a_second_run_reads_the_state_and_other_options_are_said(self):
        fresh = self.history(*self.plain)
        for run in ["first, without a state", "second, nothing changed"]:
            with self.subTest(run=run):
                self.assertEqual(self.stated(*self.plain), fresh)
                self.assertGreater(self.state.stat().st_size, 0)
                self.assert_only_the_state()
        kept = self.state.stat().st_ino
        self.assertEqual(self.stated(*self.plain), fresh)
        self.assertEqual(self.state.stat().st_ino, kept, "nothing changed: the state not written")
        self.room.append()
        self.assert_as_fresh(self.stated(*self.plain), self.history(*self.plain))
        self.assertNotEqual(self.state.stat().st_ino, kept, "new tests: a new state in its place")
        fresh = self.history(*self.plain)
        (self.dir / "roster.txt").write_text("Emma\nPupil 3\nNever Played\n", encoding="utf-8")
        (self.dir / "drill-names.csv").write_text("Name,Drill name\nPupil Three,Pupil 3\n",
                                                  encoding="utf-8")
        for label, args in [("another --as-of", ["--as-of", "2024-12-27", "share"]),
                            ("--since", ["--since", "2024-12-01"] + self.plain),
                            ("--until", ["--until", "2024-12-10"] + self.plain),
                            ("--exact-names", ["--exact-names"] + self.plain),
                            ("--roster with drill names",
                             ["--roster", "drill-names.csv"] + self.plain)]:
            with self.subTest(options=label):
                self.assert_as_fresh(self.stated(*self.plain), fresh)
                other = self.history(*args)
                status, out, err = self.stated(*args)
                self.assertEqual(len(said_ignoring(err)), 1, err)
                self.assert_as_fresh((status, out, err), other)
                self.assertEqual(self.stated(*args), other, "the state of these options is kept")
                self.assert_only_the_state()
        with self.subTest(options="--roster of names alone, which shape no figure"):
            self.assert_as_fresh(self.stated(*self.plain), fresh)
            args = ["--roster", "roster.txt"] + self.plain
            self.assertEqual(self.stated(*args), self.history(*args))

    def test_the_state_is_the_same_bytes_whatever_the_threads(self):
        for run in ["a first run", "a run that reads on after an append"]:
            if run != "a first run":
                self.room.append()
            kept = {}
            for jobs in [["-j", "1"], ["-j", "3"], []]:
                name = f"kept/jobs{''.join(jobs)}.state"
                status, _, err = self.history("--state", name, *jobs, *self.plain)
                self.assertEqual(status, 0, err)
                kept[" ".join(jobs) or "the default"] = (self.dir / name).read_bytes()
            with self.subTest(run=run):
                self.assertEqual(len(set(kept.values())), 1,
                                 {jobs: len(state) for jobs, state in kept.items()})

    def test_a_state_of_many_megabytes_is_read_in_pieces_and_gone_on_from(self):
        records = self.dir / "many" / "records.txt"
        records.parent.mkdir()
        start = SNAPSHOT.START + 70 * 86400

        def entries(first, count):
            bounds = SNAPSHOT.BOUNDS
            return "".join(SNAPSHOT.entry(f"Pupil {i}", start + 30 * i, 60, bounds[i % len(bounds)],
                                          i % 21) for i in range(first, first + count))

        records.write_text(entries(0, 36000), encoding="utf-8")
        args = AS_OF + ["many"]
        self.assertEqual(self.stated(*args), self.history(*args))
        self.assertGreater(self.state.stat().st_size, 9_000_000, "a state of several pieces")
        with open(records, "a", encoding="utf-8") as out:
            out.write(entries(36000, 50))
        self.assertEqual(self.stated(*args), self.history(*args), "read on, nothing ignored")

    def test_a_damaged_state_is_said_read_anew_and_replaced_by_a_good_one(self):
        for label, damage in DAMAGED_STATES:
            with self.subTest(state=label):
                self.stated(*self.plain)
                self.state.write_bytes(damage(self.state.read_bytes()))
                self.room.append()
                fresh = self.history(*self.plain)
                status, out, err = self.stated(*self.plain)
                self.assertEqual(len(said_ignoring(err)), 1, err)
                self.assert_as_fresh((status, out, err), fresh)
                self.assertEqual(self.stated(*self.plain), fresh, "a good state is there again")
                self.assert_only_the_state()

    def test_a_state_that_cannot_be_written_is_said_and_fails_the_run(self):
        fresh = self.history(*self.plain)
        self.assertEqual(fresh[0], 0, fresh[2])
        (self.state.parent / "folder").mkdir()
        for label, path in [("a folder", "kept/folder"),
                            ("in a missing folder", "kept/missing/class.state")]:
            with self.subTest(state=label):
                status, out, err = self.history("--state", path, *self.plain)
                lines = without_ignoring(err).splitlines(True)
                told = [line for line in lines if path.encode() in line]
                self.assertNotEqual(told, [], err)
                rest = b"".join(line for line in lines if line not in told)
                self.assertEqual((status, out, rest), (1, fresh[1], fresh[2]))
        self.assert_only_the_state(["folder"])
        self.assertEqual(os.listdir(self.state.parent / "folder"), [])

    def test_a_run_that_cannot_read_a_records_file_leaves_the_state_as_it_was(self):
        args = self.plain + ["missing.txt"]
        for label, before in [("no state", False), ("a state", True)]:
            with self.subTest(before=label):
                if before:
                    self.stated(*self.plain)
                kept = self.state.read_bytes() if before else None
                self.room.append()
                fresh = self.history(*args)
                self.assertEqual(fresh[0], 1, fresh[2])
                self.assert_as_fresh(self.stated(*args), fresh)
                self.assertEqual(self.state.read_bytes() if self.state.exists() else None, kept)
                self.assert_only_the_state([self.state.name] if before else [])

    def test_forms_without_figures_standard_input_and_no_file_name_are_usage_errors(self):
        (self.dir / "roster.txt").write_text("Emma\n", encoding="utf-8")
        state = ["--state", str(self.state.relative_to(self.dir))]
        for label, args in [("standard input", state + AS_OF + ["-"]),
                            ("standard input and a folder", state + self.plain + ["-"]),
                            ("--html", state + ["--html"] + self.plain),
                            ("--player", state + ["--player", "emma"] + self.plain),
                            ("--json --player",
                             state + ["--json", "--player", "emma"] + self.plain),
                            ("--digest", state + ["--digest"] + self.plain),
                            ("--gradebook", state + ["--gradebook", "canvas", "--roster",
                                                     "roster.txt"] + self.plain),
                            ("--csv of tests", state + ["--csv"] + self.plain),
                            ("--state without its file", self.plain + ["--state"])]:
            with self.subTest(args=label):
                status, out, err = self.history(*args, timeout=10)  # --live would go on
                self.assertEqual((status, out), (2, b""), err)
                self.assertIn(b"--state", err)
                self.assert_only_the_state([])


if __name__ == "__main__":
    unittest.main()


class LiveFromState(StateTestCase):
    """The live view starts each file of a state where the state's report
    day begins, and shows what it shows without the state."""

    def live_lines(self, *args):
        proc = subprocess.Popen([HISTORY, "--live", "--since", SNAPSHOT.AS_OF, *args],
                                cwd=self.dir, env=self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        time.sleep(2)  # a first check or two of every file
        proc.send_signal(signal.SIGTERM)
        out, err = proc.communicate(timeout=30)
        return proc.returncode, out, err

    def test_the_lesson_is_the_one_a_view_without_the_state_shows(self):
        day = SNAPSHOT.START + 109 * 86400  # the --as-of day's morning
        def entries(room, start, gap, count):
            return "".join(SNAPSHOT.entry(f"Pupil {room}{n % 7}", start + n * gap, 50, 10, n % 21)
                           for n in range(count))

        older = {room: entries(room, SNAPSHOT.START, 3600, 600) for room in "ab"}
        today = {room: entries(room, day, 60, 12) for room in "ab"}
        for room in "ab":
            (self.dir / "share" / room).mkdir(parents=True)
            (self.dir / "share" / room / "records.txt").write_text(older[room] + today[room])
        self.assertEqual(self.stated(*AS_OF, "share")[0], 0)
        for change in ["none", "a rewritten file"]:
            with self.subTest(change=change):
                if change != "none":
                    path = self.dir / "share" / "b" / "records.txt"
                    path.write_text(today["b"] + older["b"])
                fresh = self.live_lines("share")
                self.assertEqual(fresh[1].count(b"\n"), 24, fresh)
                self.assertEqual(self.live_lines("--state", "kept/class.state", "share"), fresh)



class LaterDays(StateTestCase):
    """A report of a later day goes on from an earlier day's state, with the
    week to the new day counted anew: the same report as a fresh run's, on
    the next day, a few days on, and weeks on, with a conflict copy among
    the files."""

    def at(self, day, *args):
        clock = SNAPSHOT.START + day * 86400 + 4 * 3600  # noon of the day, in UTC
        env = dict(self.env, LD_PRELOAD=TEST_CLOCK_LIB, TEST_CLOCK=f"{clock} 0")
        result = subprocess.run([HISTORY, *args], cwd=self.dir, env=env, capture_output=True,
                                stdin=subprocess.DEVNULL, timeout=60)
        return result.returncode, result.stdout, result.stderr

    def entries(self, name, first_day, days, per_day):
        return "".join(SNAPSHOT.entry(name.format(n % 3), SNAPSHOT.START + (first_day + n //
                                      per_day) * 86400 + (n % per_day) * 5000, 60 + n % 50, 10,
                                      n % 21) for n in range(days * per_day))

    def test_each_later_day_equals_a_fresh_run(self):
        self.assertTrue(TEST_CLOCK_LIB, "TEST_CLOCK_LIB must name the test clock")
        rooms = {room: self.dir / "share" / room / "records.txt" for room in "ab"}
        for room, path in rooms.items():
            path.parent.mkdir(parents=True)
            path.write_text(self.entries(f"Pupil {room}{{}}", 0, 60, 3))
        shutil.copy(rooms["a"], rooms["a"].with_name("records.sync-conflict-20241101-QF7.txt"))
        state = ["--state", "kept/class.state"]
        day = 60
        self.assertEqual(self.at(day, *state, "share"), self.at(day, "share"))
        for later in [1, 2, 9, 40]:
            day += later
            with self.subTest(day=day):
                rooms["b"].open("a").write(self.entries("Pupil b{}", day - later + 1, later, 2))
                rooms["a"].open("a").write(self.entries("New pupil a{}", day - 1, 1, 2))
                for form in [[], ["--json"], ["--csv", "--students"]]:
                    fresh = self.at(day, *form, "share")
                    self.assertEqual(fresh[0], 0, fresh[2])
                    self.assertEqual(self.at(day, *state, *form, "share"), fresh)
        with self.subTest("a state of a later day than the report's: read anew, without a word"):
            self.assertEqual(self.at(day - 3, *state, "share"), self.at(day - 3, "share"))
