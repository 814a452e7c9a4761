#!/usr/bin/env python3
"""Makes the program's sounds in Audio/ (committed output): the default train
sounds and a few layout sounds, synthesised here, 44100 Hz, 16 bits, mono.
The MP3 ones are encoded with lame (Debian package `lame`). Run `make sounds`."""

import math
import os
import random
import struct
import subprocess
import tempfile
import wave

RATE = 44100
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(os.path.dirname(HERE), "Audio")


def seconds(s):
    return int(s * RATE)


def noise(n, seed, smooth=0.0):
    """White noise, optionally low-passed by a one-pole filter (0..1)."""
    rnd = random.Random(seed)
    out, y = [], 0.0
    for _ in range(n):
        x = rnd.uniform(-1.0, 1.0)
        y = smooth * y + (1.0 - smooth) * x
        out.append(y)
    peak = max(abs(v) for v in out) or 1.0
    return [v / peak for v in out]


def tone(n, partials, vibrato=(0.0, 0.0)):
    """Sum of (frequency, amplitude) partials; vibrato (rate Hz, depth)."""
    out = []
    for i in range(n):
        t = i / RATE
        wobble = 1.0 + vibrato[1] * math.sin(2 * math.pi * vibrato[0] * t)
        out.append(sum(a * math.sin(2 * math.pi * f * t * wobble) for f, a in partials))
    return out


def envelope(samples, attack, release):
    n = len(samples)
    a, r = seconds(attack), seconds(release)
    out = []
    for i, v in enumerate(samples):
        g = 1.0
        if a and i < a:
            g = i / a
        if r and i >= n - r:
            g = min(g, (n - 1 - i) / r)
        out.append(v * g)
    return out


def mix(*tracks):
    n = max(len(t) for t in tracks)
    return [sum(t[i] for t in tracks if i < len(t)) for i in range(n)]


def scale(samples, level):
    peak = max(abs(v) for v in samples) or 1.0
    return [v * level / peak for v in samples]


def bursts(n, period, decay, seed, smooth):
    """Noise bursts every `period` seconds, each dying away with `decay` seconds."""
    base = noise(n, seed, smooth)
    p = seconds(period)
    return [v * math.exp(-((i % p) / RATE) / decay) for i, v in enumerate(base)]


def write_wav(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", max(-32768, min(32767, int(round(v * 32767))))) for v in samples))


def save(name, samples):
    path = os.path.join(OUT, name)
    if name.endswith(".wav"):
        write_wav(path, samples)
        return
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "src.wav")
        write_wav(src, samples)
        subprocess.run(["lame", "--quiet", "--noreplaygain", "-m", "m", "-b", "64", "--resample", "44.1",
                        src, path], check=True)


def horn(length, low, high):
    partials = [(low * k, 0.6 / k) for k in (1, 2, 3, 4)] + [(high * k, 0.5 / k) for k in (1, 2, 3, 4)]
    return envelope(tone(seconds(length), partials), 0.04, 0.08)


def squeal(length, freq, seed):
    return envelope(mix(scale(tone(seconds(length), [(freq, 1.0), (freq * 1.07, 0.5)], (6.0, 0.004)), 0.6),
                        scale(noise(seconds(length), seed, 0.3), 0.25)), 0.08, 0.25)


def bell(length):
    n = seconds(length)
    strike = seconds(length / 2)
    partials = [(1180, 1.0), (2710, 0.5), (4020, 0.3)]
    return [sum(a * math.sin(2 * math.pi * f * (i % strike) / RATE) for f, a in partials)
            * math.exp(-((i % strike) / RATE) / 0.12) for i in range(n)]


def main():
    os.makedirs(OUT, exist_ok=True)
    level = 0.7
    # Loops of whole seconds, so that they repeat without a click.
    save("SteamIdleDefault.wav", scale(mix(scale(noise(seconds(2), 1, 0.6), 0.3),
                                           scale(tone(seconds(2), [(50, 1.0), (100, 0.4)]), 0.2)), 0.4))
    save("SteamRunDefault.wav", scale(bursts(seconds(1), 0.25, 0.07, 2, 0.5), level))
    save("DieselDefault.wav", scale(mix([v * (0.8 + 0.2 * math.sin(2 * math.pi * 8 * i / RATE))
                                         for i, v in enumerate(tone(seconds(1), [(40 * k, 1.0 / k) for k in range(1, 9)]))],
                                        scale(noise(seconds(1), 3, 0.7), 0.15)), level))
    save("ElectricDefault.wav", scale(mix(tone(seconds(1), [(100, 0.5), (440, 0.4), (880, 0.2), (1320, 0.1)]),
                                          scale(noise(seconds(1), 4, 0.8), 0.1)), 0.5))
    clack = [v * math.exp(-((i % seconds(0.3)) / RATE) / 0.012) for i, v in enumerate(noise(seconds(0.6), 5, 0.2))]
    save("TrackDefault.wav", scale([v if (i % seconds(0.3)) < seconds(0.05) else 0.0 for i, v in enumerate(clack)],
                                   level))
    save("SteamBrakeDefault.mp3", scale(mix(squeal(1.5, 2600, 6), envelope(scale(noise(seconds(1.5), 7, 0.1), 0.3), 0.05, 0.6)),
                                        level))
    save("BrakeDefault.mp3", squeal(1.0, 3100, 8))
    save("BrakeShortDefault.mp3", squeal(0.6, 2900, 9))
    save("BrakeLongDefault.mp3", squeal(2.0, 2400, 10))
    save("WhistleDefault.mp3", scale(mix(envelope(tone(seconds(1.2), [(700, 0.5), (880, 0.4), (1050, 0.3)]), 0.1, 0.2),
                                         envelope(scale(noise(seconds(1.2), 11, 0.2), 0.15), 0.1, 0.2)), level))
    save("HonkDefault.mp3", scale(horn(1.0, 311, 370), level))
    save("HonkShortDefault.mp3", scale(horn(0.4, 349, 440), level))
    save("HonkLongDefault.mp3", scale(horn(1.5, 277, 330), level))
    # Layout sounds: a level-crossing bell (a loop of two strokes), a station
    # chime and a guard's whistle.
    save("Bell.wav", scale(bell(1.0), level))
    chime = []
    for f in (659, 523, 392):
        chime += [v * math.exp(-(i / RATE) / 0.3) for i, v in enumerate(tone(seconds(0.5), [(f, 1.0), (2 * f, 0.2)]))]
    save("Chime.mp3", scale(chime, level))
    save("GuardWhistle.wav", scale(envelope(tone(seconds(0.8), [(2900, 1.0)], (30.0, 0.02)), 0.02, 0.1), 0.5))


if __name__ == "__main__":
    main()
