#!/usr/bin/python3
"""Posts the batch-download corpus to a news server through NNTP, with every
attachment made by a real encoder: sharutils uuencode, python3-yenc, macutils
binhex and Python's email package.

Usage: post_corpus.py HOST PORT NEWSGROUP OUTPUT_FOLDER

OUTPUT_FOLDER receives originals/<name> (the files a reader must decode, byte for
byte) and manifest.txt: one line per posted article, in posting order,
"<kind>\t<subject>\t<attachment name or ->".
"""
import os
import random
import socket
import subprocess
import sys
import zlib
from email.mime.application import MIMEApplication
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText
from email.utils import formatdate, make_msgid

import yenc

LINE = 128
DOMAIN = "corpus.tarnwick.test"


def payload(seed, size):
    rng = random.Random(seed)
    # Every byte value, so every escape of every encoding is exercised.
    data = bytes(range(256)) + bytes(rng.getrandbits(8) for _ in range(max(0, size - 256)))
    return data[:size]


class Poster:
    def __init__(self, host, port):
        self.sock = socket.create_connection((host, port), timeout=30)
        self.reader = self.sock.makefile("rb")
        self.expect("2")

    def line(self):
        return self.reader.readline().decode("latin-1").rstrip("\r\n")

    def expect(self, prefix):
        reply = self.line()
        if not reply.startswith(prefix):
            raise RuntimeError("unexpected reply: " + reply)
        return reply

    def command(self, text, prefix):
        self.sock.sendall(text.encode() + b"\r\n")
        return self.expect(prefix)

    def post(self, head, body):
        self.command("POST", "340")
        lines = (head + b"\r\n" + body).split(b"\r\n")
        if lines and lines[-1] == b"":
            lines.pop()
        stuffed = b"".join((b"." + l if l.startswith(b".") else l) + b"\r\n" for l in lines)
        self.sock.sendall(stuffed + b".\r\n")
        self.expect("240")

    def quit(self):
        try:
            self.command("QUIT", "205")
        finally:
            self.sock.close()


def crlf(data):
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def head(newsgroup, subject, extra=""):
    msgid = make_msgid(domain=DOMAIN)
    text = ("From: Corpus Poster <poster@%s>\r\nNewsgroups: %s\r\nSubject: %s\r\n"
            "Date: %s\r\nMessage-ID: %s\r\n%s" % (DOMAIN, newsgroup, subject, formatdate(localtime=False),
                                                  msgid, extra))
    return text.encode(), msgid


