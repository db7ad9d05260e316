#!/usr/bin/env python3
"""Writes the game's sounds into content/sounds/ (16-bit mono WAV), synthesised from scratch.

    python3 tools/make_sounds.py [OUTPUT_FOLDER]

Short, punchy, synthesised: a soft tock for buttons, a thud for a punch, a higher crack for a
kick, a falling buzz for the hero struck, a rising whine with a clank for the transformation, a
low pop for a shell leaving the barrel, a noise burst for the blast and a seamless engine loop
(the engine hum resamples it at the car's pitch); the music is tools/music/make_music.py's.
Nothing is louder than the punch: the script checks
peak and short-term loudness and fails if any sound beats it. The output is the same on every
run (fixed random seeds), so the files only change when this script does.
"""

import math
import os
import random
import struct
import sys
import wave

RATE = 44100


def silence(seconds, rate=RATE):
    return [0.0] * int(round(seconds * rate))


def sweep_sine(n, f0, f1, rate=RATE, curve=1.0, phase=0.0):
    """A sine whose frequency glides from f0 to f1 over n samples."""
    out = []
    for i in range(n):
        t = (i / max(1, n - 1)) ** curve
        f = f0 + (f1 - f0) * t
        phase += 2 * math.pi * f / rate
        out.append(math.sin(phase))
    return out


def env_exp(n, tau, rate=RATE, attack=0.002):
    """Fast attack, exponential decay with time constant tau seconds."""
    a = max(1, int(attack * rate))
    return [min(1.0, (i + 1) / a) * math.exp(-i / (tau * rate)) for i in range(n)]


def noise(n, rng):
    return [rng.uniform(-1.0, 1.0) for _ in range(n)]


def lowpass(x, cutoff, rate=RATE):
    """One-pole low-pass; cutoff may be a number or a list per sample."""
    out, y = [], 0.0
    for i, v in enumerate(x):
        c = cutoff[i] if isinstance(cutoff, list) else cutoff
        a = 1 - math.exp(-2 * math.pi * c / rate)
        y += a * (v - y)
        out.append(y)
    return out


def highpass(x, cutoff, rate=RATE):
    lp = lowpass(x, cutoff, rate)
    return [a - b for a, b in zip(x, lp)]


def mul(a, b):
    return [x * y for x, y in zip(a, b)]


def mix(*parts):
    """Adds (signal, gain, offset_samples) parts into one signal."""
    n = max(len(s) + off for s, _, off in parts)
    out = [0.0] * n
    for s, g, off in parts:
        for i, v in enumerate(s):
            out[off + i] += v * g
    return out


def bandpass(x, low, high, rate=RATE):
    return highpass(lowpass(x, high, rate), low, rate)


def saturate(x, drive):
    """A soft clip: loud parts are rounded off, so the body of a hit stays full."""
    k = math.tanh(drive)
    return [math.tanh(drive * v) / k for v in x]


def normalise(x, peak):
    m = max(abs(v) for v in x) or 1.0
    return [v * peak / m for v in x]


def fade_tail(x, seconds, rate=RATE):
    n = min(len(x), int(seconds * rate))
    for i in range(n):
        x[len(x) - n + i] *= 1 - (i + 1) / n
    return x


# --- the sounds ------------------------------------------------------------------------------


def click():
    """A button's press: a short wooden tock with a tick on top."""
    n = int(0.04 * RATE)
    rng = random.Random(1)
    tock = mul(sweep_sine(n, 1400, 1150), env_exp(n, 0.008, attack=0.0004))
    ring = mul(sweep_sine(n, 2800, 2400), env_exp(n, 0.004, attack=0.0003))
    tick = mul(highpass(noise(n, rng), 5000), env_exp(n, 0.0012, attack=0.0002))
    return fade_tail(normalise(mix((tock, 1.0, 0), (ring, 0.4, 0), (tick, 0.35, 0)), 0.30), 0.008)


