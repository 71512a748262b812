#!/usr/bin/env bash
# Builds article bodies with real encoders into the folder given as $1:
#   uu.body        sharutils uuencode
#   yenc.body      python3-yenc (single part) ; yenc-part.body (one part of a multi-part post)
#   binhex.body    macutils binhex
#   mime.body      a Base64 MIME message from python3's email package
# plus the payload files they were made from (*.bin). Bodies use CR LF line ends, as articles
# arrive from a news server.
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"

# Debian's python3 carries the yenc module; a python3 earlier on PATH may not.
PY=/usr/bin/python3
[ -x "$PY" ] || PY=python3

to_crlf() { sed 's/$/\r/'; }

# Payloads: random bytes (deterministic) so that every data character occurs.
"$PY" - <<'PYEOF'
import random
r = random.Random(20060605)
open("payload.bin", "wb").write(bytes(r.getrandbits(8) for _ in range(7000)))
open("small.bin", "wb").write(bytes(r.getrandbits(8) for _ in range(900)))
PYEOF

# uuencode: text before and after the block.
{
  printf 'Here is the picture you asked for.\n\n'
  uuencode payload.bin "holiday photo.jpg"
  printf '\nRegards\n'
} | to_crlf > uu.body

# yEnc: header and trailer lines around the data lines written by the encoder.
"$PY" - <<'PYEOF'
import io, yenc
def block(path, name, part=None):
    data = open(path, "rb").read()
    enc = io.BytesIO()
    _, crc = yenc.encode(io.BytesIO(data), enc, len(data))
    body = enc.getvalue()
    if not body.endswith(b"\r\n"):
        body += b"\r\n"
    if part is None:
        head = b"=ybegin line=128 size=%d name=%s\r\n" % (len(data), name)
        tail = b"=yend size=%d crc32=%s\r\n" % (len(data), crc.encode())
    else:
        total, begin = part
        head = (b"=ybegin part=1 total=3 line=128 size=%d name=%s\r\n=ypart begin=%d end=%d\r\n"
                % (total, name, begin, begin + len(data) - 1))
        tail = b"=yend size=%d part=1 pcrc32=%s\r\n" % (len(data), crc.encode())
    return head + body + tail
open("yenc.body", "wb").write(b"Posted with care\r\n\r\n" + block("payload.bin", b"archive.zip") + b"\r\nbye\r\n")
open("yenc-part.body", "wb").write(block("small.bin", b"movie.avi", (2700, 1)))
PYEOF

# BinHex 4.0: macutils writes its own banner line; posts carry the standard one above a "---" line,
# so the banner is replaced and the data lines are kept as written.
binhex -d payload.bin | sed '1s/.*/(This file must be converted with BinHex 4.0)/' > hqx.tmp
{
  printf 'A Mac archive follows.\n\n---\n'
  cat hqx.tmp
  printf '\n--- end of BinHex\n'
} | to_crlf > binhex.body
rm -f hqx.tmp

# Base64 MIME: a plain text part and an attachment.
"$PY" - <<'PYEOF'
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText
from email.mime.application import MIMEApplication
from email import policy
msg = MIMEMultipart(boundary="------------050706010302020509080200")
msg.preamble = "This is a multi-part message in MIME format."
msg.attach(MIMEText("See the attached file.\n", "plain"))
part = MIMEApplication(open("payload.bin", "rb").read(), "octet-stream", Name="data.bin")
part.add_header("Content-Disposition", "attachment", filename="data.bin")
msg.attach(part)
text = msg.as_bytes(policy=policy.SMTP)
# The article body is what follows the message's own header block.
body = text.split(b"\r\n\r\n", 1)[1]
open("mime.body", "wb").write(body)
open("mime.head", "wb").write(text.split(b"\r\n\r\n", 1)[0] + b"\r\n")
PYEOF
