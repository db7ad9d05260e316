"""The game's models, one builder each. Positions are the game's axes (x right, y up, z forward)
in metres; every pivot is the one the prefab gives the part of the same name, so the clips and
the striking colliders keep their places."""

from kit import Model

# --- palette (sRGB) ---------------------------------------------------------------------------

RED = "#F4573A"  # the hero car and robot
RED_DARK = "#8E2219"
SILVER = "#D8DDE2"
WHITE = "#E9ECEF"
BLACK = "#22252A"
STEEL = "#5A6068"
GREY = "#7D848C"
GLASS = "#2E3A46"  # the buildings' windows
CAR_GLASS = "#4F6E8A"
LAMP = "#F2E9C9"
TAIL = "#7A1E1A"
BRAKE = "#FF3B30"
VISOR = "#9FE6FF"
TYRE = "#1B1D20"


# --- wheels -----------------------------------------------------------------------------------


def wheel(m, radius, width, inward, rim=SILVER, tyre=TYRE, segments=10, spokes=True):
    """A tyre with its rim and a cross of spokes, turning about x through the pivot; `inward`
    is the side toward the car (+1 for a left wheel, -1 for a right one)."""
    dx = 0.06 * inward
    m.cylinder(radius, width, at=(dx, 0, 0), color=tyre, axis="x", segments=segments, bevel=0.05)
    m.cylinder(radius * 0.58, width + 0.02, at=(dx, 0, 0), color=rim, axis="x", segments=8)
    if spokes:
        m.box((width + 0.04, radius * 0.16, radius * 1.05), at=(dx, 0, 0), color=STEEL)
    return m


# --- car bodies ----------------------------------------------------------------------------------


def arch(z, bottom=0.3, radius=0.47, centre=0.42):
    """The points of a wheel arch over the axle at z, from the back (-z) forward."""
    import math

    pts = [(z - radius, bottom)]
    for a in (160, 120, 90, 60, 20):
        r = math.radians(a)
        pts.append((z + radius * math.cos(r), centre + radius * math.sin(r)))
    return pts + [(z + radius, bottom)]


def lower_body(top_line, **arch_size):
    """A car's lower body outline: `top_line` from the nose's bottom over the top to the tail's
    bottom (front to back), then the sill with the two arches back to the front. The arches
    must stay clear of the top line by more than twice the bevel, or the outline crosses itself."""
    return top_line + arch(-1.35, **arch_size) + arch(1.35, **arch_size)


# --- the hero car -------------------------------------------------------------------------------


def car_hero():
    m = Model("car_hero")
    body = m.part("Body")
    # The lower body with its arches, and the glasshouse over it.
    top = [(2.15, 0.3), (2.2, 0.58), (2.08, 0.9), (0.85, 0.99), (-1.75, 0.99), (-2.12, 0.96), (-2.2, 0.6),
           (-2.14, 0.3)]
    body.prism(lower_body(top, radius=0.46, centre=0.4), 1.9, color=RED, bevel=0.04)
    glass = [(0.9, 0.95), (0.05, 1.4), (-0.95, 1.4), (-1.78, 0.97)]
    body.prism(glass, 1.58, color=CAR_GLASS, bevel=0.03, narrow=0.14)
    body.box((1.32, 0.05, 0.98), at=(0, 1.415, -0.45), color=WHITE, bevel=0.02)
    # Twin stripes over the hood and the roof.
    for x in (-0.22, 0.22):
        body.box((0.2, 0.02, 1.26), at=(x, 0.955, 1.47), color=SILVER, euler=(4.2, 0, 0))
        body.box((0.2, 0.02, 0.98), at=(x, 1.445, -0.45), color=RED)
        body.box((0.2, 0.02, 0.36), at=(x, 0.99, -1.93), color=SILVER)
    # Nose: grille, lamps, bumper; tail: lamp housings, bumper, spoiler.
    body.box((1.0, 0.2, 0.06), at=(0, 0.62, 2.19), color=BLACK)
    body.mirrored("box", (0.38, 0.13, 0.06), at=(0.62, 0.68, 2.16), color=LAMP)
    body.box((1.94, 0.16, 0.18), at=(0, 0.36, 2.16), color=SILVER, bevel=0.04)
    body.box((1.94, 0.16, 0.18), at=(0, 0.36, -2.16), color=SILVER, bevel=0.04)
    body.mirrored("box", (0.4, 0.15, 0.05), at=(0.68, 0.7, -2.19), color=TAIL)
    body.box((0.6, 0.16, 0.04), at=(0, 0.6, -2.2), color=BLACK)
    body.box((1.76, 0.05, 0.32), at=(0, 1.18, -1.98), color=BLACK, euler=(-6, 0, 0))
    body.mirrored("box", (0.07, 0.18, 0.12), at=(0.62, 1.07, -1.98), color=BLACK)
    # Sills between the arches and the mirrors.
    body.mirrored("box", (0.06, 0.12, 1.66), at=(0.95, 0.36, 0), color=BLACK)
    body.mirrored("box", (0.14, 0.1, 0.16), at=(0.88, 1.04, 0.72), color=SILVER)
    for name, x, z in (("WheelFL", -0.95, 1.35), ("WheelFR", 0.95, 1.35), ("WheelRL", -0.95, -1.35),
                       ("WheelRR", 0.95, -1.35)):
        wheel(m.part(name, at=(x, 0.4, z)), 0.4, 0.32, 1 if x < 0 else -1)
    lights = m.part("BackLights")
    lights.mirrored("box", (0.4, 0.15, 0.04), at=(0.68, 0.7, -2.22), color=BRAKE)
    return m



