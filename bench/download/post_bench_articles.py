#!/usr/bin/python3
"""Posts the batch-download benchmark's articles: small text articles, or one
multi-part yEnc series made by python3-yenc.

Usage: post_bench_articles.py HOST PORT NEWSGROUP text COUNT
       post_bench_articles.py HOST PORT NEWSGROUP yenc PARTS PART_BYTES
"""
import os
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
import yenc  # noqa: E402
from post_corpus import LINE, Poster, head, payload  # noqa: E402


def post_text(poster, group, count):
    line = b"A line of an ordinary small article, as most of a text group is.\r\n"
    for index in range(count):
        header, _ = head(group, "Small article %d" % index)
        poster.post(header, line * 12)


def post_yenc(poster, group, parts, part_bytes):
    size = parts * part_bytes
    data = payload(99, size)
    crc = "%08x" % (zlib.crc32(data) & 0xFFFFFFFF)
    for index in range(parts):
        chunk = data[index * part_bytes:(index + 1) * part_bytes]
        encoder = yenc.Encoder()
        encoder.feed(chunk)
        encoder.terminate()
        encoded = encoder.getEncoded().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
        pcrc = "%08x" % (zlib.crc32(chunk) & 0xFFFFFFFF)
        begin = index * part_bytes + 1
        body = (b"=ybegin part=%d total=%d line=%d size=%d name=bench.bin\r\n" % (index + 1, parts, LINE, size)
                + b"=ypart begin=%d end=%d\r\n" % (begin, begin + len(chunk) - 1) + encoded
                + b"=yend size=%d part=%d pcrc32=%s crc32=%s\r\n" % (len(chunk), index + 1, pcrc.encode(),
                                                                     crc.encode()))
        header, _ = head(group, '"bench.bin" yEnc (%d/%d)' % (index + 1, parts))
        poster.post(header, body)


def main():
    host, port, group, kind = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    poster = Poster(host, port)
    if kind == "text":
        post_text(poster, group, int(sys.argv[5]))
    else:
        post_yenc(poster, group, int(sys.argv[5]), int(sys.argv[6]))
    poster.quit()


if __name__ == "__main__":
    main()