def punch():
    """A thud: a falling body and a sub under a smack of mid noise and a first-millisecond click,
    rounded off so it is full rather than spiky. The loudest sound of the game."""
    n = int(0.24 * RATE)
    rng = random.Random(2)
    body = mul(sweep_sine(n, 160, 48, curve=0.35), env_exp(n, 0.07, attack=0.0015))
    sub = mul(sweep_sine(n, 70, 40), env_exp(n, 0.09, attack=0.003))
    smack = mul(bandpass(noise(n, rng), 400, 2500), env_exp(n, 0.012, attack=0.0003))
    snap = mul(highpass(noise(n, rng), 4000), env_exp(n, 0.002, attack=0.0001))
    out = mix((body, 1.0, 0), (sub, 0.5, 0), (smack, 1.6, 0), (snap, 0.4, 0))
    return fade_tail(normalise(saturate(normalise(out, 1.0), 2.0), 0.92), 0.03)


def kick():
    """A higher crack than the punch: a bright snap falling fast over a short body."""
    n = int(0.2 * RATE)
    rng = random.Random(3)
    crack = mul(highpass(noise(n, rng), 2000), env_exp(n, 0.012, attack=0.0002))
    slap = mul(bandpass(noise(n, rng), 1000, 4000), env_exp(n, 0.02, attack=0.0004))
    snap = mul(sweep_sine(n, 900, 300, curve=0.4), env_exp(n, 0.03, attack=0.0005))
    body = mul(sweep_sine(n, 240, 90), env_exp(n, 0.05, attack=0.001))
    out = mix((crack, 1.0, 0), (slap, 0.7, 0), (snap, 0.6, 0), (body, 0.5, 0))
    return fade_tail(normalise(saturate(normalise(out, 1.0), 1.6), 0.80), 0.02)


def hurt():
    """The hero struck: a buzz of two detuned tones falling a fifth over a crunch, unlike any
    hit the hero gives."""
    n = int(0.3 * RATE)
    rng = random.Random(8)
    buzz = [0.0] * n
    for f0, f1 in ((330, 170), (345, 178)):
        phase = 0.0
        for i in range(n):
            t = i / n
            phase += 2 * math.pi * (f0 + (f1 - f0) * t ** 0.6) / RATE
            buzz[i] += 1.0 if math.sin(phase) > 0 else -1.0
    buzz = mul(lowpass(buzz, 2200), env_exp(n, 0.12, attack=0.003))
    crunch = mul(bandpass(noise(n, rng), 800, 3000), env_exp(n, 0.02, attack=0.0005))
    ring = [0.0] * n
    for f, a in ((740, 1.0), (1110, 0.6)):
        for i, v in enumerate(env_exp(n, 0.05, attack=0.0005)):
            ring[i] += a * v * math.sin(2 * math.pi * f * i / RATE)
    out = mix((buzz, 0.8, 0), (crunch, 1.0, 0), (ring, 0.25, 0))
    return fade_tail(normalise(saturate(normalise(out, 1.0), 1.4), 0.70), 0.04)


def transform():
    rng = random.Random(4)
    # The whine: a buzzy rising tone with a little vibrato, swelling as it climbs.
    n = int(0.85 * RATE)
    phase, whine = 0.0, []
    for i in range(n):
        t = i / n
        f = 180 + 1100 * t * t + 12 * math.sin(2 * math.pi * 7 * i / RATE)
        phase += 2 * math.pi * f / RATE
        v = math.sin(phase) + 0.35 * math.sin(2 * phase) + 0.18 * math.sin(3 * phase)
        whine.append(v * (0.25 + 0.75 * t))
    whine = lowpass(whine, 4000)
    # The clank: inharmonic metal partials over a noise hit.
    m = int(0.45 * RATE)
    partials = [(523, 1.0, 0.12), (1307, 0.6, 0.08), (2093, 0.45, 0.06), (2791, 0.3, 0.05), (3670, 0.2, 0.03)]
    clank = [0.0] * m
    for f, a, tau in partials:
        for i, v in enumerate(env_exp(m, tau, attack=0.0005)):
            clank[i] += a * v * math.sin(2 * math.pi * f * i / RATE)
    hit = mul(highpass(noise(m, rng), 800), env_exp(m, 0.01, attack=0.0002))
    out = mix((whine, 0.55, 0), (clank, 0.55, n - int(0.02 * RATE)), (hit, 0.6, n - int(0.02 * RATE)))
    return fade_tail(normalise(out, 0.72), 0.05)


