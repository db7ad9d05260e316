#!/usr/bin/env python3
"""Writes the game's three music loops: MIDI composed here, rendered with FluidSynth and the
General MIDI soundfont, made into seamless loops and encoded as OGG Vorbis into content/sounds/.

    python3 tools/music/make_music.py [--keep DIR]

    music_menu.ogg   the menu: D minor, 105 beats a minute, 16 bars (36.6 s)
    music_fight.ogg  fights: E minor, 140 beats a minute, 24 bars (41.1 s)
    music_chase.ogg  chases: A minor, 150 beats a minute, 24 bars (38.4 s)

Needs python3-mido, python3-numpy, fluidsynth with fluid-soundfont-gm (FluidR3_GM.sf2, MIT) and
oggenc (vorbis-tools). `--keep DIR` leaves the MIDI and WAV files there.

A seamless loop: each song is rendered three times over, and the second time round is cut out
exactly (every loop is a whole number of 64-sample blocks, FluidSynth's step, so the three turns
fall alike). Its first 20 ms are faded from what really followed its end in the render into its
own start, so the sample after the last one is the one FluidSynth played there, and the notes and
the reverb ringing over the seam carry on. The music is mixed under the effects: its peak and
loudest 50 ms stay well below the punch's (see tools/make_sounds.py).
"""

import argparse
import os
import subprocess
import sys
import tempfile
import wave

import mido
import numpy

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.normpath(os.path.join(HERE, "..", "..", "content", "sounds"))
SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
RATE = 44100
TICKS = 480  # per beat
DRUMS = 9  # the General MIDI percussion channel
PEAK = 0.45  # of full scale; the punch peaks at 0.92
SEAM = int(0.02 * RATE)

# General MIDI programs (numbered from 0) and percussion keys.
STRINGS, SYNTH_STRINGS, HARP, WARM_PAD, HORN, BRASS, SYNTH_BRASS = 48, 50, 46, 89, 60, 61, 62
PICK_BASS, SYNTH_BASS, OVERDRIVE, DISTORTION, SAW_LEAD, TIMPANI, HIT = 34, 38, 29, 30, 81, 47, 55
KICK, SNARE, SIDE_STICK, CLAP, CLOSED_HAT, OPEN_HAT, CRASH, RIDE = 36, 38, 37, 39, 42, 46, 49, 51
TOM_LOW, TOM_MID, TOM_HIGH = 45, 47, 50

NOTE = {"C": 0, "C#": 1, "Db": 1, "D": 2, "D#": 3, "Eb": 3, "E": 4, "F": 5, "F#": 6, "G": 7, "G#": 8, "Ab": 8, "A": 9, "Bb": 10, "B": 11}


def pitch(name, octave):
    """A note's MIDI number: pitch("A", 4) is 69."""
    return 12 * (octave + 1) + NOTE[name]


def triad(root, octave, minor):
    r = pitch(root, octave)
    return [r, r + (3 if minor else 4), r + 7]


class Song:
    """Notes on channels, in beats; written as one MIDI track repeated `turns` times."""

    def __init__(self, bpm, bars):
        self.bpm, self.bars = bpm, bars
        self.beats = 4 * bars
        self.notes = []  # (start beat, length in beats, channel, key, velocity)
        self.setup = []  # (channel, program, volume, pan, reverb)

    def channel(self, ch, program, volume=100, pan=64, reverb=40):
        self.setup.append((ch, program, volume, pan, reverb))
        return ch

    def note(self, ch, start, length, key, velocity=90):
        if 0 <= start < self.beats:
            self.notes.append((start, length, ch, key, velocity))

    def chord(self, ch, start, length, keys, velocity=80):
        for k in keys:
            self.note(ch, start, length, k, velocity)

    def hit(self, start, key, velocity=100):
        self.note(DRUMS, start, 0.25, key, velocity)

    def loop_samples(self):
        per_beat = RATE * 60 / self.bpm
        n = per_beat * self.beats
        if per_beat != int(per_beat) or int(n) % 64:
            raise ValueError(f"{self.bpm} beats a minute over {self.beats} beats is not whole 64-sample blocks")
        return int(n)

    def midi(self, turns):
        f = mido.MidiFile(ticks_per_beat=TICKS)
        track = mido.MidiTrack()
        f.tracks.append(track)
        events = [(0, 0, mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(self.bpm)))]
        for ch, program, volume, pan, reverb in self.setup:
            if ch != DRUMS:
                events.append((0, 1, mido.Message("program_change", channel=ch, program=program)))
            for control, value in ((7, volume), (10, pan), (91, reverb), (93, 0)):
                events.append((0, 1, mido.Message("control_change", channel=ch, control=control, value=value)))
        for turn in range(turns):
            offset = turn * self.beats
            for start, length, ch, key, velocity in self.notes:
                on = round((offset + start) * TICKS)
                off = max(on + 1, round((offset + start + length) * TICKS) - 1)
                events.append((on, 3, mido.Message("note_on", channel=ch, note=key, velocity=velocity)))
                events.append((off, 2, mido.Message("note_off", channel=ch, note=key, velocity=0)))
        # A last event a few beats on, so the render lets the last turn ring out.
        end = round((turns * self.beats + 4) * TICKS)
        events.append((end, 4, mido.MetaMessage("end_of_track")))
        events.sort(key=lambda e: (e[0], e[1]))
        now = 0
        for tick, _, message in events:
            message.time = tick - now
            now = tick
            track.append(message)
        return f


