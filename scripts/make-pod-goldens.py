#!/usr/bin/env python3
"""Builds the golden game files under tests/data/ straight from the byte
layouts of the situation file, the level file with its data files and the POD
archive. The editor's own writers are compared with these files, so nothing
here may come from them: every line and every byte is spelled out below."""

import os
import struct

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data")
STARS = "*" * 45


def text(lines):
    return "".join(line + "\r\n" for line in lines).encode("latin-1")


def f6(v):
    return "%.6f" % v


def point(x, y, z):
    # Trucks and course points: half-feet and 2-ft steps to feet.
    return "%s,%s,%s" % (f6(x * 0.5), f6(y * 2.0), f6(z * 0.5))


def truck_block(t, your_truck):
    out = [STARS, "truckFile", t["file"], "ipos", point(t["x"], t["y"], t["z"]),
           "bvel", "0,0,0", "theta,phi,psi", "%s,%s,%s" % (f6(t["theta"]), f6(t["phi"]), f6(t["psi"])),
           "p,q,r", "0,0,0", "faxle.angle,faxle.steering_angle", "0,0",
           "faxle.rtire.on_gnd,faxle.ltire.on_gnd", "-1,1", "raxle.angle,raxle.steering_angle", "0,0",
           "raxle.rtire.on_gnd,raxle.ltire.on_gnd", "-1,1", "xm.gear", "4", "ap.autopilot,ap.cnumber", "0,1",
           "ap.speed_control,ap.course_control,ap.lasterror", "0,0,0", "!ap.courseToFollow",
           "0" if your_truck else "%d" % t["course"],
           "$heliTimer,heliTheta,heliPhi,heliPsi", "0,0,0,0", "heliPos", "0,0,0",
           "^segments,laps,staged,bonusLaps,finishedRace,nextcheckpoint", "0,0,0,0,0,0",
           "totalracetime,fastestLap,dragTimer", "0,0,0"]
    for _ in range(20):
        out += ["***Lap time***", "0", "*****Checkpoint times*****"] + ["0"] * 20
    return out


def default_truck(**kw):
    t = dict(file="", x=8192, y=100, z=8192, theta=0.0, phi=0.0, psi=0.0, course=0)
    t.update(kw)
    return t


def obj_pos(o):
    # x, z: half-feet with 1/256 fraction; y: 2-ft steps with 1/256 fraction.
    x = (o["x"] + o.get("xf", 0) / 256.0) * 0.5
    z = (o["z"] + o.get("zf", 0) / 256.0) * 0.5
    y = o.get("yf", 0) / 128.0 + o["y"] * 2.0
    return x, y, z


def obj_common(o):
    x, y, z = obj_pos(o)
    return [STARS, "ipos", "%s,%s,%s" % (f6(x), f6(y), f6(z))]


def angles(o):
    return ["theta,phi,psi", "%s,%s,%s" % (f6(o["theta"]), f6(o["phi"]), f6(o["psi"]))]


def model_or_size(o):
    if o.get("model"):
        return ["model", o["model"]]
    return ["length,width,height", "%s,%s,%s" % (f6(o["length"]), f6(o["width"]), f6(o["height"]))]


def motion(o):
    vx, vy, vz = o.get("bvel", (0.0, 0.0, 0.0))  # file order: x, vertical, y
    return ["mass", f6(o.get("mass", 0.0)), "bvel", "%s,%s,%s" % (f6(vx), f6(vz), f6(vy)),
            "p,q,r", "%s,%s,%s" % (f6(0.0), f6(0.0), f6(0.0))]


def light_line():
    # radius, height, r, g, b, visible source, glow radius, cone length, rim, base, brightness, aim offset, all weathers
    return "%f,%f,%f,%f,%f,%d,%f,%f,%f,%f,%f,%f,%d" % (64, 8, 1, 1, 1, 0, 6, 125, 10, 3.5, 1, 0, 0)


