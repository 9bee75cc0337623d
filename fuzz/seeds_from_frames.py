#!/usr/bin/env python3
"""Turns the frames files of the golden scenarios into seed inputs of fuzz_dchannel.

usage: seeds_from_frames.py SCENARIO_ROOT CORPUS_DIR
Each frames file becomes one seed: per frame a length octet, a control octet (controller,
direction, clock step) and the frame's octets.
"""
import os
import sys

DIRECTION_BITS = {"-": 0, "N": 1, "U": 2}


def clock_step(delta_ms):
    if delta_ms >= 61000:
        return 3
    if delta_ms >= 1400:
        return 2
    if delta_ms >= 700:
        return 1
    return 0


def seed_of(path):
    out = bytearray()
    last_ms = 0
    with open(path, encoding="latin-1") as frames:
        for line in frames:
            fields = line.split()
            if not fields or fields[0].startswith(("#", "@")) or len(fields) < 4:
                continue
            try:
                ms = int(round(float(fields[0]) * 1000))
                controller = int(fields[1])
                octets = bytes.fromhex("".join(fields[3:]))
            except ValueError:
                continue
            control = (clock_step(ms - last_ms) << 6) | (DIRECTION_BITS.get(fields[2], 0) << 4) | (controller & 0x0F)
            last_ms = ms
            out += bytes([min(len(octets), 255), control]) + octets[:255]
    return bytes(out)


def main():
    root, corpus = sys.argv[1], sys.argv[2]
    os.makedirs(corpus, exist_ok=True)
    for scenario in sorted(os.listdir(root)):
        frames = os.path.join(root, scenario, "frames")
        if os.path.isfile(frames):
            with open(os.path.join(corpus, scenario), "wb") as seed:
                seed.write(seed_of(frames))


if __name__ == "__main__":
    main()
