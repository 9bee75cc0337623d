#!/usr/bin/env python3
"""Writes the monitor's sounds into the folder given as the only argument: klingeln.wav
(ringing), ruf.wav (dialling), connect.wav (connected), hangup.wav (ended) and alarm.wav (the
premium-rate alarm's error sound: most desktops mute the X bell).
Short 16-bit mono PCM at 22050 Hz, made from sine tones; the output is the same on every run."""
import math
import os
import struct
import sys
import wave

RATE = 22050
AMPLITUDE = 0.45 * 32767
FADE = 0.004  # seconds of fade in and out per tone, so no tone clicks


def tone(frequencies, seconds):
    """Samples of the sum of the frequencies, faded in and out."""
    count = int(RATE * seconds)
    fade = int(RATE * FADE)
    samples = []
    for i in range(count):
        value = sum(math.sin(2 * math.pi * f * i / RATE) for f in frequencies) / len(frequencies)
        gain = min(1.0, i / fade, (count - 1 - i) / fade) if fade else 1.0
        samples.append(int(round(AMPLITUDE * gain * value)))
    return samples


def silence(seconds):
    return [0] * int(RATE * seconds)


SOUNDS = {
    # Two short rings of a warbling bell.
    "klingeln.wav": tone([1000, 1250], 0.18) + silence(0.06) + tone([1000, 1250], 0.18) + silence(0.2)
    + tone([1000, 1250], 0.18) + silence(0.06) + tone([1000, 1250], 0.18),
    # The dialling tone of the line, three beats.
    "ruf.wav": tone([425], 0.25) + silence(0.1) + tone([425], 0.25) + silence(0.1) + tone([425], 0.25),
    # A rising pair: the call is through.
    "connect.wav": tone([660], 0.12) + silence(0.03) + tone([880], 0.18),
    # A falling pair: the call has ended.
    "hangup.wav": tone([880], 0.12) + silence(0.03) + tone([523], 0.25),
    # Three harsh low buzzes: something is wrong.
    "alarm.wav": tone([220, 311], 0.15) + silence(0.05) + tone([220, 311], 0.15) + silence(0.05)
    + tone([220, 311], 0.3),
}


def write(path, samples):
    temporary = path + ".part"
    with wave.open(temporary, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(struct.pack("<%dh" % len(samples), *samples))
    os.replace(temporary, path)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_sounds.py FOLDER")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, samples in SOUNDS.items():
        write(os.path.join(folder, name), samples)


if __name__ == "__main__":
    main()