def fog_line(w, l, h):
    return "%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%d,%f,%f,%f,%f,%f" % (
        w, l, h, 0, 300, 0.75, 0.78, 0.82, 8, 20, 5, 1, 511, 1, 0.5, 40, 3, 0)


def course(segments):
    out = ["%d,0" % len(segments)]
    for i, s in enumerate(segments):
        out += ["%s %d" % (STARS, 2 * i + 1), "ctype,cspeed_type", "1,0", "cstart", point(*s[0]), "cend",
                point(*s[1]), "cdec_point,cspeed,lastentry", "30.000000,0.000000,0", "&cSpeedLimit,cTrackWidth",
                "%s,%s" % (f6(s[2]), f6(s[3]))]
    return out


def situation(t):
    out = [t["world"] + ".lvl", "!Race Track Name", t["name"], "Race Track Locale", t["locale"],
           "Track Longtitude, Latitude", "7947984,7947988", "Track Logo .BMP file", t["browse"],
           "Track Map .BMP file", t["icon"], "Track Fly-By .AVI file", "Sonic", "Track Announcer .WAV file",
           "Track", "Track Description .TXT file", "0,0", "Track Race Type", "%d" % t["race"],
           "@Redbook Audio Track", "2"]
    if t["mtm2"]:
        out += ["!ambient sound,track length,weather mask", "%d,%s,%d" % (t["theme"], f6(t["length"]), t["weather"])]
    out += ["viewmode,spotd,spotp,spoth,zoom", "0,16384,-16383,24832,98304",
            "$racetime, raceStartTime, dragDebugTimer", "0.000000,0.000000,0.000000",
            "controlflag, autoShift, autoStage, bothStaged, bothStagedPrev", "0,1,0,0,0",
            "stageComFlag, bonusLapFlag", "0,0"]
    out += ["*** Your Truck (Not used anymore) ***"] + truck_block(t["trucks"][0], True)
    out += ["*** Vehicles ***", "8"]
    for truck in t["trucks"][1:]:
        out += truck_block(truck, False)

    ramps = [o for o in t["objects"] if o["type"] == 99]
    crush = [o for o in t["objects"] if o["type"] == 98]
    boxes = [o for o in t["objects"] if o["type"] not in (98, 99)]
    out += ["*** Ramps ***", "%d" % len(ramps)]
    for o in ramps:
        out += obj_common(o) + angles(o) + model_or_size(o) + motion(o)
    out += ["*** Boxes ***", "%d" % len(boxes)]
    for o in boxes:
        out += obj_common(o) + angles(o) + model_or_size(o) + motion(o)
        out += ["!type,flags", "%d,%d" % (o["type"], o.get("flags", 0)), "priority", "%d" % o.get("priority", 0),
                "@sound effect entries", "NULL.WAV", "NULL.WAV", "0,0"]
        if o["type"] == 12:
            out += ["Llight rad,hgt,r,g,b,glow,glowRad,coneLen,coneRim,coneBase,bright,aimOff,allWx", light_line()]
        if o["type"] == 14:
            out += ["Ffog w,l,h,base,vis,r,g,b,half,edge,top,maxOp,wmask,round,wisp,wsize,wspd,bot",
                    fog_line(o["width"], o["length"], o["height"])]
    out += ["*** Cylinders ***", "%d" % len(t["cylinders"])] + t["cylinders"]
    out += ["*** Top Crush ***", "%d" % len(crush)]
    for o in crush:
        x, y, z = obj_pos(o)
        cx, cz, cy = o["cab"]  # stored x, z, y
        out += obj_common(o) + ["ipos2", "%s,%s,%s" % (f6(x + cx), f6(y + cy), f6(z + cz))] + angles(o)
        out += ["modelName", o.get("model") or "NULL", "cabModelName", o.get("cabModel") or "NULL"] + motion(o)
    out += ["*** Course ***", "c1Count,course_direction"] + course(t["course"])
    out += ["@*********** Extended Course Definitions *************", "4"]
    for k in range(1, 5):
        out += ["[Course %d] c1Count,course_direction" % k] + course(t["extended"].get(k, []))
    out += ["*** Stadium ***"]
    if t.get("arena"):
        x, z, sx, sz = t["arena"]
        out += ["!stadiumFlag,x,z,sx,sz,stadiumModelName", "1,%d,%d,%d,%d,%s" % (x, z, sx, sz, t["backdrop"])]
        out += ["*** Backdrop ***", "backdropType,backdropCount", "0,0", "backdropModelName", ""]
    else:
        out += ["stadiumFlag,stadiumModelName", "0,none", "*** Backdrop ***", "backdropType,backdropCount",
                "0,1" if t["backdrop"] else "0,0", "backdropModelName", t["backdrop"]]
    return text(out)


