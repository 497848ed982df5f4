#!/usr/bin/env python3
"""photo-dates --set on copies of the sample photos: each copy must still be
read by exiv2 and exiftool, keep every other tag exiftool and exiv2 show
(maker-note groups and unknown tags included), keep its maker note's bytes
at their offset, and keep its bytes from the start of scan to the end and
its thumbnail strips. Every date entry of IFD0 and the Exif directory must
hold the new date, and the copy may show no exiftool -validate warning and
no exiv2 error or warning the original did not (the minor ones and the tags
a complete photo lacks aside). A
photo whose name begins with "refused_" must be refused with the message
REFUSED gives for it and stay unchanged, byte for byte.

usage: photo_dates_check.py PHOTO_DATES [PHOTO_FOLDER...]   (default tests/fixtures/photos)
"""
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import tempfile

NEW_DATE = "2020:01:02 03:04:05"

# Changed on purpose: the file itself, the dates written, the thumbnail's
# new place in the rewritten EXIF block.
ALWAYS_IGNORED = [
    r"\[System\] ",
    r"\[ExifTool\] ExifToolVersion$",
    r"\[(IFD0|ExifIFD)\] (DateTimeOriginal|CreateDate|ModifyDate)$",
    r"\[Composite\] SubSec(DateTimeOriginal|CreateDate|ModifyDate)$",
    r"\[IFD1\] ThumbnailOffset$",
    r"\[IFD1\] StripOffsets$",
    # Compared on their own: a warning may go, none may come.
    r"\[ExifTool\] (Warning|Error)$",
]
# May appear: the JFIF header the rewrite writes before an EXIF block, and a
# new EXIF block for a photo that had no date.
MAY_BE_ADDED = [r"\[JFIF\] ", r"\[File\] ExifByteOrder$", r"\[ExifIFD\] DateTimeOriginal$"]
# Files the rewrite cannot keep whole: the start of photo-dates' message.
LOST = "failed: EImgMetaWriter - The file cannot be rewritten without losing data its load could not read: "
REFUSED = {
    "refused_two_exif_segments.jpg": "failed: EImgMetaWriter - The file holds 2 EXIF segments;",
    "refused_value_into_second_exif.jpg": LOST + "Tag $010E: its value of 12 bytes",
    "refused_directory_past_segment.jpg": LOST + "Read incomplete IFD record",
    "refused_strips_without_counts.jpg": LOST + "The thumbnail image could not be read",
    "refused_segment_length_one.jpg": "failed: EImgMetaWriter - Segment $FFFE has the invalid length 1",
    "refused_makernote_over_header.jpg": "failed: EImgMetaWriter - The file cannot be rewritten without changing "
                                         "data kept as read: the TIFF header lies inside the value of tag $927C.",
    "refused_date_after_end_mark.jpg": "failed: EImgMetaWriter - The file cannot be rewritten: directory $0001 "
                                       "holds entries after one of tag and type 0, where its reading ends, and tag "
                                       "$8769 cannot be added before them in tag order.",
    # The segment walk.
    "refused_exif_hidden_behind_zeros.jpg": LOST + "Bytes at position 289 that are no JPEG segment",
    "refused_app13_hidden_behind_zeros.jpg": LOST + "Bytes at position 343 that are no JPEG segment",
    "refused_bytes_after_stray_ff00.jpg": LOST + "Bytes at position 290 that are no JPEG segment",
}
# The photo's date entries: every one must hold the new date.
DATE_KEY = r"\[(IFD0|ExifIFD)\] (DateTimeOriginal|CreateDate|ModifyDate)$"
# Not structural: what a complete photo would hold, and exiftool's minor notes.
MINOR_WARNING = r"Missing required |\[minor\] "


def tags(path):
    out = subprocess.run(["exiftool", "-a", "-u", "-G1", "-s", "-n", path], capture_output=True, text=True,
                         errors="replace", check=True).stdout
    result = {}
    for line in out.splitlines():
        m = re.match(r"\[([^\]]*)\]\s+(\S+)\s*: ?(.*)$", line)
        if m:
            key = "[%s] %s" % (m.group(1), m.group(2))
            result.setdefault(key, []).append(m.group(3))
    return result


