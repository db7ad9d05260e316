# The plots of docs/perf/, from the data bench/figures.py writes (run from the repository root).
set terminal pngcairo size 900,560 font "DejaVu Sans,11"
set grid
set key top left
set datafile missing "NaN"

set output "docs/perf/scale.png"
set title "Frame cost against objects in one generated scene"
set xlabel "objects in the scene"
set ylabel "ms per frame"
set logscale xy
set format x "%.0f"
set xrange [7:14000]
plot "docs/perf/scale.dat" using 1:2 with linespoints lw 2 pt 7 title "path followers (AgentTraffic)", \
     "" using 1:3 with linespoints lw 2 pt 5 title "melee robots (whole prefab)", \
     "" using 1:($1*0.0002) with lines dt 2 lc rgb "#888888" title "linear: 0.2 us per object"

unset logscale
set xrange [*:*]
unset format
set output "docs/perf/peer.png"
set title "Per follower per frame: the peer engine against ours (same workload, same run)"
set xlabel "followers"
set ylabel "ns per follower per frame"
set logscale y
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set boxwidth 0.9
set yrange [1:*]
set key top left
plot "docs/perf/peer.dat" using 2:xtic(1) title "peer, release runtime (scripted)" lc rgb "#c0504d", \
     "" using 3 title "peer, server build (debug checks)" lc rgb "#e6a19e", \
     "" using 4 title "ours (AgentTraffic)" lc rgb "#4f81bd", \
     "" using ($0):($2*1.3):(sprintf("ours %.0fx faster", $5)) with labels notitle

unset style
set style data linespoints
set output "docs/perf/melee.png"
set title "Cost per melee robot per frame against the robots in one scene"
set xlabel "melee robots in the scene"
set ylabel "us per robot per frame"
unset logscale
set logscale x
set format x "%.0f"
set xrange [7:14000]
set yrange [0:*]
set offsets 0, 0, 1, 0
set key top left
plot "docs/perf/melee.dat" using 1:2 with linespoints lw 2 pt 7 title "melee robot (whole prefab)", \
     4 with lines dt 2 lc rgb "#c0504d" title "target: 4 us each"

unset logscale
unset offsets
set xrange [*:*]
set yrange [0:*]
unset format
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set boxwidth 0.9
set xtics rotate by -30
set output "docs/perf/levels.png"
set title "Simulated frame per level, played by its walkthrough (headless)"
set xlabel ""
set ylabel "ms per frame"
set key top left
plot "docs/perf/levels.dat" using 2:xtic(1) title "median" lc rgb "#4f81bd", \
     "" using 3 title "99th percentile" lc rgb "#c0504d"

set output "docs/perf/allocations.png"
set title "Heap allocations per frame, per level, played by its walkthrough"
set ylabel "allocations per frame"
plot "docs/perf/levels.dat" using 4:xtic(1) title "allocations per frame" lc rgb "#9bbb59"
