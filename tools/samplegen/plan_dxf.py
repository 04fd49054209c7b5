#!/usr/bin/python3
"""Turns the entity list samplegen writes (--plan-entities) into a DXF drawing, R2000 with
the code page ANSI_936, through ezdxf.

    plan_dxf.py <entity list> <drawing.dxf>
"""
import sys

import ezdxf
from ezdxf.enums import TextEntityAlignment

COLOURS = {"WALL": 2, "COLU": 1, "COLU_TEXT": 3, "BEAM": 4, "BEAM_TEXT": 3, "WINDOW_TEXT": 3,
           "TABLE": 7}


def points(text):
    return [tuple(float(v) for v in p.split(",")) for p in text.split(";") if p]


def main(source, target):
    doc = ezdxf.new("R2000")
    doc.encoding = "gbk"  # $DWGCODEPAGE ANSI_936 and GBK bytes
    msp = doc.modelspace()
    with open(source, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            fields = line.rstrip("\n").split("\t")
            layer, kind, pts, text, height = fields[:5]
            rotation = float(fields[5]) if len(fields) > 5 else 0.0
            if layer not in doc.layers:
                doc.layers.add(layer, color=COLOURS.get(layer, 7))
            attribs = {"layer": layer}
            p = points(pts)
            if kind == "LINE":
                msp.add_line(p[0], p[1], dxfattribs=attribs)
            elif kind == "PLINE":
                msp.add_lwpolyline(p, close=True, dxfattribs=attribs)
            elif kind == "CIRCLE":
                msp.add_circle(p[0], float(height), dxfattribs=attribs)
            elif kind == "TEXT":
                attribs["height"] = float(height)
                attribs["rotation"] = rotation
                msp.add_text(text, dxfattribs=attribs).set_placement(
                    p[0], align=TextEntityAlignment.MIDDLE_CENTER)
            else:
                raise SystemExit(f"{source}: unknown entity kind {kind}")
    doc.saveas(target)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    main(sys.argv[1], sys.argv[2])
