#!/usr/bin/env python3
"""Turns the raw output of bench/run.sh into docs/perf/figures.md and the data of the plots.

    python3 bench/figures.py docs/perf/raw docs/perf
"""
import json
import os
import re
import statistics
import sys

raw, out = sys.argv[1], sys.argv[2]


def runs(name):
    """Median aggregate of each benchmark of raw/NAME.json: {benchmark name: entry}."""
    path = os.path.join(raw, name + ".json")
    if not os.path.exists(path):
        return {}
    data = json.load(open(path))
    med, single = {}, {}
    for b in data.get("benchmarks", []):
        if b.get("error_occurred"):
            continue
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") == "median":
            med[b["run_name"]] = b
        elif b.get("run_type") == "iteration":
            single.setdefault(b["run_name"], b)
    for k, v in single.items():
        med.setdefault(k, v)
    return med


def ns(entry, key="real_time"):
    """The entry's time in nanoseconds."""
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[entry["time_unit"]]
    return entry[key] * scale


def find(table, pattern):
    for k, v in table.items():
        if re.search(pattern, k):
            return v
    return None


lines = []
say = lines.append
load = open(os.path.join(raw, "load.txt")).read().strip().replace("\n", "; ")
say("# Performance figures")
say("")
say(f"One run of `bash bench/run.sh` (medians of the repetitions; {load}).")
say("")

# --- 1. engine overhead ------------------------------------------------------------------------
frame = runs("frame")
follower = runs("follower")
say("## Engine overhead (target 1)")
say("")
say("| what | per item | target |")
say("|---|---|---|")
ours_empty = {}
for n in (1000, 10000):
    e = find(frame, rf"BM_FrameWithEmptyBehaviours/{n}$")
    if e:
        ours_empty[n] = ns(e) / n
        say(f"| empty per-frame step, {n:,} behaviours | {ours_empty[n]:.1f} ns | 5 ns |")
ours_follow = {}
for n in (1000, 10000):
    e = find(follower, rf"BM_EngineFollowers/{n}/")
    if e:
        ours_follow[n] = ns(e) / n
        say(f"| AgentTraffic follower in whole frames, {n:,} followers | {ours_follow[n]:.1f} ns | 20 ns |")
plain = {}
for n in (1000, 10000):
    e = find(follower, rf"BM_PlainLoopFollowers/{n}/")
    if e:
        plain[n] = ns(e) / n
        say(f"| the same math as a plain C++ loop, {n:,} | {plain[n]:.1f} ns | (floor) |")
for n in (1000, 10000):
    if n in ours_follow and n in plain:
        say(f"| the follower in whole frames against the plain loop, {n:,} | {ours_follow[n] / plain[n]:.2f} times | 1.3 |")
for n in (1000, 10000):
    e = find(follower, rf"BM_PlainLoopFollowersExactTurn/{n}/")
    if e:
        say(f"| plain loop turning by the exact look rotation and slerp (not in the game), {n:,} | {ns(e) / n:.1f} ns | |")
seq = find(frame, r"BM_StartAndFinishSequence")
if seq:
    say(f"| start a timed sequence and finish it a frame later | {ns(seq):.0f} ns | |")
say("")

# --- 2. the peer -------------------------------------------------------------------------------
# The peer in two builds: Debian's release runtime and its headless server, which carries the
# editor and the debug checks (a line without a build is the server's).
peer_runs = {}  # (build, mode, n): ns per frame, one a repetition, in order
for line in open(os.path.join(raw, "peer.txt")):
    m = re.match(r"PEER (?:build=(\w+) )?mode=(\w+) n=(\d+) frames=(\d+) usec=(\d+)", line)
    if m and int(m.group(4)) > 0:
        key = (m.group(1) or "debug", m.group(2), int(m.group(3)))
        peer_runs.setdefault(key, []).append(int(m.group(5)) * 1000 / int(m.group(4)))
peer = {k: statistics.median(v) for k, v in peer_runs.items()}
builds = [b for b in ("release", "debug") if any(k[0] == b for k in peer)]
# Ours, run just before the peer in each repetition.
side = {}  # n: ns per frame, one a repetition, in order
rep = 1
while os.path.exists(os.path.join(raw, f"side-{rep}.json")):
    for b in json.load(open(os.path.join(raw, f"side-{rep}.json"))).get("benchmarks", []):
        m = re.match(r"BM_EngineFollowers/(\d+)/", b["name"])
        if m and b.get("run_type") == "iteration" and not b.get("error_occurred"):
            side.setdefault(int(m.group(1)), []).append(ns(b))
    rep += 1
