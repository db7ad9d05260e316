"""The shape kit of the model scripts (runs inside Blender).

Shapes are built with bmesh in the game's axes: x right, y up, z forward, in metres, each face
flat-shaded and coloured with a palette colour (a vertex colour per face corner). A model is a
list of parts, each a node of the exported file: its path below the model ("Upper/ArmL"), its
pivot relative to its parent and its mesh in the pivot's frame.

The game's axes are left-handed and glTF's right-handed: the export maps the game's (x, y, z) to
glTF's (-x, y, z), which the game's reader maps back, so a model looks the same in Blender, in a
glTF viewer and in the game (its right arm on its right side everywhere).
"""

import json
import math
import os
import struct

import bmesh
import bpy
from mathutils import Matrix, Vector


def colour(hex_colour):
    """'#RRGGBB' as sRGB floats with alpha 1 (what a byte colour layer stores)."""
    h = hex_colour.lstrip("#")
    return tuple(int(h[i : i + 2], 16) / 255.0 for i in (0, 2, 4)) + (1.0,)


def rotation(euler):
    """The game's Euler angles in degrees (applied Z, then X, then Y) as a 4x4 matrix."""
    x, y, z = (math.radians(a) for a in euler)
    return Matrix.Rotation(y, 4, "Y") @ Matrix.Rotation(x, 4, "X") @ Matrix.Rotation(z, 4, "Z")


def placement(at=(0, 0, 0), euler=(0, 0, 0), scale=(1, 1, 1)):
    return Matrix.Translation(Vector(at)) @ rotation(euler) @ Matrix.Diagonal(Vector(tuple(scale) + (1,)))


def node_matrix(at, euler, scale=(1, 1, 1)):
    """A part's placement in the game's axes as a Blender object's local matrix."""
    return GAME_TO_BLENDER @ placement(at, euler, scale) @ GAME_TO_BLENDER.inverted()


# The game's axes in Blender's (x right-to-left of a model facing -Y, z up): (x, y, z) -> (-x, -z, y).
GAME_TO_BLENDER = Matrix(((-1, 0, 0, 0), (0, 0, -1, 0), (0, 1, 0, 0), (0, 0, 0, 1)))


def unique(items):
    """Items in their first order without repeats (a set's order changes from run to run, and
    with it the files)."""
    return list(dict.fromkeys(items))