# --- the robot ----------------------------------------------------------------------------------
# The car's panels are the robot's armour: the hood with its stripes and lamps is the chest, the
# windscreen the belly, the roof and spoiler the back, the front wheels the shoulders, the doors
# the forearms and the rear wheels the calves.


def robot_arm(m, side):
    """An arm hanging from its shoulder pivot; side -1 is the left arm, +1 the right."""
    s = side
    wheel(m, 0.27, 0.2, -s, segments=8, spokes=False)
    m.box((0.42, 0.14, 0.52), at=(0.02 * s, 0.22, 0), color=RED, bevel=0.04, top=(0.8, 0.85))
    m.box((0.24, 0.5, 0.26), at=(0, -0.36, 0), color=SILVER, bevel=0.03)
    m.cylinder(0.13, 0.3, at=(0, -0.6, 0), color=BLACK, axis="x", segments=6)
    m.box((0.34, 0.46, 0.36), at=(0, -0.84, 0.01), color=RED, bevel=0.05, bottom=(1.12, 1.08))
    m.box((0.02, 0.13, 0.26), at=(0.18 * s, -0.76, 0.01), color=CAR_GLASS)
    m.box((0.3, 0.24, 0.3), at=(0, -1.16, 0.02), color=GREY, bevel=0.04)
    m.box((0.26, 0.06, 0.05), at=(0, -1.1, 0.18), color=SILVER)
    return m


def robot_leg(m, side):
    s = side
    m.box((0.3, 0.5, 0.32), at=(0, -0.27, 0), color=SILVER, bevel=0.03)
    m.box((0.32, 0.16, 0.1), at=(0, -0.5, 0.17), color=RED)
    m.box((0.38, 0.44, 0.4), at=(0, -0.72, 0), color=RED, bevel=0.05, bottom=(1.08, 1.05))
    m.cylinder(0.25, 0.18, at=(0.12 * s, -0.64, -0.2), color=TYRE, axis="x", segments=8, bevel=0.04)
    m.cylinder(0.14, 0.2, at=(0.12 * s, -0.64, -0.2), color=SILVER, axis="x", segments=6)
    m.box((0.4, 0.14, 0.58), at=(0, -0.93, 0.08), color=GREY, bevel=0.03)
    m.box((0.34, 0.06, 0.16), at=(0, -0.85, 0.3), color=SILVER)
    return m


def robot():
    m = Model("robot")
    upper = m.part("Upper", at=(0, 1, 0))
    upper.box((0.72, 0.3, 0.44), at=(0, 0.2, 0), color=GREY, bevel=0.04)
    upper.box((1.2, 0.62, 0.6), at=(0, 0.64, 0), color=RED, bevel=0.06, bottom=(0.78, 0.85))
    upper.box((0.92, 0.5, 0.08), at=(0, 0.66, 0.3), color=RED, bevel=0.03, euler=(-8, 0, 0))
    for x in (-0.16, 0.16):
        upper.box((0.14, 0.46, 0.02), at=(x, 0.66, 0.345), color=SILVER, euler=(-8, 0, 0))
    upper.mirrored("box", (0.22, 0.12, 0.05), at=(0.36, 0.82, 0.32), color=LAMP)
    upper.box((0.62, 0.2, 0.04), at=(0, 0.3, 0.24), color=CAR_GLASS, euler=(12, 0, 0))
    upper.box((0.96, 0.62, 0.1), at=(0, 0.62, -0.34), color=WHITE, bevel=0.03)
    for x in (-0.16, 0.16):
        upper.box((0.14, 0.62, 0.02), at=(x, 0.62, -0.395), color=RED)
    upper.mirrored("box", (0.07, 0.46, 0.26), at=(0.4, 1.06, -0.36), color=RED, euler=(0, 0, -14))
    upper.box((0.46, 0.1, 0.4), at=(0, 0.99, 0), color=GREY)
    head = m.part("Upper/Head", at=(0, 1.31, 0))
    head.box((0.42, 0.4, 0.42), color=SILVER, bevel=0.06, top=(0.82, 0.86))
    head.box((0.08, 0.14, 0.38), at=(0, 0.23, 0.0), color=RED, bevel=0.02)
    head.mirrored("box", (0.06, 0.24, 0.08), at=(0.23, 0.08, -0.02), color=SILVER)
    head.box((0.32, 0.16, 0.05), at=(0, -0.09, 0.21), color=BLACK)
    head.box((0.34, 0.09, 0.05), at=(0, 0.045, 0.215), color=VISOR)
    robot_arm(m.part("Upper/ArmL", at=(-0.71, 0.95, 0)), -1)
    robot_arm(m.part("Upper/ArmR", at=(0.71, 0.95, 0)), 1)
    pelvis = m.part("Pelvis", at=(0, 0.98, 0))
    pelvis.box((0.8, 0.3, 0.46), color=SILVER, bevel=0.04)
    pelvis.box((0.36, 0.2, 0.05), at=(0, 0, 0.24), color=RED, bevel=0.02)
    robot_leg(m.part("LegL", at=(-0.253, 1, 0)), -1)
    robot_leg(m.part("LegR", at=(0.253, 1, 0)), 1)
    return m


