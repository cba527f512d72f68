#!/usr/bin/env python3
"""A plain model of one hoverboat step: the analysis of three balls, the new lift demand and each
ball's forces, written from the boat's rules. It prints the expected values that
HoverboatSimulatorTest.cpp holds for its cases."""
import math

def dot(a, b): return sum(x * y for x, y in zip(a, b))
def add(a, b): return [x + y for x, y in zip(a, b)]
def sub(a, b): return [x - y for x, y in zip(a, b)]
def mul(a, s): return [x * s for x in a]
def cross(a, b): return [a[1]*b[2]-a[2]*b[1], a[2]*b[0]-a[0]*b[2], a[0]*b[1]-a[1]*b[0]]
def length(a): return math.sqrt(dot(a, a))
def normalised(a):
    l = length(a)
    return None if l <= 1e-12 else mul(a, 1 / l)
def without(v, n): return sub(v, mul(n, dot(v, n)))
def lerp(x0, x1, y0, y1, x):
    if x <= x0: return y0
    if x >= x1: return y1
    return y0 + (y1 - y0) * (x - x0) / (x1 - x0)
def nth(x0, x1, y0, y1, x, n):
    if x <= x0: return y0
    if x >= x1: return y1
    return y0 + (y1 - y0) * ((x - x0) / (x1 - x0)) ** n

FRAME = ([1, 0, 0], [0, 1, 0], [0, 0, 1])

def step(P, balls, word, driver, ground, S, frame=FRAME):
    """balls: [(position, velocity, mass)] front-left, front-right, rear; driver: None or
    (right, up, back); S: (height, heightBias)."""
    p0, p1, p2 = (b[0] for b in balls)
    pos = mul(add(add(p0, p1), p2), 1 / 3)
    m = mul(add(p0, p1), 0.5)
    back = normalised(sub(p2, m)); right = normalised(sub(p1, p0))
    up = normalised(cross(back, right)) if back and right else None
    r2 = normalised(sub(right, mul(back, dot(right, back)))) if up else None
    if not r2:
        right, up, back = frame
    else:
        right = r2
    lr, n, lb = frame
    vm = mul(add(add(balls[0][1], balls[1][1]), balls[2][1]), 0.3333333)
    h = min(ground, 10.0); h = 10.0 if h >= 10 else max(h, 0.0)
    upside = dot(n, up) < 0
    F = bool(word & 65); Pr = (word & 3 == 3) or (word & 80 == 80)
    low = h != 10 and h < P['launchHeight']
    rising = Pr or (F and low); thrusting = not rising and F
    braking = not rising and (bool(word & 18) or driver is None)
    tp = F and not Pr
    lv = without(vm, n); ls = length(lv)
    sinking = braking and ls < P['backSinkSpeed']
    sf = 1 - ls / P['backSinkSpeed'] if sinking else 0.0
    lbk = normalised(without(back, n)) or lb
    lrt = cross(n, lbk)
    dr, du, db = driver if driver else ([0]*3, [0]*3, [0]*3)
    roll = -dot(db, right) if driver else 0.0
    Q = 1.0 if h == 10 else (h / P['hillHuggingHeight'] if h < P['hillHuggingHeight'] else 1.0)
    R = P['pitchOffset'] + (P['thrustPitchAmount'] if tp else 0) + ((1 - sf) * P['brakePitchAmount'] if braking else 0)
    goal = normalised(add(add(n, mul(lbk, Q * R)), mul(lrt, roll * P['turnRollAmount'])))
    b = dot(vm, n) * 0.03333333333333333
    c = S[0] - h - b if h != 10 and S[0] != 10 else 0.0
    g = 0.0
    if rising: g = -P['riseVel'] / 30
    if sinking: g += sf * P['sinkVel'] / 30
    if not rising and not thrusting and h != 10 and h < P['autoLandHeightThreshold'] and ls < P['autoLandSpeedThreshold']:
        g += P['sinkVel'] / 30
    X = b + P['deadReckoningHeightBias'] + S[1] - c + g
    if h != 10 and X > h: X = h
    X = max(-5.0, min(5.0, X))
    forces = []
    for k, (p, v, mass) in enumerate(balls):
        f = [0.0, 0.0, 0.0]
        if dot(p, n) - 6000000.0 <= P['altitudeAboveSeaLevelMax']:
            a = nth(-P['pillowRampThickness'], 0, P['pillowForceMax'], 0, S[1], 1)
            s = lerp(0, P['pillowRampUpVelocityMax'], 1, 0, dot(vm, n))
            f = add(f, mul(n, a * s))
        if braking: x = P['brakingGroundPlaneFriction']
        else:
            x = P['flyingGroundPlaneFriction']
            if ls > P['speedLimit']:
                x += (ls - P['speedLimit']) * P['speedLimitFriction']; x = min(x, 0.5)
        vn = mul(n, dot(v, n)); target = add(vn, mul(sub(v, vn), 1 - x))
        f = add(f, mul(sub(target, v), mass * 30))
        if thrusting and driver:
            f = add(f, mul(back, -(abs(dot(db, back)) * P['forwardForce'])))
        if not upside:
            u = without(vm, up)
            f = add(f, mul(sub(mul(back, -length(u)), u), mass * P['corneringAbility'] * 30))
            hh = -dot(back, dr)
            t = nth(0, 1, 0, 1, abs(hh), P['turnForceFalloff'])
            if hh < 0: t = -t
            l = t * P['turnForce'] if dot(back, db) >= 0 else (-P['turnForce'] if t < 0 else P['turnForce'])
            f = add(f, mul(right, l if k == 2 else -0.5 * l))
        d = normalised(sub(p, pos))
        if d:
            s = dot(d, goal)
            if upside: s = -1.0 if s < 0 else 1.0
            f = add(f, mul(up, -(s * P['stabilizerForce'])))
        f = add(f, mul(sub(v, vm), -30 * P['centroidFriction'] * mass))
        forces.append(f)
    return dict(height=h, rising=rising, thrusting=thrusting, braking=braking, sinking=sinking, sink=sf,
                goal=goal, bias=X, forces=forces, up=up)

