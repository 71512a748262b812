#!/usr/bin/python3
"""Writes whole news articles, as a server delivers them to the article file (CR LF
line ends, dot-stuffed, with the end line), whose attachments are made by real
encoders: sharutils uuencode, python3-yenc, macutils binhex and Python's MIME writer.
The payload of every attachment is written beside it as <name>.payload.

Usage: make_pipeline_articles.py OUTPUT_FOLDER
       make_pipeline_articles.py --yenc-series OUTPUT_FOLDER PARTS PART_BYTES NAME
"""
import os
import random
import subprocess
import sys
import tempfile
import zlib
from email.mime.application import MIMEApplication
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText

import yenc

LINE = 128
DATE = "Mon, 05 Jun 2006 %02d:%02d:00 +0000"


def payload(seed, size):
    return random.Random(seed).randbytes(size)


def crlf(text):
    return b"\r\n".join(text.replace(b"\r\n", b"\n").split(b"\n"))


def dot_stuff(body):
    return b"\r\n".join(b"." + l if l.startswith(b".") else l for l in body.split(b"\r\n"))


def article(subject, body, minute=0, headers=b""):
    head = ("From: Poster <poster@example.invalid>\r\nNewsgroups: alt.test\r\nSubject: %s\r\n"
            "Date: %s\r\nMessage-ID: <%d.%d@example.invalid>\r\nLines: %d\r\n"
            % (subject, DATE % (10 + minute // 60, minute % 60), abs(zlib.crc32(subject.encode())), minute,
               body.count(b"\n"))).encode() + headers
    if not body.endswith(b"\r\n"):
        body += b"\r\n"
    return head + b"\r\n" + dot_stuff(body) + b".\r\n"


def write(folder, name, content):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(content)


def uuencode(data, name):
    with tempfile.NamedTemporaryFile() as source:
        source.write(data)
        source.flush()
        return crlf(subprocess.run(["uuencode", source.name, name], check=True,
                                   capture_output=True).stdout)


def yenc_data(data):
    encoder = yenc.Encoder()
    encoder.feed(data)
    encoder.terminate()
    return crlf(encoder.getEncoded()), encoder.getCrc32()


def yenc_single(data, name):
    body, crc = yenc_data(data)
    return (b"=ybegin line=%d size=%d name=%s\r\n" % (LINE, len(data), name.encode()) + body +
            b"=yend size=%d crc32=%s\r\n" % (len(data), crc.encode()))


def yenc_parts(data, name, count):
    size = -(-len(data) // count)
    crc = "%08x" % (zlib.crc32(data) & 0xFFFFFFFF)
    parts = []
    for index in range(count):
        chunk = data[index * size:(index + 1) * size]
        body, pcrc = yenc_data(chunk)
        begin = index * size + 1
        parts.append(b"=ybegin part=%d total=%d line=%d size=%d name=%s\r\n"
                     % (index + 1, count, LINE, len(data), name.encode()) +
                     b"=ypart begin=%d end=%d\r\n" % (begin, begin + len(chunk) - 1) + body +
                     b"=yend size=%d part=%d pcrc32=%s crc32=%s\r\n"
                     % (len(chunk), index + 1, pcrc.encode(), crc.encode()))
    return parts


def binhex(data, name):
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        hqx = subprocess.run(["binhex", "-d", name], check=True, capture_output=True, cwd=folder).stdout
    # macutils words its first line its own way; the block starts with the usual one.
    lines = hqx.split(b"\n", 1)
    return b"---\r\n(This file must be converted with BinHex 4.0)\r\n" + crlf(lines[1])


def mime_attachment(data, name):
    message = MIMEMultipart()
    message.attach(MIMEText("The file is attached.\n"))
    message.attach(MIMEApplication(data, "octet-stream", name=name))
    text = crlf(message.as_bytes())
    head, body = text.split(b"\r\n\r\n", 1)
    content_type = [l for l in head.split(b"\r\n") if l.lower().startswith(b"content-type")][0]
    return content_type, body


def mime_html():
    message = MIMEMultipart("alternative")
    message.attach(MIMEText("Plain <text> & more\n"))
    message.attach(MIMEText("<html><head></head><body bgcolor=\"white\"><p>Rich text</p></body></html>\n",
                            "html"))
    head, body = crlf(message.as_bytes()).split(b"\r\n\r\n", 1)
    content_type = [l for l in head.split(b"\r\n") if l.lower().startswith(b"content-type")][0]
    return content_type, body


def mime_parts(attachments):
    """A multipart body as Python's email package writes it: a text part, then each
    (name, data, content type, how the name is given) attachment."""
    from email.header import Header
    from email.mime.base import MIMEBase
    from email import encoders
    message = MIMEMultipart()
    message.attach(MIMEText("The files are attached.\n"))
    for data, maintype, subtype, form, name in attachments:
        part = MIMEBase(maintype, subtype)
        part.set_payload(data)
        encoders.encode_base64(part)
        if form == "disposition":
            part.add_header("Content-Disposition", "attachment", filename=name)
        elif form == "rfc2231":
            part.add_header("Content-Disposition", "attachment", filename=("utf-8", "", name))
        elif form == "rfc2047":
            part.add_header("Content-Disposition", "attachment", filename=Header(name, "utf-8").encode())
        message.attach(part)
    head, body = crlf(message.as_bytes()).split(b"\r\n\r\n", 1)
    content_type = [l for l in head.split(b"\r\n") if l.lower().startswith(b"content-type")][0]
    return content_type, body


def mime_forms(out):
    forms = [("disp.bin", "application", "octet-stream", "disposition", "disp.bin"),
             ("picture.png", "image", "png", "disposition", "picture.png"),
             ("brucke.bin", "application", "zip", "rfc2231",
              "\u00dcber die Br\u00fccke mit einem recht langen Namen f\u00fcr die Fortsetzung.zip"),
             ("gruss.bin", "audio", "mpeg", "rfc2047", "Gr\u00fc\u00dfe.mp3"),
             ("hostile.bin", "application", "octet-stream", "rfc2231", "../../etc/passwd")]
    attachments = []
    for seed, (key, maintype, subtype, form, name) in enumerate(forms):
        data = payload(40 + seed, 900 + 300 * seed)
        write(out, key + ".payload", data)
        attachments.append((data, maintype, subtype, form, name))
    content_type, body = mime_parts(attachments)
    write(out, "mime-forms.art", article("named attachments", body, 50,
                                         b"MIME-Version: 1.0\r\n" + content_type + b"\r\n"))


def binhex_banners(out):
    data = payload(60, 3000)
    write(out, "banner.bin.payload", data)
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "banner.bin"), "wb") as f:
            f.write(data)
        hqx = crlf(subprocess.run(["binhex", "-d", "banner.bin"], check=True, capture_output=True,
                                  cwd=folder).stdout)
    # macutils' own banner, as it writes it.
    write(out, "binhex-macutils.art", article("macutils file", b"From macutils\r\n" + hqx, 51))
    # The BinHex program starts its file with the standard banner alone, without a rule.
    program = b"(This file must be converted with BinHex 4.0)\r\n" + hqx.split(b"\r\n", 1)[1]
    write(out, "binhex-program.art", article("binhex program file", program, 52))


