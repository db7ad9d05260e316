"""Preview pictures of the models and the luminance of the heroes, the enemies and the ground
as the game lights them (runs inside Blender, Workbench renderer, no display needed)."""

import math
import os
import tempfile

import bpy
from mathutils import Vector

import kit

# The levels' light: the sun's Euler angles, its colour, and the ambient (level 2).
SUN_EULER = (50, -35, 0)
SUN_COLOUR = "#FFF4E0"
AMBIENT = "#5F6B7A"
ASPHALT = "#3B4048"


def linear(c):
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def luminance(rgb):
    """Relative luminance of an sRGB colour (0..1 components)."""
    r, g, b = (linear(c) for c in rgb[:3])
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def lit(rgb, normal):
    """The game's shading of a face of sRGB colour `rgb` with game-space `normal`, in sunlight
    without shadow: base * (ambient * (0.85 + 0.15 n.y) + sun * max(n.l, 0)), as sRGB."""
    sun_dir = kit.rotation(SUN_EULER) @ Vector((0, 0, 1))  # the way the light travels
    ndl = max(0.0, -normal.dot(sun_dir.to_3d()))
    sky = 0.85 + 0.15 * normal.y
    amb = kit.colour(AMBIENT)
    sun = kit.colour(SUN_COLOUR)
    out = []
    for i in range(3):
        base = rgb[i] ** 2.2  # the shader's own approximation
        c = base * ((amb[i] ** 2.2) * sky + (sun[i] ** 2.2) * ndl)
        out.append(min(1.0, c) ** (1 / 2.2))
    return out


def ground_luminance(hex_colour=ASPHALT):
    return luminance(lit(kit.colour(hex_colour), Vector((0, 1, 0))))


def _camera(objects, direction_game, size_px, ortho_margin=1.08):
    """An orthographic camera looking at the objects from `direction_game` (game axes)."""
    scene = bpy.context.scene
    bpy.context.view_layer.update()  # the parts' world matrices, before they are read
    points = []
    for o in objects.values():
        if o.type == "MESH":
            points += [o.matrix_world @ v.co for v in o.data.vertices]
    lo = Vector([min(p[i] for p in points) for i in range(3)])
    hi = Vector([max(p[i] for p in points) for i in range(3)])
    centre = (lo + hi) / 2
    d = (kit.GAME_TO_BLENDER.to_3x3() @ Vector(direction_game)).normalized()
    cam_data = bpy.data.cameras.new("Preview")
    cam_data.type = "ORTHO"
    cam = bpy.data.objects.new("Preview", cam_data)
    scene.collection.objects.link(cam)
    radius = (hi - lo).length
    cam.location = centre + d * radius * 2
    cam.rotation_euler = (-d).to_track_quat("-Z", "Y").to_euler()
    cam_data.clip_end = radius * 6
    right = cam.rotation_euler.to_matrix() @ Vector((1, 0, 0))
    up = cam.rotation_euler.to_matrix() @ Vector((0, 1, 0))
    extent = max(max(abs((p - centre).dot(right)) for p in points), max(abs((p - centre).dot(up)) for p in points))
    cam_data.ortho_scale = 2 * extent * ortho_margin
    scene.camera = cam
    scene.render.resolution_x = scene.render.resolution_y = size_px
    return cam


def _workbench(flat, background=None):
    scene = bpy.context.scene
    scene.render.engine = "BLENDER_WORKBENCH"
    scene.display.shading.light = "FLAT" if flat else "STUDIO"
    scene.display.shading.color_type = "VERTEX"
    scene.display.shading.show_object_outline = False
    scene.display.shading.show_cavity = False
    scene.display.shading.show_specular_highlight = False
    scene.view_settings.view_transform = "Standard"
    scene.view_settings.look = "None"
    scene.render.film_transparent = background is None
    if background:
        world = bpy.data.worlds.new("Back")
        world.color = [linear(c) for c in kit.colour(background)[:3]]
        scene.world = world
    scene.display.render_aa = "8"
    scene.render.dither_intensity = 0  # no noise: the pictures stay small
    scene.render.image_settings.file_format = "PNG"
    scene.render.image_settings.color_depth = "8"
    scene.render.image_settings.compression = 100


def _pictures(objects, path, views, size_px, background):
    """Renders one picture per view (a direction in the game's axes and a function that poses
    the model first, or None) and writes them side by side."""
    import numpy

    _workbench(flat=False, background=background)
    scene = bpy.context.scene
    scene.render.image_settings.color_mode = "RGB"
    pictures = []
    with tempfile.TemporaryDirectory() as tmp:
        for i, (direction, pose) in enumerate(views):
            if pose:
                pose()
            cam = _camera(objects, direction, size_px)
            scene.render.filepath = os.path.join(tmp, f"view{i}.png")
            bpy.ops.render.render(write_still=True)
            bpy.data.objects.remove(cam)
            img = bpy.data.images.load(scene.render.filepath)
            pictures.append(numpy.array(img.pixels[:]).reshape(size_px, size_px, 4))
            bpy.data.images.remove(img)
    row = numpy.concatenate(pictures, axis=1)
    out = bpy.data.images.new("preview", width=len(views) * size_px, height=size_px)
    out.pixels = row.ravel()
    out.save_render(path, scene=scene)
    bpy.data.images.remove(out)


