#!/usr/bin/env python3
"""Checks the LabVIEW page against the header it is generated from.

Usage: check_labview.py SOURCE_DIR

Fails when doc/labview.md is not what doc/labview.py writes from
include/rk7153.h, when a function of the header has no section or its
arguments differ (names, order, C types) from the prototype's, when an
argument's node setting is not the one its C type needs, and when the
generator accepts a header it cannot document rightly.
"""

import re
import subprocess
import sys
import tempfile
from pathlib import Path

PROTOTYPE = re.compile(r"^RK7153_API\s+int\s+RK7153_CALL\s+(\w+)\s*\((.*?)\)\s*;", re.M | re.S)
# The node's setting each C type needs: Type, Data type or format, Pass.
SETTING = {
    "int": ("Numeric", "Signed 32-bit Integer", "Value"),
    "int *": ("Numeric", "Signed 32-bit Integer", "Pointer to Value"),
    "double": ("Numeric", "8-byte Double", "Value"),
    "double *": ("Numeric", "8-byte Double", "Pointer to Value"),
    "const char *": ("String", "C String Pointer", "text in"),
    "char *": ("String", "C String Pointer", "text out"),
}


def header_functions(header):
    result = {}
    for name, args in PROTOTYPE.findall(header):
        params = []
        for arg in args.split(","):
            words = re.sub(r"\*", " * ", arg).split()
            params.append((" ".join(words[:-1]), words[-1]))
        result[name] = params
    return result


def page_sections(page):
    """name -> rows of its table, each a list of cells without backticks."""
    sections = {}
    for match in re.finditer(r"^#### (\w+)\n(.*?)(?=^#|\Z)", page, re.M | re.S):
        rows = []
        for line in match.group(2).splitlines():
            if line.startswith("| ") and not line.startswith("| Argument"):
                rows.append([cell.replace("`", "").strip() for cell in line.strip("|").split("|")])
        if match.group(1) in sections:
            sections[match.group(1)].append(None)  # a second section: flagged below
        sections.setdefault(match.group(1), rows)
    return sections


def check_page(header, page):
    faults = []
    functions = header_functions(header)
    sections = page_sections(page)
    if not functions:
        return ["the header declares no function"]
    for name, params in functions.items():
        rows = sections.get(name)
        if rows is None:
            faults.append(f"{name}: no section")
            continue
        if None in rows:
            faults.append(f"{name}: more than one section")
            continue
        if not rows or rows[0][:2] != ["return type", "int"]:
            faults.append(f"{name}: the return type row is missing")
            continue
        listed = [(row[1], row[0]) for row in rows[1:]]
        if listed != params:
            faults.append(f"{name}: arguments {listed}, the header has {params}")
            continue
        names = [pname for _, pname in params]
        for row in rows[1:]:
            pname, ctype, setting, size = row[0], row[1], tuple(row[2:5]), row[5]
            if SETTING.get(ctype) != setting:
                faults.append(f"{name}: {pname} set as {setting}, a {ctype} needs {SETTING.get(ctype)}")
            wanted = ("size" if "size" in names else "100 (RK7153_ANSWER_SIZE)") if ctype == "char *" else ""
            if size != wanted:
                faults.append(f"{name}: {pname} has minimum size '{size}', wanted '{wanted}'")
    for name in sections:
        if name not in functions:
            faults.append(f"{name}: a section for a function the header does not declare")
    for phrase in ("Run in any thread", "stdcall (WINAPI) in 32-bit LabVIEW; C in 64-bit LabVIEW"):
        if phrase not in page:
            faults.append(f"the shared settings lack \"{phrase}\"")
    return faults


def run_generator(generator, *args):
    return subprocess.run([sys.executable, str(generator), *args], capture_output=True, text=True,
                          timeout=60)


def check_generator_refuses(generator, header_text, committed_page):
    """Headers the generator must not document silently: (what, text added to the header, --check?)."""
    extra = "\n/** @brief {brief}\n * @param instrHandle Handle.\n * @param[out] {arg} Out. */\n"
    cases = [
        ("an argument type without a node setting",
         extra.format(brief="Bad.", arg="x") + "RK7153_API int RK7153_CALL rk7153_Bad(int instrHandle, long *x);\n",
         False),
        ("a text output of no stated size",
         extra.format(brief="Bad.", arg="text") + "RK7153_API int RK7153_CALL rk7153_Bad(int instrHandle, char *text);\n",
         False),
        ("a function the committed page lacks",
         extra.format(brief="New.", arg="x") + "RK7153_API int RK7153_CALL rk7153_New(int instrHandle, int *x);\n",
         True),
    ]
    faults = []
    with tempfile.TemporaryDirectory() as tmp:
        header = Path(tmp) / "rk7153.h"
        page = Path(tmp) / "labview.md"
        for what, added, check in cases:
            end = header_text.rindex("#ifdef __cplusplus")
            header.write_text(header_text[:end] + added + header_text[end:], encoding="utf-8")
            if check:
                result = run_generator(generator, "--check", str(header), str(committed_page))
            else:
                result = run_generator(generator, str(header), str(page))
            if result.returncode != 1 or not result.stderr.strip():
                faults.append(f"the generator accepted {what} (exit {result.returncode})")
    return faults


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    source = Path(argv[1])
    header_path = source / "include" / "rk7153.h"
    page_path = source / "doc" / "labview.md"
    generator = source / "doc" / "labview.py"
    faults = []
    result = run_generator(generator, "--check", str(header_path), str(page_path))
    if result.returncode != 0:
        faults.append(f"doc/labview.md is out of date: {result.stderr.strip()}")
    header = header_path.read_text(encoding="utf-8")
    faults += check_page(header, page_path.read_text(encoding="utf-8"))
    faults += check_generator_refuses(generator, header, page_path)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
