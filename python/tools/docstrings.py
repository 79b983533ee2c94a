"""The docstring of a method, written for Python from the comment above
its function in the header: what it does, its arguments, what it returns
and what it raises."""

import re
import textwrap
from typing import Any, Dict, List, Optional, Tuple

from header_parser import DELTA_MEMBERS, ENUM_PREFIXES, Function, Param, snake
from method_tables import DESCRIPTIONS, READ_BACKS, RETURNS_CODE, SIX_DECIMALS


def split_doc(doc: str, f: Function) -> Tuple[List[str], Dict[str, str], str]:
    """The description lines, each parameter's text and the return text of a
    cleaned comment."""
    names = {p.py_name for p in f.params} | {snake(p.name) for p in f.params}
    desc: List[str] = []
    entries: Dict[str, List[str]] = {}
    returns: List[str] = []
    current: Optional[List[str]] = None
    for line in doc.split("\n"):
        m = re.match(r"^(\w+): (.*)$", line)
        if m and m.group(1) in names:
            current = entries.setdefault(m.group(1), [])
            current.append(m.group(2))
        elif line.startswith("Returns: "):
            current = returns
            returns.append(line[len("Returns: "):])
        elif current is not None and line.startswith(" "):
            current.append(line.strip())
        else:
            current = None
            desc.append(line)
    while desc and not desc[-1].strip():
        desc.pop()
    return desc, {k: " ".join(v) for k, v in entries.items()}, " ".join(returns)


def pythonize(text: str, f: Function, families: Dict[str, List[Tuple[str, str]]]) -> str:
    """C spellings in a comment made those of the package."""
    for p in f.params:
        if p.py_name != p.name:
            text = re.sub(r"\b%s\b" % p.name, p.py_name, text)
    text = re.sub(r"(?<![\w\"`*])\*(?=[a-z])", "", text)  # *value: the output, not a pointer
    # (class, member): K is a unit and a thermocouple type.
    members = {(cls, member) for cls, items in families.items() for member, _ in items}
    prefixes = {prefix: cls for prefix, cls in ENUM_PREFIXES.items() if cls}

    def constant(m: "re.Match[str]") -> str:
        name = m.group(1)
        if m.group(2):
            cls = prefixes.get(name)
            return "a %s" % cls if cls else m.group(0)
        if name in ("MAX_COMMAND_LENGTH", "ANSWER_SIZE"):
            return "rk7153." + name
        prefix, _, rest = name.partition("_")
        if prefix in ENUM_PREFIXES:
            cls = ENUM_PREFIXES[prefix] or DELTA_MEMBERS.get(rest)
            member = rest if rest[:1].isalpha() else name
            if cls and (cls, member) in members:
                return "%s.%s" % (cls, member)
        return m.group(0)

    text = re.sub(r"\bRK7153_([A-Z0-9]+(?:_[A-Z0-9]+)*)(_\*)?", constant, text)
    opens = {"InitSerial": "open_serial", "InitGpib": "open_gpib"}
    text = re.sub(r"\brk7153_(\w+)(\(\))?", lambda m: "%s()" % opens.get(m.group(1), snake(m.group(1))), text)
    text = text.replace("(nothing sent in either case)", "(nothing sent)")
    return text


def status_codes(text: str) -> str:
    """The codes a failure may carry, without those a method cannot meet
    (the handle, a NULL pointer)."""
    text = text.rstrip(".")
    clauses = [c.strip() for c in re.split(r";\s+", text)]
    out = []
    for c in clauses:
        c = re.sub(r"^or\s+", "", c)
        c = re.sub(r"^0,\s+(or\s+)?", "", c)
        c = re.sub(r" NULL or ", " ", c)
        c = re.sub(r"\bNULL, ", "", c)
        if c in ("0", "") or "NULL" in c or re.match(r"^-1 (for a bad )?handle", c):
            continue
        c = re.sub(r"^-1 for a bad handle,?\s*(or\s+)?", "", c)
        c = re.sub(r",?\s*-1 for a bad handle", "", c)
        out.append(c)
    return "; ".join(out)