# --- the transformation ---------------------------------------------------------------------------
# The parts the change's clips move. Each is unit-sized, as the clips' scale keys give every part
# its size in both forms (the car's hood scaled down is the robot's chest): a unit box (-0.5..0.5)
# or, for a wheel, a unit cylinder along y that the clips turn onto x. The nodes stand in the car
# pose, the first keys of the clip "cartorobot", scale included.

TRANSFORM_PARTS = [
    ("Torso", (0, 0.62, 1.05), (1.9, 0.55, 2.1), RED), ("LegL", (-0.475, 0.62, -1.05), (0.95, 0.55, 2.1), RED),
    ("LegR", (0.475, 0.62, -1.05), (0.95, 0.55, 2.1), RED), ("Pelvis", (0, 1.1, -0.3), (1.6, 0.45, 2), CAR_GLASS),
    ("Back", (0, 1.35, -0.35), (1.5, 0.07, 1.7), WHITE), ("Hood", (0, 0.92, 1.3), (1.7, 0.06, 1.4), RED),
    ("ChestL", (-0.25, 0.96, 1.3), (0.18, 0.02, 1.4), SILVER), ("ChestR", (0.25, 0.96, 1.3), (0.18, 0.02, 1.4), SILVER),
    ("ArmL", (0, 0.42, 2.12), (1.9, 0.22, 0.14), SILVER), ("ArmR", (0, 0.42, -2.12), (1.9, 0.22, 0.14), SILVER),
    ("LampL", (-0.62, 0.72, 2.11), (0.36, 0.14, 0.05), LAMP), ("LampR", (0.62, 0.72, 2.11), (0.36, 0.14, 0.05), LAMP),
    ("Head", (0, 0.8, 0.3), (0.05, 0.05, 0.05), SILVER), ("Visor", (0, 0.8, 0.3), (0.04, 0.02, 0.02), VISOR),
]
TRANSFORM_WHEELS = [("WheelFL", (-0.95, 0.4, 1.35)), ("WheelFR", (0.95, 0.4, 1.35)), ("WheelRL", (-0.95, 0.4, -1.35)),
                    ("WheelRR", (0.95, 0.4, -1.35))]


def transform():
    m = Model("transform")
    for name, at, size, color in TRANSFORM_PARTS:
        p = m.part(name, at=at, scale=size)
        p.box((1, 1, 1), color=color, bevel=0.08)
        if color == RED:
            # A darker panel seam round the middle: the part reads as a panel at any scale.
            p.box((1.02, 0.12, 1.02), color=RED_DARK)
    for name, at in TRANSFORM_WHEELS:
        p = m.part(name, at=at, euler=(0, 0, 90), scale=(0.8, 0.34, 0.8))
        p.cylinder(0.5, 1, color=TYRE, segments=10, bevel=0.1)
        p.cylinder(0.3, 1.04, color=SILVER, segments=8)
        p.box((0.12, 1.08, 0.62), color=STEEL)
    return m


# --- the panthers -------------------------------------------------------------------------------
# Black (male) and violet (female) panthers in bright fighting suits: the fur shows on the head,
# the paws and the tail, the suit on the body, so the hero stays the brightest thing on the road.

PANTHERS = {
    "male": {"fur": "#2B2F3A", "muzzle": "#434A5C", "paw": "#15171D", "eye": "#F5C542",
             "suit": "#FFC94A", "trim": "#22252A", "claw": "#E8E4DA"},
    "female": {"fur": "#5A3D6E", "muzzle": "#7A5A90", "paw": "#2E1F3A", "eye": "#F5C542",
               "suit": "#FFB3DA", "trim": "#B8327A", "claw": "#F4E9F0"},
}


