#!/usr/bin/env python3
"""Writes the seed corpora of the fuzzers into fuzz/corpus/NAME/.

The seeds are committed; run this again only to change them:
    python3 fuzz/make_seeds.py
Record numbers below follow the base issue of the DataFile fuzzers (lists
of sections 1 to 4 and the tunes first, then the articles in order):
section 1's list is records 0-3, its articles start at 30 (2 lines), 33
(40 lines, end marker at 73) and 74 (18 lines).
"""
import gzip
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")

KEY = bytes([
    0x5A, 0xC3, 0x17, 0x8E, 0x2B, 0xF1, 0x64, 0x09, 0xD7, 0x3C, 0xA5,
    0x71, 0x1E, 0xB8, 0x46, 0xE2, 0x93, 0x0D, 0x6F, 0xCA, 0x35, 0x88,
    0xFD, 0x52, 0x27, 0x9B, 0xE4, 0x10, 0x7C, 0xB1, 0x4A, 0xD3, 0x68,
    0x05, 0xAE, 0x39, 0xF6, 0x82, 0x1B, 0xC5, 0x60, 0x9F, 0x24, 0xEB])


def write(fuzzer, name, data):
    folder = os.path.join(ROOT, fuzzer)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def scramble(text):
    raw = text.encode("latin-1").ljust(44, b" ")[:44]
    return bytes((b + k) & 0xFF for b, k in zip(raw, KEY))


def patch(records_offset, data, cut=False):
    """A patch in the IndexRecord and text records region: offset 0 is the
    IndexRecord, 44 * (n + 1) is record n."""
    return bytes([1 if cut else 0]) + struct.pack("<I", records_offset)[:3] + data


def anywhere(offset, data=b"", cut=False):
    return bytes([2 | (1 if cut else 0)]) + struct.pack("<I", offset)[:3] + data


def record(n):
    return 44 * (n + 1)


def datafile_seeds():
    seeds = {
        "as-built": patch(0, b""),
        "index-to-article": patch(0, scramble("0033000400050007002600")),
        "index-not-digits": patch(0, bytes(range(20))),
        "index-past-the-end": patch(0, scramble("9999000465535007")),
        "tunes-18-lines": patch(0, scramble("00000004000500070007")),
        "entry-to-9999": patch(record(0), scramble("9999Far away")),
        "entry-not-digits": patch(record(1), scramble("00x3Broken number")),
        "entry-to-a-list": patch(record(2), scramble("0000Back to the list")),
        "picture-at-line-end": patch(record(34), scramble(" " * 37 + "picture")),
        "picture-cut-digits": patch(record(35), scramble("text picture4")),
        "two-pictures": patch(record(36), scramble("picture001 picture002")),
        "marker-inside-article": patch(record(50), scramble("d2d")),
        "marker-missing": patch(record(73), scramble("no end here")),
        "article-400-lines": patch(record(33), b"".join(
            scramble("line %d" % i) for i in range(400))),
        "records-end-no-marker": patch(record(3200), b"".join(
            scramble("tail %d" % i) for i in range(88))),
        "raw-short": bytes([4, 0, 0, 0]) + b"#!/usr/bin/env foliant\n",
    }
    for offset in (40000, 347200, 347244, record(31) + 347200, 491916, 495500, 495877):
        seeds["cut-at-%d" % offset] = anywhere(offset, cut=True)
    seeds["longer-file"] = anywhere(495878, b"\0" * 100)
    for name, data in seeds.items():
        write("datafile_check", name, data)
        write("datafile_text", name, data)
        write("reader_run", name, data)


def cfg(*values):
    return struct.pack("<7h", *values)


def midas_seeds():
    write("midas_cfg", "no-sound", cfg(4, -1, -1, -1, -1, 22050, 0))
    write("midas_cfg", "detect", cfg(-1, -1, -1, -1, -1, -21436, 0))  # 44100
    write("midas_cfg", "sb-mono-8bit", cfg(3, 6, 0x220, 7, 1, 11025, 5))
    write("midas_cfg", "gus-stereo-16", cfg(0, -1, -1, -1, -1, 48000 - 65536, 10))
    write("midas_cfg", "bad-device", cfg(5, -1, -1, -1, -1, 22050, 0))
    write("midas_cfg", "bad-rate", cfg(4, -1, -1, -1, -1, 3999, 0))
    write("midas_cfg", "bad-mode", cfg(4, -1, -1, -1, -1, 22050, 3))
    write("midas_cfg", "short", cfg(4, -1, -1, -1, -1, 22050, 0)[:13])


