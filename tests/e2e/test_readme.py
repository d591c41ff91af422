"""The README's commands, as written: every block of the README is marked,
in an HTML comment on the line before it, as `run`, `run in the source`,
`example` or `skip: why`. Blocks marked `run` run in a scratch folder that
holds the README's class (records in share/, the roster class.txt,
records.txt), and a `$ command` line there must print the lines under it.
Those marked `run in the source` need the builds and run from the source's
root: CI runs them, listed by `test_readme.py --source-commands`."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import test_term
from test_history import HISTORY
from driver import GOLDEN, PLINKOR

SOURCE = Path(__file__).resolve().parents[2]
README = SOURCE / "README.md"
MARKER = re.compile(r"\s*<!-- (run in the source|run|example|skip)(?:: (.+?))? -->$")
ROSTER = ["Ada", "Abe", "Dean", "Dora", "Ian", "Ivy", "Lena", "Liam", "Max", "Mia",
          "Quentin", "Quinn", "Sam", "Sara", "Tia", "Tom", "Uma", "Zoe"]


def blocks(text):
    """(marker, reason, lines, line number) for each command or example
    block, fenced or indented; a block with no marker has marker None."""
    lines = text.split("\n")
    found, at = [], 0
    while at < len(lines):
        line = lines[at]
        fenced = line.startswith("```")
        if not (fenced or line.startswith("    ")):
            at += 1
            continue
        marked = MARKER.match(lines[at - 1]) if at > 0 else None
        start = at
        if fenced:
            end = lines.index("```", at + 1)
            body = lines[at + 1:end]
            at = end + 1
        else:
            while at < len(lines) and (lines[at].startswith("    ") or (
                    lines[at] == "" and at + 1 < len(lines) and lines[at + 1].startswith("    "))):
                at += 1
            body = [line[4:] for line in lines[start:at]]
        found.append((marked and marked.group(1), marked and marked.group(2), body, start + 1))
    return found


def commands(body):
    """The block's commands, a continued line (ending in a backslash) joined
    to the next."""
    joined, pending = [], ""
    for line in body:
        if line.endswith("\\"):
            pending += line[:-1]
            continue
        joined.append(pending + line)
        pending = ""
    return [command for command in joined if command.strip() and
            not command.lstrip().startswith("#")]


def shown_runs(body):
    """(command, the lines it prints) for each `$ command` of the block."""
    runs = []
    for line in body:
        if line.startswith("$ "):
            runs.append((line[2:], []))
        else:
            runs[-1][1].append(line)
    return [(command, "\n".join(printed).rstrip("\n") + "\n") for command, printed in runs]


# Where the drill waits for a line: the name, the bound, an answer, again?
PROMPT = re.compile(r"What is your name\? |How big do you want the addends to be\? |"
                    r"\d+\.   *-?\d+ [+-] +-?\d+ = |\(y or n\) ")


def typed_transcript():
    """The golden run as a terminal shows it: each line of its input echoed
    after the prompt that reads it; an empty answer line, passed over, is
    echoed as a line end and the next line answers."""
    screen = (GOLDEN / "ada.out").read_text()
    typed = iter((GOLDEN / "ada.in").read_text().split("\n"))
    shown, at = [], 0
    for prompt in PROMPT.finditer(screen):
        shown.append(screen[at:prompt.end()])
        line = next(typed)
        while line == "" and prompt.group().endswith(" = "):
            shown.append("\n")
            line = next(typed)
        shown.append(line + "\n")
        at = prompt.end()
    return "".join(shown) + screen[at:]


def flat(text):
    return re.sub(r"\\\n\s*", "", text)


class Readme(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.blocks = blocks(README.read_text())
        cls.folder = Path(tempfile.mkdtemp(prefix="plinkor-readme-"))
        cls.addClassCleanup(shutil.rmtree, cls.folder)
        test_term.Term.setUpClass()
        cls.addClassCleanup(test_term.Term.doClassCleanups)
        share = cls.folder / "share"
        share.mkdir()
        for room, path in enumerate(test_term.Term.files, start=1):
            shutil.copy(path, share / f"records-room{room}.txt")
        with open(cls.folder / "records.txt", "wb") as records:
            for path in sorted(share.iterdir()):
                records.write(path.read_bytes())
        (cls.folder / "class.txt").write_text("".join(name + "\n" for name in ROSTER))
        programs = cls.folder / "bin"
        programs.mkdir()
        for program in (PLINKOR, HISTORY, str(Path(PLINKOR).parent / "plinkor-launch")):
            (programs / Path(program).name).symlink_to(program)
        (cls.folder / "home").mkdir()
        cls.env = {"PATH": f"{programs}:{os.environ['PATH']}", "HOME": str(cls.folder / "home"),
                   "TZ": "UTC0", "LC_ALL": "C.UTF-8"}

    def marked(self, marker):
        return [block for block in self.blocks if block[0] == marker]

    def shell(self, command):
        return subprocess.run(["bash", "-o", "pipefail", "-c", command], cwd=self.folder,
                              env=self.env, capture_output=True, text=True, timeout=60,
                              check=False)

    def test_every_block_is_marked_and_every_skip_says_why(self):
        for marker, reason, body, line in self.blocks:
            with self.subTest(line=line, first=body[:1]):
                self.assertIsNotNone(marker, "a block without a <!-- marker -->")
                if marker == "skip":
                    self.assertTrue(reason, "a skipped block must say why")
        self.assertTrue(self.marked("run"))

    def test_commands_ci_runs_as_written_are_in_ci_as_written(self):
        ci = flat((SOURCE / ".ci" / "run").read_text())
        for _, reason, body, line in self.marked("skip"):
            if "runs it as written" in reason or "runs them as written" in reason:
                for command in commands(body):
                    with self.subTest(line=line, command=command):
                        self.assertIn(re.sub(r"\s+", " ", command), re.sub(r"\s+", " ", ci))

    def test_run_blocks_succeed_and_print_what_they_show(self):
        for _, _, body, line in self.marked("run"):
            runs = (shown_runs(body) if body[0].startswith("$ ")
                    else [(command, None) for command in commands(body)])
            for command, printed in runs:
                with self.subTest(line=line, command=command):
                    done = self.shell(command)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    if printed is not None:
                        self.assertEqual(done.stdout, printed)


    def test_the_dialogue_is_the_golden_run_as_typed(self):
        transcript = typed_transcript()
        shown = [block for block in self.marked("example")
                 if "tests/e2e/golden/ada.out" in (block[1] or "")]
        self.assertEqual(len(shown), 2)
        for _, reason, body, line in shown:
            with self.subTest(line=line, reason=reason):
                text = "\n".join(body) + "\n"
                if reason.startswith("the start of"):
                    self.assertEqual(transcript[:len(text)], text)
                else:
                    self.assertTrue(reason.startswith("the end of"))
                    self.assertEqual(transcript[-len(text):], text)

    def test_commands_run_in_the_source_are_whole_shell_commands(self):
        for _, _, body, line in self.marked("run in the source"):
            for command in commands(body):
                with self.subTest(line=line, command=command):
                    done = subprocess.run(["bash", "-n", "-c", command], capture_output=True,
                                          text=True, check=False)
                    self.assertEqual(done.returncode, 0, done.stderr)


def source_commands():
    """The commands of the blocks marked `run in the source`, in order."""
    return [command for marker, _, body, _ in blocks(README.read_text())
            if marker == "run in the source" for command in commands(body)]


if __name__ == "__main__":
    if sys.argv[1:] == ["--source-commands"]:
        sys.stdout.write("".join(command + "\0" for command in source_commands()))
    else:
        unittest.main()