def classic_track(mtm2):
    trucks = [default_truck(file="YOURS.TRK"), default_truck(file="RAM.TRK", x=100, y=10, z=200, psi=1.5, course=2)]
    trucks += [default_truck(file="T%d.TRK" % i) for i in range(2, 9)]
    objects = [
        dict(type=99, x=640, xf=128, z=1280, y=10, theta=0.5, phi=0.0, psi=0.25, model="RAMP.BIN", mass=100.0,
             bvel=(1.0, 2.0, 3.0)),
        dict(type=3, x=64, z=64, y=5, theta=0.0, phi=0.0, psi=0.0, length=10, width=20, height=30, flags=2,
             priority=1),
        dict(type=98, x=128, z=256, y=20, yf=64, theta=0.0, phi=0.0, psi=0.0, model="CRUSH.BIN", cab=(1, 2, 3)),
    ]
    return dict(world="HILLS", name="Hill Run", locale="Ormelville USA", browse="HILLSS.BMP",
                icon="STOCK03.BMP" if mtm2 else "HILLSL.BMP", race=2, mtm2=mtm2, theme=14, length=5000.0,
                weather=65535, trucks=trucks, objects=objects, cylinders=[],
                course=[((100, 5, 200), (300, 6, 400), 50.0, 16.0), ((300, 6, 400), (500, 7, 600), 0.0, 20.0)],
                extended={2: [((10, 1, 20), (30, 2, 40), 1.0, 16.0)]}, backdrop="SKY.BIN" if mtm2 else "")


def version6_track():
    trucks = [default_truck(file="V%d.TRK" % i) for i in range(9)]
    objects = [
        dict(type=12, x=64, z=64, y=0, theta=0.0, phi=0.0, psi=0.0, length=64, width=64, height=20),
        dict(type=14, x=128, z=128, y=0, theta=0.0, phi=0.0, psi=0.0, length=50, width=40, height=60),
        dict(type=6, x=192, z=192, y=0, theta=0.0, phi=0.0, psi=0.75, length=64, width=64, height=20),
    ]
    return dict(world="TALLPEAK", name="Tall Peak", locale="Ormelville USA", browse="TALLPEAKS.BMP",
                icon="TALLPEAKL.BMP", race=4, mtm2=True, theme=3, length=5000.0, weather=7, trucks=trucks,
                objects=objects, cylinders=["cylA", "cylB"], course=[], extended={}, arena=(100, 110, 20, 22),
                backdrop="ARENA.BIN")


def level_files():
    lvl = text(["0", "hills.txt", "hills.raw", "hills.clr", "hills.act", "hills.tex", "zero.raw", "hills.pup",
                "hills.ani", "hills.tdf", "cloudy2.raw", "cloudy2.act", "hills.def", "hills.nav", "hills.wav",
                "hills.fog", "hills.lte", "-46333,-46333,0", "32768", "32000,-46333,0", "64000", "255",
                "!waterHeight", "5"])
    tex = text(["3", "GRASS.RAW", "RUSTPLAT.RAW", "ROCK.RAW"])
    tty = text(["1", "GRASS.RAW,307"])
    ani = text(["1", "GRASS.RAW", "2,16250", "GRASS.RAW", "ROCK.RAW"])
    return lvl, tex, tty, ani