say("## Side by side with the peer engine (target 2)")
say("")
say("The same workload in both: N objects, each following its own closed loop of four waypoints at")
say("a fixed 1/60 s for 1,000 frames (bench/peer/ for the peer, bench/follower_bench.cpp for ours).")
say("The peer's follower keeps its place and its turn (a quaternion) in the script, the loop's")
say("corners copied once, and writes its transform once a frame. Each repetition runs ours and then")
say("the peer in both builds, with the render loop off; the ratio is the median of the repetitions'")
say("ratios. The release runtime is the fair peer.")
say("")
say("| peer build | N | peer frame | ours frame | peer per follower | ours per follower | ours faster by | target |")
say("|---|---|---|---|---|---|---|---|")
peer_rows = {}  # n: {build: (peer ns per follower, ours ns per follower, ratio)}
names = {"release": "release runtime", "debug": "server (debug)"}
for b in builds:
    for n in (1000, 10000):
        pairs = list(zip(peer_runs.get((b, "follow", n), []), side.get(n, [])))
        if pairs:
            pf = statistics.median(p for p, _ in pairs)
            of = statistics.median(o for _, o in pairs)
            ratio = statistics.median(p / o for p, o in pairs)
            peer_rows.setdefault(n, {})[b] = (pf / n, of / n, ratio)
            say(f"| {names[b]} | {n:,} | {pf / 1e6:.2f} ms | {of / 1e6:.3f} ms | {pf / n:.0f} ns | {of / n:.0f} ns | "
                f"{ratio:.1f}x | {'25x' if b == 'release' else ''} |")
say("")
for b in builds:
    for n in (1000, 10000):
        if (b, "empty", n) in peer:
            base = peer.get((b, "none", 0), 0)
            say(f"- Peer ({names[b]}), empty per-frame call, {n:,} objects: {(peer[(b, 'empty', n)] - base) / n:.0f} ns "
                f"per call (ours: {ours_empty.get(n, float('nan')):.1f} ns).")
    if (b, "none", 0) in peer:
        say(f"- Peer ({names[b]}) frame with no objects: {peer[(b, 'none', 0)] / 1e3:.1f} us.")
# What the debug build costs: its time against the release runtime's, a repetition each in turn.
for mode in ("follow", "empty"):
    for n in (1000, 10000):
        pairs = list(zip(peer_runs.get(("debug", mode, n), []), peer_runs.get(("release", mode, n), [])))
        if pairs:
            what = "the follower" if mode == "follow" else "an empty per-frame call"
            say(f"- The debug server against the release runtime, {what}, {n:,} objects: "
                f"{statistics.median(d / r for d, r in pairs):.2f} times as long (median of {len(pairs)}, "
                f"{min(d / r for d, r in pairs):.2f} to {max(d / r for d, r in pairs):.2f}).")
for n in (1000, 10000):
    if n in plain and "release" in peer_rows.get(n, {}):
        say(f"- The peer's release runtime against the plain loop of the same math, {n:,}: "
            f"{peer_rows[n]['release'][0] / plain[n]:.1f} times: the most any engine's follower could reach.")
say("")
with open(os.path.join(out, "peer.dat"), "w") as f:
    f.write("# N peer_release_ns peer_debug_ns ours_ns ratio_to_release\n")
    for n, row in sorted(peer_rows.items()):
        r, d = row.get("release"), row.get("debug")
        o = (r or d)[1]
        f.write(f"{n} {r[0] if r else 'NaN'} {d[0] if d else 'NaN'} {o:.2f} {r[2] if r else float('nan'):.1f}\n")

# --- 3, 5, 6, 7: whole scenes ------------------------------------------------------------------
scenes = runs("scenes")
rows = {}
for k, v in scenes.items():
    m = re.match(r"BM_Scene(\w+)/(\d+):(?:scenes/)?([^/]+)", k)
    if m:
        rows.setdefault((int(m.group(2)), m.group(3)), {})[m.group(1)] = v
say("## Whole scenes, headless, played by their walkthroughs")
say("")
say("Each level plays its walkthrough (tools/levels/walkthroughs/) as the headless game does; its frames")
say("are timed from the walkthrough's first event (2 s at the earliest; a chase's briefing waits for")
say("its first tap) to its last, ten seconds at least. Allocations are every operator new in a timed")
say("frame; frames allocating counts the frames with at least one.")
say("")
say("| scene | frames timed | median frame | p99 frame | allocations per frame | frames allocating | load | render CPU | render CPU, no-op driver | draw calls | fps drawn |")
say("|---|---|---|---|---|---|---|---|---|---|---|")
submits = {}
for f in sorted(os.listdir(raw)):
    if f.startswith("submit-") and f.endswith(".json"):
        submits.update(runs(f[:-5]))
for k, v in submits.items():
    m = re.match(r"BM_SceneSubmit/(\d+):(?:scenes/)?([^/]+)", k)
    if m and (int(m.group(1)), m.group(2)) in rows:
        rows[(int(m.group(1)), m.group(2))]["Noop"] = v