def method_doc(
    f: Function,
    short: str,
    families: Dict[str, List[Tuple[str, str]]],
    ins: List[Param],
    model_param: Optional[Param],
    results: List[Any],
    cls_name: str,
    setter: bool,
) -> List[str]:
    """The docstring's lines of a method: arguments, what comes back, what is raised."""
    desc, entries, returns = split_doc(without_handle(f.doc), f)
    py = lambda text: pythonize(text, f, families)  # noqa: E731
    description = DESCRIPTIONS.get(short) or py("\n".join(desc).strip()) or f.name
    paragraphs: List[Tuple[str, str]] = [("", description)]
    if ins:
        lines = []
        for p in ins:
            text = py(entries.get(p.py_name, entries.get(snake(p.name), "")))
            if p is model_param:
                text += " None: the connection's model."
            lines.append("%s: %s" % (p.py_name, text.strip()))
        paragraphs.append(("Args", "\n".join(lines)))
    if short in RETURNS_CODE:
        paragraphs.append(("Returns", py(status_codes(returns))))
    elif results:
        lines = []
        for r in results:
            text = py(entries.get(r.field, ""))
            text = re.sub(r"^Receives (the )?", "", text)
            text = re.sub(r";\s*at least rk7153\.ANSWER_SIZE characters", "", text)
            text = text[:1].upper() + text[1:]
            if r.hint.startswith("Optional"):
                text = text.rstrip(".") + "; None when the answer names none"
            lines.append("    %s: %s" % (r.field, text.rstrip(".") + "."))
        if len(results) == 1:
            paragraphs.append(("Returns", lines[0].partition(": ")[2]))
        else:
            paragraphs.append(("Returns", "%s, a named tuple:\n%s" % (cls_name, "\n".join(lines))))
    raises = []
    codes = status_codes(returns) if short not in RETURNS_CODE else ""
    if codes:
        raises.append("Rk7153Error: the call failed; its .status is one of: %s." % py(codes))
    elif short in RETURNS_CODE:
        raises.append("Rk7153Error: a link status (LinkError).")
    if ins:
        raises.append("ArgumentError: an argument outside its range (the status above) or outside a C int (nothing sent).")
    if short in SIX_DECIMALS:
        raises.append("ArgumentError: a value the command's six decimals cannot carry, such as 0.0000004 (nothing sent).")
    if ins:
        raises.append("TypeError: an argument of the wrong type (nothing sent).")
    if short not in RETURNS_CODE and any(r.checked for r in results):
        raises.append("AnswerError: the answer was not understood or left an output unwritten.")
    if setter:
        raises.append("InstrumentError: with check_errors, the instrument's error queue holds an error afterwards.")
        raises.append("CheckError: with check_errors, an answer of the error queue held no number.")
    if short in READ_BACKS:
        raises.append("ReadBackError: with check_errors, the value read back differs from the value sent.")
    raises.append("NotOpenError: the connection is closed.")
    paragraphs.append(("Raises", "\n".join(raises)))
    paragraphs.append(("", "Calls %s." % f.name))
    return indent_doc("\n".join(doc_lines(paragraphs)), [])


def doc_lines(paragraphs: List[Tuple[str, str]]) -> List[str]:
    """(heading or "", text) pairs as indented docstring lines."""
    out: List[str] = []
    for heading, text in paragraphs:
        if heading:
            out += ["", heading + ":"]
            for line in text.split("\n"):
                wrapped = textwrap.wrap(line, 92, initial_indent="    ", subsequent_indent="        ")
                out += wrapped or [""]
        else:
            if out:
                out.append("")
            for para in text.split("\n"):
                out += textwrap.wrap(para, 96) or [""]
    return out


def indent_doc(doc: str, extra: List[str]) -> List[str]:
    lines = doc.replace("\\", "\\\\").replace('"""', '\\"\\"\\"').split("\n") + extra
    while lines and not lines[0].strip():
        lines.pop(0)
    body = ['        """' + lines[0]] + [("        " + l).rstrip() for l in lines[1:]] + ['        """']
    return body


def without_handle(doc: str) -> str:
    """The doc without the handle parameter's entry, which a method has not."""
    out, skipping = [], False
    for line in doc.split("\n"):
        if line.startswith("instr_handle:"):
            skipping = True
            continue
        if skipping and line.startswith(" "):
            continue
        skipping = False
        out.append(line)
    return "\n".join(out)