class Mesh:
    """One part's geometry: shapes added one by one, each with its colour."""

    def __init__(self):
        self.bm = bmesh.new()
        self.col = self.bm.loops.layers.color.new("Col")
        self.done = self.bm.faces.layers.int.new("done")

    # --- the finishing step every shape goes through -------------------------------------------

    def _new_faces(self):
        return [f for f in self.bm.faces if not f[self.done]]

    def _finish(self, color, matrix, bevel=0.0, shape=None):
        """Bevels the new shape's edges, applies `shape` (a function of a vertex's position,
        before placement), places it with `matrix` and paints it."""
        if shape:
            for v in unique(v for f in self._new_faces() for v in f.verts):
                v.co = Vector(shape(v.co.copy()))
        if bevel > 0:
            # Only the corners: edges between faces meeting at less than about 145 degrees.
            edges = [e for e in unique(e for f in self._new_faces() for e in f.edges) if e.calc_face_angle(0) > 0.6]
            bmesh.ops.bevel(self.bm, geom=edges, offset=bevel, offset_type="OFFSET", segments=1,
                            profile=0.5, affect="EDGES", clamp_overlap=True)
        new = self._new_faces()
        bmesh.ops.transform(self.bm, matrix=matrix, verts=unique(v for f in new for v in f.verts))
        c = colour(color)
        for f in new:
            f[self.done] = 1
            f.smooth = False
            for loop in f.loops:
                loop[self.col] = c
        return self

    # --- shapes ------------------------------------------------------------------------------

    def box(self, size, at=(0, 0, 0), color="#FF00FF", bevel=0.0, euler=(0, 0, 0), top=(1, 1),
            top_shift=(0, 0), bottom=(1, 1)):
        """A box of `size` centred on `at`. `top` and `bottom` scale the top and bottom faces in x
        and z (a tapered block), `top_shift` moves the top face in x and z (a leaning block)."""
        sx, sy, sz = size
        bmesh.ops.create_cube(self.bm, size=1.0)

        def shape(p):
            k, (dx, dz) = (top, top_shift) if p.y > 0 else (bottom, (0, 0))
            return (p.x * sx * k[0] + dx, p.y * sy, p.z * sz * k[1] + dz)

        return self._finish(color, placement(at, euler), bevel, shape)

    def prism(self, profile, width, at=(0, 0, 0), color="#FF00FF", bevel=0.0, euler=(0, 0, 0),
              narrow=0.0, matrix=None):
        """A side profile of (z, y) points (in order round the outline) extruded across x over
        `width`, centred on x = 0. `narrow` takes that fraction of the width off at the profile's
        top, tapering the sides in toward it (a car's glasshouse)."""
        ys = [y for _, y in profile]
        y0, y1 = min(ys), max(ys)
        verts = [self.bm.verts.new((-width / 2, y, z)) for z, y in profile]
        face = self.bm.faces.new(verts)
        ext = bmesh.ops.extrude_face_region(self.bm, geom=[face])
        moved = [g for g in ext["geom"] if isinstance(g, bmesh.types.BMVert)]
        bmesh.ops.translate(self.bm, vec=(width, 0, 0), verts=moved)
        bmesh.ops.recalc_face_normals(self.bm, faces=self._new_faces())

        def shape(p):
            t = (p.y - y0) / max(1e-6, y1 - y0)
            return (p.x * (1 - narrow * t), p.y, p.z)

        return self._finish(color, matrix or placement(at, euler), bevel, shape if narrow else None)

    def cylinder(self, radius, length, at=(0, 0, 0), color="#FF00FF", axis="y", segments=8,
                 radius2=None, bevel=0.0, euler=(0, 0, 0), squash=(1, 1)):
        """A cylinder (a cone with `radius2`) along `axis`, centred on `at`; `squash` scales its
        cross-section (an oval)."""
        bmesh.ops.create_cone(self.bm, cap_ends=True, cap_tris=False, segments=segments, radius1=radius,
                              radius2=radius if radius2 is None else radius2, depth=length)
        # The cone is built along z; turn it onto its axis, the end at +z becoming the + end.
        turn = {"x": Matrix.Rotation(math.pi / 2, 4, "Y"), "y": Matrix.Rotation(-math.pi / 2, 4, "X"),
                "z": Matrix.Identity(4)}[axis]

        def shape(p):
            return turn @ Vector((p.x * squash[0], p.y * squash[1], p.z))

        return self._finish(color, placement(at, euler), bevel, shape)

    def sphere(self, radius, at=(0, 0, 0), color="#FF00FF", segments=(8, 6), scale=(1, 1, 1), euler=(0, 0, 0)):
        """A faceted ball (a UV sphere of `segments`), stretched by `scale`."""
        bmesh.ops.create_uvsphere(self.bm, u_segments=segments[0], v_segments=segments[1], radius=radius)

        def shape(p):
            return (p.x * scale[0], p.z * scale[1], -p.y * scale[2])  # turned, poles on y

        return self._finish(color, placement(at, euler), 0.0, shape)

    def ico(self, radius, at=(0, 0, 0), color="#FF00FF", scale=(1, 1, 1), euler=(0, 0, 0), jitter=0.0, seed=0):
        """A low ball of 80 facets; `jitter` moves each corner in or out by up to that fraction
        (a lumpy tree crown), the same for the same seed."""
        bmesh.ops.create_icosphere(self.bm, subdivisions=2, radius=radius)
        state = [seed * 7919 + 13]

        def rnd():
            state[0] = (state[0] * 1103515245 + 12345) % 2147483648
            return state[0] / 2147483648.0

        def shape(p):
            k = 1 + jitter * (2 * rnd() - 1)
            return (p.x * scale[0] * k, p.z * scale[1] * k, -p.y * scale[2] * k)

        return self._finish(color, placement(at, euler), 0.0, shape)

    def limb(self, a, b, radius, radius2=None, color="#FF00FF", segments=6):
        """A tapered rod from point a to point b (a tail's segment)."""
        a, b = Vector(a), Vector(b)
        d = b - a
        bmesh.ops.create_cone(self.bm, cap_ends=True, cap_tris=False, segments=segments, radius1=radius,
                              radius2=radius if radius2 is None else radius2, depth=d.length)
        turn = Vector((0, 0, 1)).rotation_difference(d.normalized()).to_matrix().to_4x4()
        return self._finish(color, Matrix.Translation((a + b) / 2) @ turn)

    def wedge(self, size, at=(0, 0, 0), color="#FF00FF", euler=(0, 0, 0), bevel=0.0, matrix=None):
        """A ramp of `size`: full height at the back (-z), nothing at the front (+z)."""
        sx, sy, sz = size
        return self.prism([(-sz / 2, -sy / 2), (sz / 2, -sy / 2), (-sz / 2, sy / 2)], sx, at, color, bevel, euler,
                          matrix=matrix)

    def primitive(self, kind, matrix, color):
        """One of the engine's unit primitives (a prefab's Shape) placed by a 4x4 matrix."""
        if kind == "box":
            bmesh.ops.create_cube(self.bm, size=1.0)
        elif kind in ("cylinder", "capsule"):
            h = 1.0 if kind == "cylinder" else 2.0
            bmesh.ops.create_cone(self.bm, cap_ends=True, segments=12, radius1=0.5, radius2=0.5, depth=h,
                                  matrix=Matrix.Rotation(-math.pi / 2, 4, "X"))
        elif kind == "sphere":
            bmesh.ops.create_uvsphere(self.bm, u_segments=14, v_segments=8, radius=0.5)
        elif kind == "wedge":
            return self.wedge((1, 1, 1), color=color, matrix=matrix)
        elif kind == "plane":
            bmesh.ops.create_grid(self.bm, x_segments=1, y_segments=1, size=0.5,
                                  matrix=Matrix.Rotation(-math.pi / 2, 4, "X"))
        return self._finish(color, matrix)

    def mirrored(self, fn, *args, at=(0, 0, 0), **kw):
        """Adds a shape at `at` and its mirror image at (-x, y, z)."""
        x, y, z = at
        getattr(self, fn)(*args, at=(x, y, z), **kw)
        if "euler" in kw:
            ex, ey, ez = kw["euler"]
            kw = dict(kw, euler=(ex, -ey, -ez))
        if "top_shift" in kw:
            dx, dz = kw["top_shift"]
            kw = dict(kw, top_shift=(-dx, dz))
        getattr(self, fn)(*args, at=(-x, y, z), **kw)
        return self

    def triangles(self):
        return sum(len(f.verts) - 2 for f in self.bm.faces)