heaviest = None
for (i, file), r in sorted(rows.items()):
    fr, ld, sub, dr = r.get("Frame"), r.get("Load"), r.get("Submit"), r.get("Drawn")
    cells = [f"{i} {file}"]
    cells.append(f"{fr['frames']:.0f} from {fr.get('from_s', 2):.2f} s" if fr and 'frames' in fr else "")
    cells.append(f"{fr['median_ms']:.3f} ms" if fr else "")
    cells.append(f"{fr['p99_ms']:.3f} ms" if fr else "")
    cells.append(f"{fr['allocs_per_frame']:.3f}" if fr else "")
    cells.append(f"{fr['allocating_frames']:.0f}" if fr and 'allocating_frames' in fr else "")
    cells.append(f"{ns(ld) / 1e6:.1f} ms" if ld else "")
    cells.append(f"{ns(sub, 'cpu_time') / 1e6:.2f} ms" if sub else "")
    cells.append(f"{ns(r['Noop'], 'cpu_time') / 1e6:.2f} ms" if "Noop" in r else "")
    cells.append(f"{sub['draw_calls']:.0f}" if sub else "")
    cells.append(f"{1e9 / ns(dr):.1f}" if dr else "")
    say("| " + " | ".join(cells) + " |")
    if fr and i >= 2 and (heaviest is None or fr["median_ms"] > heaviest[2]["Frame"]["median_ms"]):
        heaviest = (i, file, r)
say("")
with open(os.path.join(out, "levels.dat"), "w") as f:
    f.write("# scene median_ms p99_ms allocations_per_frame\n")
    for (i, file), r in sorted(rows.items()):
        fr = r.get("Frame")
        if fr and i >= 2:
            f.write(f"{file.replace('.json', '')} {fr['median_ms']:.4f} {fr['p99_ms']:.4f} {fr['allocs_per_frame']:.4f}\n")
clear = find(runs("render"), r"BM_ClearOnlyFrame")
if heaviest:
    i, file, r = heaviest
    fr, ld, sub, dr = r.get("Frame"), r.get("Load"), r.get("Submit"), r.get("Drawn")
    say(f"Heaviest scene by simulated frame: {i} ({file}).")
    say("")
    say("| target | figure | limit |")
    say("|---|---|---|")
    say(f"| 3. median simulated frame | {fr['median_ms']:.3f} ms | 0.2 ms |")
    say(f"| 3. 99th percentile frame | {fr['p99_ms']:.3f} ms | 0.5 ms |")
    say(f"| 5. heap allocations per frame, played | {fr['allocs_per_frame']:.3f} | 0 |")
    if ld:
        say(f"| 6. load of this scene | {ns(ld) / 1e6:.1f} ms | 30 ms |")
    largest = max(((ns(r2['Load']), f2) for (i2, f2), r2 in rows.items() if 'Load' in r2 and i2 >= 2), default=None)
    if largest:
        say(f"| 6. slowest load ({largest[1]}) | {largest[0] / 1e6:.1f} ms | 30 ms |")
    if "Noop" in r:
        say(f"| 7. CPU time to build and submit a frame (Mesa's no-op driver: our renderer and the GL front end) | {ns(r['Noop'], 'cpu_time') / 1e6:.2f} ms | 1 ms |")
    if sub:
        say(f"| 7. the same on llvmpipe, which also transforms the vertices in the calling thread | {ns(sub, 'cpu_time') / 1e6:.2f} ms | |")
        say(f"| 7. draw calls | {sub['draw_calls']:.0f} | 300 |")
    if dr:
        say(f"| 7. frames per second drawn offscreen, 1280x720 | {1e9 / ns(dr):.1f} | |")
    if clear:
        say(f"| 7. clear-only frame, the software renderer's ceiling | {1e9 / ns(clear):.0f} fps | |")
    say("")

# --- 6. start-up -------------------------------------------------------------------------------
starts = {}
for line in open(os.path.join(raw, "startup.txt")):
    parts = line.split()
    if len(parts) == 4:
        t0, t1, t2 = map(float, parts[1:])
        starts.setdefault(parts[0], []).append(((t1 - t0) * 1000, (t2 - t0) * 1000))
