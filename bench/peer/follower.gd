# The waypoint follower as this engine is best written for it: heads for its node, turns
# smoothly toward it, and takes the next node once within reach (squared distance), as the
# game's AgentTraffic does. The loop's corners are copied once (they never move); the place and
# the turn are kept here, the turn as a quaternion, and written to the transform once a frame.
extends Spatial

var points := PoolVector3Array()
var node_id := 0
var speed := 5.0
var rot_speed := 10.0
var reach := 1.0
var pos := Vector3()
var rot := Quat()

func _ready() -> void:
	pos = translation
	rot = transform.basis.get_rotation_quat()

func _process(delta: float) -> void:
	var v: Vector3 = points[node_id] - pos
	if v.length_squared() <= reach:
		node_id += 1
		if node_id >= points.size():
			node_id = 0
		return
	var d: Vector3 = v.normalized()
	pos += d * (speed * delta)
	# Facing -Z along d: a turn about the up axis (the loop is level), as a quaternion.
	var goal := Quat(Vector3.UP, atan2(-d.x, -d.z))
	rot = rot.slerp(goal, min(rot_speed * delta, 1.0))
	transform = Transform(Basis(rot), pos)
