#!/usr/bin/python3
"""Posts a file set as yEnc multi-part articles (python3-yenc), optionally with PAR2
files made by `par2 create`, and writes the NZB file that lists every article.

Usage: post_nzb_set.py HOST PORT NEWSGROUP OUTPUT_FOLDER [options]
  --files N         files in the set (default 2)
  --size BYTES      size of each file (default 300000)
  --part BYTES      bytes per article (default 100000)
  --par2 PERCENT    make PAR2 files with this much recovery data (0: none)
  --volumes N       number of recovery volumes (default 3)
  --withhold F:S    list segment S of file F (1-based) in the NZB but do not post
                    it; its article is written to OUTPUT_FOLDER/withheld/ instead
  --spoil F:S       post segment S of file F with one data byte changed, so its CRC
                    fails; the good article goes to OUTPUT_FOLDER/withheld/ and the
                    spoiled one to OUTPUT_FOLDER/spoiled/
  --drop-volumes    list the recovery volumes but post none of them

OUTPUT_FOLDER receives originals/<name>, set.nzb, withheld/<message-id> and spoiled/<message-id>
(the article as it goes on the wire: dot-stuffed, no end line). The last line
written is "posted N": the articles the server took.
"""
import argparse
import glob
import os
import random
import subprocess
import sys
import uuid
import zlib
from xml.sax.saxutils import escape, quoteattr

import yenc

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from post_corpus import Poster, crlf  # noqa: E402

LINE = 128


def encode_part(data, name, index, parts, begin, total_size, total_crc):
    encoder = yenc.Encoder()
    encoder.feed(data)
    encoder.terminate()
    pcrc = "%08x" % (zlib.crc32(data) & 0xFFFFFFFF)
    return (b"=ybegin part=%d total=%d line=%d size=%d name=%s\r\n" % (index + 1, parts, LINE, total_size,
                                                                         name.encode())
            + b"=ypart begin=%d end=%d\r\n" % (begin + 1, begin + len(data))
            + crlf(encoder.getEncoded())
            + b"=yend size=%d part=%d pcrc32=%s crc32=%s\r\n" % (len(data), index + 1, pcrc.encode(),
                                                                  total_crc.encode()))


def stuffed(head, body):
    lines = (head + b"\r\n" + body).split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return b"".join((b"." + l if l.startswith(b".") else l) + b"\r\n" for l in lines)


def spoiled(body):
    """The encoded part with its first plain letter of data one higher: still yEnc, wrong CRC."""
    start = body.index(b"\r\n", body.index(b"=ypart")) + 2
    for at in range(start, len(body)):
        if 0x61 <= body[at] <= 0x79:
            return body[:at] + bytes([body[at] + 1]) + body[at + 1:]
    raise ValueError("no letter to change")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("host")
    parser.add_argument("port", type=int)
    parser.add_argument("group")
    parser.add_argument("out")
    parser.add_argument("--files", type=int, default=2)
    parser.add_argument("--size", type=int, default=300000)
    parser.add_argument("--part", type=int, default=100000)
    parser.add_argument("--par2", type=int, default=0)
    parser.add_argument("--volumes", type=int, default=3)
    parser.add_argument("--withhold", action="append", default=[])
    parser.add_argument("--spoil", action="append", default=[])
    parser.add_argument("--drop-volumes", action="store_true")
    args = parser.parse_args()

    originals = os.path.join(args.out, "originals")
    withheld_dir = os.path.join(args.out, "withheld")
    spoiled_dir = os.path.join(args.out, "spoiled")
    for folder in (originals, withheld_dir, spoiled_dir):
        os.makedirs(folder, exist_ok=True)
    token = uuid.uuid4().hex[:12]
    rng = random.Random(token)
    names = []
    for i in range(args.files):
        name = "file%d-%s.bin" % (i + 1, token)
        with open(os.path.join(originals, name), "wb") as f:
            f.write(bytes(range(256)) + rng.randbytes(max(0, args.size - 256)))
        names.append(name)
    posted = list(names)
    if args.par2:
        base = os.path.join(originals, "set-%s.par2" % token)
        subprocess.run(["par2", "create", "-q", "-q", "-r%d" % args.par2, "-n%d" % args.volumes, "-u",
                        base] + [os.path.join(originals, n) for n in names], check=True,
                       stdout=subprocess.DEVNULL)
        posted += sorted(os.path.basename(p) for p in glob.glob(os.path.join(originals, "set-%s*.par2" % token)))
    def places(items):
        return {tuple(int(n) for n in item.split(":")) for item in items}

    withhold = places(args.withhold)
    spoil = places(args.spoil)

    poster = Poster(args.host, args.port)
    count = 0
    nzb = ['<?xml version="1.0" encoding="utf-8"?>',
           '<!DOCTYPE nzb PUBLIC "-//newzBin//DTD NZB 1.1//EN" "http://www.newzbin.com/DTD/nzb/nzb-1.1.dtd">',
           '<nzb xmlns="http://www.newzbin.com/DTD/2003/nzb">']
    for file_index, name in enumerate(posted, start=1):
        with open(os.path.join(originals, name), "rb") as f:
            data = f.read()
        parts = max(1, -(-len(data) // args.part))
        total_crc = "%08x" % (zlib.crc32(data) & 0xFFFFFFFF)
        subject = '[%d/%d] - "%s" yEnc (1/%d)' % (file_index, len(posted), name, parts)
        nzb.append('<file poster="poster@nzb.tarnwick.test" date="1700000000" subject=%s>' % quoteattr(subject))
        nzb.append("<groups><group>%s</group></groups><segments>" % escape(args.group))
        is_volume = ".vol" in name
        for index in range(parts):
            chunk = data[index * args.part:(index + 1) * args.part]
            body = encode_part(chunk, name, index, parts, index * args.part, len(data), total_crc)
            msgid = "part%dof%d.%s.%d@nzb.tarnwick.test" % (index + 1, parts, token, file_index)
            head = ("From: poster@nzb.tarnwick.test\r\nNewsgroups: %s\r\nSubject: \"%s\" yEnc (%d/%d)\r\n"
                    "Message-ID: <%s>\r\n" % (args.group, name, index + 1, parts, msgid)).encode()
            nzb.append('<segment bytes="%d" number="%d">%s</segment>' % (len(body), index + 1, escape(msgid)))
            if (file_index, index + 1) in withhold or (is_volume and args.drop_volumes):
                with open(os.path.join(withheld_dir, msgid), "wb") as f:
                    f.write(stuffed(head, body))
                continue
            if (file_index, index + 1) in spoil:
                with open(os.path.join(withheld_dir, msgid), "wb") as f:
                    f.write(stuffed(head, body))
                body = spoiled(body)
                with open(os.path.join(spoiled_dir, msgid), "wb") as f:
                    f.write(stuffed(head, body))
            poster.post(head, body)
            count += 1
        nzb.append("</segments></file>")
    nzb.append("</nzb>")
    poster.quit()
    with open(os.path.join(args.out, "set.nzb"), "w") as f:
        f.write("\n".join(nzb) + "\n")
    print("posted %d" % count)


if __name__ == "__main__":
    main()
