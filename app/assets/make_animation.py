#!/usr/bin/env python3
"""Writes fernhollow.json, the window's looping Lottie animation.

A ring of twelve leaves turns one sixth of a circle per pass (the two leaf
shades alternate, so the pass joins seamlessly), three seeds orbit the other
way and the hollow at the centre breathes. 60 fps, frames 0 to 45, 800 x 800.
Run it again after changing the design and commit both files.
"""
import json
import os

FRAMES = 45
CENTRE = 400


def static(value):
    return {"a": 0, "k": value}


def linear(start, end):
    return {"a": 1, "k": [
        {"t": 0, "s": start, "e": end,
         "o": {"x": [0.167], "y": [0.167]}, "i": {"x": [0.833], "y": [0.833]}},
        {"t": FRAMES, "s": end},
    ]}


def there_and_back(rest, peak):
    ease_out = {"x": [0.42] * len(rest), "y": [0] * len(rest)}
    ease_in = {"x": [0.58] * len(rest), "y": [1] * len(rest)}
    mid = FRAMES // 2
    return {"a": 1, "k": [
        {"t": 0, "s": rest, "e": peak, "o": ease_out, "i": ease_in},
        {"t": mid, "s": peak, "e": rest, "o": ease_out, "i": ease_in},
        {"t": FRAMES, "s": rest},
    ]}


def transform(p=(0, 0), r=0, s=(100, 100), o=100, a=(0, 0)):
    return {
        "o": o if isinstance(o, dict) else static(o),
        "r": r if isinstance(r, dict) else static(r),
        "p": static(list(p) + [0]),
        "a": static(list(a) + [0]),
        "s": s if isinstance(s, dict) else static(list(s) + [100]),
    }


def group_transform(p=(0, 0), s=None):
    return {
        "ty": "tr", "nm": "Transform",
        "p": static(list(p)), "a": static([0, 0]),
        "s": s if s is not None else static([100, 100]),
        "r": static(0), "o": static(100), "sk": static(0), "sa": static(0),
    }


def rgba(hex_colour):
    h = hex_colour.lstrip("#")
    return [round(int(h[i:i + 2], 16) / 255, 4) for i in (0, 2, 4)] + [1]


def ellipse(size):
    return {"ty": "el", "nm": "Ellipse", "d": 1, "p": static([0, 0]), "s": static(list(size))}


def rect(size, roundness):
    return {"ty": "rc", "nm": "Rectangle", "d": 1, "p": static([0, 0]),
            "s": static(list(size)), "r": static(roundness)}


def fill(colour):
    return {"ty": "fl", "nm": "Fill", "c": static(rgba(colour)), "o": static(100), "r": 1}


def stroke(colour, width):
    return {"ty": "st", "nm": "Stroke", "c": static(rgba(colour)), "o": static(100),
            "w": static(width), "lc": 2, "lj": 2}


def group(name, items, p=(0, 0), s=None):
    return {"ty": "gr", "nm": name, "it": items + [group_transform(p, s)]}


layers = []


def layer(kind, name, ks, parent=None, shapes=None):
    entry = {"ddd": 0, "ind": len(layers) + 1, "ty": kind, "nm": name, "sr": 1,
             "ks": ks, "ao": 0, "ip": 0, "op": FRAMES, "st": 0, "bm": 0}
    if parent is not None:
        entry["parent"] = parent
    if kind == 4:
        entry["shapes"] = shapes
    layers.append(entry)
    return entry["ind"]


NULL, SHAPE = 3, 4

# Lottie draws the first layer on top: nulls and foreground first, background last.
canvas = layer(NULL, "Canvas", transform(p=(CENTRE, CENTRE)))
spinner = layer(NULL, "Spinner", transform(r=linear([0], [60])), parent=canvas)
for i in range(12):
    shade = "#7cc26b" if i % 2 == 0 else "#3f8f55"
    leaf = group("Leaf", [ellipse((86, 210)), fill(shade)], p=(0, -215),
                 s=there_and_back([100, 100], [112, 118]))
    vein = group("Vein", [rect((6, 150), 3), fill("#d9efc4")], p=(0, -215))
    layer(SHAPE, f"Leaf {i + 1}", transform(r=i * 30), parent=spinner, shapes=[vein, leaf])
orbit = layer(NULL, "Orbit", transform(r=linear([0], [-120])), parent=canvas)
for i in range(3):
    seed = group("Seed", [ellipse((44, 44)), fill("#f2b544")], p=(0, -345))
    layer(SHAPE, f"Seed {i + 1}", transform(r=i * 120), parent=orbit, shapes=[seed])
layer(SHAPE, "Hollow", transform(s=there_and_back([88, 88, 100], [112, 112, 100])), parent=canvas,
      shapes=[group("Ring", [ellipse((230, 230)), stroke("#f4f1de", 20)])])
layer(SHAPE, "Core", transform(), parent=canvas,
      shapes=[group("Dot", [ellipse((96, 96)), fill("#f4f1de")])])
layer(SHAPE, "Background", transform(p=(CENTRE, CENTRE)),
      shapes=[group("Panel", [rect((800, 800), 120), fill("#17332b")])])

animation = {
    "v": "5.5.7", "fr": 60, "ip": 0, "op": FRAMES, "w": 800, "h": 800,
    "nm": "Fernhollow", "ddd": 0, "assets": [], "layers": layers, "markers": [],
}
assert len(layers) == 21

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fernhollow.json")
with open(out, "w", encoding="utf-8") as f:
    json.dump(animation, f, separators=(",", ":"))
    f.write("\n")
print(f"wrote {out}: {len(layers)} layers")
