#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target (fuzz/corpus/<target>/). Run once when a
seed changes; the files are kept in the tree. The JPEG seeds start from two small files
made with ImageMagick (baseline.jpg, progressive-grey.jpg) that stay as they are."""
import base64
import hashlib
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def url64(raw):
    return base64.urlsafe_b64encode(raw).decode().rstrip("=")


FP = url64(bytes(range(32)))
SECRET = url64(bytes(range(24)))
TOKEN = url64(bytes([7] * 24))

# JSON: the reading rules.
put("json", "object", '{"Kind":"text","X":0.5,"Text":"a"}')
put("json", "first-value-then-more", '{"a":1} {"b":')
put("json", "malformed-utf8", b'{"T":"a\xffb\xed\xa0\x80\xc0\xaf","\xffk":1}')
put("json", "nested", '[[[[{"a":[1,2,{"b":null}]}]]]]')
put("json", "numbers", '{"n":-1.5e308,"i":9223372036854775807,"u":18446744073709551616}')

# Codes.
put("codes", "session", f"KL2/192.168.1.20:50123/{FP}/{SECRET}")
put("codes", "pairing", f"KLP1/10.0.0.5:44993/{FP}/{SECRET}")
put("codes", "spaces-around", f"  KL2/100.64.0.1:1/{FP}/{SECRET}\r\n")
put("codes", "padded-fingerprint", f"KL2/127.0.0.1:8080/{FP}=/{SECRET}")

# Events.
put("event", "click", '{"Kind":"click","X":0.5,"Y":0.25,"Text":""}')
put("event", "text", '{"kind":"text","TEXT":"h\u00e9 \U0001F600"}')
put("event", "text-malformed", b'{"Kind":"text","Text":"a\xffb\xe2\x82"}')
put("event", "enter-padded", '{"Kind":"enter"}' + " " * 100)
put("event", "text-512-units", '{"Kind":"text","Text":"' + "\u20ac" * 512 + '"}')

# Batches of direct events, as our viewer sends them to a host that offers "hands".
put("event_batch", "drag", '[{"Kind":"press","X":0.1,"Y":0.2,"Text":"left"},{"Kind":"move","X":0.3,"Y":0.4,"Text":""},'
    '{"Kind":"release","X":0.3,"Y":0.4,"Text":"left","Monitor":1}]')
put("event_batch", "keys", '[{"Kind":"keydown","Text":"Control"},{"kind":"KEYDOWN","text":"A"},'
    '{"Kind":"keyup","Text":"A"},{"Kind":"keyup","Text":"Control"},{"Kind":"text","Text":"h\u00e9"}]')
put("event_batch", "wheel", '[{"Kind":"wheel","X":0.5,"Y":0.5,"Text":"","Delta":-1200},{"Kind":"wheel","Delta":"1"}]')
put("event_batch", "most", "[" + ",".join(['{"Kind":"move","X":1,"Y":0}'] * 64) + "] trailing")

# The pointer's shape ("KPS1", width, height, hot spot x and y, big-endian, then BGRA) and
# its place as a frame answer's header names it.
def pointer_shape(width, height, x, y):
    return b"KPS1" + struct.pack(">HHHH", width, height, x, y) + bytes([0x40]) * (width * height * 4)


put("pointer_shape", "arrow", pointer_shape(4, 6, 0, 0))
put("pointer_shape", "one", pointer_shape(1, 1, 0, 0))
put("pointer_shape", "place", "x=10, y=-3, shape=0123456789abcdef")
put("pointer_shape", "hidden", "hidden")

# Replies and the /pair body.
invite = f"KL2/192.168.1.20:50123/{FP}/{SECRET}"
put("replies", "join", f'{{"Token":"{TOKEN}","Control":true}}')
put("replies", "pair", f'{{"Invite":"{invite}","Token":"{TOKEN}","ID":"KL-000102030405060708090A0B","Name":"Anna"}}\n')
put("replies", "status", '{"Busy":false,"ID":"KL-000102030405060708090A0B"}\n')
put("replies", "pair-request", '{"Name":"Anna\u202ePC"}')
put("replies", "pair-request-null", '{"Name":null}')
put("replies", "server-timing", 'db;dur=4.5, frame;desc="capture";dur=12.5, cpu;dur=3')

# The device record (as unsealed).
cert = base64.b64encode(b"0\x82\x01\x00" + bytes(60)).decode()
digest = hashlib.sha256(TOKEN.encode()).hexdigest()
record = (
    '{"Version":1,"Name":"Testpc","BindIP":"192.168.1.20","Enabled":true,"Startup":false,'
    f'"Cert":"{cert}","Key":"{cert}",'
    f'"Helpers":[{{"ID":"{digest}","Name":"Helper","Digest":"{digest}","Control":true}}],'
    f'"Saved":[{{"ID":"KL-000102030405060708090A0B","Name":"Anna","Address":"192.168.1.5:44993",'
    f'"Fingerprint":"{base64.b64encode(bytes(range(32))).decode()}","Token":"{TOKEN}"}}]}}'
)
put("device_record", "full", record)
put("device_record", "empty-lists", '{"Version":1,"Name":"x","Helpers":[],"Saved":null}')
put("device_record", "trailing-bytes", '{"Version":1}x')


# The address table: a count, then rows of 24 bytes with the address first.
def table(addresses, count=None):
    rows = b"".join(bytes(a) + bytes(20) for a in addresses)
    return struct.pack("<I", len(addresses) if count is None else count) + rows


put("address_table", "two-rows", table([(192, 168, 1, 20), (127, 0, 0, 1)]))
put("address_table", "count-too-large", table([(10, 0, 0, 1)], count=1000))
put("address_table", "duplicates", table([(10, 0, 0, 1), (10, 0, 0, 1), (100, 64, 0, 1), (8, 8, 8, 8)]))


# JPEG: the repeated-scan file that once kept a viewer decoding for minutes, small.
def segments(jpeg):
    pos, out = 2, []
    while pos + 3 < len(jpeg) and jpeg[pos] == 0xFF and jpeg[pos + 1] != 0xD9:
        marker = jpeg[pos + 1]
        end = pos + 2 + struct.unpack(">H", jpeg[pos + 2:pos + 4])[0]
        if marker == 0xDA:
            while end + 1 < len(jpeg) and not (jpeg[end] == 0xFF and jpeg[end + 1] != 0 and not 0xD0 <= jpeg[end + 1] <= 0xD7):
                end += 1
        out.append((marker, pos, end))
        pos = end
    return out, pos


def repeated_scan(jpeg, repeats):
    found, end = segments(jpeg)
    ac = [(b, e) for m, b, e in found if m == 0xDA and jpeg[b + 5 + 2 * jpeg[b + 4]] > 0][-1]
    return jpeg[:end] + jpeg[ac[0]:ac[1]] * repeats + jpeg[end:]


with open(os.path.join(HERE, "corpus", "jpeg", "progressive-grey.jpg"), "rb") as f:
    progressive = f.read()
put("jpeg", "repeated-ac-scan", repeated_scan(progressive, 600))

# The host's request path, in memory (http_request) and over TLS to the host's own server
# (tls_request): the first byte picks the piece size (byte % 64 + 1); SECRET and TOKEN
# stand for the invite secret and the session token. In tls_request a first byte with
# 0x40 set makes the client wait for the answers before it ends the connection, and with
# 0x80 set the input goes to the permanent-access service, where SECRET and TOKEN stand
# for the open pairing key and the paired helper's access token.
def http(piece, text, wait=False, permanent=False):
    return bytes([(piece - 1) | (0x40 if wait else 0) | (0x80 if permanent else 0)]) + text.encode("latin-1")


def request(name, data):
    put("http_request", name, data)
    put("tls_request", name, data)


request("frame-then-input",
        http(64, "GET /frame HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer TOKEN\r\n\r\n"
                 "POST /input HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer TOKEN\r\nContent-Length: 16\r\n\r\n"
                 '{"Kind":"enter"}'))
request("join-again", http(7, "POST /join HTTP/1.1\r\nAuthorization: Bearer SECRET\r\nContent-Length: 0\r\n\r\n"))
request("text-malformed",
        http(3, "POST /input?x=1 HTTP/1.1\r\nAuthorization: Bearer TOKEN\r\nContent-Length: 30\r\n\r\n"
                '{"Kind":"text","Text":"a\xffb\xe2\x82"}'))
request("too-large", http(64, "POST /input HTTP/1.1\r\nAuthorization: Bearer TOKEN\r\nContent-Length: 99999999\r\n\r\n{"))
# Once tripped an assertion of the chunk parser in debug builds when fed a byte at a time.
request("chunked-trailer-bytewise", http(1, "E h HTTP/1.1\r\nTransfer-Encoding:chunked\r\n\r\n0\r\nz"))
request("leave", http(64, "POST /leave HTTP/1.1\r\nAuthorization: Bearer TOKEN\r\n\r\n"))
# The second frame names the first one's tag: the host compares and answers 304.
# A lighter first frame, then the same still screen: the host sends it again sharp.
request("lighter-then-sharp",
        http(64, "GET /frame HTTP/1.1\r\nAuthorization: Bearer TOKEN\r\nPrefer: pointer, lighter=3\r\n"
                 "Accept: application/vnd.kolibrant.tiles\r\n\r\n"
                 "GET /frame HTTP/1.1\r\nAuthorization: Bearer TOKEN\r\nIf-None-Match: \"f1\"\r\n"
                 "Prefer: lighter=3\r\nAccept: image/jpeg, application/vnd.kolibrant.tiles\r\n\r\n"
                 "GET /frame HTTP/1.1\r\nAuthorization: Bearer TOKEN\r\nIf-None-Match: \"f2\"\r\n"
                 "Prefer: lighter=99, lighter=1\r\nAccept: application/vnd.kolibrant.tiles\r\n\r\n"))
request("frame-then-not-modified",
        http(64, "GET /frame HTTP/1.1\r\nAuthorization: Bearer TOKEN\r\n\r\n"
                 "GET /frame HTTP/1.1\r\nAuthorization: Bearer TOKEN\r\nIf-None-Match: \"f1\"\r\n"
                 "Accept: image/jpeg, application/vnd.kolibrant.tiles\r\n\r\n"))

put("tls_request", "frame-waits", http(16, "GET /frame HTTP/1.1\r\nAuthorization: Bearer TOKEN\r\n\r\n", wait=True))
put("tls_request", "leave-waits", http(64, "POST /leave HTTP/1.1\r\nAuthorization: Bearer TOKEN\r\n\r\n", wait=True))
put("tls_request", "input-then-close",
    http(5, "POST /input HTTP/1.1\r\nAuthorization: Bearer TOKEN\r\nContent-Length: 16\r\n\r\n{\"Kind\":\"enter\"}"
            "GET /frame HTTP/1.1\r\nAuthorization: Bearer TOKEN\r\nConnection: close\r\n\r\n"))
put("tls_request", "header-too-large",
    http(64, "GET /frame HTTP/1.1\r\nX: " + "a" * 9000 + "\r\n\r\n", wait=True))
put("tls_request", "body-declared-not-sent",
    http(64, "POST /input HTTP/1.1\r\nAuthorization: Bearer TOKEN\r\nContent-Length: 40\r\n\r\n{\"Kind\"", wait=True))


def service(name, piece, text, wait=True):
    put("tls_request", name, http(piece, text, wait=wait, permanent=True))


service("service-status", 64, "POST /status HTTP/1.1\r\nAuthorization: Bearer TOKEN\r\nContent-Length: 0\r\n\r\n")
service("service-connect-then-status", 9,
        "POST /connect HTTP/1.1\r\nAuthorization: Bearer TOKEN\r\n\r\n"
        "POST /status HTTP/1.1\r\nAuthorization: Bearer TOKEN\r\nConnection: close\r\n\r\n")
service("service-pair", 32,
        'POST /pair HTTP/1.1\r\nAuthorization: Bearer SECRET\r\nContent-Length: 15\r\n\r\n{"Name":"Anna"}')
# Only the first 1024 bytes of a /pair body are read, and no body of another path.
service("service-pair-long-body", 64,
        "POST /pair HTTP/1.1\r\nAuthorization: Bearer SECRET\r\nContent-Length: 3000\r\n\r\n"
        '{"Name":"' + "a" * 1100 + '"}' + " " * 1500)
service("service-connect-with-body", 2,
        "POST /connect HTTP/1.1\r\nAuthorization: Bearer TOKEN\r\nContent-Length: 100\r\n\r\n" + "x" * 100,
        wait=False)
service("service-get", 64, "GET /status HTTP/1.1\r\nAuthorization: Bearer TOKEN\r\n\r\n")

# Tile answers: "KTIL", version, frame width and height, count, then per tile x, y, width,
# height, JPEG length and the JPEG (big-endian). The target lays them over a frame of the
# size the body names.
# Version 2 has a scale (1 or 2) after each tile's height; its JPEG is the tile halved.
# Version 3 has the JPEG's quality after the scale, and its JPEG comes without tables.
# Version 4 is version 3 with moves before the count: their number, then x, y, width,
# height, to x, to y for each.
# Version 5 is version 4 whose moves may be none, and a tile of quality 0 (`qualities`, one a
# tile, in place of `quality`) holds its pixels in few colours without loss.
def tiles(width, height, pieces, version=1, count=None, quality=67, moves=(), qualities=None):
    body = b"KTIL" + bytes([version]) + struct.pack(">HH", width, height)
    if version >= 4:
        body += bytes([len(moves)]) + b"".join(struct.pack(">HHHHHH", *move) for move in moves)
    body += struct.pack(">H", len(pieces) if count is None else count)
    for i, (x, y, w, h, jpeg, *scale) in enumerate(pieces):
        body += struct.pack(">HHHH", x, y, w, h)
        if version >= 2:
            body += bytes([scale[0] if scale else 1])
        if version >= 3:
            body += bytes([qualities[i] if qualities else quality])
        body += struct.pack(">I", len(jpeg)) + jpeg
    return body


# A JPEG without its JFIF header and tables, as version 3 carries it.
def without_tables(jpeg):
    out, at = jpeg[:2], 2
    while jpeg[at + 1] != 0xDA:
        length = struct.unpack(">H", jpeg[at + 2:at + 4])[0]
        if jpeg[at + 1] not in (0xE0, 0xDB, 0xC4):
            out += jpeg[at:at + 2 + length]
        at += 2 + length
    return out + jpeg[at:]


with open(os.path.join(HERE, "corpus", "jpeg", "baseline.jpg"), "rb") as f:
    baseline = f.read()  # 16 x 8
put("tiles", "two-tiles", tiles(32, 8, [(0, 0, 16, 8, baseline), (16, 0, 16, 8, baseline)]))
put("tiles", "progressive-tile", tiles(24, 16, [(0, 0, 24, 16, progressive)]))
put("tiles", "covers-twice", tiles(16, 8, [(0, 0, 16, 8, baseline), (0, 0, 16, 8, baseline)]))
put("tiles", "off-grid", tiles(40, 16, [(8, 8, 16, 8, baseline)]))
put("tiles", "repeated-scan-tile", tiles(24, 16, [(0, 0, 24, 16, repeated_scan(progressive, 600))]))
put("tiles", "count-beyond-body", tiles(32, 8, [(0, 0, 16, 8, baseline)], count=4096))
put("tiles", "version-2", tiles(32, 8, [(0, 0, 16, 8, baseline)], version=2))
put("tiles", "version-3", tiles(32, 8, [(0, 0, 16, 8, baseline)], version=3))
put("tiles", "short-tiles", tiles(32, 8, [(0, 0, 16, 8, without_tables(baseline)), (16, 0, 16, 8, baseline)], version=3))
put("tiles", "short-scaled-low-quality", tiles(32, 16, [(0, 0, 32, 16, without_tables(baseline), 2)], version=3,
                                              quality=10))
put("tiles", "scaled-whole", tiles(32, 16, [(0, 0, 32, 16, baseline, 2)], version=2))
put("tiles", "scaled-beside-plain", tiles(48, 16, [(0, 0, 16, 8, baseline, 1), (16, 0, 32, 16, baseline, 2)], version=2))
put("tiles", "scaled-odd-edge", tiles(47, 15, [(16, 0, 31, 15, baseline, 2)], version=2))
put("tiles", "scale-3", tiles(48, 24, [(0, 0, 48, 24, baseline, 3)], version=2))
put("tiles", "scrolled", tiles(32, 24, [(0, 16, 16, 8, without_tables(baseline))], version=4, moves=[(0, 4, 32, 20, 0, 0)]))
put("tiles", "moved-only", tiles(32, 24, [], version=4, moves=[(0, 0, 32, 20, 0, 4), (8, 0, 8, 8, 16, 16)]))
# Few colours: their number, the colours (red, green, blue), then runs of a colour's place
# (or 15 for the row above) in the high four bits and a length in the low four, 0 for a
# longer one that follows in base 128.
two_colours = bytes([2, 255, 255, 255, 0, 0, 0])
glyph = two_colours + bytes([0x0F, 0x01, 0x12, 0x0C, 0xF0, 0x50, 0x12])
put("tiles", "few-colours", tiles(32, 8, [(0, 0, 16, 8, glyph), (16, 0, 16, 8, without_tables(baseline))],
                                  version=5, qualities=[0, 67]))
put("tiles", "few-colours-moved", tiles(32, 24, [(0, 16, 32, 8, two_colours + bytes([0x00, 0xF0, 0x01]))],
                                        version=5, moves=[(0, 4, 32, 12, 0, 0)], qualities=[0]))