def small_uuencode(out):
    # Ten lines or fewer once uuencoded: the size of a short text file.
    data = payload(70, 150)
    write(out, "small.txt.payload", data)
    write(out, "small-uu.art", article("small attachment", b"Short file:\r\n\r\n" + uuencode(data, "small.txt"), 53))
    write(out, "small-uu-bare.art", article("small attachment alone", uuencode(data, "small.txt"), 54))


def charset_articles(out):
    write(out, "latin1.art", article("=?UTF-8?B?w5xiZXIgZGllIEJyw7xja2U=?=",
                                     "Gr\u00fc\u00dfe aus K\u00f6ln\r\n.a line starting with one dot\r\n"
                                     .encode("latin-1"), 55))
    message = MIMEText("Gr\u00fc\u00dfe, declared\n", "plain", "iso-8859-1")
    head, body = crlf(message.as_bytes()).split(b"\r\n\r\n", 1)
    fields = b"".join(l + b"\r\n" for l in head.split(b"\r\n") if l.lower().startswith(b"content-"))
    write(out, "latin1-qp.art", article("=?ISO-8859-1?Q?Gr=FC=DFe?=\r\n =?ISO-8859-1?Q?_gefaltet?=", body, 56,
                                        b"MIME-Version: 1.0\r\n" + fields))