def panther_head(m, c, female):
    m.sphere(0.24, color=c["fur"], segments=(10, 7), scale=(1.0, 0.92, 1.05))
    m.box((0.28, 0.05, 0.08), at=(0, 0.085, 0.185), color=c["fur"], euler=(-15, 0, 0))
    m.box((0.2, 0.14, 0.17), at=(0, -0.08, 0.2), color=c["muzzle"], bevel=0.04, top=(0.85, 0.8))
    m.box((0.09, 0.05, 0.04), at=(0, -0.02, 0.29), color=c["paw"], bottom=(0.4, 1))
    m.box((0.22, 0.06, 0.16), at=(0, -0.17, 0.12), color=c["fur"])
    m.mirrored("box", (0.1, 0.05, 0.03), at=(0.095, 0.035, 0.225), color=c["eye"], euler=(0, 0, -14))
    m.mirrored("wedge", (0.08, 0.12, 0.14), at=(0.2, -0.07, 0.06), color=c["fur"], euler=(0, 25, 0))
    ear = 0.26 if female else 0.22
    m.mirrored("cylinder", 0.1, ear, at=(0.15, 0.17 + ear / 2, -0.03), color=c["fur"], radius2=0.0,
               segments=4, euler=(0, 0, -18), squash=(1, 0.45))
    m.mirrored("cylinder", 0.06, ear * 0.7, at=(0.15, 0.15 + ear * 0.4, 0.0), color=c["muzzle"], radius2=0.0,
               segments=4, euler=(0, 0, -18), squash=(1, 0.3))
    if female:
        m.mirrored("box", (0.12, 0.02, 0.03), at=(0.1, 0.07, 0.225), color=c["paw"], euler=(0, 0, -20))
        m.limb((0, 0.14, -0.18), (0, -0.16, -0.36), 0.08, 0.03, color=c["muzzle"])
        m.mirrored("box", (0.03, 0.07, 0.03), at=(0.235, -0.1, -0.02), color=c["trim"])
    else:
        # A wider jaw with a tuft under the chin.
        m.box((0.3, 0.07, 0.14), at=(0, -0.15, 0.1), color=c["fur"])
        m.cylinder(0.05, 0.1, at=(0, -0.22, 0.14), color=c["paw"], radius2=0.0, segments=4, euler=(180, 0, 0))


def panther_arm(m, c, side, female):
    m.box((0.24, 0.16, 0.26) if female else (0.3, 0.2, 0.3), at=(0, -0.03, 0), color=c["suit"], bevel=0.06)
    m.box((0.2, 0.44, 0.22), at=(0, -0.28, 0), color=c["suit"], bevel=0.04, bottom=(0.85, 0.9))
    m.box((0.19, 0.34, 0.21), at=(0, -0.64, 0), color=c["suit"], bevel=0.03, bottom=(1.12, 1.1))
    m.box((0.24, 0.07, 0.26), at=(0, -0.82, 0), color=c["trim"])
    m.box((0.23, 0.2, 0.26), at=(0, -0.95, 0.02), color=c["fur"], bevel=0.05)
    for x in (-0.07, 0, 0.07):
        m.box((0.035, 0.04, 0.06), at=(x, -1.03, 0.15), color=c["claw"])


def panther_leg(m, c, side):
    m.box((0.26, 0.5, 0.3), at=(0, -0.27, 0), color=c["suit"], bevel=0.05, bottom=(0.82, 0.85))
    m.box((0.21, 0.36, 0.25), at=(0, -0.66, -0.01), color=c["suit"], bevel=0.03, bottom=(0.85, 0.85))
    m.box((0.22, 0.06, 0.24), at=(0, -0.82, 0), color=c["trim"])
    m.box((0.24, 0.12, 0.5), at=(0, -0.9, 0.09), color=c["fur"], bevel=0.04, top=(0.85, 0.8))
    for x in (-0.07, 0, 0.07):
        m.box((0.04, 0.04, 0.06), at=(x, -0.93, 0.35), color=c["claw"])


