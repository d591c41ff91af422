"""plinkor-history's bash completion, loaded into a real bash with Debian's
bash-completion, and held to the options that `plinkor-history --help` lists."""

import os
import re
import subprocess
import tempfile
import unittest
from pathlib import Path

HISTORY = os.environ.get("PLINKOR_HISTORY", "")
COMPLETION = Path(__file__).resolve().parents[2] / "src/history/plinkor-history.bash-completion"
BASH_COMPLETION = Path(os.environ.get("BASH_COMPLETION",
                                      "/usr/share/bash-completion/bash_completion"))

# Completes the command line given as arguments, whose last word is the one
# under the cursor, with the function that `complete` registered for
# plinkor-history, and prints what it offers, one per line.
COMPLETE = r"""
source "$BASH_COMPLETION" && source "$COMPLETION" || exit 1
COMP_WORDS=("$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
function=$(complete -p plinkor-history | sed -n 's/.* -F \([^ ]*\) .*/\1/p')
[[ -n $function ]] || exit 1
"$function" plinkor-history "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
"""

FILES = {"a.txt", "records.txt", "sub"}


def help_options():
    """Each option of --help, with the name of its value or None."""
    shown = subprocess.run([HISTORY, "--help"], capture_output=True, text=True,
                           check=True).stdout
    options = {}
    for line in shown.splitlines():
        found = re.match(r"  (?:(-\w), )?\s*(--[\w-]+)(?: ([A-Z]+))?  ", line)
        if found:
            short, long, value = found.groups()
            for option in filter(None, (short, long)):
                options[option] = value
    return options


def sort_keys():
    """The keys --sort takes, as the program's own usage error lists them."""
    refused = subprocess.run([HISTORY, "--sort", "?"], capture_output=True, text=True)
    listed = re.search(r"--sort key: (.*)\n", refused.stderr).group(1)
    return set(re.split(r", | or ", listed))


class Completion(unittest.TestCase):
    def setUp(self):
        if not BASH_COMPLETION.is_file():
            self.fail(f"no {BASH_COMPLETION}; tools/install-test-deps installs bash-completion")
        scratch = tempfile.TemporaryDirectory(prefix="plinkor-completion-")
        self.addCleanup(scratch.cleanup)
        self.dir = Path(scratch.name)
        (self.dir / "sub").mkdir()
        for name in FILES - {"sub"}:
            (self.dir / name).write_text("")

    def offered(self, line):
        """What a TAB at the end of `line` offers."""
        words = line.split(" ")
        done = subprocess.run(["bash", "--norc", "--noprofile", "-c", COMPLETE, "bash",
                               "plinkor-history", *words], capture_output=True, text=True,
                              cwd=self.dir, timeout=30,
                              env=dict(os.environ, BASH_COMPLETION=str(BASH_COMPLETION),
                                       COMPLETION=str(COMPLETION)))
        self.assertEqual(done.returncode, 0, done.stderr)
        return set(filter(None, done.stdout.split("\n")))

    def test_offers_what_a_user_types_towards(self):
        cases = [
            ("--s", {"--since", "--sort", "--students", "--state"}),
            ("--sort ", sort_keys()),
            ("--sort t", {"trend", "tests"}),
            ("--roster ", FILES),
            ("--as-of ", set()),
            ("--ver", {"--version"}),
            ("--csv --h", {"--help", "--html"}),
            ("-o ", FILES),
            ("--output ", FILES),
            ("--output=", FILES),
            ("--since ", set()),
            ("--until=", set()),
            ("-p ", set()),
            ("--csv ", FILES),
            ("rec", {"records.txt"}),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(self.offered(line), expected)

    def test_offers_every_option_of_help_and_no_other(self):
        options = help_options()
        self.assertIn("--output", options)  # the help was read
        self.assertEqual(self.offered("-"), set(options))

    def test_completes_each_value_as_help_names_it(self):
        # FILE: a file's name; a name, a date or a count is free text.
        offers = {"FILE": FILES, "NAME": set(), "DATE": set(), "DAYS": set(), "KEY": sort_keys(),
                  "LMS": {"canvas", "moodle"}, "ADDRESS": set(), "N": set()}
        for option, value in help_options().items():
            if value is None:
                continue
            with self.subTest(option=option, value=value):
                self.assertIn(value, offers, "a value the completion does not know yet")
                self.assertEqual(self.offered(option + " "), offers[value])


if __name__ == "__main__":
    unittest.main()
