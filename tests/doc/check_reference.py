#!/usr/bin/env python3
"""Renders the API reference and reads it as a reader would.

Usage: check_reference.py DOXYGEN DOXYFILE [GUIDE_DIR]

Runs Doxygen with the configured Doxyfile into a temporary directory (its
warnings fail the run when the Doxyfile says so) and fails when the pages
- show emphasis: the header asks for none, so an <em> or <strong> in the text
  is Markdown that ate the underscores of a name (`_MV, _V` or `RK7153_X_*`);
- lack a word with an underscore that the inputs' comments hold (the word
  lost its underscores, or part of it, on the way);
- hold an empty "Detailed Description", or a group page whose description is
  no more than its brief;
- name a status code in a "Returns" that is not a link to the code's entry;
- lack a page of the user's guide (each Markdown file of GUIDE_DIR, and of
  an input folder): a page with its title and every heading of it;
- hold a relative link that names no rendered file, or no anchor of it (a
  link between Markdown pages that Doxygen did not resolve stays as written).
"""

import html
import re
import subprocess
import sys
import tempfile
from pathlib import Path

# A word with an underscore, with the '*' of a family of names (RK7153_UNIT_*).
UNDERSCORE_WORD = re.compile(r"[A-Za-z0-9]*(?:_[A-Za-z0-9]*)+\*?")
# Arguments of Doxygen commands that name a target rather than show text.
COMMAND_TARGET = re.compile(r"[@\\](?:ref|anchor|defgroup|ingroup|addtogroup|link|page|subpage)\s+\S+")
STATUS_DEFINE = re.compile(r"#define\s+(RK7153_(?:SUCCESS|ERR_\w+|SERIAL_\w+))\s+\(?(-?\d+)\)?")
# A number that stands alone: not part of a range (0..99), a decimal or a word.
LONE_NUMBER = re.compile(r"(?<![\w.\-])-?\d+(?![\w.]|\.\.)")
STATUS_NAME = re.compile(r"RK7153_(?:SUCCESS|ERR_|SERIAL_)[A-Z0-9_]*\*?")


def doxyfile_inputs(config):
    """The input files; a folder stands for its headers and Markdown pages."""
    joined = re.sub(r"\\\n", " ", config)
    match = re.search(r"^INPUT\s*=(.*)$", joined, re.M)
    files = []
    for word in match.group(1).split() if match else []:
        path = Path(word)
        files += sorted(p for p in path.iterdir() if p.suffix in (".h", ".md")) if path.is_dir() else [path]
    return files


def doxyfile_folders(config):
    joined = re.sub(r"\\\n", " ", config)
    match = re.search(r"^INPUT\s*=(.*)$", joined, re.M)
    return [Path(word) for word in match.group(1).split() if Path(word).is_dir()] if match else []


def comment_text(path):
    """The text a reader may see: the comments of a header, a whole page."""
    text = path.read_text(encoding="utf-8")
    if path.suffix in (".h", ".hpp"):
        text = "\n".join(re.findall(r"/\*\*<?(.*?)\*/", text, re.S))
    else:
        text = re.sub(r"<!--.*?-->", " ", text, flags=re.S)  # a page's comments are not shown
    return COMMAND_TARGET.sub(" ", text)


def page_text(page):
    page = re.sub(r"<(script|style)\b.*?</\1>", " ", page, flags=re.S)
    return html.unescape(re.sub(r"<[^>]+>", "", page))


def status_values(inputs):
    """Codes with an entry of their own; the argument codes -2 to -99 are shared."""
    values = set()
    for path in inputs:
        if path.suffix == ".h":
            for _, value in STATUS_DEFINE.findall(path.read_text(encoding="utf-8")):
                if not -99 <= int(value) <= -2:
                    values.add(value)
    return values


def check_pages(html_dir, inputs):
    faults = []
    pages = {
        p.name: p.read_text(encoding="utf-8")
        for p in sorted(html_dir.glob("*.html"))
        if not p.name.endswith("_source.html")  # the header's listing shows every comment as is
    }
    if "index.html" not in pages:
        return ["no index.html was rendered"]

    for name, page in pages.items():
        # Parameter names in a prototype are set in italics by Doxygen itself.
        body = re.sub(r'<td class="paramname">.*?</td>', "", page, flags=re.S)
        for tag in re.finditer(r"<(em|strong)>(.*?)</\1>", body, re.S):
            faults.append(
                f"{name}: emphasis <{tag.group(1)}> around \"{' '.join(page_text(tag.group(2)).split())}\""
                " (underscores read as Markdown? write the name in backticks)"
            )

    rendered = set()
    for page in pages.values():
        rendered.update(UNDERSCORE_WORD.findall(page_text(page)))
    for path in inputs:
        for word in sorted(set(UNDERSCORE_WORD.findall(comment_text(path)))):
            if word not in rendered:
                faults.append(f"{path.name}: \"{word}\" appears nowhere in the rendered pages")

    for name, page in pages.items():
        for section in re.finditer(
            r'<h2 class="groupheader">Detailed Description</h2>(.*?)(?=<h2 class="groupheader">|</div><!-- contents -->)',
            page,
            re.S,
        ):
            blocks = re.findall(r"<(?:p|ul|ol|table|dl|pre|div class=\"fragment\")\b", section.group(1))
            if not page_text(section.group(1)).strip():
                faults.append(f"{name}: empty \"Detailed Description\"")
            elif name.startswith("group__") and len(blocks) < 2:
                faults.append(f"{name}: the group's description is only its brief")

    values = status_values(inputs)
    for name, page in pages.items():
        for returns in re.finditer(r'<dl class="section return"><dt>Returns</dt><dd>(.*?)</dd></dl>', page, re.S):
            unlinked = page_text(re.sub(r"<a\b[^>]*>.*?</a>", " ", returns.group(1), flags=re.S))
            codes = [
                number.group()
                for number in LONE_NUMBER.finditer(unlinked)
                if number.group() in values and (number.group() != "0" or not unlinked[: number.start()].strip())
            ]
            codes += STATUS_NAME.findall(unlinked)
            if codes:
                titles = re.findall(r'<h2 class="memtitle">(.*?)</h2>', page[: returns.start()], re.S)
                where = page_text(titles[-1]).strip(" \u25c6\xa0") if titles else name
                faults.append(f"{name}: {where}: status codes in its Returns that are no links: {', '.join(codes)}")
    return faults