def panther(kind):
    c = PANTHERS[kind]
    female = kind == "female"
    m = Model("panther_" + kind)
    upper = m.part("Upper", at=(0, 0.95, 0))
    chest = (0.7, 0.82) if female else (0.78, 0.85)
    upper.box((0.76 if female else 0.8, 0.5, 0.4), at=(0, 0.56, 0), color=c["suit"], bevel=0.06, bottom=chest)
    upper.box((0.48 if female else 0.54, 0.34, 0.32), at=(0, 0.2, 0), color=c["suit"], bevel=0.04)
    upper.box((0.36, 0.26, 0.04), at=(0, 0.68, 0.2), color=c["fur"], bottom=(0.1, 1))
    upper.box((0.58, 0.09, 0.36), at=(0, 0.05, 0), color=c["trim"], bevel=0.02)
    upper.cylinder(0.12, 0.2, at=(0, 0.88, 0), color=c["fur"], segments=8)
    panther_head(m.part("Upper/Head", at=(0, 1.1, 0.02)), c, female)
    panther_arm(m.part("Upper/ArmL", at=(-0.56, 0.8, 0)), c, -1, female)
    panther_arm(m.part("Upper/ArmR", at=(0.56, 0.8, 0)), c, 1, female)
    pelvis = m.part("Pelvis", at=(0, 0.93, 0))
    pelvis.box((0.56, 0.26, 0.34), color=c["suit"], bevel=0.05, bottom=(0.9, 0.9))
    panther_leg(m.part("LegL", at=(-0.184, 0.95, 0)), c, -1)
    panther_leg(m.part("LegR", at=(0.184, 0.95, 0)), c, 1)
    tail = m.part("Tail", at=(0, 0.95, -0.22), euler=(-35, 0, 0))
    points = [(0, 0, 0), (0, -0.14, -0.34), (0, -0.1, -0.7), (0, 0.12, -0.95), (0, 0.42, -1.06)]
    radii = [0.08, 0.075, 0.065, 0.055, 0.025]
    for i in range(4):
        tip = i == 3
        tail.limb(points[i], points[i + 1], radii[i], radii[i + 1],
                  color=(c["muzzle"] if female else c["paw"]) if tip else c["fur"], segments=7)
    return m


# --- the enemies --------------------------------------------------------------------------------
# Dark, so the hero stands out against them, each with one warm accent.

GUNMETAL = "#363C45"
GUNMETAL_HEAVY = "#2A2F36"
JOINT = "#23272D"
ORANGE = "#F07A1A"
OLIVE = "#474D2A"
OLIVE_DARK = "#3D4226"


def melee_robot(heavy):
    body = GUNMETAL_HEAVY if heavy else GUNMETAL
    w = 1.15 if heavy else 1.0
    m = Model("enemy_heavy" if heavy else "enemy_melee")
    root = m.part("Model")
    root.box((0.7, 0.3, 0.45), at=(0, 1.0, 0), color=JOINT, bevel=0.04)
    torso = m.part("Model/Torso", at=(0, 1.15, 0))
    torso.box((1.0 * w, 0.78, 0.6 * w), at=(0, 0.44, 0), color=body, bevel=0.06, bottom=(0.72, 0.8))
    torso.box((0.6, 0.3, 0.45), at=(0, 0.08, 0), color=JOINT, bevel=0.03)
    torso.cylinder(0.13, 0.06, at=(0, 0.52, 0.3 * w), color=ORANGE, axis="z", segments=6)
    torso.box((0.5 * w, 0.12, 0.05), at=(0, 0.72, 0.29 * w), color=JOINT)
    torso.mirrored("cylinder", 0.07, 0.5, at=(0.22, 0.78, -0.33 * w), color=JOINT, segments=6)
    head = m.part("Model/Torso/Head", at=(0, 0.8, 0))
    head.cylinder(0.1, 0.18, at=(0, 0.06, 0), color=JOINT, segments=6)
    head.box((0.44, 0.36, 0.46), at=(0, 0.3, 0), color=body, bevel=0.05, top=(0.8, 0.9))
    head.box((0.32, 0.07, 0.04), at=(0, 0.32, 0.235), color=ORANGE)
    head.box((0.3, 0.1, 0.1), at=(0, 0.15, 0.2), color=JOINT)
    if heavy:
        head.mirrored("cylinder", 0.06, 0.26, at=(0.2, 0.52, 0), color=JOINT, radius2=0.0, segments=4,
                      euler=(0, 0, -30))
    else:
        head.cylinder(0.02, 0.3, at=(0.16, 0.6, 0), color=JOINT, segments=4)
    for side, name in ((-1, "ShoulderL"), (1, "ShoulderR")):
        arm = m.part("Model/Torso/" + name, at=(0.62 * side, 0.7, 0), euler=(0, 0, 5 * side))
        arm.box((0.36 * w, 0.24, 0.42 * w), at=(0.04 * side, 0.06, 0), color=body, bevel=0.05, top=(0.8, 0.9))
        arm.box((0.08, 0.03, 0.3 * w), at=(0.1 * side, 0.185, 0), color=ORANGE)
        if heavy:
            arm.cylinder(0.07, 0.24, at=(0.1 * side, 0.28, 0), color=JOINT, radius2=0.0, segments=4)
        arm.box((0.22, 0.4, 0.24), at=(0, -0.3, 0), color=JOINT)
        arm.box((0.3 * w, 0.4, 0.32 * w), at=(0, -0.68, 0), color=body, bevel=0.04, bottom=(1.1, 1.1))
        arm.box((0.34 * w, 0.28, 0.34 * w), at=(0, -0.96, 0), color=JOINT, bevel=0.04)
    for side, name in ((-1, "HipL"), (1, "HipR")):
        leg = m.part("Model/" + name, at=(0.22 * side, 0.95, 0))
        leg.box((0.24, 0.42, 0.26), at=(0, -0.24, 0), color=JOINT)
        leg.box((0.3 * w, 0.46, 0.34), at=(0, -0.62, 0), color=body, bevel=0.04, top=(1.1, 1.05))
        leg.box((0.36, 0.14, 0.52), at=(0, -0.9, 0.08), color=JOINT, bevel=0.03)
    return m


