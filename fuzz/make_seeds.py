#!/usr/bin/python3
"""Writes the seed corpora of the fuzz targets, one folder per target, with real
encoders: python3-yenc, sharutils uuencode, macutils binhex and Python's email package
(the helpers of the decoder fixtures).

Usage: make_seeds.py OUTPUT_FOLDER
"""
import os
import subprocess
import sys
import tempfile
import zlib
from email.mime.application import MIMEApplication
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "download"))
import make_fixtures as fx  # noqa: E402


def save(out, target, name, content):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    fx.write(os.path.join(folder, name), content if isinstance(content, bytes) else content.encode())


def yenc_single(data, name):
    body, _ = fx.yenc_lines(data)
    crc = "%08x" % (zlib.crc32(data) & 0xFFFFFFFF)
    return (b"=ybegin line=128 size=%d name=%s\r\n" % (len(data), name.encode()) + body +
            b"=yend size=%d crc32=%s\r\n" % (len(data), crc.encode()))


def yenc_parts(data, name, count):
    step = (len(data) + count - 1) // count
    crc = "%08x" % (zlib.crc32(data) & 0xFFFFFFFF)
    parts = []
    for index in range(count):
        chunk = data[index * step:(index + 1) * step]
        body, pcrc = fx.yenc_lines(chunk)
        begin = index * step + 1
        parts.append(b"=ybegin part=%d total=%d line=128 size=%d name=%s\r\n" %
                     (index + 1, count, len(data), name.encode()) +
                     b"=ypart begin=%d end=%d\r\n" % (begin, begin + len(chunk) - 1) + body +
                     b"=yend size=%d part=%d pcrc32=%s crc32=%s\r\n" %
                     (len(chunk), index + 1, pcrc.encode(), crc.encode()))
    return parts


def uuencoded(work, data, name, base64_mode=False):
    source = os.path.join(work, "source.bin")
    fx.write(source, data)
    target = os.path.join(work, "out.uue")
    fx.uuencode(source, name, target, base64_mode)
    with open(target, "rb") as f:
        return f.read()


def binhexed(work, data):
    source = os.path.join(work, "file.bin")
    fx.write(source, data)
    return subprocess.run(["binhex", "-d", source], check=True, capture_output=True, cwd=work).stdout


def mime(data, named):
    message = MIMEMultipart()
    message["From"] = "Poster Name <poster@example.invalid>"
    message["Newsgroups"] = "alt.binaries.test"
    message["Subject"] = "a picture [1/1]"
    message["Date"] = "Sun, 13 Dec 2026 17:31:59 +0100"
    message.attach(MIMEText("See the attachment.\n"))
    part = MIMEApplication(data, "octet-stream")
    if named:
        part.add_header("Content-Disposition", "attachment", filename="picture.png")
    message.attach(part)
    return message.as_bytes().replace(b"\n", b"\r\n")


def html_mail():
    message = MIMEMultipart("alternative")
    message["From"] = "\"Quoted, Name\" <q@example.invalid>"
    message["Subject"] = "Re: html (2/3)"
    message["Date"] = "13 Dec 2026 17:31:59 GMT"
    message.attach(MIMEText("plain text part\n"))
    message.attach(MIMEText("<html><body bgcolor=white><p>hi</p></body></html>\n", "html"))
    return message.as_bytes().replace(b"\n", b"\r\n")