def yenc_forms(out):
    """yEnc as posters write it, python3-yenc's data with the header lines edited."""
    data = payload(80, 4000)
    write(out, "yforms.bin.payload", data)
    body, crc = yenc_data(data)
    name = b"file name with blanks.bin"
    write(out, "yenc-blanks.art", article("yenc forms 1", b"=ybegin line=128 size=%d name=%s\r\n" % (len(data), name)
                                          + body + b"=yend size=%d crc32=%s   \r\n" % (len(data), crc.upper().encode()), 60))
    # A series with begin and end on the =ybegin line, the last part without crc32.
    count = 3
    size = -(-len(data) // count)
    total = "%08X" % (zlib.crc32(data) & 0xFFFFFFFF)
    for index in range(count):
        chunk = data[index * size:(index + 1) * size]
        pbody, pcrc = yenc_data(chunk)
        begin = index * size + 1
        crcs = b"pcrc32=%s" % pcrc.encode() + (b" crc32=%s" % total.encode() if index < count - 1 else b"")
        text = (b"=ybegin part=%d total=%d line=128 size=%d begin=%d end=%d name=yseries.bin\r\n"
                % (index + 1, count, len(data), begin, begin + len(chunk) - 1) + pbody +
                b"=yend size=%d part=%d %s \r\n" % (len(chunk), index + 1, crcs))
        write(out, "yseries-%d.art" % (index + 1), article("yseries.bin (%d/%d)" % (index + 1, count), text, 61 + index))
    write(out, "yseries.bin.payload", data)


def series_articles(out, prefix, name, parts, subject, minute=0):
    for index, part in enumerate(parts):
        write(out, "%s-%d.art" % (prefix, index + 1),
              article(subject % (index + 1, len(parts)), part, minute + index))


def main_corpus(out):
    os.makedirs(out, exist_ok=True)
    write(out, "text.art", article("Hello", b"Hi all,\r\n\r\nfirst line\r\nsecond <b>line</b>\r\n", 1))
    write(out, "reply.art", article("Re: Hello", b"> Hi all\r\nHello to you\r\n", 2))
    write(out, "reply-part.art", article("Re: archive (1/2)", b"Which archive?\r\n", 3))
    write(out, "req-part.art", article("<REQ> archive (1/2)", b"Please repost.\r\n", 4))

    photo = payload(1, 7000)
    write(out, "photo.jpg.payload", photo)
    write(out, "uu.art", article("photo for you", b"Here it is.\r\n\r\n" + uuencode(photo, "photo.jpg") +
                                 b"\r\nBye\r\n", 5))
    write(out, "uu-hostile.art", article("hostile name", uuencode(photo, "../../escape.jpg"), 6))

    single = payload(2, 5000)
    write(out, "single.bin.payload", single)
    block = yenc_single(single, "single.bin")
    write(out, "yenc.art", article("single.bin yenc", b"A file:\r\n" + block, 7))
    damaged = bytearray(block)
    damaged[len(damaged) // 2] = ord("A") if damaged[len(damaged) // 2] != ord("A") else ord("B")
    write(out, "yenc-damaged.art", article("single.bin damaged", b"A file:\r\n" + bytes(damaged), 8))
    write(out, "yenc-hostile.art", article("hostile yenc", yenc_single(single, "/tmp/evil/x.bin"), 9))

    data = payload(3, 6000)
    write(out, "data.bin.payload", data)
    content_type, body = mime_attachment(data, "data.bin")
    write(out, "mime.art", article("mime file", body, 10, b"MIME-Version: 1.0\r\n" + content_type + b"\r\n"))

    hexdata = payload(4, 4000)
    write(out, "hexfile.bin.payload", hexdata)
    write(out, "binhex.art", article("mac file", b"Mac file follows\r\n" + binhex(hexdata, "hexfile.bin"), 11))

    content_type, body = mime_html()
    write(out, "html.art", article("rich <page>", body, 12, b"MIME-Version: 1.0\r\n" + content_type + b"\r\n"))

    series = payload(5, 8300)
    write(out, "series.bin.payload", series)
    series_articles(out, "ymulti", "series.bin", yenc_parts(series, "series.bin", 3), "series.bin (%d/%d)", 20)

    archive = payload(6, 9000)
    write(out, "archive.bin.payload", archive)
    lines = uuencode(archive, "archive.bin").split(b"\r\n")
    third = len(lines) // 3
    chunks = [lines[:third], lines[third:2 * third], lines[2 * third:]]
    series_articles(out, "umulti", "archive.bin", [b"\r\n".join(c) + b"\r\n" for c in chunks],
                    "archive.bin [%d/%d]", 30)

    mixed = payload(7, 4000)
    yparts = yenc_parts(mixed, "mixed.bin", 2)
    uulines = uuencode(mixed, "mixed.bin").split(b"\r\n")
    series_articles(out, "mixed", "mixed.bin", [yparts[0], b"\r\n".join(uulines[len(uulines) // 2:])],
                    "mixed.bin (%d/%d)", 40)

    mime_forms(out)
    binhex_banners(out)
    small_uuencode(out)
    charset_articles(out)
    yenc_forms(out)


def main_yenc_series(out, count, size, name):
    os.makedirs(out, exist_ok=True)
    data = payload(9, count * size)
    write(out, name + ".payload", data)
    series_articles(out, "bench", name, yenc_parts(data, name, count), name + " (%d/%d)")


if __name__ == "__main__":
    if sys.argv[1] == "--yenc-series":
        main_yenc_series(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
    else:
        main_corpus(sys.argv[1])