def shooting_robot():
    m = Model("enemy_shooter")
    base = m.part("Model")
    base.box((0.5, 0.3, 0.9), at=(0, 0.45, 0), color=OLIVE_DARK)
    for x in (-0.38, 0.38):
        base.box((0.32, 0.5, 1.3), at=(x, 0.3, 0), color=JOINT, bevel=0.1)
        for z in (-0.42, 0, 0.42):
            base.cylinder(0.16, 0.34, at=(x, 0.24, z), color=STEEL, axis="x", segments=6)
    torso = m.part("Model/Torso", at=(0, 1.1, 0))
    torso.box((1.0, 0.8, 0.9), color=OLIVE, bevel=0.08, top=(0.85, 0.85))
    torso.box((0.5, 0.1, 0.04), at=(0, 0.25, 0.46), color=ORANGE)
    torso.sphere(0.3, at=(0, 0.42, 0), color=OLIVE_DARK, segments=(8, 5), scale=(1, 0.6, 1))
    torso.mirrored("box", (0.08, 0.5, 0.7), at=(0.52, -0.05, 0), color=OLIVE_DARK, bevel=0.02)
    gun = m.part("Model/Torso/Gun", at=(0, 0.2, 0.3))
    gun.box((0.3, 0.3, 0.3), color=OLIVE_DARK, bevel=0.04)
    gun.cylinder(0.08, 0.8, at=(0, 0, 0.5), color=JOINT, axis="z", segments=6)
    gun.box((0.2, 0.2, 0.12), at=(0, 0, 0.88), color=JOINT)
    return m


# --- the other cars ---------------------------------------------------------------------------------


CARS = {
    # name: body colour, trim, glass, rim, outline over the top, glasshouse, roof (y, z, length)
    "car_robbers": dict(body="#B08A24", trim=BLACK, glass=CAR_GLASS, rim=SILVER,
                        top=[(2.12, 0.3), (2.16, 0.64), (2.05, 0.95), (0.9, 1.0), (-1.5, 1.0), (-2.1, 0.97),
                             (-2.16, 0.6), (-2.12, 0.3)],
                        glass_line=[(0.92, 0.96), (0.3, 1.5), (-0.92, 1.5), (-1.48, 0.98)], roof=(1.51, -0.31, 1.22)),
    "car_gangster": dict(body="#1E1E22", trim="#7A3FB0", glass="#3A3450", rim="#7A3FB0",
                         top=[(2.14, 0.3), (2.18, 0.66), (2.08, 0.96), (0.85, 1.0), (-1.55, 1.0),
                              (-2.12, 0.94), (-2.18, 0.6), (-2.14, 0.3)],
                         glass_line=[(0.86, 0.96), (0.2, 1.48), (-1.0, 1.48), (-1.56, 0.98)], roof=(1.49, -0.4, 1.2)),
    "car_traffic": dict(body="#5B7DA8", trim=SILVER, glass=CAR_GLASS, rim=SILVER,
                        top=[(2.08, 0.3), (2.12, 0.62), (2.0, 0.95), (1.0, 0.99), (-1.95, 0.99), (-2.08, 0.64),
                             (-2.05, 0.3)],
                        glass_line=[(1.02, 0.95), (0.38, 1.48), (-1.6, 1.48), (-1.98, 0.97)], roof=(1.49, -0.61, 1.98)),
    "van_traffic": dict(body="#E6E1D6", trim="#5B7DA8", glass=CAR_GLASS, rim=SILVER,
                        top=[(2.1, 0.3), (2.16, 0.66), (1.95, 0.98), (1.55, 1.06), (1.12, 1.7), (-2.06, 1.7),
                             (-2.12, 1.62), (-2.12, 0.3)],
                        glass_line=None, roof=None),
}


