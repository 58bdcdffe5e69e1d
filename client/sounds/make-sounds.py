#!/usr/bin/env python3
"""Writes the client's alert sounds: short 16-bit mono WAV files made of plain tones.

Run from this folder to make them again: python3 make-sounds.py
"""
import math
import struct
import wave

RATE = 22050


def tone(parts, volume=0.45):
    """parts: (frequency in Hz, seconds) pairs; 0 Hz is a pause. Each tone fades in and out."""
    samples = []
    for freq, seconds in parts:
        n = int(RATE * seconds)
        fade = max(1, int(RATE * 0.01))
        for i in range(n):
            env = min(1.0, i / fade, (n - 1 - i) / fade) if freq else 0.0
            value = math.sin(2 * math.pi * freq * i / RATE) if freq else 0.0
            samples.append(int(32767 * volume * env * value))
    return samples


def write(name, samples):
    with wave.open(name, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", s) for s in samples))


# The message alert: two short rising notes.
write("Type.wav", tone([(880, 0.09), (0, 0.04), (1175, 0.14)]))
# A softer single note for notices.
write("Notice.wav", tone([(660, 0.18)], volume=0.35))
