# N objects, each following its own closed loop of four waypoints (a square of side 16 centred
# on its cell of a grid 24 apart), as bench/follower_bench.cpp builds them for our engine.
# Run: godot3-server --path bench/peer -s res://bench.gd --fixed-fps 60 --disable-render-loop --n=1000 --mode=follow
# (or the release runtime, godot3-runner, the same way under xvfb-run).
# Modes: follow (the scripted follower), empty (an empty per-frame call), none (no objects).
# Prints one line: PEER build=debug|release mode=... n=... frames=... usec=... after 30 frames of
# warm-up.
extends SceneTree

var n = 1000
var mode = "follow"
var frames = 1000
var warm = 30
var frame = 0
var t0 = 0

func _init():
	for a in OS.get_cmdline_args():
		if a.begins_with("--n="):
			n = int(a.substr(4))
		elif a.begins_with("--mode="):
			mode = a.substr(7)
		elif a.begins_with("--frames="):
			frames = int(a.substr(9))
	if mode == "none":
		n = 0
	var follower = load("res://follower.gd")
	var empty = load("res://empty.gd")
	var side = int(ceil(sqrt(n)))
	var corners = [Vector2(-8, -8), Vector2(-8, 8), Vector2(8, 8), Vector2(8, -8)]
	for i in range(n):
		var x = (i % side - side / 2) * 24.0
		var z = (i / side - side / 2) * 24.0
		var f = Spatial.new()
		if mode == "empty":
			f.set_script(empty)
		else:
			var path = Spatial.new()
			root.add_child(path)
			var nodes = []
			for c in corners:
				var node = Spatial.new()
				node.translation = Vector3(x + c.x, 0, z + c.y)
				path.add_child(node)
				nodes.append(node)
			f.set_script(follower)
			var points = PoolVector3Array()
			for node in nodes:
				points.append(node.translation)
			f.points = points
		f.translation = Vector3(x - 8, 0, z)
		root.add_child(f)

func _idle(delta):
	frame += 1
	if frame == warm:
		t0 = OS.get_ticks_usec()
	elif frame == warm + frames:
		var usec = OS.get_ticks_usec() - t0
		var build = "debug" if OS.is_debug_build() else "release"
		print("PEER build=%s mode=%s n=%d frames=%d usec=%d" % [build, mode, n, frames, usec])
		quit()
	return false
