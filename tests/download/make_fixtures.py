#!/usr/bin/python3
"""Builds the decoder fixtures with real encoders: python3-yenc for yEnc,
sharutils uuencode, macutils binhex and Python's MIME writer for Base64.

Usage: make_fixtures.py OUTPUT_FOLDER
"""
import base64
import os
import random
import subprocess
import sys
import zlib
from email.mime.application import MIMEApplication
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText

import yenc

LINE = 128


def payload(seed, size):
    rng = random.Random(seed)
    # Every byte value at least once, so every escape case is exercised.
    data = bytes(range(256)) + bytes(rng.getrandbits(8) for _ in range(size - 256))
    return data[:size]


def yenc_lines(data):
    encoder = yenc.Encoder()
    encoder.feed(data)
    encoder.terminate()
    return encoder.getEncoded(), encoder.getCrc32()


def dot_stuff(text):
    # What a news server sends: every line that starts with a dot gets another one.
    return b"\r\n".join(b"." + line if line.startswith(b".") else line for line in text.split(b"\r\n"))


def article_head(subject):
    return ("From: poster@example.invalid\r\nNewsgroups: alt.binaries.test\r\n"
            "Subject: %s\r\nMessage-ID: <%s@example.invalid>\r\n\r\n" % (subject, abs(hash(subject)))).encode()


def write(path, content):
    with open(path, "wb") as f:
        f.write(content)


def make_yenc_single(out):
    data = payload(1, 5000)
    write(os.path.join(out, "single.bin"), data)
    body, _ = yenc_lines(data)
    crc = "%08x" % (zlib.crc32(data) & 0xFFFFFFFF)
    text = (b"=ybegin line=%d size=%d name=photo.jpg\r\n" % (LINE, len(data)) + body +
            b"=yend size=%d crc32=%s\r\n" % (len(data), crc.encode()))
    write(os.path.join(out, "single.yenc"), article_head("photo.jpg (1/1)") + dot_stuff(text))


def make_yenc_large(out):
    # Larger than the decoder's read buffer, so lines and escapes straddle reads.
    data = payload(6, 2_500_000)
    write(os.path.join(out, "large.bin"), data)
    body, crc = yenc_lines(data)
    text = (b"=ybegin line=%d size=%d name=large.bin\r\n" % (LINE, len(data)) + body +
            b"=yend size=%d crc32=%s\r\n" % (len(data), crc.encode()))
    write(os.path.join(out, "large.yenc"), dot_stuff(text))


def make_yenc_multi(out):
    data = payload(2, 3 * 3000 - 700)
    write(os.path.join(out, "multi.bin"), data)
    folder = os.path.join(out, "multi")
    os.makedirs(folder, exist_ok=True)
    crc = "%08x" % (zlib.crc32(data) & 0xFFFFFFFF)
    for index in range(3):
        chunk = data[index * 3000:(index + 1) * 3000]
        body, pcrc = yenc_lines(chunk)
        begin = index * 3000 + 1
        text = (b"=ybegin part=%d total=3 line=%d size=%d name=series.bin\r\n" % (index + 1, LINE, len(data)) +
                b"=ypart begin=%d end=%d\r\n" % (begin, begin + len(chunk) - 1) + body +
                b"=yend size=%d part=%d pcrc32=%s crc32=%s\r\n" % (len(chunk), index + 1, pcrc.encode(),
                                                                    crc.encode()))
        write(os.path.join(folder, "article%d.txt" % (index + 1)),
              article_head("series.bin (%d/3)" % (index + 1)) + dot_stuff(text))


def uuencode(source, remote_name, target, base64_mode=False):
    args = ["uuencode"] + (["-m"] if base64_mode else []) + [source, remote_name]
    write(target, subprocess.run(args, check=True, capture_output=True).stdout)


def make_uu(out):
    data = payload(3, 7000)
    source = os.path.join(out, "uu.bin")
    write(source, data)
    folder = os.path.join(out, "uu")
    os.makedirs(folder, exist_ok=True)
    uuencode(source, "photo.jpg", os.path.join(folder, "photo.uue"))
    uuencode(source, "README", os.path.join(folder, "nodot.uue"))
    for index, name in enumerate(["../../escape.txt", "/etc/passwd", "a\\b.txt", "x" * 300 + ".bin"]):
        uuencode(source, name, os.path.join(folder, "hostile%d.uue" % index))


def make_binhex(out):
    source = os.path.join(out, "binhex.bin")
    write(source, payload(4, 4000))
    folder = os.path.join(out, "binhex")
    os.makedirs(folder, exist_ok=True)
    hqx = subprocess.run(["binhex", "-d", source], check=True, capture_output=True, cwd=out).stdout
    write(os.path.join(folder, "file.hqx"), hqx)


def make_mime(out):
    data = payload(5, 6000)
    write(os.path.join(out, "mime.bin"), data)
    folder = os.path.join(out, "mime")
    os.makedirs(folder, exist_ok=True)
    for named in (True, False):
        message = MIMEMultipart()
        message["From"] = "poster@example.invalid"
        message["Newsgroups"] = "alt.binaries.test"
        message["Subject"] = "a picture"
        message.attach(MIMEText("See the attachment.\n"))
        part = MIMEApplication(data, "octet-stream")  # Base64 by default
        if named:
            part.add_header("Content-Disposition", "attachment", filename="picture.png")
        message.attach(part)
        write(os.path.join(folder, "named.eml" if named else "nameless.eml"), message.as_bytes())


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    make_yenc_single(out)
    make_yenc_multi(out)
    make_yenc_large(out)
    make_uu(out)
    make_binhex(out)
    make_mime(out)
    write(os.path.join(out, "stamp"), b"")


if __name__ == "__main__":
    main()
