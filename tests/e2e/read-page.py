"""Reads a tagged page as html5lib does, from its bytes by the WHATWG rules (a byte order mark,
else the page's own declaration, else Windows-1252; never a guess), or the DOM a browser dumped
of it, and checks the title, the keywords, the description and the text of the body.
Usage: read-page.py page|dom FILE TITLE KEYWORDS DESCRIPTION BODY
The four texts are given in UTF-8; each is compared with runs of blanks made one space, as a
reader shows them. Prints what was read, and exits 1 where it is not what was given."""

import os
import re
import sys

import html5lib


def text(arg):
    return os.fsencode(arg).decode("utf-8")


def collapsed(s):
    return re.sub(r"[ \t\n\f\r]+", " ", s or "").strip()


kind, path = sys.argv[1], sys.argv[2]
wanted = dict(zip(("title", "keywords", "description", "body"), map(text, sys.argv[3:7])))

parser = html5lib.HTMLParser(tree=html5lib.getTreeBuilder("etree"), namespaceHTMLElements=False)
with open(path, "rb") as f:
    data = f.read()
if kind == "page":
    # Bytes, so that html5lib finds the encoding itself; chardet would guess.
    document = parser.parse(data, useChardet=False)
    encoding = parser.documentEncoding
else:
    # The browser's dump is its DOM written out in UTF-8, whatever the page was in.
    document = parser.parse(data.decode("utf-8"))
    encoding = "as the browser read it"


def meta(name):
    for element in document.iter("meta"):
        if (element.get("name") or "").lower() == name:
            return element.get("content")
    return None


title = document.find("head/title")
read = {
    "title": None if title is None else "".join(title.itertext()),
    "keywords": meta("keywords"),
    "description": meta("description"),
    "body": "".join(document.find("body").itertext()),
}
wrong = [k for k in wanted if read[k] is None or collapsed(read[k]) != collapsed(wanted[k])]
for k in wanted:
    print("%s %-11s %r" % ("WRONG" if k in wrong else "ok   ", k, read[k]))
print("encoding:", encoding)
sys.exit(1 if wrong else 0)