# --- the songs ------------------------------------------------------------------------------


def drum_fill(song, bar, toms=(TOM_HIGH, TOM_MID, TOM_LOW), velocity=100):
    """Sixteenths down the toms over the last beat of a bar."""
    start = 4 * bar + 3
    for i in range(4):
        song.hit(start + i * 0.25, toms[min(i * len(toms) // 4, len(toms) - 1)], velocity - 8 * (i % 2))


def menu():
    """Dusk over the city: strings and a warm pad, a harp's broken chords, a horn's tune over a
    quiet beat from the fifth bar."""
    s = Song(105, 16)
    pad = s.channel(0, STRINGS, 88, 50, 70)
    warm = s.channel(1, WARM_PAD, 70, 78, 80)
    harp = s.channel(2, HARP, 92, 84, 60)
    bass = s.channel(3, PICK_BASS, 92, 64, 20)
    horn = s.channel(4, HORN, 100, 58, 70)
    s.channel(DRUMS, 0, 80, 64, 40)
    chords = [("D", True), ("Bb", False), ("F", False), ("C", False)]
    tune = [  # (beat in the 4-bar phrase, length, note, octave)
        [(0, 1.5, "A", 4), (1.5, 0.5, "F", 4), (2, 2, "D", 4)],
        [(0, 1, "D", 4), (1, 1, "F", 4), (2, 2, "Bb", 4)],
        [(0, 1.5, "A", 4), (1.5, 0.5, "G", 4), (2, 1, "F", 4), (3, 1, "A", 4)],
        [(0, 3, "G", 4), (3, 1, "E", 4)],
    ]
    for bar in range(16):
        root, minor = chords[bar % 4]
        b = 4 * bar
        keys = triad(root, 3, minor)
        s.chord(pad, b, 4, keys, 62 if bar < 4 else 72)
        s.chord(warm, b, 4, [keys[0] - 12, keys[2]], 60)
        arp = [keys[0], keys[1], keys[2], keys[0] + 12, keys[2] + 12, keys[0] + 12, keys[2], keys[1]]
        for i, k in enumerate(arp):
            s.note(harp, b + i * 0.5, 0.5, k + 12, 70 + (10 if i % 4 == 0 else 0))
        if bar >= 4:
            s.note(bass, b, 1.5, keys[0] - 12, 88)
            s.note(bass, b + 1.5, 0.5, keys[0] - 12, 70)
            s.note(bass, b + 2, 2, keys[2] - 24, 80)
            s.hit(b, KICK, 84)
            s.hit(b + 2.5, KICK, 70)
            s.hit(b + 1, SIDE_STICK, 64)
            s.hit(b + 3, SIDE_STICK, 72)
            for i in range(8):
                s.hit(b + i * 0.5, CLOSED_HAT, 46 + (14 if i % 2 == 0 else 0))
        if bar >= 8:
            for start, length, name, octave in tune[bar % 4]:
                s.note(horn, b + start, length, pitch(name, octave + (1 if bar >= 12 else 0)), 92)
        if bar in (7, 15):
            drum_fill(s, bar, velocity=80)
        if bar % 8 == 0:
            s.hit(b, CRASH, 70 if bar else 50)
    return s


def fight():
    """Hand to hand: overdriven power chords in eighths, a pick bass, rock drums, brass stabs and
    a synth brass tune in the middle, a tom break at the end that lands on the first bar again."""
    s = Song(140, 24)
    gtr = s.channel(0, DISTORTION, 96, 44, 30)
    gtr2 = s.channel(1, OVERDRIVE, 84, 84, 30)
    bass = s.channel(2, PICK_BASS, 104, 64, 10)
    brass = s.channel(3, BRASS, 92, 70, 50)
    lead = s.channel(4, SYNTH_BRASS, 100, 60, 50)
    s.channel(DRUMS, 0, 100, 64, 30)
    chords = ["E", "C", "D", "B"]
    tune = [
        [(0, 1, "B", 4), (1, 0.5, "G", 4), (1.5, 0.5, "A", 4), (2, 1.5, "B", 4), (3.5, 0.5, "D", 5)],
        [(0, 1, "E", 5), (1, 1, "D", 5), (2, 2, "C", 5)],
        [(0, 1, "A", 4), (1, 0.5, "B", 4), (1.5, 0.5, "C", 5), (2, 1.5, "D", 5), (3.5, 0.5, "E", 5)],
        [(0, 2, "F#", 5), (2, 1, "D#", 5), (3, 1, "B", 4)],
    ]
    for bar in range(24):
        root = chords[bar % 4]
        b = 4 * bar
        r = pitch(root, 2)
        power = [r + 12, r + 19, r + 24]
        breakdown = 20 <= bar < 24
        for i in range(8):
            accent = i in (0, 3, 6)
            if not breakdown or i in (0, 3, 6):
                s.chord(gtr, b + i * 0.5, 0.42, power, 100 if accent else 82)
            s.note(bass, b + i * 0.5, 0.45, r, 100 if accent else 84)
        if bar >= 4 and not breakdown:
            s.chord(gtr2, b, 2, [r + 24, r + 31], 76)
            s.chord(gtr2, b + 2, 2, [r + 24, r + 31], 70)
        # Drums: kick on 1 and 3 with a push before 3, snare on 2 and 4, eighth hats.
        for k in (0, 1.5, 2, 2.75) if not breakdown else (0, 1.5, 3):
            s.hit(b + k, KICK, 110)
        for k in (1, 3):
            s.hit(b + k, SNARE, 112 if not breakdown else 96)
        for i in range(8):
            s.hit(b + i * 0.5, OPEN_HAT if (i == 7 and bar % 2) else CLOSED_HAT, 70 + (16 if i % 2 == 0 else 0))
        if bar % 4 == 0:
            s.hit(b, CRASH, 104)
        if 8 <= bar < 16:
            for start, length, name, octave in tune[bar % 4]:
                s.note(lead, b + start, length, pitch(name, octave), 100)
        elif bar >= 4:
            s.chord(brass, b + 3.5, 0.4, [r + 24, r + 27 if root == "E" else r + 28, r + 31], 96)
            if bar % 2:
                s.chord(brass, b + 1.5, 0.3, [r + 24, r + 31], 84)
        if breakdown:
            s.note(lead, b, 4, r + 24, 70)
        if bar in (7, 15, 19):
            drum_fill(s, bar)
        if bar == 23:
            for i in range(8):
                s.hit(b + 2 + i * 0.25, SNARE, 70 + 5 * i)
    return s


def chase():
    """On the road: a sixteenth synth bass, four on the floor, staccato strings, brass hits and a
    saw lead that rises in the second half."""
    s = Song(150, 24)
    bass = s.channel(0, SYNTH_BASS, 100, 64, 10)
    strings = s.channel(1, SYNTH_STRINGS, 84, 46, 50)
    brass = s.channel(2, BRASS, 92, 82, 50)
    lead = s.channel(3, SAW_LEAD, 78, 60, 60)
    timp = s.channel(4, TIMPANI, 96, 64, 40)
    s.channel(DRUMS, 0, 100, 64, 30)
    chords = [("A", True), ("F", False), ("G", False), ("E", False)]
    tune = [
        [(0, 0.5, "E", 5), (0.5, 0.5, "A", 5), (1, 1, "C", 6), (2, 0.5, "B", 5), (2.5, 0.5, "A", 5), (3, 1, "E", 5)],
        [(0, 1.5, "F", 5), (1.5, 0.5, "A", 5), (2, 2, "C", 6)],
        [(0, 0.5, "D", 6), (0.5, 0.5, "C", 6), (1, 1, "B", 5), (2, 1, "G", 5), (3, 1, "D", 6)],
        [(0, 2, "E", 6), (2, 1, "G#", 5), (3, 1, "B", 5)],
    ]
    for bar in range(24):
        root, minor = chords[bar % 4]
        b = 4 * bar
        keys = triad(root, 4, minor)
        r = pitch(root, 1)
        for i in range(16):
            octave = 12 if i % 4 == 2 else 0
            s.note(bass, b + i * 0.25, 0.22, r + octave, 104 if i % 4 == 0 else 84)
        for i in (0, 0.75, 1.5, 2.5, 3, 3.5):
            s.chord(strings, b + i, 0.2, keys, 86 if i in (0, 1.5, 3) else 70)
        for k in range(4):
            s.hit(b + k, KICK, 112)
        for k in (1, 3):
            s.hit(b + k, CLAP if bar >= 8 else SNARE, 100)
        for i in range(16):
            s.hit(b + i * 0.25, CLOSED_HAT, 60 + (20 if i % 2 == 0 else 0))
        if bar % 4 == 0:
            s.hit(b, CRASH, 100)
            s.note(timp, b, 1, r + 24, 110)
        if bar % 4 == 3:
            s.chord(brass, b + 2.5, 0.5, [k + 12 for k in keys], 100)
            s.chord(brass, b + 3.5, 0.5, [k + 12 for k in keys], 110)
        if bar >= 8:
            for start, length, name, octave in tune[bar % 4]:
                up = 12 if bar >= 16 else 0
                s.note(lead, b + start, length, pitch(name, octave) + up - 12, 96)
        if bar in (7, 15, 23):
            drum_fill(s, bar, velocity=110)
    return s


SONGS = {"music_menu": menu, "music_fight": fight, "music_chase": chase}


# --- render, loop, encode ---------------------------------------------------------------------


def render(song, folder, name):
    mid = os.path.join(folder, name + ".mid")
    wav = os.path.join(folder, name + "_render.wav")
    song.midi(3).save(mid)
    subprocess.run(["fluidsynth", "-ni", "-q", "-o", "synth.chorus.active=0", "-g", "0.6", "-r", str(RATE),
                    "-F", wav, SOUNDFONT, mid], check=True, stdout=subprocess.DEVNULL)
    with wave.open(wav) as w:
        if w.getframerate() != RATE or w.getnchannels() != 2 or w.getsampwidth() != 2:
            raise RuntimeError(f"{wav}: expected 16-bit stereo at {RATE} Hz")
        return numpy.frombuffer(w.readframes(w.getnframes()), dtype=numpy.int16).reshape(-1, 2).astype(numpy.float64)


def seamless(samples, n):
    """The second of three turns of n samples, its start faded in from what followed its end."""
    if len(samples) < 3 * n:
        raise RuntimeError("the render is shorter than three turns")
    loop = samples[n : 2 * n].copy()
    after = samples[2 * n : 2 * n + SEAM]
    fade = numpy.linspace(0.0, 1.0, SEAM, endpoint=False)[:, None]
    loop[:SEAM] = after * (1 - fade) + loop[:SEAM] * fade
    return loop


def loudness(x):
    """Peak and loudest 50 ms RMS of a signal in -1..1 (both channels)."""
    mono = numpy.abs(x).max(axis=1)
    win = int(0.05 * RATE)
    power = numpy.convolve((x ** 2).mean(axis=1), numpy.ones(win) / win, mode="valid")
    return mono.max(), float(numpy.sqrt(power.max()))


def seam_jump(x):
    """The step from the last sample to the first, against the median step inside the loop."""
    steps = numpy.abs(numpy.diff(x, axis=0)).max(axis=1)
    return float(numpy.abs(x[0] - x[-1]).max()), float(numpy.median(steps))


def encode(x, folder, name):
    wav = os.path.join(folder, name + ".wav")
    with wave.open(wav, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(numpy.round(x * 32767).clip(-32768, 32767).astype("<i2").tobytes())
    out = os.path.join(OUT, name + ".ogg")
    # A fixed stream serial number: the same file on every run.
    subprocess.run(["oggenc", "-Q", "-q", "1", "--serial", "1", "-o", out, wav], check=True)
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--keep", help="a folder to leave the MIDI and WAV files in")
    args = parser.parse_args()
    folder = args.keep or tempfile.mkdtemp(prefix="ironshift-music-")
    os.makedirs(folder, exist_ok=True)
    for name, compose in SONGS.items():
        song = compose()
        n = song.loop_samples()
        loop = seamless(render(song, folder, name), n) / 32768.0
        loop *= PEAK / numpy.abs(loop).max()
        peak, rms = loudness(loop)
        jump, step = seam_jump(loop)
        out = encode(loop, folder, name)
        print(f"{name:12s} {n / RATE:5.1f} s  peak {peak:.2f}  loudest 50 ms rms {rms:.3f}  "
              f"seam step {jump:.4f} (median step {step:.4f})  {os.path.getsize(out) // 1024} KB")
        if jump > 20 * step + 0.01:
            print(f"{name}: the loop's seam jumps", file=sys.stderr)
            return 1
    if not args.keep:
        for f in os.listdir(folder):
            os.remove(os.path.join(folder, f))
        os.rmdir(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
