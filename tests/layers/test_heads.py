"""Each header of plinkor-history opens with a short comment that says what
it holds and what it may include:

    // The orders a class's students can be shown in.
    // Stage: class; includes base, read, model.

The opening paragraph (up to the first empty comment line) is two to four
lines and names the header's stage, which is its folder's (a header beside
main.cpp is of the stage "top"), and the stages it may include, all below
its own. Every header it includes from history/ is of its own stage or of
one that it names."""

import re
import unittest
from pathlib import Path

HISTORY = Path(__file__).resolve().parents[2] / "src" / "history"
STAGES = ["base", "read", "model", "class", "write", "live", "top"]
STAGE_SENTENCE = re.compile(r"Stage: (\w+)[^;]*; includes ([^.]*)\.")
INCLUDE = re.compile(r'^#include "history/([^"]+)"', re.MULTILINE)


def stage_of(path):
    """The stage of a header by its path under src/history."""
    parts = Path(path).parts
    return parts[0] if len(parts) > 1 else "top"


def opening(text):
    """The lines of the header's first comment paragraph, without their //."""
    lines = []
    for line in text.splitlines():
        said = line[2:].strip() if line.startswith("//") else ""
        if not said:
            break
        lines.append(said)
    return lines


def faults(path, text):
    """What is wrong with the opening of the header at `path`, in words."""
    own = stage_of(path)
    if own not in STAGES:
        return [f"{path}: {own}/ is no stage"]
    found = []
    lines = opening(text)
    if not 2 <= len(lines) <= 4:
        plural = "" if len(lines) == 1 else "s"
        found.append(f"{path}: opens with {len(lines)} line{plural} of comment, not 2 to 4")
    sentence = STAGE_SENTENCE.search(" ".join(lines))
    if not sentence:
        return found + [f"{path}: its opening comment names no stage"]
    if sentence[1] != own:
        found.append(f"{path}: says stage {sentence[1]}, but is in {own}")
    named = [word for word in re.findall(r"\w+", sentence[2]) if word in STAGES]
    found += [f"{path}: names {stage}, a stage above {own}" for stage in named
              if STAGES.index(stage) > STAGES.index(own)]
    found += [f"{path}: includes history/{header}, of a stage it does not name"
              for header in INCLUDE.findall(text)
              if stage_of(header) not in (own, *named)]
    return found


class Heads(unittest.TestCase):
    def test_every_header_opens_with_its_stage_and_includes_only_those_named(self):
        headers = sorted(HISTORY.rglob("*.h"))
        self.assertTrue(headers, f"no header under {HISTORY}")
        found = [fault for header in headers
                 for fault in faults(header.relative_to(HISTORY), header.read_text())]
        self.assertEqual(found, [], "\n" + "\n".join(found))

    def test_each_fault_of_an_opening_is_found(self):
        holds = "// The orders a class's students can be shown in.\n"
        cases = [
            # path, header text, the fault said (None: none)
            ("class/a.h", holds + "// Stage: class; includes base, model.\n"
             '#include "history/model/model.h"\n#include "history/class/b.h"\n', None),
            ("options.h", holds + "// Stage: top; includes class.\n"
             '#include "history/class/sort_key.h"\n', None),
            ("read/a.h", holds + "// More of what it holds.\n#pragma once\n",
             "names no stage"),
            ("read/a.h", holds * 2 + "//\n// Stage: read; includes base.\n", "names no stage"),
            ("model/a.h", holds * 4 + "// Stage: model; includes base.\n",
             "opens with 5 lines"),
            ("model/a.h", "// Stage: model; includes base.\n", "opens with 1 line of"),
            ("write/html/a.h", holds + "// Stage: class; includes base.\n",
             "says stage class, but is in write"),
            ("read/a.h", holds + "// Stage: read; includes base, live.\n",
             "names live, a stage above read"),
            ("model/a.h", holds + "// Stage: model; includes base.\n"
             '#include "history/read/test_record.h"\n',
             "includes history/read/test_record.h, of a stage it does not name"),
            ("base/a.h", holds + "// Stage: base; includes nothing of the report's own.\n"
             '#include "history/options.h"\n', "includes history/options.h"),
            ("report/a.h", holds + "// Stage: write; includes base.\n", "report/ is no stage"),
        ]
        for path, text, fault in cases:
            with self.subTest(path=path, text=text):
                found = faults(Path(path), text)
                if fault is None:
                    self.assertEqual(found, [])
                else:
                    self.assertEqual(len(found), 1, found)
                    self.assertIn(fault, found[0])


if __name__ == "__main__":
    unittest.main()
