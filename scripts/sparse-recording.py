#!/usr/bin/env python3
"""Writes a sparse native recording for trying very large files without the disk space they take.

    scripts/sparse-recording.py PATH GIB [STEP]

The file holds GIB GiB of lines of 2 x 2000 samples. Every STEP-th line (default 64) gets its
navigation written; the rest of the file is a hole, which reads as zero samples and a zero position.
"""
import math
import struct
import sys

SAMPLES = 2000
HEADER = 20
RECORD = 24 + 2 * SAMPLES


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    path, gib = sys.argv[1], float(sys.argv[2])
    step = int(sys.argv[3]) if len(sys.argv) > 3 else 64
    lines = int((gib * 2**30 - HEADER) // RECORD)
    with open(path, "wb") as f:
        f.write(struct.pack("<iffi4B", 1, 0.1, 1.0, SAMPLES, 1, 1, 0, 0))
        for i in range(0, lines, step):
            f.seek(HEADER + i * RECORD)
            latitude = math.radians(48.4 + i * 1e-6)
            f.write(struct.pack("<ddff", latitude, math.radians(-68.8), 2.0, 0.5))
        f.truncate(HEADER + lines * RECORD)
    print(f"{path}: {lines} lines")


if __name__ == "__main__":
    main()