def car(name):
    c = CARS[name]
    m = Model(name)
    body = m.part("Body")
    body.prism(lower_body(c["top"]), 1.9, color=c["body"], bevel=0.03)
    if c["glass_line"]:
        body.prism(c["glass_line"], 1.6, color=c["glass"], bevel=0.03, narrow=0.12)
        y, z, length = c["roof"]
        body.box((1.38, 0.06, length), at=(0, y, z), color=c["body"], bevel=0.02)
        body.box((1.48, 0.44, 0.12), at=(0, 1.2, z - 0.1), color=c["body"])
    else:
        # The van: a windscreen and the cab's side windows on its one block.
        body.box((1.6, 0.5, 0.05), at=(0, 1.38, 1.34), color=c["glass"], euler=(-52, 0, 0))
        body.mirrored("box", (0.04, 0.42, 0.8), at=(0.95, 1.32, 0.8), color=c["glass"])
        body.mirrored("box", (0.04, 0.1, 2.8), at=(0.95, 0.78, -0.55), color=c["trim"])
    body.mirrored("box", (0.04, 0.08, 3.0), at=(0.96, 0.74, 0), color=c["trim"])
    body.box((1.94, 0.16, 0.16), at=(0, 0.36, 2.14), color=STEEL if c["trim"] != SILVER else SILVER)
    body.box((1.94, 0.16, 0.16), at=(0, 0.36, -2.14), color=STEEL if c["trim"] != SILVER else SILVER)
    body.box((0.9, 0.16, 0.05), at=(0, 0.6, 2.16), color=SILVER if name == "car_gangster" else BLACK)
    body.mirrored("box", (0.34, 0.13, 0.05), at=(0.65, 0.7, 2.14), color=LAMP)
    body.mirrored("box", (0.3, 0.14, 0.05), at=(0.68, 0.72, -2.15), color=BRAKE)
    if name == "car_robbers":
        body.box((0.5, 0.08, 0.7), at=(0, 0.99, 1.45), color=BLACK, euler=(3, 0, 0))
    for axle, z in (("AxleFront", 1.35), ("AxleRear", -1.35)):
        m.part(axle, at=(0, 0.42, z), mesh=False)
        for wheel_name, x in (("WheelL", -0.95), ("WheelR", 0.95)):
            w = m.part(f"{axle}/{wheel_name}", at=(x, 0, 0))
            w.cylinder(0.42, 0.3, at=(0.05 * (1 if x < 0 else -1), 0, 0), color=TYRE, axis="x", segments=8)
            w.cylinder(0.22, 0.32, at=(0.05 * (1 if x < 0 else -1), 0, 0), color=c["rim"], axis="x", segments=6)
    return m


# --- the city's props --------------------------------------------------------------------------------

POLE = "#30343A"
BARK = "#6B4A2E"
LEAVES = ("#4F8A45", "#5C9A4F", "#467D3E")
STONE = "#A79F95"
STONE_DARK = "#857E76"
WATER = "#2C6E8F"
SPRAY = "#9FD4EA"
WOOD = "#8A5A36"


def lamp():
    m = Model("lamp")
    p = m.part("Lamp")
    p.cylinder(0.16, 0.4, at=(0, 0.2, 0), color=POLE, segments=8, bevel=0.03)
    p.cylinder(0.07, 4.8, at=(0, 2.6, 0), color=POLE, segments=6, radius2=0.05)
    p.limb((0, 4.9, 0), (0, 5.04, 0.55), 0.04, color=POLE, segments=5)
    p.box((0.44, 0.12, 0.5), at=(0, 4.98, 0.72), color=POLE, bevel=0.03, bottom=(0.8, 0.8))
    p.box((0.34, 0.04, 0.4), at=(0, 4.91, 0.72), color=LAMP)
    return m


def tree():
    m = Model("tree")
    p = m.part("Tree")
    p.cylinder(0.18, 2.1, at=(0, 1.05, 0), color=BARK, segments=6, radius2=0.12)
    p.ico(1.2, at=(0, 2.9, 0), color=LEAVES[0], scale=(1, 0.9, 1), jitter=0.12, seed=1)
    p.ico(0.75, at=(0.15, 3.9, -0.1), color=LEAVES[1], jitter=0.1, seed=2)
    p.ico(0.7, at=(-0.6, 2.55, 0.45), color=LEAVES[2], jitter=0.1, seed=3)
    return m


