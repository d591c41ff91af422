"""What the reports say of a student (the flags, the good news, the advice on
bounds) and the class line's figures, read from the tables that describe them
in the program's source, so that a test looks for what the program is built to
say instead of a copy of its words:

    MARKS["Low"]["word"]        "low", the word of the flag Low
    mark_text("TooHard", 10)    "too hard: try 10", as the table says it
    page_mark("readyFor", 20)   the page's mark: its symbol, then the text
    class_line(document["class"], as_of)   the sentences the table writes
    class_json({"students": 6, ...})       --json's "class" of those figures

A mark is named by its flag (Low, Falling, Idle, NoTests, TooHard), or where it
is none by what decides it (improved, readyFor); a figure of the class line by
its count in ClassLine (students, activeRecently, improved, metGoal) or by its
kind (mean, grades, goal)."""

import json
import re
from pathlib import Path

CLASS = Path(__file__).resolve().parents[2] / "src" / "history" / "class"
LITERAL = re.compile(r'"(?:[^"\\]|\\.)*"')
FIELD = re.compile(r'\.(\w+)\s*=\s*((?:"(?:[^"\\]|\\.)*"\s*)+|[^,]+)')


def _value(text):
    text = text.strip()
    if text.startswith('"'):  # literals side by side are one text
        return "".join(json.loads(part) for part in LITERAL.findall(text))  # escapes as JSON's
    if text in ("true", "false"):
        return text == "true"
    if text.isdigit():
        return int(text)
    return text.split("::")[-1]  # MarkHolds::flag, &ClassLine::students


def table(file, name):
    """The entries of the table `name` in `file`, each a dict of its fields."""
    text = (CLASS / file).read_text(encoding="utf-8")
    at = text.index(name + "{{") + len(name) + 2
    entries, depth, entry = [], 0, ""
    while depth >= 0:
        char = text[at]
        if char == '"':
            end = at + 1
            while text[end] != '"':
                end += 2 if text[end] == "\\" else 1
            entry += text[at:end + 1]
            at = end + 1
            continue
        if char == "{":
            depth += 1
            entry = "" if depth == 1 else entry + char
        elif char == "}":
            depth -= 1
            if depth == 0:
                entries.append({key: _value(value) for key, value in FIELD.findall(entry)})
        elif depth > 0:
            entry += char
        at += 1
    return entries


MARK_LIST = table("student_marks.cpp", "Marks")
MARKS = {mark.get("flag") or mark["holds"]: mark for mark in MARK_LIST}
FLAGS = [mark["word"] for mark in MARK_LIST if "flag" in mark]  # in the order of the lists
WORD = {name: mark["word"] for name, mark in MARKS.items()}

LINE_FIGURES = table("class_line.cpp", "Figures")
GRADE_LETTERS = re.search(r'GradeLetters = "(\w+)"',
                          (CLASS / "class_line.h").read_text(encoding="utf-8"))[1]


def mark_text(name, bound=None):
    """The mark as the table says it, with the bound its advice names."""
    mark = MARKS[name]
    return mark["word"] + (mark["beforeBound"] + str(bound) if bound else "")


def page_mark(name, bound=None):
    """The mark's text on the page and the card: its symbol, then mark_text."""
    return MARKS[name]["symbol"] + " " + mark_text(name, bound)


def _figure_name(figure):
    return figure.get("count") or figure["kind"]


def json_key(name, days=7):
    """The --json key of the class line's figure `name`."""
    figure = next(f for f in LINE_FIGURES if _figure_name(f) == name)
    return figure["jsonKey"].replace("{days}", str(days))


def class_json(values, days=7):
    """--json's "class" of `values` (by figure; grades as a list, A to F)."""
    document = {}
    for figure in LINE_FIGURES:
        value = values[_figure_name(figure)]
        if figure["kind"] == "grades":
            value = dict(zip(GRADE_LETTERS, value))
        document[json_key(_figure_name(figure), days)] = value
    return document


def class_line(document, as_of, names=""):
    """The class line's sentences of --json's "class" `document`, as of the
    day `as_of`; `names` are whom the goal sets apart (": Ada", ", all but Bo")."""
    days = next(int(d) for key in document
                for d in re.findall(r"^played_within_(\d+)_days$", key))
    goal = document[json_key("goal", days)]
    sentences = []
    for figure in LINE_FIGURES:
        while len(sentences) < figure["sentence"]:
            sentences.append("")
        value = document[json_key(_figure_name(figure), days)]
        if "words" not in figure or (figure["kind"] == "goalCount" and goal is None):
            continue
        if figure["kind"] == "grades":
            value = ", ".join(f"{letter} {value[letter]}" for letter in GRADE_LETTERS)
        elif figure["kind"] == "mean":
            value = "-" if value is None else f"{value:.1f}"
        words = figure["words"].replace("{s}", "" if value == 1 else "s")
        if goal is not None:
            words = words.replace("{goal}", f"{goal['days']} day{'' if goal['days'] == 1 else 's'}"
                                  + (f" and {goal['minutes']} minutes" if goal["minutes"] else ""))
        sentences[-1] += (words.replace("{}", str(value)).replace("{days}", str(days))
                          .replace("{as of}", as_of).replace("{names}", names))
    return [sentence + "." for sentence in sentences]