FRONT_RIGHT = (1.1, 0.75, 1.5)
BEHIND_LEFT = (-0.9, 0.7, -1.5)


def render_preview(objects, path, size_px=256, background=ASPHALT):
    """A shaded picture of the model on the asphalt colour: from the front and its right, and
    from behind and its left (the way the game's camera sees a hero), side by side."""
    _pictures(objects, path, [(FRONT_RIGHT, None), (BEHIND_LEFT, None)], size_px, background)


def sample(keys, t):
    """A clip track's value at time t: linear between keys, held before the first and after the last."""
    if t <= keys[0][0]:
        return keys[0][1:]
    for a, b in zip(keys, keys[1:]):
        if a[0] <= t <= b[0]:
            f = 0 if b[0] == a[0] else (t - a[0]) / (b[0] - a[0])
            return [x + (y - x) * f for x, y in zip(a[1:], b[1:])]
    return keys[-1][1:]


def render_clip(objects, path, clip, times, direction=FRONT_RIGHT, size_px=256, background=ASPHALT):
    """Pictures of the model posed by a clip (the game's clip format) at each of `times`."""

    def poser(t):
        def pose():
            tracks = {}
            for tr in clip["tracks"]:
                tracks.setdefault(tr["part"], {})[tr["property"]] = sample(tr["keys"], t)
            for part, props in tracks.items():
                o = objects[part]
                o.matrix_basis = kit.node_matrix(props.get("position", (0, 0, 0)), props.get("euler", (0, 0, 0)),
                                                 props.get("scale", (1, 1, 1)))
            bpy.context.view_layer.update()

        return pose

    _pictures(objects, path, [(direction, poser(t)) for t in times], size_px, background)


def lit_luminance(objects, direction_game, yaws=(0, 90, 180, 270), size_px=160):
    """The mean relative luminance of the model's pixels as the game lights it, seen from
    `direction_game`, averaged over the sun coming from four sides."""
    _workbench(flat=True)
    scene = bpy.context.scene
    scene.render.image_settings.color_mode = "RGBA"
    cam = _camera(objects, direction_game, size_px)
    meshes = [o for o in objects.values() if o.type == "MESH"]
    stored = {o.name: [tuple(d.color_srgb) for d in o.data.color_attributes["Col"].data] for o in meshes}
    to_game = kit.GAME_TO_BLENDER.inverted().to_3x3()
    means = []
    with tempfile.TemporaryDirectory() as tmp:
        for yaw in yaws:
            turn = kit.rotation((0, yaw, 0)).to_3x3()
            for o in meshes:
                col = o.data.color_attributes["Col"].data
                normal_to_world = o.matrix_world.to_3x3().inverted().transposed()
                for poly in o.data.polygons:
                    n = (turn @ (to_game @ (normal_to_world @ poly.normal))).normalized()
                    for li in poly.loop_indices:
                        base = stored[o.name][li]
                        col[li].color_srgb = tuple(lit(base, n)) + (1.0,)
            path = os.path.join(tmp, f"lum{yaw}.png")
            scene.render.filepath = path
            bpy.ops.render.render(write_still=True)
            img = bpy.data.images.load(path)
            px = list(img.pixels)
            total, weight = 0.0, 0.0
            for i in range(0, len(px), 4):
                a = px[i + 3]
                if a > 0.01:
                    total += luminance(px[i : i + 3]) * a
                    weight += a
            bpy.data.images.remove(img)
            means.append(total / max(weight, 1e-9))
    for o in meshes:
        col = o.data.color_attributes["Col"].data
        for li, c in enumerate(stored[o.name]):
            col[li].color_srgb = c
    bpy.data.objects.remove(cam)
    return sum(means) / len(means)


def albedo_luminance(objects, direction_game, size_px=160):
    """The mean relative luminance of the model's own colours as seen from `direction_game`."""
    _workbench(flat=True)
    scene = bpy.context.scene
    scene.render.image_settings.color_mode = "RGBA"
    cam = _camera(objects, direction_game, size_px)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "albedo.png")
        scene.render.filepath = path
        bpy.ops.render.render(write_still=True)
        img = bpy.data.images.load(path)
        px = list(img.pixels)
        bpy.data.images.remove(img)
    bpy.data.objects.remove(cam)
    total = weight = 0.0
    for i in range(0, len(px), 4):
        a = px[i + 3]
        if a > 0.01:
            total += luminance(px[i : i + 3]) * a
            weight += a
    return total / max(weight, 1e-9)
