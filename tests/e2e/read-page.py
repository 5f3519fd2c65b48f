"""Reads a tagged page as one reader does, and checks the title, the keywords, the description
and the text of the body. The readers:
  html5lib  the page's bytes, by the WHATWG rules (a byte order mark, else the page's own
            declaration, else Windows-1252; never a guess: chardet is off);
  lxml      the page's bytes, as libxml2's HTML parser reads them (it takes a declared label by
            the system converter's meaning of it: ISO-8859-1 as ISO-8859-1);
  dom       the DOM a browser built of the page, dumped in UTF-8.
Usage: read-page.py READER FILE TITLE KEYWORDS DESCRIPTION BODY
The texts are given in UTF-8. BODY "@OTHER" stands for the body that the same reader reads in the
file OTHER: for a page that says nothing of its encoding, each reader guesses, and the tagged
page must read as the untagged one did. Each text is compared with runs of blanks made one
space, as a reader shows them. Prints what was read, and exits 1 where it is not what was given."""

import os
import re
import sys


def text(arg):
    return os.fsencode(arg).decode("utf-8")


def collapsed(s):
    return re.sub(r"[ \t\n\f\r]+", " ", s or "").strip()


def read(reader, path):
    with open(path, "rb") as f:
        data = f.read()
    if reader == "lxml":
        import lxml.html

        document = lxml.html.document_fromstring(data)
        title = document.find(".//title")

        def meta(name):
            for element in document.iter("meta"):
                if (element.get("name") or "").lower() == name:
                    return element.get("content")
            return None

        return {
            "title": None if title is None else title.text_content(),
            "keywords": meta("keywords"),
            "description": meta("description"),
            "body": document.body.text_content(),
        }, document.getroottree().docinfo.encoding
    import html5lib

    parser = html5lib.HTMLParser(tree=html5lib.getTreeBuilder("etree"),
                                 namespaceHTMLElements=False)
    if reader == "html5lib":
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
    return {
        "title": None if title is None else "".join(title.itertext()),
        "keywords": meta("keywords"),
        "description": meta("description"),
        "body": "".join(document.find("body").itertext()),
    }, encoding


reader, path = sys.argv[1], sys.argv[2]
wanted = dict(zip(("title", "keywords", "description", "body"), map(text, sys.argv[3:7])))
if wanted["body"].startswith("@"):
    wanted["body"] = read(reader, wanted["body"][1:])[0]["body"]
found, encoding = read(reader, path)
wrong = [k for k in wanted if found[k] is None or collapsed(found[k]) != collapsed(wanted[k])]
for k in wanted:
    print("%s %-11s %r" % ("WRONG" if k in wrong else "ok   ", k, found[k]))
    if k in wrong:
        print("      %-11s %r" % ("wanted", wanted[k]))
print("encoding:", encoding)
sys.exit(1 if wrong else 0)