def mod(signature=b"M.K.", channels=4, samples=200):
    m = bytearray(1084)
    m[0:4] = b"seed"
    for i in range(31):
        m[20 + 30 * i + 29] = 1
    s = 20
    m[s:s + 6] = b"square"
    m[s + 22:s + 24] = struct.pack(">H", samples // 2)
    m[s + 25] = 64
    m[950] = 1
    m[951] = 127
    m[1080:1084] = signature
    pattern = bytearray(64 * channels * 4)
    pattern[0:3] = bytes([428 >> 8, 428 & 0xFF, 0x10])
    pattern[(3 * channels) * 4 + 2] = 0x0D
    m += pattern
    m += bytes(100 if (i // 8) % 2 else 156 for i in range(samples))
    return bytes(m)


def module_seeds():
    write("module", "mk-4", mod())
    write("module", "flt4", mod(b"FLT4"))
    write("module", "8chn", mod(b"8CHN", 8))
    write("module", "octa", mod(b"OCTA", 8))
    write("module", "tdz6", mod(b"TDZ6", 6))
    write("module", "cut-in-sample", mod()[:1084 + 1024 + 50])
    write("module", "no-signature", mod(b"ABCD"))


def pack_seeds():
    write("pack_source", "section", b"\0== Pierwszy artyku\xc5\x82\nTekst akapitu,"
          b" kt\xc3\xb3ry si\xc4\x99 zawija.\n\n| wiersz dos\xc5\x82owny\n{page}\n"
          b"{picture 007}\n\\== nie tytu\xc5\x82\n# komentarz\n")
    write("pack_source", "tunes", b"\4# tytu\xc5\x82y\nPierwsza\n\\#Druga\nTrzecia\n")
    write("pack_source", "all-files", b"\5== A\nx\n%%\n%%\n== B\n{picture 001}\n%%\n"
          b"== C\n| " + b"y" * 44 + b"\n%%\nJeden\r\nDwa\r\n")
    write("pack_source", "long-word", b"\0== W\n" + b"z" * 100 + b"\n")


def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def png(width, height, colour_type, depth, rows, plte=None, trns=None, interlace=0):
    out = b"\x89PNG\r\n\x1a\n"
    out += png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0,
                                          interlace))
    if plte is not None:
        out += png_chunk(b"PLTE", plte)
    if trns is not None:
        out += png_chunk(b"tRNS", trns)
    out += png_chunk(b"IDAT", zlib.compress(b"".join(b"\0" + r for r in rows)))
    return out + png_chunk(b"IEND", b"")


def png_seeds():
    cursor = [bytes(95 if c <= r else 0 for c in range(18)) for r in range(21)]
    write("png", "cursor-indexed", png(18, 21, 3, 8, cursor, bytes(range(256)) * 3, b"\0"))
    write("png", "rgba-4x4", png(4, 4, 6, 8, [bytes(range(16))] * 4))
    write("png", "gray-2bit", png(8, 2, 0, 2, [b"\x1b\xe4"] * 2))
    write("png", "rgb-16bit", png(2, 2, 2, 16, [bytes(12)] * 2))
    write("png", "indexed-1bit-interlaced", png(9, 9, 3, 1, [b"\xaa\x80"] * 9, b"\0\0\0\xff\xff\xff",
                                                 interlace=1))
    write("png", "gray-alpha", png(3, 1, 4, 8, [b"\x10\x80\x20\x00\x30\xff"]))


def psf_seeds():
    glyphs = bytes((c * 7 + r) & 0xFF if c not in (0, 32) else 0 for c in range(256)
                   for r in range(14))
    psf1 = bytes([0x36, 0x04, 0x02, 14]) + glyphs
    table = b"".join(chr(c).encode("utf-8") + b"\xff" for c in range(256))
    psf1 += b"".join(struct.pack("<H", c) + b"\xff\xff" for c in range(256))
    write("psf", "psf1-unicode", psf1)
    header = struct.pack("<8I", 0x864AB572, 0, 32, 1, 256, 14, 14, 8)
    write("psf", "psf2-unicode", header + glyphs + table)
    write("psf", "psf2-gzipped", gzip.compress(header + glyphs + table, mtime=0))
    write("psf", "psf2-wide", struct.pack("<8I", 0x864AB572, 0, 32, 0, 4, 28, 14, 9) + bytes(112))


def script_seeds():
    write("script", "walk", b"mouse 10 10\nkey enter\nkey down\nkey enter\nkey right\n"
          b"click left 560 456\nwait 100\nkey esc\nkey esc\n")
    write("script", "tunes", b"click left 75 460\nkey down\nkey enter\nclick right\n"
          b"click middle 300 300\n")
    write("script", "held", b"press lshift\npress down\nwait 700\nrelease down\n"
          b"release lshift\ndown left\nmouse 120 460\nup left\n")
    write("script", "break", b"# the break key\nkey f1\nkey a\nctrl-break\n")
    write("script", "bad-line", b"key enter\nmouse 640 0\n")
    write("script", "shot-close", b"shot title.png\r\nclose\n")


if __name__ == "__main__":
    datafile_seeds()
    midas_seeds()
    module_seeds()
    pack_seeds()
    png_seeds()
    psf_seeds()
    script_seeds()
