# The waypoint follower: heads for its node, turns smoothly toward it, and takes the next node
# once within reach (squared distance), as the game's AgentTraffic does.
extends Spatial

var nodes = []
var node_id = 0
var speed = 5.0
var rot_speed = 10.0
var reach = 1.0

func _process(delta):
	var pos = global_transform.origin
	var v = nodes[node_id].global_transform.origin - pos
	if v.length_squared() <= reach:
		node_id += 1
		if node_id >= nodes.size():
			node_id = 0
		return
	var d = v.normalized()
	global_translate(d * speed * delta)
	var goal = Transform().looking_at(d, Vector3.UP).basis.get_rotation_quat()
	var current = transform.basis.get_rotation_quat()
	transform.basis = Basis(current.slerp(goal, min(rot_speed * delta, 1.0)))