class Corpus:
    def __init__(self, poster, newsgroup, out):
        self.poster = poster
        self.newsgroup = newsgroup
        self.out = out
        self.originals = os.path.join(out, "originals")
        os.makedirs(self.originals, exist_ok=True)
        self.manifest = []

    def original(self, name, data):
        with open(os.path.join(self.originals, name), "wb") as f:
            f.write(data)
        return os.path.join(self.originals, name)

    def post(self, kind, subject, body, attachment="-", extra=""):
        header, msgid = head(self.newsgroup, subject, extra)
        self.poster.post(header, body)
        self.manifest.append("%s\t%s\t%s" % (kind, subject, attachment))
        return msgid

    def text_thread(self):
        first = self.post("text", "Batch corpus thread",
                          b"The first article of a thread.\r\n.A line that starts with a dot.\r\n")
        self.post("text", "Re: Batch corpus thread", b"> The first article of a thread.\r\nA reply.\r\n",
                  extra="References: %s\r\n" % first)
        self.post("text", "Re: Batch corpus thread", b"A second reply.\r\n", extra="References: %s\r\n" % first)

    def uuencode_single(self):
        source = self.original("uu-single.bin", payload(11, 7000))
        encoded = subprocess.run(["uuencode", source, "uu-single.bin"], check=True, capture_output=True).stdout
        self.post("uuencode", "A uuencoded file", b"Here it is.\r\n\r\n" + crlf(encoded), "uu-single.bin")

    def yenc_single(self):
        data = payload(12, 20000)
        self.original("yenc-single.bin", data)
        encoder = yenc.Encoder()
        encoder.feed(data)
        encoder.terminate()
        crc = "%08x" % (zlib.crc32(data) & 0xFFFFFFFF)
        body = (b"=ybegin line=%d size=%d name=yenc-single.bin\r\n" % (LINE, len(data)) + crlf(encoder.getEncoded())
                + b"=yend size=%d crc32=%s\r\n" % (len(data), crc.encode()))
        self.post("yenc", "yenc-single.bin (1/1)", body, "yenc-single.bin")

    def yenc_multi(self, name, seed, size, parts, order):
        data = payload(seed, size)
        self.original(name, data)
        step = -(-size // parts)
        crc = "%08x" % (zlib.crc32(data) & 0xFFFFFFFF)
        for index in order:
            chunk = data[index * step:(index + 1) * step]
            encoder = yenc.Encoder()
            encoder.feed(chunk)
            encoder.terminate()
            pcrc = "%08x" % (zlib.crc32(chunk) & 0xFFFFFFFF)
            begin = index * step + 1
            body = (b"=ybegin part=%d total=%d line=%d size=%d name=%s\r\n" % (index + 1, parts, LINE, size,
                                                                               name.encode())
                    + b"=ypart begin=%d end=%d\r\n" % (begin, begin + len(chunk) - 1) + crlf(encoder.getEncoded())
                    + b"=yend size=%d part=%d pcrc32=%s crc32=%s\r\n" % (len(chunk), index + 1, pcrc.encode(),
                                                                         crc.encode()))
            self.post("yenc-part", '"%s" yEnc (%d/%d)' % (name, index + 1, parts), body, name)

    def uuencode_series(self):
        source = self.original("uu-series.bin", payload(14, 30000))
        lines = subprocess.run(["uuencode", source, "uu-series.bin"], check=True,
                               capture_output=True).stdout.split(b"\n")
        lines = [l for l in lines if l]
        parts = 3
        step = -(-len(lines) // parts)
        for index in range(parts):
            chunk = b"\r\n".join(lines[index * step:(index + 1) * step]) + b"\r\n"
            self.post("uu-part", "uu-series.bin - uuencoded series (%d/%d)" % (index + 1, parts), chunk,
                      "uu-series.bin")

    def mime_base64(self):
        data = payload(15, 9000)
        self.original("mime-attachment.bin", data)
        message = MIMEMultipart()
        message.attach(MIMEText("The attachment follows.\n"))
        # The form mail and news clients write: the name on the Content-Type line too.
        part = MIMEApplication(data, "octet-stream", name="mime-attachment.bin")
        part.add_header("Content-Disposition", "attachment", filename="mime-attachment.bin")
        message.attach(part)
        self.post_mime("mime", "A MIME attachment", message, "mime-attachment.bin")

    def html_alternative(self):
        message = MIMEMultipart("alternative")
        message.attach(MIMEText("Plain words of the page.\n"))
        message.attach(MIMEText("<html><body><p>Rich <b>words</b> of the page.</p></body></html>\n", "html"))
        self.post_mime("html", "An HTML article", message)

    def post_mime(self, kind, subject, message, attachment="-"):
        text = message.as_bytes()
        mime_head, _, body = crlf(text).partition(b"\r\n\r\n")
        extra = mime_head.decode() + "\r\n"
        self.post(kind, subject, body, attachment, extra=extra)

    def binhex_file(self):
        source = self.original("binhex.bin", payload(16, 4000))
        hqx = subprocess.run(["binhex", "-d", "binhex.bin"], check=True, capture_output=True,
                             cwd=self.originals).stdout
        # macutils words its first line its own way; posted BinHex carries the
        # standard BinHex 4.0 line after a rule.
        data = crlf(hqx).split(b"\r\n", 1)[1]
        standard = b"---\r\n(This file must be converted with BinHex 4.0)\r\n\r\n"
        self.post("binhex", "A BinHex file", b"BinHex follows.\r\n" + standard + data, "binhex.bin")

    def write_manifest(self):
        with open(os.path.join(self.out, "manifest.txt"), "w") as f:
            f.write("\n".join(self.manifest) + "\n")


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    host, port, newsgroup, out = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    poster = Poster(host, port)
    corpus = Corpus(poster, newsgroup, out)
    corpus.text_thread()
    corpus.uuencode_single()
    corpus.yenc_single()
    # Out of order: the series completes on its last-fetched part.
    corpus.yenc_multi("yenc-multi.bin", 13, 3 * 40000 - 1234, 3, [1, 0, 2])
    corpus.uuencode_series()
    corpus.mime_base64()
    corpus.html_alternative()
    corpus.binhex_file()
    poster.quit()
    corpus.write_manifest()


if __name__ == "__main__":
    main()