def shell():
    """A low pop as a shell leaves the barrel: a falling pop, a puff of air and a short thump."""
    n = int(0.22 * RATE)
    rng = random.Random(5)
    pop = mul(sweep_sine(n, 180, 50, curve=0.5), env_exp(n, 0.05, attack=0.0008))
    puff = mul(lowpass(noise(n, rng), 700), env_exp(n, 0.04, attack=0.002))
    thump = mul(sweep_sine(n, 60, 45), env_exp(n, 0.08, attack=0.002))
    out = mix((pop, 1.0, 0), (puff, 0.7, 0), (thump, 0.5, 0))
    return fade_tail(normalise(saturate(normalise(out, 1.0), 1.3), 0.68), 0.03)


def blast():
    n = int(0.9 * RATE)
    rng = random.Random(6)
    # Noise whose brightness closes down as it dies away, over a low rumble.
    cutoff = [300 + 5000 * math.exp(-i / (0.08 * RATE)) for i in range(n)]
    burst = mul(lowpass(noise(n, rng), cutoff), env_exp(n, 0.22, attack=0.002))
    rumble = mul(sweep_sine(n, 70, 35), env_exp(n, 0.3, attack=0.004))
    return fade_tail(normalise(mix((burst, 1.0, 0), (rumble, 0.5, 0)), 0.85), 0.1)


def engine():
    # Half a second holding exactly 20 cycles of 40 Hz and one cycle of a 2 Hz throb: it loops
    # without a seam, and the hum plays it faster or slower for the car's speed.
    n = RATE // 2
    out = []
    for i in range(n):
        ph = 2 * math.pi * 20 * i / n
        throb = 0.85 + 0.15 * math.sin(2 * math.pi * i / n)
        v = 0.6 * math.sin(ph) + 0.3 * math.sin(2 * ph + 0.5) + 0.18 * math.sin(3 * ph + 1.1) + 0.08 * math.sin(5 * ph)
        out.append(v * throb)
    return normalise(out, 0.5)


def write(path, samples, rate=RATE):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        frames = b"".join(struct.pack("<h", max(-32768, min(32767, int(round(v * 32767))))) for v in samples)
        w.writeframes(frames)


def loudness(samples, rate):
    """Peak and the loudest 50 ms RMS."""
    peak = max(abs(v) for v in samples)
    win = max(1, int(0.05 * rate))
    acc, best = 0.0, 0.0
    sq = [v * v for v in samples]
    for i, v in enumerate(sq):
        acc += v
        if i >= win:
            acc -= sq[i - win]
        best = max(best, acc)
    return peak, math.sqrt(best / win)


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "content", "sounds")
    os.makedirs(out_dir, exist_ok=True)
    sounds = {
        "click": (click(), RATE),
        "punch": (punch(), RATE),
        "kick": (kick(), RATE),
        "hurt": (hurt(), RATE),
        "transform": (transform(), RATE),
        "shell": (shell(), RATE),
        "blast": (blast(), RATE),
        "engine": (engine(), RATE),
    }
    levels = {}
    for name, (samples, rate) in sounds.items():
        write(os.path.join(out_dir, name + ".wav"), samples, rate)
        levels[name] = loudness(samples, rate)
        peak, rms = levels[name]
        print(f"{name:10s} {len(samples) / rate:6.3f} s  peak {peak:.3f}  loudest 50 ms rms {rms:.3f}")
    p_peak, p_rms = levels["punch"]
    louder = [n for n, (pk, rm) in levels.items() if n != "punch" and (pk > p_peak or rm > p_rms)]
    if louder:
        print("louder than the punch: " + ", ".join(louder), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