MD_HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*(?:\{#[\w-]+\})?\s*$")
TITLE = re.compile(r'<div class="title">(.*?)</div>', re.S)


def markdown_headings(path):
    """The headings of a Markdown page outside its fenced blocks, as text."""
    headings, inside = [], False
    for line in path.read_text(encoding="utf-8").splitlines():
        if line.lstrip().startswith("```"):
            inside = not inside
        elif not inside and MD_HEADING.match(line):
            headings.append(" ".join(MD_HEADING.match(line).group(1).replace("`", "").split()))
    return headings


def markdown_code(path):
    """The code a page shows: its `spans` and the lines of its fenced blocks."""
    code, prose, inside = [], [], False
    for line in path.read_text(encoding="utf-8").splitlines():
        if line.lstrip().startswith("```"):
            inside = not inside
        elif inside:
            code.append(line)
        else:
            prose.append(line)
    # A span may go on over a line's end, within its paragraph.
    for paragraph in "\n".join(prose).split("\n\n"):
        code += re.findall(r"`([^`]+)`", paragraph)
    return [" ".join(c.split()) for c in code if c.strip()]


def check_guide(html_dir, guide_pages):
    """Each page of the guide rendered as a page of its own, whole, its code as written."""
    rendered = {}
    for p in sorted(html_dir.glob("*.html")):
        page = p.read_text(encoding="utf-8")
        title = TITLE.search(page)
        if title:
            rendered.setdefault(" ".join(page_text(title.group(1)).split()), []).append(page)
    faults = []
    for path in guide_pages:
        headings = markdown_headings(path)
        if not headings:
            faults.append(f"{path.name}: no heading to be the page's title")
            continue
        pages = rendered.get(headings[0], [])
        if len(pages) != 1:
            faults.append(f"{path.name}: {len(pages)} rendered pages are titled \"{headings[0]}\", not one")
            continue
        text = " ".join(page_text(pages[0]).split())
        for heading in headings[1:]:
            if heading not in text:
                faults.append(f"{path.name}: the rendered page lacks the section \"{heading}\"")
        for code in markdown_code(path):
            if code not in text:
                faults.append(f"{path.name}: the rendered page does not show \"{code}\" as written")
    return faults


def check_links(html_dir):
    """Every relative link of the rendered pages names a file there, and an anchor in it."""
    ids = {}
    faults = []
    for p in sorted(html_dir.glob("*.html")):
        page = p.read_text(encoding="utf-8")
        for target in sorted(set(re.findall(r'<a [^>]*href="([^"]+)"', page))):
            if re.match(r"^[a-z][a-z0-9+.-]*:", target) or target.startswith("javascript"):
                continue
            name, _, anchor = html.unescape(target).partition("#")
            file = html_dir / name if name else p
            if not file.is_file():
                faults.append(f"{p.name}: a link to {target}, which was not rendered")
                continue
            if anchor:
                if file not in ids:
                    ids[file] = set(re.findall(r'\b(?:id|name)="([^"]+)"', file.read_text(encoding="utf-8")))
                if anchor not in ids[file]:
                    faults.append(f"{p.name}: a link to {target}, whose anchor is not there")
    return faults


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    doxygen, doxyfile = sys.argv[1:3]
    guide = [Path(sys.argv[3])] if len(sys.argv) == 4 else []
    config = Path(doxyfile).read_text(encoding="utf-8")
    inputs = doxyfile_inputs(config)
    with tempfile.TemporaryDirectory(prefix="rk7153-doc-") as out:
        run = subprocess.run(
            [doxygen, "-"],
            input=f"{config}\nOUTPUT_DIRECTORY = {out}\nQUIET = YES\n",
            text=True,
            capture_output=True,
        )
        sys.stderr.write(run.stderr)
        if run.returncode != 0:
            sys.exit(f"doxygen failed ({run.returncode})")
        html_dir = Path(out) / "html"
        folders = guide + [f for f in doxyfile_folders(config) if all(not f.samefile(g) for g in guide)]
        guide_pages = [p for folder in folders for p in sorted(folder.glob("*.md"))]
        faults = check_pages(html_dir, inputs) + check_guide(html_dir, guide_pages) + check_links(html_dir)
    for fault in faults:
        print(fault)
    if faults:
        sys.exit(f"{len(faults)} fault(s) in the rendered reference")
    print(f"rendered reference of {', '.join(p.name for p in inputs)}: no fault found")


if __name__ == "__main__":
    main()