class Model:
    """A model's parts, in the order parents before children."""

    def __init__(self, name):
        self.name = name
        self.parts = []  # (path, pivot, euler, Mesh or None, scale)

    def part(self, path, at=(0, 0, 0), euler=(0, 0, 0), mesh=True, scale=(1, 1, 1)):
        m = Mesh() if mesh else None
        self.parts.append((path, tuple(at), tuple(euler), m, tuple(scale)))
        return m


# --- Blender scene, export and the file's own checks -----------------------------------------------


def reset_scene():
    bpy.ops.wm.read_factory_settings(use_empty=True)


def sort_by(elements, key):
    """Sorts a bmesh sequence by any comparable key (the sequence's own sort wants numbers)."""
    ranks = {e: i for i, e in enumerate(sorted(elements, key=key))}
    elements.sort(key=lambda e: ranks[e])
    elements.index_update()


def start_faces_at_lowest_corner(bm, col):
    """Makes every face's corners start at its lowest-numbered vertex (operators start them
    anywhere, and the exporter's split of a quad follows the start)."""
    for f in list(bm.faces):
        corners = list(f.verts)
        k = min(range(len(corners)), key=lambda i: corners[i].index)
        if k == 0:
            continue
        c = tuple(f.loops[0][col])
        bm.faces.remove(f)
        g = bm.faces.new(corners[k:] + corners[:k])
        g.smooth = False
        for loop in g.loops:
            loop[col] = c


def to_blender(model):
    """Makes the model's objects in the empty scene; gives them by path."""
    objects = {}
    for path, at, euler, mesh, scale in model.parts:
        data = None
        if mesh:
            bm = mesh.bm
            bmesh.ops.transform(bm, matrix=GAME_TO_BLENDER, verts=list(bm.verts))
            bmesh.ops.reverse_faces(bm, faces=list(bm.faces))  # the mirror turned them inside out
            # Some operators leave their elements in an order of their own from run to run, and
            # the exporter's split of a many-sided face varies too: the file is the same each
            # time once such faces are cut into triangles here and everything is sorted by place.
            big = [f for f in bm.faces if len(f.verts) > 4]
            bmesh.ops.triangulate(bm, faces=big, quad_method="FIXED", ngon_method="EAR_CLIP")
            # Faces of two colours meet at corners of their own, so that every vertex has one
            # colour: the exporter reads a colour per corner by the corner's vertex, not the
            # corner itself, so the colours go out per vertex (below).
            seams = [e for e in bm.edges if len({tuple(f.loops[0][mesh.col]) for f in e.link_faces}) > 1]
            bmesh.ops.split_edges(bm, edges=seams)
            sort_by(bm.verts, lambda v: tuple(round(c, 5) for c in v.co))
            start_faces_at_lowest_corner(bm, mesh.col)
            sort_by(bm.faces, lambda f: tuple(round(c, 5) for c in f.calc_center_median()) +
                    tuple(round(c, 5) for c in f.normal) + tuple(v.index for v in f.verts))
            bm.verts.index_update()
            per_vertex = [tuple(v.link_loops[0][mesh.col]) if v.link_loops else (1, 1, 1, 1) for v in bm.verts]
            data = bpy.data.meshes.new(path)
            bm.to_mesh(data)
            bm.free()
            data.attributes.remove(data.attributes["done"])
            data.attributes.remove(data.attributes["Col"])
            points = data.color_attributes.new("Col", "BYTE_COLOR", "POINT")
            for value, c in zip(points.data, per_vertex):
                value.color_srgb = c
            data.color_attributes.active_color = points
            data.color_attributes.render_color_index = 0
        obj = bpy.data.objects.new(path, data)
        bpy.context.scene.collection.objects.link(obj)
        parent = path.rpartition("/")[0]
        if parent:
            obj.parent = objects[parent]
        obj.matrix_basis = node_matrix(at, euler, scale)
        objects[path] = obj
    return objects