def structural_warnings(path):
    """exiftool -validate's warnings and errors and exiv2's, the minor ones aside."""
    out = subprocess.run(["exiftool", "-validate", "-warning", "-error", "-a", "-s", "-s", "-s", path],
                         capture_output=True, text=True, errors="replace").stdout
    found = {"exiftool: " + line for line in out.splitlines() if line and not re.match(MINOR_WARNING, line)
             and not re.match(r"\d+ Warnings|OK$", line)}
    exiv2 = subprocess.run(["exiv2", "-pa", path], capture_output=True, text=True, errors="replace").stderr
    return found | {"exiv2: " + line for line in exiv2.splitlines() if line}


def matches(key, patterns):
    return any(re.match(p, key) for p in patterns)


def scan_data(data):
    """The bytes from the first start-of-scan marker on."""
    p = 2
    while p + 4 <= len(data):
        while data[p + 1] == 0xFF:
            p += 1
        if data[p + 1] == 0xDA:
            return data[p:]
        p += 2 + (data[p + 2] << 8 | data[p + 3])
    return None


def exif_tiff(data):
    """The TIFF structure of the first EXIF APP1 segment, or None."""
    p = 2
    while p + 4 <= len(data) and data[p] == 0xFF and data[p + 1] not in (0xDA, 0xD9):
        n = data[p + 2] << 8 | data[p + 3]
        payload = data[p + 4:p + 2 + n]
        if data[p + 1] == 0xE1 and payload.startswith(b"Exif\0\0"):
            return payload[6:]
        p += 2 + max(n, 2)
    return None


def maker_note(data):
    """The maker note's offset from the TIFF header and its bytes (for one
    stored as a directory, type IFD, the directory's), or None."""
    t = exif_tiff(data)
    if t is None or t[:2] not in (b"II", b"MM"):
        return None
    e = "<" if t[:2] == b"II" else ">"
    try:
        def find(ifd, wanted):
            for i in range(struct.unpack_from(e + "H", t, ifd)[0]):
                tag, typ, count, value = struct.unpack_from(e + "HHII", t, ifd + 2 + 12 * i)
                if tag == wanted:
                    return typ, count, value
            return None
        exif = find(struct.unpack_from(e + "I", t, 4)[0], 0x8769)
        note = exif and find(exif[2], 0x927C)
        if not note:
            return None
        typ, count, at = note
        size = 2 + 12 * struct.unpack_from(e + "H", t, at)[0] + 4 if typ == 13 else count
        return at, t[at:at + size]
    except struct.error:
        return None


def thumbnail_strips(data):
    """The bytes of the IFD1 strips of the EXIF block, or None."""
    try:
        return strips_of(exif_tiff(data))
    except struct.error:
        return None  # a link or directory outside the block


def strips_of(t):
    if t is None:
        return None
    e = "<" if t[:2] == b"II" else ">"
    u16 = lambda at: struct.unpack_from(e + "H", t, at)[0]
    u32 = lambda at: struct.unpack_from(e + "I", t, at)[0]
    ifd0 = u32(4)
    ifd1 = u32(ifd0 + 2 + 12 * u16(ifd0))
    if ifd1 == 0:
        return None
    values = {}
    for i in range(u16(ifd1)):
        at = ifd1 + 2 + 12 * i
        tag, typ, count = u16(at), u16(at + 2), u32(at + 4)
        if tag not in (0x0111, 0x0117):
            continue
        size = 2 if typ == 3 else 4
        where = at + 8 if count * size <= 4 else u32(at + 8)
        read = u16 if size == 2 else u32
        values[tag] = [read(where + size * k) for k in range(count)]
    if 0x0111 not in values:
        return None
    return b"".join(t[o:o + c] for o, c in zip(values[0x0111], values.get(0x0117, [])))


def exiv2_tags(path, name):
    """exiv2's tags with their values, the dates, pointers and offsets aside."""
    out = subprocess.run(["exiv2", "-q", "-pa", path], capture_output=True, text=True, errors="replace").stdout
    keep = []
    for line in out.splitlines():
        key = line.split(" ", 1)[0]
        if re.search(r"DateTime(Original|Digitized)?$|JPEGInterchangeFormat$|StripOffsets$|"
                     r"(ExifTag|GPSTag|InteroperabilityTag)$", key):
            continue
        keep.append(re.sub(r"\s+", " ", line))
    return keep