if starts:
    say("## Start-up (target 4)")
    say("")
    say("Wall time from the exec to the first frame drawn of the splash and of the menu (offscreen on")
    say("llvmpipe, windowed, real time; the splash shows for a fixed 0.5 s), in turn with the font's atlas")
    say("baked ahead (content/fonts/DejaVuSans.atlas) and without it (the game bakes it at start).")
    say("")
    say("| font atlas | runs | splash's first frame | menu's first frame | beyond the splash's 0.5 s |")
    say("|---|---|---|---|---|")
    for kind, label in (("baked", "baked ahead"), ("unbaked", "baked at start")):
        v = starts.get(kind)
        if not v:
            continue
        sp = statistics.median(a for a, _ in v)
        mn = statistics.median(b for _, b in v)
        say(f"| {label} | {len(v)} | {sp:.0f} ms | {mn:.0f} ms ({min(b for _, b in v):.0f} to {max(b for _, b in v):.0f}) | {mn - 500:.0f} ms |")
    say("")

# --- 2. instructions a frame while playing -----------------------------------------------------
ins = {}
path = os.path.join(raw, "instructions.txt")
if os.path.exists(path):
    for line in open(path):
        parts = line.split()
        if len(parts) >= 6:
            kv = dict(p.split("=") for p in parts[2:])
            ins[(parts[0], parts[1])] = kv
if ins:
    say("## Instructions a frame while playing (target 2, callgrind)")
    say("")
    say("The game's own thread, headless, over a window of a level's walkthrough (bench/instructions.sh):")
    say("the difference of two runs stopped at the window's ends, divided by its frames. The older build")
    say("plays its own content and walkthrough.")
    say("")
    say("| level, window | this build | older build | ratio | trigger pass | its share |")
    say("|---|---|---|---|---|---|")
    for walk in sorted({w for _, w in ins}, reverse=True):
        o, b = ins.get(("ours", walk)), ins.get(("base", walk))
        if not o:
            continue
        fo = int(o["frame"])
        cells = [f"{walk}, {o['from']} to {o['to']} s", f"{fo:,}"]
        cells.append(f"{int(b['frame']):,}" if b else "")
        cells.append(f"{100 * fo / int(b['frame']):.1f}% (target 45%)" if b else "")
        cells.append(f"{int(o['triggers']):,}")
        cells.append(f"{100 * int(o['triggers']) / fo:.1f}% (target 20%)" if fo else "")
        say("| " + " | ".join(cells) + " |")
    say("")

# --- 4. scale ----------------------------------------------------------------------------------
scale = runs("scale")
say("## Scale (target 4)")
say("")
say("| objects | bare followers | melee robots | per melee robot |")
say("|---|---|---|---|")
series = {"Bare": {}, "Melee": {}}
for k, v in scale.items():
    m = re.match(r"BM_FrameWith(BareFollowers|MeleeEnemies)/(\d+)$", k)
    if m:
        series["Bare" if m.group(1) == "BareFollowers" else "Melee"][int(m.group(2))] = ns(v) / 1e6
counts = sorted(set(series["Bare"]) | set(series["Melee"]))
for n in counts:
    b, m = series["Bare"].get(n), series["Melee"].get(n)
    per = "" if m is None else f"{m * 1e3 / n:.2f} us"
    say(f"| {n:,} | {'' if b is None else f'{b:.3f} ms'} | {'' if m is None else f'{m:.3f} ms'} | {per} |")
say("")


def slope(points):
    pts = [(n, t) for n, t in points.items() if n in (10, 100, 1000)]
    if len(pts) < 2:
        return None
    mx = sum(n for n, _ in pts) / len(pts)
    my = sum(t for _, t in pts) / len(pts)
    return sum((n - mx) * (t - my) for n, t in pts) / sum((n - mx) ** 2 for n, _ in pts)


for key, label in (("Bare", "follower"), ("Melee", "melee robot")):
    s = slope(series[key])
    if s is not None:
        say(f"- Slope over 10, 100, 1,000: {s * 1e6:.0f} ns per {label} per frame.")
melee = series["Melee"]
if 1000 in melee and 10000 in melee:
    say(f"- Per melee robot at 10,000 against 1,000: {(melee[10000] / 10000) / (melee[1000] / 1000):.2f} times "
        f"(linear: 1; target 4 us each at 10,000).")
mixed = find(scale, r"BM_FrameWithFollowersAndMelee/1000/200")
if mixed:
    say(f"- 1,000 followers and 200 melee robots in one scene: {ns(mixed) / 1e6:.2f} ms per frame (target 2 ms).")
say("")
with open(os.path.join(out, "scale.dat"), "w") as f:
    f.write("# objects followers_ms melee_ms\n")
    for n in counts:
        b, m = series["Bare"].get(n), series["Melee"].get(n)
        f.write(f"{n} {b if b is not None else 'NaN'} {m if m is not None else 'NaN'}\n")

with open(os.path.join(out, "melee.dat"), "w") as f:
    f.write("# robots us_per_robot_per_frame\n")
    for n in sorted(melee):
        f.write(f"{n} {melee[n] * 1e3 / n:.3f}\n")

open(os.path.join(out, "figures.md"), "w").write("\n".join(lines) + "\n")
print("\n".join(lines))