PARAMS = dict(launchHeight=1.0, backSinkSpeed=2.0, hillHuggingHeight=4.0, pitchOffset=0.1, thrustPitchAmount=0.2,
              brakePitchAmount=0.3, turnRollAmount=0.5, riseVel=3.0, sinkVel=1.5, autoLandHeightThreshold=0.5,
              autoLandSpeedThreshold=0.2, deadReckoningHeightBias=0.01, altitudeAboveSeaLevelMax=0.1,
              pillowRampThickness=2.0, pillowForceMax=50.0, pillowRampUpVelocityMax=3.0,
              flyingGroundPlaneFriction=0.02, brakingGroundPlaneFriction=0.1, speedLimit=10.0,
              speedLimitFriction=0.05, forwardForce=40.0, corneringAbility=0.05, turnForce=20.0,
              turnForceFalloff=2.0, stabilizerForce=30.0, centroidFriction=0.1)
POS = [[-1, 0.5, -1], [1, 0.5, -1], [0, 0.5, 2]]
VEL = [[0.5, 0, 0], [0.5, 0.3, 0], [0.5, -0.3, 0.3]]
IDENTITY = ([1, 0, 0], [0, 1, 0], [0, 0, 1])
TURNED = ([0, 0, -1], [0, 1, 0], [1, 0, 0])  # heading a quarter turn: facing -x

CASES = [
    # name, word, driver, ground, state, positions
    ("NoDriver", 0, None, 2.0, (2.0, -1.0), POS),
    ("ForwardBelowLaunchHeight", 1, IDENTITY, 0.5, (0.5, -1.0), POS),
    ("ForwardAboveLaunchHeight", 64, IDENTITY, 3.0, (3.0, -1.0), POS),
    ("PairedControls", 1 | 2, IDENTITY, 3.0, (3.0, -1.0), POS),
    ("SecondPairedControls", 64 | 16, IDENTITY, 3.0, (3.0, -1.0), POS),
    ("NothingBelow", 0, IDENTITY, 20.0, (10.0, 4.5), POS),
    ("UpsideDown", 0, IDENTITY, 2.0, (2.0, -1.0), [POS[1], POS[0], POS[2]]),
    ("Turning", 64, TURNED, 3.0, (3.0, -1.0), POS),
]

if __name__ == "__main__":
    for name, word, driver, ground, S, pos in CASES:
        r = step(PARAMS, [(p, v, 2.0) for p, v in zip(pos, VEL)], word, driver, ground, S)
        flags = "".join("1" if r[k] else "0" for k in ("rising", "thrusting", "braking", "sinking"))
        fs = ", ".join("{%r, %r, %r}" % tuple(f) for f in r["forces"])
        print('{"%s", %d, %r, "%s", %r, %r, {%r, %r, %r}, {%s}},' % (name, word, r["height"], flags, r["sink"], r["bias"],
              *r["goal"], fs))