def check(tool, source, work):
    name = os.path.basename(source)
    path = os.path.join(work, name)
    shutil.copyfile(source, path)
    os.chmod(path, os.stat(path).st_mode | stat.S_IWUSR)
    problems = []
    run = subprocess.run([tool, "--add", "--set", NEW_DATE, path], capture_output=True, text=True)
    if name.startswith("refused_"):
        with open(source, "rb") as f, open(path, "rb") as g:
            unchanged = f.read() == g.read()
        expected = "%s: %s" % (path, REFUSED.get(name, "?"))
        if run.returncode != 1 or not run.stdout.startswith(expected):
            problems.append("expected %r, got %s %s" % (expected, run.returncode, run.stdout.strip()))
        if not unchanged:
            problems.append("the refused file changed")
        return problems
    if run.returncode != 0 or not run.stdout.rstrip().endswith("-> " + NEW_DATE):
        return ["photo-dates: %s %s" % (run.returncode, run.stdout.strip())]
    again = subprocess.run([tool, path], capture_output=True, text=True).stdout.strip()
    if again != "%s: %s -> %s" % (path, NEW_DATE, NEW_DATE):
        problems.append("read back: " + again)
    exiv2 = subprocess.run(["exiv2", "-pa", path], capture_output=True, text=True, errors="replace")
    if exiv2.returncode != 0:
        problems.append("exiv2 -pa: %d %s" % (exiv2.returncode, exiv2.stderr.strip()[:200]))
    before, after = tags(source), tags(path)
    for key, values in after.items():
        if re.match(DATE_KEY, key) and any(v != NEW_DATE for v in values):
            problems.append("%s not all the new date: %s" % (key, values))
    new_warnings = structural_warnings(path) - structural_warnings(source)
    if new_warnings:
        problems.append("new structural warnings: %s" % sorted(new_warnings))
    if "[ExifTool] Error" in after:
        problems.append("exiftool: %s" % after["[ExifTool] Error"])
    for key in sorted(set(before) | set(after)):
        if matches(key, ALWAYS_IGNORED):
            continue
        if key not in before and matches(key, MAY_BE_ADDED):
            continue
        if before.get(key) != after.get(key):
            problems.append("%s: %s -> %s" % (key, before.get(key), after.get(key)))
    before_exiv2, after_exiv2 = exiv2_tags(source, name), exiv2_tags(path, name)
    if before_exiv2 != after_exiv2:
        lost = [t for t in before_exiv2 if t not in after_exiv2]
        added = [t for t in after_exiv2 if t not in before_exiv2]
        problems.append("exiv2: lost %s, added %s" % ([t[:100] for t in lost[:5]], [t[:100] for t in added[:5]]))
    with open(source, "rb") as f:
        old = f.read()
    with open(path, "rb") as f:
        new = f.read()
    if scan_data(old) is None or scan_data(old) != scan_data(new):
        problems.append("the bytes from the start of scan on differ")
    if thumbnail_strips(old) != thumbnail_strips(new):
        problems.append("the thumbnail strips differ")
    if maker_note(old) != maker_note(new):
        problems.append("the maker note moved or changed")
    return problems


def main():
    tool = sys.argv[1]
    folders = sys.argv[2:] or [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "photos")]
    for folder in folders:
        if not os.path.isdir(folder):
            print("no sample photo folder at %s" % folder)
            return 1
    photos = sorted(os.path.join(folder, n) for folder in folders for n in os.listdir(folder)
                    if n.lower().endswith(".jpg"))
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        for source in photos:
            problems = check(tool, source, work)
            print("%s: %s" % (os.path.basename(source), "ok" if not problems else "FAILED"))
            for p in problems:
                print("    " + p)
            failed += bool(problems)
    print("%d of %d photos failed" % (failed, len(photos)))
    return 1 if failed or not photos else 0


if __name__ == "__main__":
    sys.exit(main())