def export(model, path):
    """Writes the model as binary glTF; the nodes are named by the last step of their paths."""
    bpy.ops.export_scene.gltf(filepath=path, export_format="GLB", export_texcoords=False, export_normals=True,
                              export_colors=True, export_materials="NONE", export_yup=True, export_apply=False,
                              export_extras=False, export_cameras=False, export_lights=False,
                              export_animations=False, export_skins=False, export_morph=False)
    doc, binary = read_glb(path)
    for node in doc["nodes"]:
        node["name"] = node["name"].rpartition("/")[2]
    for mesh in doc.get("meshes", []):
        mesh.pop("name", None)
    doc["scenes"][0].pop("name", None)
    doc["asset"]["generator"] = "tools/models/make_models.py (Blender glTF I/O)"
    write_glb(path, doc, binary)
    return summary(model, doc, binary)


def read_glb(path):
    with open(path, "rb") as f:
        data = f.read()
    length = struct.unpack_from("<I", data, 12)[0]
    doc = json.loads(data[20 : 20 + length])
    binary = data[20 + length + 8 :]
    return doc, binary


def write_glb(path, doc, binary):
    text = json.dumps(doc, separators=(",", ":")).encode()
    text += b" " * (-len(text) % 4)
    binary += b"\0" * (-len(binary) % 4)
    total = 12 + 8 + len(text) + 8 + len(binary)
    with open(path, "wb") as f:
        f.write(struct.pack("<III", 0x46546C67, 2, total))
        f.write(struct.pack("<II", len(text), 0x4E4F534A) + text)
        f.write(struct.pack("<II", len(binary), 0x004E4942) + binary)


def inverted_triangles(doc, binary):
    """The triangles whose corners turn against their normal, by node name."""
    import numpy

    def read(index):
        a = doc["accessors"][index]
        v = doc["bufferViews"][a["bufferView"]]
        width = {"SCALAR": 1, "VEC3": 3, "VEC4": 4}[a["type"]]
        kind = {5126: numpy.float32, 5123: numpy.uint16, 5125: numpy.uint32}[a["componentType"]]
        at = v.get("byteOffset", 0) + a.get("byteOffset", 0)
        return numpy.frombuffer(binary, dtype=kind, count=a["count"] * width, offset=at).reshape(a["count"], width)

    found = {}
    for node in doc["nodes"]:
        for prim in doc["meshes"][node["mesh"]]["primitives"] if "mesh" in node else []:
            p, n = read(prim["attributes"]["POSITION"]), read(prim["attributes"]["NORMAL"])
            t = read(prim["indices"]).reshape(-1, 3)
            cross = numpy.cross(p[t[:, 1]] - p[t[:, 0]], p[t[:, 2]] - p[t[:, 0]])
            big = numpy.linalg.norm(cross, axis=1) > 1e-8
            bad = int(numpy.sum(big & (numpy.einsum("ij,ij->i", cross, n[t[:, 0]]) < 0)))
            if bad:
                found[node["name"]] = bad
    return found


def summary(model, doc, binary):
    """Checks that the file's node tree is the model's parts and that its triangles face out,
    and counts them."""
    nodes = doc["nodes"]
    paths = {}

    def walk(i, prefix):
        p = prefix + nodes[i]["name"]
        paths[p] = i
        for c in nodes[i].get("children", []):
            walk(c, p + "/")

    for root in doc["scenes"][0]["nodes"]:
        walk(root, "")
    inverted = inverted_triangles(doc, binary)
    if inverted:
        raise RuntimeError(f"{model.name}: triangles facing in: {inverted} (an outline that crosses itself?)")
    expected = [p[0] for p in model.parts]
    if sorted(paths) != sorted(expected):
        raise RuntimeError(f"{model.name}: the exported nodes {sorted(paths)} are not the parts {sorted(expected)}")
    per_node = {}
    for p, i in paths.items():
        if "mesh" in nodes[i]:
            prims = doc["meshes"][nodes[i]["mesh"]]["primitives"]
            per_node[p] = sum(doc["accessors"][prim["indices"]]["count"] // 3 for prim in prims)
    return {"nodes": expected, "triangles": sum(per_node.values()), "per_node": per_node}