def main():
    out = sys.argv[1]
    data = fx.payload(7, 1200)
    with tempfile.TemporaryDirectory() as work:
        uu = uuencoded(work, data, "photo.jpg")
        b64 = uuencoded(work, data, "photo.jpg", True)
        hqx = binhexed(work, data[:600])
    single = yenc_single(data, "photo.jpg")
    parts = yenc_parts(data, "series.bin", 3)
    head = fx.article_head("photo.jpg (1/1)")
    stuffed = [fx.dot_stuff(p) for p in parts]

    # Whole articles.
    for name, body in [("yenc", single), ("yenc-part", parts[1]), ("uu", uu), ("b64", b64), ("binhex", hqx),
                       ("plain", b"Just some text.\r\n..dot-stuffed line\r\n")]:
        save(out, "article", name, head + fx.dot_stuff(body) + b".\r\n")
        save(out, "attachment", name, head + fx.dot_stuff(body))
    save(out, "article", "mime", mime(data, True) + b"\r\n.\r\n")
    save(out, "article", "html", html_mail())
    save(out, "attachment", "mime-named", mime(data, True))
    save(out, "attachment", "mime-nameless", mime(data, False))

    # yEnc: files of one folder joined by NUL.
    save(out, "yenc", "single", head + fx.dot_stuff(single))
    save(out, "yenc", "series", b"\0".join(head + s for s in stuffed))
    save(out, "yenc", "series-gap", b"\0".join([stuffed[0], stuffed[2]]))

    # Pattern engine: a flag byte, the pattern, NUL, the text.
    from_text = (head + single[:300]).decode("latin-1")
    patterns = [
        ("{\r?\n?}begin {\\d\\d\\d} {.*?}{\r?\n}{(.*?\n)??}end{\r?\n}", uu[:400].decode("latin-1")),
        ("=ybegin{.*}size={\\d*} {.*}=yend size={\\d*} {.*?}{\r?\n}", single[:200].decode("latin-1") +
         "\r\n=yend size=1 crc32=0\r\n"),
        ("\\(|\\[{\\d+}/{\\d+}\\)|\\]", "a picture [12/34] and (5/6)"),
        ("{.*?}\t{.*?}\t{.*?}\t{.*}", "1\tsubject\tfrom\tdate\t<id>\t\t100\t10\tXref: a"),
        ("{.*?\r?\n}\r?\n{.*}", from_text),
        ("[a-z]+@{[^ >]*}", "Name <user@example.invalid>"),
        ("^{(a|b)*}c$", "abababababababababd"),
        ("{\\w+}\\s*:\\s*{.*}", "Content-Type: text/plain"),
    ]
    for index, (pattern, text) in enumerate(patterns):
        save(out, "pattern", "p%d" % index, bytes([index % 2]) + (pattern + "\0" + text).encode("latin-1"))

    # Dates in the forms articles use; the first byte picks the mode.
    dates = ["Sun, 13 Dec 2026 17:31:59 +0100", "13 Dec 2026 17:31:59 GMT", "Sun, 13 Dec 26 17:31:59 EST",
             "Sunday, 13-Dec-26 17:31:59 PST", "Sun Dec 13 17:31:59 2026", "13 Dec 2026 17:31 -0530",
             "2026-12-13 17:31:59", "Sun, 13 Dec 2026 17:31:59", "12/13/2026 05:31:59 PM"]
    for index, text in enumerate(dates):
        save(out, "date", "d%d" % index, bytes([index % 3]) + text.encode())

    # What a server says; the first byte picks the reader.
    overview = "".join("%d\tsubject %d\tposter@example.invalid\tSun, 13 Dec 2026 17:31:59 +0000\t<%d@x>\t\t%d\t%d\r\n"
                       % (n, n, n, 100 + n, 10 + n) for n in range(1, 4))
    replies = [b"\x00224 overview follows\r\n" + overview.encode() + b".\r\n",
               b"\x01215 list follows\r\nalt.test 0000000010 0000000001 y\r\ncomp.lang 5 1 n\r\n.\r\n",
               b"\x02220 1 <1@x> article\r\n" + head + fx.dot_stuff(single) + b".\r\n",
               b"\x03480 authentication required\r\n", b"\x00211 3 1 3 alt.test\r\n"]
    for index, reply in enumerate(replies):
        save(out, "nntp_reply", "r%d" % index, reply)

    # NZB documents (first byte even) and segment articles (odd).
    nzb = ('<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE nzb PUBLIC "-//newzBin//DTD NZB 1.1//EN" '
           '"http://www.newzbin.com/DTD/nzb/nzb-1.1.dtd">\n<nzb xmlns="http://www.newzbin.com/DTD/2003/nzb">'
           '<file poster="p@x" date="1" subject="[1/2] - &quot;a.bin&quot; yEnc (1/2)"><groups><group>alt.test'
           '</group></groups><segments><segment bytes="100" number="1">a1@x</segment><segment bytes="100" '
           'number="2">&lt;a2@x&gt;</segment><segment number="2">dup@x</segment></segments></file>'
           '<file subject="&quot;../b.par2&quot;"><segments><segment number="1"><![CDATA[b@x]]></segment>'
           '</segments></file></nzb>\n')
    save(out, "nzb", "n0", b"\x00" + nzb.encode())
    save(out, "nzb", "n1", b"\x00<?xml version=\"1.0\"?><!DOCTYPE nzb [<!ENTITY a \"b\">]><nzb>&a;</nzb>")
    save(out, "nzb", "n2", b"\x01Subject: x\r\n\r\n" + fx.dot_stuff(parts[0]) + b".\r\n")
    save(out, "nzb", "n3", b"\x01Subject: x\r\n\r\nbegin 644 a\r\n#86)C\r\n`\r\nend\r\n.\r\n")

    save(out, "settings", "advanced", "Windows Registry Editor Version 5.00\r\n\r\n"
         "[HKEY_CURRENT_USER\\Software\\Kelvane\\Tarnwick2.0\\Advanced]\r\n"
         "\"ConnectTimeout\"=dword:0000001e\r\n\"ReceiveTimeout\"=dword:0000003c\r\n"
         "\"Name\"=\"text with \\\" and \\\\\"\r\n\r\n"
         "[Software\\Kelvane\\Tarnwick2.0\\Advanced]\r\n\"ConnectionRetry\"=dword:00000003\r\n")


if __name__ == "__main__":
    main()
