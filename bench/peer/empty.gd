# An empty per-frame call: the engine's cost of reaching a script each frame.
extends Spatial

func _process(delta):
	pass