def fountain():
    import math

    m = Model("fountain")
    p = m.part("Fountain")
    p.cylinder(1.95, 0.5, at=(0, 0.25, 0), color=STONE_DARK, segments=8)
    p.cylinder(1.8, 0.04, at=(0, 0.5, 0), color=WATER, segments=8)
    for i in range(8):
        a = math.radians(22.5 + 45 * i)
        p.box((1.5, 0.22, 0.28), at=(1.78 * math.sin(a), 0.6, 1.78 * math.cos(a)), color=STONE,
              euler=(0, math.degrees(a), 0))
    p.cylinder(0.25, 1.1, at=(0, 0.95, 0), color=STONE, segments=8)
    p.cylinder(0.3, 0.25, at=(0, 1.55, 0), color=STONE, segments=8, radius2=0.85)
    p.cylinder(0.74, 0.03, at=(0, 1.67, 0), color=WATER, segments=8)
    p.cylinder(0.09, 0.45, at=(0, 1.88, 0), color=STONE, segments=6)
    p.cylinder(0.16, 0.6, at=(0, 2.35, 0), color=SPRAY, segments=6, radius2=0.02)
    return m


def bench():
    m = Model("bench")
    p = m.part("Bench")
    for z in (-0.15, 0, 0.15):
        p.box((1.8, 0.05, 0.13), at=(0, 0.45, z), color=WOOD, bevel=0.015)
    for y in (0.66, 0.84):
        p.box((1.8, 0.13, 0.04), at=(0, y, -0.26), color=WOOD, bevel=0.015, euler=(-10, 0, 0))
    for x in (-0.72, 0.72):
        for z in (-0.17, 0.17):
            p.box((0.06, 0.42, 0.06), at=(x, 0.21, z), color=POLE)
        p.box((0.06, 0.05, 0.42), at=(x, 0.41, 0), color=POLE)
        p.box((0.06, 0.52, 0.05), at=(x, 0.68, -0.25), color=POLE, euler=(-10, 0, 0))
    return m


# --- the prefabs' own shapes, for the figures before the models ----------------------------------


def prefab_shapes(prefab, base):
    """The active Shape objects below `base` (a path) of a prefab file, as one mesh."""
    import json
    import os

    from kit import colour, placement  # noqa: F401

    path = os.path.join(os.path.dirname(__file__), "..", "..", "content", prefab)
    with open(path) as f:
        node = json.load(f)
    for name in filter(None, base.split("/")):
        node = next(c for c in node["children"] if c["name"] == name)
    m = Model("prefab")
    mesh = m.part("Shapes")

    def visit(o, matrix):
        here = matrix @ placement(o.get("position", (0, 0, 0)), o.get("euler", (0, 0, 0)), o.get("scale", (1, 1, 1)))
        for c in o.get("components", []):
            if c["type"] == "Shape" and c.get("enabled", True):
                color = c.get("color", "#FFFFFF")
                mesh.primitive(c.get("primitive", "box"), here, color if isinstance(color, str) else "#FFFFFF")
        for child in o.get("children", []):
            if child.get("active", True):
                visit(child, here)

    from mathutils import Matrix

    for child in node.get("children", []):
        if child.get("active", True):
            visit(child, Matrix.Identity(4))
    return m


# The prefab shapes that the models replace, measured as the models are (file, base, camera).
BEFORE = {
    "robot": ("prefabs/heroes/robot_hero.json", "Robot"),
    "panther_male": ("prefabs/heroes/male_panther.json", "Model"),
    "panther_female": ("prefabs/heroes/female_panther.json", "Model"),
    "car_hero": ("prefabs/heroes/car_hero.json", "Car"),
    "enemy_melee": ("prefabs/enemies/melee_robot.json", ""),
    "enemy_heavy": ("prefabs/enemies/melee_robot_heavy.json", ""),
    "enemy_shooter": ("prefabs/enemies/shooting_robot.json", ""),
}


# Pictures of a model posed by a clip: (clip file, clip, times).
CLIP_PREVIEWS = {"transform": [("clips/heroes_transform.json", "cartorobot", (0, 0.7, 1.0, 1.3, 2.0))]}

HEROES = {"car_hero", "robot", "panther_male", "panther_female"}
ENEMIES = {"enemy_melee", "enemy_heavy", "enemy_shooter"}

# (file name, builder, the direction the game's camera sees it from for the luminance figures)
ALL = [
    ("car_hero", car_hero, (0, 5, -10)),
    ("robot", robot, (0, 5, -10)),
    ("transform", transform, None),
    ("panther_male", lambda: panther("male"), (0, 3.5, -7)),
    ("panther_female", lambda: panther("female"), (0, 3.5, -7)),
    ("enemy_melee", lambda: melee_robot(False), (0, 5, 10)),
    ("enemy_heavy", lambda: melee_robot(True), (0, 5, 10)),
    ("enemy_shooter", shooting_robot, (0, 5, 10)),
    ("car_robbers", lambda: car("car_robbers"), None),
    ("car_gangster", lambda: car("car_gangster"), None),
    ("car_traffic", lambda: car("car_traffic"), None),
    ("van_traffic", lambda: car("van_traffic"), None),
    ("lamp", lamp, None),
    ("tree", tree, None),
    ("fountain", fountain, None),
    ("bench", bench, None),
]