def pod(label, entries):
    """u32 count, 80-byte label, 40-byte entries {32-byte name, u32 size, u32 offset}, then the data."""
    offset = 84 + 40 * len(entries)
    head = struct.pack("<I", len(entries)) + label.encode("latin-1").ljust(80, b"\0")
    table = b""
    data = b""
    for name, payload in entries:
        size = len(payload)
        table += name.encode("latin-1").ljust(32, b"\0") + struct.pack("<II", size, offset if size else 0)
        data += payload
        offset += size
    return head + table + data


def main():
    files = {
        "situation-mtm1.sit": situation(classic_track(False)),
        "situation-mtm2.si2": situation(classic_track(True)),
        "situation-v6.si3": situation(version6_track()),
    }
    lvl, tex, tty, ani = level_files()
    files.update({"level-hills.lvl": lvl, "level-hills.tex": tex, "level-hills.tty": tty, "level-hills.ani": ani})

    grass = bytes((i * 7) % 256 for i in range(32 * 32))
    act = bytes((i % 3) * 80 for i in range(768))
    heights = bytes(i % 251 for i in range(65536))
    files["pod-small.pod"] = pod("Small test pod", [
        ("WORLD\\HILLS.SIT", files["situation-mtm1.sit"]),
        ("LEVELS\\HILLS.LVL", lvl),
        ("DATA\\HILLS.TXT", b"Hill Run\r\n"),
        ("DATA\\HILLS.RAW", heights),
        ("DATA\\HILLS.TEX", tex),
        ("DATA\\HILLS.TTY", tty),
        ("ART\\GRASS.RAW", grass),
        ("ART\\GRASS.ACT", act),
        ("MODELS\\GRASS.RAW", b"not a texture...."),
        ("ART\\SUB\\X.RAW", bytes(1024)),
        ("ART\\EMPTY.RAW", b""),
        ("DATA\\HILLS.OMV", b"formatVersion=5\r\nterrainGrid=classic\r\n"),
    ])

    # Damaged vegetation: the golden file with one directory entry pointing
    # outside the image (TREE's offset, GRAS's length).
    with open(os.path.join(DATA, "vegetation-small.veg"), "rb") as f:
        vegetation = f.read()

    def directory_word(image, tag, field, value):
        count = struct.unpack_from("<I", image, 12)[0]
        for i in range(count):
            at = 32 + 16 * i
            if image[at:at + 4] == tag:
                return image[:at + field] + struct.pack("<I", value) + image[at + field + 4:]
        raise ValueError(tag)

    files["vegetation-trees-outside.veg"] = directory_word(vegetation, b"TREE", 8, len(vegetation) + 64)
    files["vegetation-grass-outside.veg"] = directory_word(vegetation, b"GRAS", 12, 0x10000)

    # The small pod with a texture palette cut short, and with the damaged vegetation.
    small = [
        ("WORLD\\HILLS.SIT", files["situation-mtm1.sit"]),
        ("LEVELS\\HILLS.LVL", lvl),
        ("DATA\\HILLS.TXT", b"Hill Run\r\n"),
        ("DATA\\HILLS.RAW", heights),
        ("DATA\\HILLS.TEX", tex),
        ("DATA\\HILLS.TTY", tty),
        ("ART\\GRASS.RAW", grass),
    ]
    files["pod-short-act.pod"] = pod("Short palette", small + [("ART\\GRASS.ACT", act[:100])])
    files["pod-vegetation-outside.pod"] = pod("Vegetation outside", small + [
        ("ART\\GRASS.ACT", act),
        ("WORLD\\HILLS.VEG", files["vegetation-trees-outside.veg"]),
    ])

    for name, payload in files.items():
        with open(os.path.join(DATA, name), "wb") as f:
            f.write(payload)


if __name__ == "__main__":
    main()
