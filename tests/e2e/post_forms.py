#!/usr/bin/python3
"""Posts articles in the forms today's posting programs write (MIME names in
Content-Disposition, BinHex under its encoders' banners, a short uuencoded file,
encoded words and Latin-1 text, yEnc header variants) to a news server. The
articles come from the pipeline fixtures, made by real encoders; each gets the
test's newsgroup, a fresh Message-ID and today's date.

Usage: post_forms.py HOST PORT NEWSGROUP OUTPUT_FOLDER

OUTPUT_FOLDER receives the fixtures with <name>.payload for every attachment and
posted.txt, one line per posted article in posting order: "<fixture>".
"""
import os
import sys
from email.utils import formatdate, make_msgid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "download"))
sys.path.insert(0, HERE)

import make_pipeline_articles  # noqa: E402
from post_corpus import Poster  # noqa: E402

ARTICLES = ["mime-forms.art", "binhex-macutils.art", "binhex-program.art", "small-uu-bare.art", "latin1.art",
            "yenc-blanks.art", "yseries-2.art", "yseries-1.art", "yseries-3.art"]


def as_posted(text, newsgroup):
    head, body = text.split(b"\r\n\r\n", 1)
    # The fixture is stored as a server sends it: without its end line and stuffing it is
    # what the poster wrote.
    if body.endswith(b".\r\n"):
        body = body[:-3]
    body = b"\r\n".join(l[1:] if l.startswith(b"..") else l for l in body.split(b"\r\n"))
    fields = [l for l in head.split(b"\r\n")
              if not l.lower().startswith((b"newsgroups:", b"message-id:", b"date:"))]
    fields += [b"Newsgroups: " + newsgroup.encode(), b"Date: " + formatdate().encode(),
               b"Message-ID: " + make_msgid(domain="forms.tarnwick.test").encode()]
    return b"\r\n".join(fields) + b"\r\n", body


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    host, port, newsgroup, out = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    make_pipeline_articles.main_corpus(out)
    poster = Poster(host, port)
    for name in ARTICLES:
        with open(os.path.join(out, name), "rb") as f:
            head, body = as_posted(f.read(), newsgroup)
        poster.post(head, body)
    poster.quit()
    with open(os.path.join(out, "posted.txt"), "w") as f:
        f.write("\n".join(ARTICLES) + "\n")


if __name__ == "__main__":
    main()
