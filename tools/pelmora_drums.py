"""Procedural networks of the installed model container: seventeen drum
generators, the mel denoiser and the mel vocoder, as plain ONNX graphs.

Each generator turns its 128-value latent into a handful of synthesis settings
(pitch, sweep, decay, tone, noise colour, transient, drive) through a fixed
projection, synthesises the drum in the time domain with the onset at the
first sample the instrument keeps, and emits the spectral frames that the
instrument's inverse STFT turns back into that signal.
"""
import numpy as np
from onnx import TensorProto, helper, numpy_helper

import onnx_numpy
import pelmora_models as pm

SR = 44100.0
HOP = 256
FRAMES = 64
# Samples the instrument keeps from the onset on: the drum is synthesised over
# these alone, and is silent before and after them.
KEPT = 15616

# Square-wave partials of the metallic voice (Hz, before the per-kind scale).
METAL = np.array([205.3, 304.4, 369.6, 522.7, 540.0, 800.0], np.float32)

# Settings drawn from the latent, each as (low, high), by name. Anything a
# recipe leaves out is off.
PARAMS = ["f0", "sweep", "tau_p", "tau_a", "tone", "tau_n", "noise", "lo", "hi", "drive",
          "click", "metal", "metal_scale", "p2_ratio", "p2_amp", "phase", "attack", "clap",
          "bell", "bell_f", "tau_b", "burst", "tau_s", "thump", "tau_t", "tau_r", "wander"]

# Inharmonic partials of a struck bell (ratios to its lowest), and their levels.
BELL = np.array([1.0, 1.52, 2.21, 2.93, 3.76], np.float32)
BELL_LEVEL = np.array([1.0, 0.8, 0.6, 0.45, 0.3], np.float32)

# Latent coordinates of the noise's phases (beyond the named settings, the
# latent also gives a detune and a phase to every metallic or bell partial).
NOISE_COORDS = 4

RECIPES = {
    # Kicks: a swept sine with drive; styles differ in pitch, sweep and decay.
    0: dict(f0=(40, 54), sweep=(2.5, 4.5), tau_p=(0.015, 0.035), tau_a=(0.09, 0.15), tone=(0.9, 1.0),
            drive=(1.0, 2.5), click=(0.04, 0.12), phase=(0.0, 1.2), attack=(0.0005, 0.001), damping=0.19,
            thump=(0.2, 0.3), tau_t=(0.03, 0.045), tau_r=(0.004, 0.008), thump_band=(45, 120),
            wander=(1.25, 1.4), wander_step=512, wander_fade=0.25),
    # House: a tight, punchy, higher thump that is gone before the next beat.
    14: dict(f0=(52, 70), sweep=(4.0, 6.0), tau_p=(0.006, 0.012), tau_a=(0.08, 0.11), tone=(0.9, 1.0),
             drive=(1.0, 1.3), click=(0.2, 0.35), phase=(0.0, 0.6), attack=(0.0003, 0.0006), damping=0.25,
             wander=(0.7, 0.9), wander_band=(0, 40), wander_fade=0.2),
    15: dict(f0=(32, 41), sweep=(1.6, 2.4), tau_p=(0.03, 0.07), tau_a=(0.18, 0.26), tone=(0.9, 1.0),
             drive=(1.0, 1.6), click=(0.02, 0.06), phase=(0.0, 0.6), attack=(0.0005, 0.001), damping=0.17,
             wander=(1.4, 1.55), wander_step=512, wander_fade=0.3),
    # Snares: a short pitched body and a band of noise.
    1: dict(f0=(170, 240), sweep=(1.2, 1.6), tau_p=(0.01, 0.02), tau_a=(0.04, 0.08), tone=(0.5, 0.8),
            p2_ratio=(1.55, 1.7), p2_amp=(0.2, 0.4), tau_n=(0.08, 0.16), noise=(0.5, 0.8),
            lo=(1000, 2500), hi=(7000, 12000), attack=(0.0005, 0.001), phase=(0.0, 1.5), damping=0.2),
    16: dict(f0=(200, 260), sweep=(1.3, 1.8), tau_p=(0.006, 0.012), tau_a=(0.03, 0.05), tone=(0.5, 0.7),
             p2_ratio=(1.6, 1.75), p2_amp=(0.2, 0.3), tau_n=(0.05, 0.09), noise=(0.6, 0.9),
             lo=(2000, 4000), hi=(9000, 14000), click=(0.1, 0.2), attack=(0.0005, 0.001), phase=(0.0, 1.5), damping=0.25),
    17: dict(f0=(160, 200), sweep=(1.2, 1.5), tau_p=(0.01, 0.02), tau_a=(0.05, 0.09), tone=(0.4, 0.6),
             p2_ratio=(1.5, 1.6), p2_amp=(0.1, 0.3), tau_n=(0.11, 0.2), noise=(0.7, 1.0),
             lo=(1500, 3000), hi=(12000, 16000), clap=(0.006, 0.01), attack=(0.0005, 0.001), phase=(0.0, 1.5), damping=0.17),
    # Closed and open hats: metallic squares and noise, high-passed.
    2: dict(tau_n=(0.015, 0.032), noise=(0.6, 0.9), metal=(0.3, 0.6), metal_scale=(2.0, 2.0),
            lo=(6500, 9000), hi=(16000, 20000), attack=(0.0003, 0.0008)),
    3: dict(tau_n=(0.13, 0.22), noise=(0.6, 0.9), metal=(0.3, 0.6), metal_scale=(1.9, 1.9),
            lo=(5500, 8000), hi=(15000, 19000), attack=(0.0005, 0.002), damping=0.17),
    # Clap: three quick bursts, then the tail.
    4: dict(tau_n=(0.08, 0.15), noise=(0.8, 1.0), lo=(800, 1500), hi=(3500, 6500),
            clap=(0.007, 0.012), attack=(0.0003, 0.0008), damping=0.2),
    # Clave / rim: a high pitched knock over a lower woody body (the wood's, or
    # the shell's under a rim shot) and the crack of the stick.
    5: dict(f0=(1800, 2500), sweep=(1.0, 1.05), tau_p=(0.005, 0.01), tau_a=(0.015, 0.03), tone=(0.8, 1.0),
            p2_ratio=(0.14, 0.22), p2_amp=(0.4, 0.7), click=(0.2, 0.4), thump=(0.3, 0.5), tau_t=(0.002, 0.005),
            tau_n=(0.004, 0.008), noise=(0.1, 0.2), lo=(2000, 4000), hi=(10000, 14000), attack=(0.0002, 0.0005),
            phase=(0.0, 2 * np.pi)),
    # Tom: a lower swept sine with the stick's thump and a touch of its noise.
    6: dict(f0=(95, 145), sweep=(1.3, 1.8), tau_p=(0.03, 0.06), tau_a=(0.12, 0.22), tone=(0.9, 1.0),
            p2_ratio=(1.45, 1.6), p2_amp=(0.1, 0.25), tau_n=(0.015, 0.03), noise=(0.1, 0.2),
            lo=(500, 1000), hi=(3000, 5000), drive=(1.0, 1.8), thump=(1.0, 1.4), tau_t=(0.008, 0.02),
            attack=(0.0005, 0.001), phase=(0.0, 1.0), damping=0.17),
    # Shaker: a swelling and fading band of bright noise.
    7: dict(tau_n=(0.04, 0.08), noise=(0.8, 1.0), lo=(4000, 7000), hi=(12000, 18000), attack=(0.008, 0.025), damping=0.25),
    # Ride: a stick ping on a bell of its own pitch over a shimmering wash of
    # metal and noise high above it, which rings on longer than a crash's burst.
    8: dict(bell=(0.75, 0.95), bell_f=(680, 880), tau_b=(0.095, 0.11), click=(0.25, 0.4),
            tau_n=(0.14, 0.2), noise=(0.2, 0.3), metal=(0.35, 0.5), metal_scale=(3.7, 3.7),
            lo=(8000, 10000), hi=(13000, 16000), attack=(0.0003, 0.0006), damping=0.22),
    # Crash: a loud, wide, noisy burst settling into a shorter shimmer.
    9: dict(burst=(0.8, 1.2), tau_s=(0.015, 0.025), tau_n=(0.11, 0.12), noise=(0.9, 1.0), metal=(0.25, 0.4),
            metal_scale=(2.6, 2.6), lo=(600, 1200), hi=(18000, 20000), attack=(0.001, 0.003), damping=0.22),
    # Hand drum: a pitched skin with the hand's slap.
    10: dict(f0=(200, 320), sweep=(1.05, 1.3), tau_p=(0.01, 0.02), tau_a=(0.07, 0.13), tone=(0.8, 1.0),
             p2_ratio=(2.3, 2.8), p2_amp=(0.2, 0.4), tau_n=(0.01, 0.02), noise=(0.2, 0.4),
             lo=(1000, 2000), hi=(5000, 8000), thump=(0.5, 0.8), tau_t=(0.004, 0.01), attack=(0.0005, 0.001),
             phase=(0.0, 2.0), damping=0.2),
    # Snap: a short crack of band-passed noise with a faint tone.
    11: dict(f0=(1000, 1600), sweep=(1.0, 1.2), tau_p=(0.005, 0.01), tau_a=(0.008, 0.015), tone=(0.2, 0.4),
             tau_n=(0.02, 0.04), noise=(0.8, 1.0), lo=(1500, 2500), hi=(4000, 7000), attack=(0.0002, 0.0005)),
    # Others: a driven two-tone bell (cowbell-like).
    12: dict(f0=(480, 700), sweep=(1.0, 1.02), tau_p=(0.01, 0.02), tau_a=(0.06, 0.14), tone=(0.6, 0.8),
             p2_ratio=(1.4, 1.6), p2_amp=(0.6, 0.9), drive=(2.0, 4.0), click=(0.05, 0.15),
             attack=(0.0003, 0.0008), phase=(0.0, 2 * np.pi), damping=0.17),
}


class Graph:
    """fold: an operator whose inputs are all constants is computed here, once,
    and stored as a constant, so the runtime neither loads nor runs its node."""

    def __init__(self, fold=False):
        self.nodes, self.inits, self.count, self.shared = [], [], 0, {}
        self.fold, self.values = fold, {}

    def name(self, base="t"):
        self.count += 1
        return "%s_%d" % (base, self.count)

    def const(self, value, dtype=np.float32):
        n = self.name("c")
        value = np.asarray(value, dtype=dtype)
        self.inits.append(numpy_helper.from_array(value, n))
        self.values[n] = value
        return n

    def op(self, op, *inputs, out=None, **attrs):
        if self.fold and out is None and op != "Split" and all(i in self.values for i in inputs):
            value = onnx_numpy.OPS[op]([self.values[i] for i in inputs], attrs)
            return self.const(value, value.dtype)
        out = out or self.name(op.lower())
        self.nodes.append(helper.make_node(op, list(inputs), [out], **attrs))
        return out

    def ints(self, values):
        return self.const(np.asarray(values, np.int64), np.int64)

    def build(self, name, inputs, outputs):
        # Only what the outputs need is written: the runtime warns at every load
        # about an initializer no node reads (a folded operator's own inputs, a
        # setting a recipe leaves unused).
        needed = {o.name for o in outputs}
        nodes = []
        for node in reversed(self.nodes):
            if any(o in needed for o in node.output):
                nodes.append(node)
                needed.update(i for i in node.input if i)
        nodes.reverse()
        inits = [i for i in self.inits if i.name in needed]
        return pm.serialise(helper.make_graph(nodes, name, inputs, outputs, inits))


def frames_spectrum(g, signal, n):
    """The Hann-windowed spectra of 64 frames (hop 256) of signal [1, length],
    bins 1 to n/2, as [1, 2 (real, imaginary), n/2, 64].

    A two-stage Cooley-Tukey transform, far cheaper than a framed transform
    operator. With frame sample t = nb * ta + tb, the signal read as rows of nb
    samples [tb, r] holds frame f's sample (ta, tb) at row HOP / nb * f + ta, so
    stage one (over ta, with the window and the twiddle of (tb, ka) folded into
    its weights) is one grouped convolution over the rows, one group per tb.
    Stage two (over tb) is one matrix product whose rows land in the layout the
    instrument reads, so no transpose follows.
    """
    na = 32
    nb = n // na
    length = signal_length(n)
    if ("dft", n) not in g.shared:  # one copy of the weights per graph
        ka = np.arange(na)
        phi = 2 * np.pi * (np.arange(nb)[:, None, None] * ka[None, :, None] / n
                           + np.arange(na)[None, None, :] * ka[None, :, None] / na)  # [tb, ka, ta]
        w = pm.hann(n).astype(np.float64)[nb * np.arange(na)[None, None, :] + np.arange(nb)[:, None, None]]
        # Output channel (tb, c, ka): c = 0 real, 1 imaginary.
        first = np.stack([np.cos(phi) * w, -np.sin(phi) * w], axis=1).astype(np.float32)
        # Stage two, for kb = 0 .. nb/2 only (bins up to n/2); bin k = ka + na * kb.
        # Its inputs come in the rows (tb, c) stage one leaves them in.
        theta = 2 * np.pi * np.arange(nb // 2 + 1)[:, None] * np.arange(nb)[None, :] / nb
        c, s = np.cos(theta), np.sin(theta)
        second = np.stack([np.stack([c, s], axis=2), np.stack([-s, c], axis=2)])  # [c2, kb, tb, c]
        g.shared[("dft", n)] = (g.const(first.reshape(nb * 2 * na, 1, na)),
                                g.const(second.reshape(2 * (nb // 2 + 1), 2 * nb).astype(np.float32)))
    first, second = g.shared[("dft", n)]
    rows = g.op("Transpose", g.op("Reshape", signal, g.ints([1, length // nb, nb])), perm=[0, 2, 1])  # [1, tb, r]
    staged = g.op("Conv", rows, first, group=nb, strides=[HOP // nb])  # [1, (tb, c, ka), f]
    staged = g.op("Reshape", staged, g.ints([2 * nb, na * FRAMES]))
    spectrum = g.op("Reshape", g.op("MatMul", second, staged), g.ints([1, 2, (nb // 2 + 1) * na, FRAMES]))
    return g.op("Slice", spectrum, g.ints([1]), g.ints([n // 2 + 1]), g.ints([2]))


def signal_length(n):
    return HOP * (FRAMES - 1) + n


def generator(index, recipe):
    n = pm.fft_size(index)
    length = signal_length(n)
    start = n // 2 + 512  # the first sample the instrument keeps
    rng = np.random.default_rng(1000 + index)

    g = Graph(fold=True)
    # Renormalised latent: repeated small variations shrink the latent's spread,
    # so only its direction counts.
    sq = g.op("Mul", "latent", "latent")
    rms = g.op("Sqrt", g.op("Add", g.op("ReduceMean", sq, axes=[1], keepdims=1), g.const(1e-12)))
    unit = g.op("Div", "latent", rms)

    names = [p for p in PARAMS if p in recipe]
    metal_count = len(METAL) if "metal" in recipe else 0
    bell_count = len(BELL) if "bell" in recipe else 0
    k = len(names) + NOISE_COORDS + 2 * metal_count + 2 * bell_count
    projection = (rng.standard_normal((128, k)) / np.sqrt(128)).astype(np.float32)
    z = g.op("MatMul", unit, g.const(projection))  # [1, k], standard normal
    u = g.op("Mul", g.op("Add", g.op("Erf", g.op("Mul", z, g.const(1 / np.sqrt(2)))), g.const(1.0)), g.const(0.5))
    extra = k - len(names)
    lo = np.array([recipe[p][0] for p in names] + [0] * extra, np.float32)
    hi = np.array([recipe[p][1] for p in names] + [1] * extra, np.float32)
    values = g.op("Add", g.const(lo), g.op("Mul", u, g.const(hi - lo)))

    def coords(first, count):  # [1, count] of the latent's standard normal values
        return g.op("Slice", z, g.ints([len(names) + first]), g.ints([len(names) + first + count]), g.ints([1]))

    # All settings at once, each [1, 1].
    split = [g.name("setting") for _ in range(k)]
    g.nodes.append(helper.make_node("Split", [values], split, axis=1))

    def param(p):
        return split[names.index(p)]

    t_np = (np.arange(KEPT) / SR).astype(np.float32)[None, :]
    # Gate: a 60 ms raised-cosine release before the instrument's own short
    # fade, so long sounds end without a cut.
    end = KEPT / SR
    release = np.clip((end - t_np) / 0.06, 0, 1)
    on_np = 0.5 - 0.5 * np.cos(np.pi * release)
    if "damping" in recipe:
        # The pad sample lasts 354 ms: a long ring dies away within it instead of
        # being cut by the release. On top of its own decay it loses a share that
        # grows with time, exp(-(t / damping)^2): smooth from the first sample on,
        # hardly felt over the first 50 ms, so the drum's attack and character stay.
        on_np = on_np * np.exp(-np.square(t_np / recipe["damping"]))
    on_np = on_np.astype(np.float32)
    t = g.const(t_np)
    on = g.const(on_np)
    two_pi = 2 * np.pi

    def partials(rates, start_phase):
        """sin(rate * t + start phase) of every partial, [1, P, KEPT] from
        [1, P] each, as sums of products of the sines and cosines at the start
        of every hop and within one: far fewer sines to take."""
        blocks = KEPT // HOP
        at_block = (np.arange(blocks) * HOP / SR).astype(np.float32)[None, None, :]
        within = (np.arange(HOP) / SR).astype(np.float32)[None, None, :]
        per_rate = g.op("Unsqueeze", rates, g.ints([2]))  # [1, P, 1]
        a = g.op("Add", g.op("Mul", per_rate, g.const(at_block)), g.op("Unsqueeze", start_phase, g.ints([2])))
        b = g.op("Mul", per_rate, g.const(within))
        at_b = lambda x: g.op("Unsqueeze", x, g.ints([2]))  # [1, P, 1, HOP]
        at_a = lambda x: g.op("Unsqueeze", x, g.ints([3]))  # [1, P, blocks, 1]
        joined = g.op("Add", g.op("Mul", at_a(g.op("Sin", a)), at_b(g.op("Cos", b))), g.op("Mul", at_a(g.op("Cos", a)), at_b(g.op("Sin", b))))
        return g.op("Reshape", joined, g.ints([1, -1, KEPT]))

    def decay(tau):
        return g.op("Exp", g.op("Div", t, g.op("Neg", tau)))  # negating the divisor is exact

    # Attack ramp: rises over `attack` seconds from the onset.
    attack = g.op("Min", g.op("Mul", t, g.op("Reciprocal", param("attack"))), g.const(1.0))
    gate = g.op("Mul", on, attack)

    # Noise from the latent: every sample's phase is its own random direction in
    # a few latent coordinates, so a fresh latent gives fresh noise while a small
    # step of the latent moves every phase only a little.
    directions = (rng.standard_normal((NOISE_COORDS, length)) * 2 * np.pi).astype(np.float32)
    offsets = rng.uniform(0, 2 * np.pi, (1, length)).astype(np.float32)
    # Where the noise serves only a click (1.5 ms), it is made for the click's
    # first 23 ms alone (by then the click is 130 dB down) and zero after.
    span = KEPT if "noise" in recipe else 1024
    phases = g.op("Add", g.op("MatMul", coords(0, NOISE_COORDS), g.const(directions[:, start:start + span])),
                  g.const(offsets[:, start:start + span]))
    noise = g.op("Mul", g.op("Sin", phases), g.const(np.sqrt(2.0)))  # [1, span], unit power

    def coarse_noise(step, band=None, walk=False):
        """Noise from the latent as the noise above is, made by drawing a value
        every `step` samples and joining them with straight lines (a cheap
        low-pass), [1, KEPT] at about unit power; or, with `walk`, the running
        sum of those draws, joined the same way."""
        count = -(-length // step) + 2
        coarse_directions = (rng.standard_normal((NOISE_COORDS, count)) * 2 * np.pi).astype(np.float32)
        coarse_offsets = rng.uniform(0, 2 * np.pi, (1, count)).astype(np.float32)
        coarse = g.op("Sin", g.op("Add", g.op("MatMul", coords(0, NOISE_COORDS), g.const(coarse_directions)), g.const(coarse_offsets)))
        coarse = g.op("Reshape", coarse, g.ints([count, 1]))
        if walk:
            # A walk of steps of at most 1: it strays ever further, but never
            # faster than one per `step` samples.
            rise = g.op("Slice", g.op("CumSum", coarse, g.const(np.array(0, np.int64), np.int64)), g.ints([0]), g.ints([count - 1]), g.ints([0]))
        elif band:
            # The drawn values band-passed (a windowed-sinc filter at their own
            # rate, at unit power).
            rate, taps = SR / step, 63
            m = np.arange(taps) - taps // 2
            ideal = lambda f: 2 * f / rate * np.sinc(2 * f / rate * m)
            fir = (ideal(band[1]) - ideal(band[0])) * np.hanning(taps + 2)[1:-1]
            fir *= np.sqrt(2.0) / np.linalg.norm(fir)
            padded = g.op("Pad", g.op("Reshape", coarse, g.ints([1, 1, count])), g.ints([0, 0, taps // 2, 0, 0, taps // 2]))
            filtered = g.op("Conv", padded, g.const(fir.reshape(1, 1, taps).astype(np.float32)))
            rise = g.op("Reshape", g.op("Slice", filtered, g.ints([0]), g.ints([count - 1]), g.ints([2])), g.ints([count - 1, 1]))
        else:
            # Each value less the one before: no energy left at the lowest
            # frequencies, which are a body's.
            rise = g.op("Sub", g.op("Slice", coarse, g.ints([1]), g.ints([count]), g.ints([0])),
                        g.op("Slice", coarse, g.ints([0]), g.ints([count - 1]), g.ints([0])))  # [count - 1, 1]
        ramp = (np.arange(step) / step)[None, :]
        # Unit power: a difference of two such sines has power 1, and a point on
        # the line between two of them 2/3 of that.
        scale = 1.0 if walk else np.sqrt(1.5)
        joined = g.op("Add", g.op("Mul", g.op("Slice", rise, g.ints([0]), g.ints([count - 2]), g.ints([0])), g.const((1 - ramp) * scale)),
                      g.op("Mul", g.op("Slice", rise, g.ints([1]), g.ints([count - 1]), g.ints([0])), g.const(ramp * scale)))
        return g.op("Slice", g.op("Reshape", joined, g.ints([1, (count - 2) * step])), g.ints([start]), g.ints([start + KEPT]), g.ints([1]))

    tonal = None
    if "tone" in recipe:
        f0, sweep, tau_p = param("f0"), param("sweep"), param("tau_p")
        bend = g.op("Mul", g.op("Mul", f0, g.op("Sub", sweep, g.const(1.0))), tau_p)
        travel = g.op("Add", g.op("Mul", f0, t), g.op("Mul", bend, g.op("Sub", g.const(1.0), decay(tau_p))))
        phase = g.op("Mul", g.const(two_pi), travel)
        if "phase" in recipe:
            phase = g.op("Add", phase, param("phase"))
        if "wander" in recipe:
            # The skin's phase wanders slowly and afresh with each latent, so no
            # two presses are alike; the body's level stays as it was, so the
            # kick cannot dip and swell again as noise added to it could.
            # A deep body walks instead of wandering at random: a walk's phase
            # moves at most `wander` radians every `wander_step` samples, far
            # slower than the body turns, so the body never stands still for a
            # moment (heard as a dip and a second swell).
            # It settles after the first `wander_fade` seconds or so: a low, quiet
            # tail whose pitch still wandered would come close to standing still.
            settle = np.exp(-np.square(t_np / recipe["wander_fade"])).astype(np.float32)
            drift = coarse_noise(256, recipe["wander_band"]) if "wander_band" in recipe else coarse_noise(recipe["wander_step"], walk=True)
            wander = g.op("Mul", g.op("Mul", drift, g.const(settle)), param("wander"))
            phase = g.op("Add", phase, wander)
        body = g.op("Sin", phase)
        if "p2_ratio" in recipe:
            second = g.op("Sin", g.op("Mul", phase, param("p2_ratio")))
            body = g.op("Add", body, g.op("Mul", second, param("p2_amp")))
        tonal = g.op("Mul", g.op("Mul", body, decay(param("tau_a"))), param("tone"))
    if "bell" in recipe:
        # Each partial's detune and phase come from the latent, as the metal's do.
        first = NOISE_COORDS + 2 * metal_count
        detune = g.op("Exp", g.op("Mul", coords(first, bell_count), g.const(0.004)))
        start_phase = g.op("Mul", coords(first + bell_count, bell_count), g.const(np.pi))
        ratios = g.op("Mul", g.op("Mul", g.const(BELL[None, :] * two_pi), param("bell_f")), detune)
        ring = g.op("MatMul", g.const(BELL_LEVEL[None, None, :] / BELL_LEVEL.sum()), partials(ratios, start_phase))  # [1, 1, KEPT]
        ring = g.op("Mul", g.op("Reshape", ring, g.ints([1, KEPT])), decay(param("tau_b")))
        bell = g.op("Mul", ring, param("bell"))
        tonal = bell if tonal is None else g.op("Add", tonal, bell)
    if "click" in recipe:
        fade = np.exp(-t_np[:, :span] / 0.0015).astype(np.float32)
        click = g.op("Mul", g.op("Mul", noise, g.const(fade)), param("click"))
        if span < KEPT:
            click = g.op("Pad", click, g.ints([0, 0, 0, KEPT - span]))
        tonal = click if tonal is None else g.op("Add", tonal, click)
    if tonal is not None and "drive" in recipe:
        drive = param("drive")
        tonal = g.op("Div", g.op("Tanh", g.op("Mul", tonal, drive)), g.op("Tanh", drive))
    if "thump" in recipe:
        # A stick's thump or crack, or a hand's slap: noise of a few kilohertz;
        # or a kick's skin, band-passed into the body's own low band.
        band = recipe.get("thump_band")
        joined = coarse_noise(32 if band else 8, band)
        envelope = decay(param("tau_t"))
        if "tau_r" in recipe:
            # Swells over about `tau_r` seconds instead of starting at its loudest.
            envelope = g.op("Sub", envelope, decay(param("tau_r")))
        thump = g.op("Mul", g.op("Mul", joined, envelope), param("thump"))
        tonal = thump if tonal is None else g.op("Add", tonal, thump)

    def square(x):
        # The sign of x, as the runtime's much slower Sign gives it: every
        # value of a sine that is not zero is far above 1e-30.
        return g.op("Clip", g.op("Mul", x, g.const(1e30)), g.const(-1.0), g.const(1.0))

    def stft(signal):
        # Silent before the onset and after the kept samples.
        whole = g.op("Pad", signal, g.ints([0, start, 0, length - start - KEPT]))
        return frames_spectrum(g, whole, n)  # [1, 2, n/2, 64]

    spectra = []
    if tonal is not None:
        spectra.append(stft(g.op("Mul", tonal, gate)))

    if "noise" in recipe:
        env = decay(param("tau_n"))
        if "clap" in recipe:
            # Bursts at 0, d, 2d with short tails before the main tail at 3d.
            d = param("clap")
            # The three bursts at once, one row each.
            tb = g.op("Sub", t, g.op("Mul", d, g.const([[0.0], [1.0], [2.0]])))  # [3, KEPT]
            bursts = g.op("Mul", g.op("Exp", g.op("Mul", g.op("Relu", tb), g.const([[-1 / 0.004]]))),
                          g.op("Cast", g.op("GreaterOrEqual", tb, g.const(0.0)), to=TensorProto.FLOAT))
            bursts = g.op("ReduceSum", bursts, g.ints([0]), keepdims=1)  # [1, KEPT]
            t3 = g.op("Sub", t, g.op("Mul", d, g.const(3.0)))
            tail = g.op("Mul", g.op("Exp", g.op("Mul", g.op("Relu", t3), g.op("Neg", g.op("Reciprocal", param("tau_n"))))),
                        g.op("Cast", g.op("GreaterOrEqual", t3, g.const(0.0)), to=TensorProto.FLOAT))
            env = g.op("Add", g.op("Mul", bursts, g.const(0.8)), tail)
        noisy = g.op("Mul", noise, param("noise"))
        if "burst" in recipe:
            # A louder first burst that settles fast into the tail.
            env = g.op("Add", env, g.op("Mul", decay(param("tau_s")), param("burst")))
        if "metal" in recipe:
            # Each partial's detune (under a percent) and phase come from the latent.
            detune = g.op("Exp", g.op("Mul", coords(NOISE_COORDS, metal_count), g.const(0.005)))
            start_phase = g.op("Mul", coords(NOISE_COORDS + metal_count, metal_count), g.const(np.pi))
            freqs = g.op("Mul", g.op("Mul", g.const(METAL[None, :] * two_pi), param("metal_scale")), detune)
            squares = g.op("MatMul", g.const(np.full((1, 1, len(METAL)), 1 / len(METAL), np.float32)),
                           square(partials(freqs, start_phase)))  # the partials' mean, [1, 1, KEPT]
            squares = g.op("Reshape", squares, g.ints([1, KEPT]))
            noisy = g.op("Add", noisy, g.op("Mul", squares, param("metal")))
        noisy = g.op("Mul", g.op("Mul", noisy, env), gate)
        spectrum = stft(noisy)
        # Colour: a band between lo and hi (fourth-order slopes), energy kept.
        freq = (np.arange(1, n // 2 + 1) * SR / n).astype(np.float32)[None, :, None]
        r_lo = g.op("Mul", param("lo"), g.const(1 / freq))
        r_hi = g.op("Mul", g.const(freq), g.op("Reciprocal", param("hi")))
        def p4(r):
            square = g.op("Mul", r, r)
            return g.op("Mul", square, square)

        gain = g.op("Div", g.const(1.0), g.op("Mul", g.op("Add", g.const(1.0), p4(r_lo)), g.op("Add", g.const(1.0), p4(r_hi))))
        coloured = g.op("Mul", spectrum, gain)
        energy = lambda s: g.op("ReduceSumSquare", s, keepdims=0)
        keep = g.op("Sqrt", g.op("Div", energy(spectrum), g.op("Add", energy(coloured), g.const(1e-12))))
        spectra.append(g.op("Mul", coloured, g.op("Mul", keep, g.const(0.5))))  # halving is exact in either order

    if len(spectra) == 1:
        # The node that makes the spectrum writes the output itself: no copy.
        next(node for node in g.nodes if node.output[0] == spectra[0]).output[0] = "spectrum"
    else:
        g.op("Add", spectra[0], spectra[1], out="spectrum")  # [1, 2, n/2, 64]
    return g.build("generator_%d" % index,
                   [helper.make_tensor_value_info("latent", TensorProto.FLOAT, [1, 128])],
                   [helper.make_tensor_value_info("spectrum", TensorProto.FLOAT, [1, 2, n // 2, FRAMES])])


# --- variation models ---------------------------------------------------------

def mel_bank():
    """The instrument's 128 x 1024 mel filter bank (Slaney scale, area-normalised)."""
    def to_mel(f):
        return f / (200 / 3) if f < 1000 else 15 + np.log(f / 1000) / (np.log(6.4) / 27)

    def to_hz(m):
        return m * (200 / 3) if m < 15 else 1000 * np.exp((np.log(6.4) / 27) * (m - 15))

    edges = [to_hz(m) for m in np.linspace(to_mel(0.0), to_mel(22050.0), 130)]
    phi = np.arange(1, 1025) * SR / 2048
    bank = np.zeros((128, 1024))
    for m in range(128):
        p0, p1, p2 = edges[m], edges[m + 1], edges[m + 2]
        bank[m] = np.maximum(0, np.minimum((phi - p0) / (p1 - p0), (p2 - phi) / (p2 - p1))) * 2 / (p2 - p0)
    return np.round(bank, 6)


def alphas_cumprod():
    T = 1000
    d = (np.float32(0.02) - np.float32(0.0001)) / np.float32(T - 1)
    v, c = np.float32(0.0001), np.float32(1.0)
    out = np.zeros(T, np.float32)
    for i in range(T):
        c = np.float32(c * (np.float32(1) - v))
        out[i] = c
        v = np.float32(v + d)
    return out


MEL_FRAMES, MEL_BANDS, MEL_N, MEL_HOP = 32, 128, 2048, 512


def dct_basis(n):
    """Orthonormal DCT-II basis, one basis function per row."""
    j = np.arange(n)
    d = np.cos(np.pi * (j[None, :] + 0.5) * np.arange(n)[:, None] / n) * np.sqrt(2.0 / n)
    d[0] /= np.sqrt(2.0)
    return d


def gauss_rows(n, sd):
    """Rows of Gaussian smoothing weights (each summing to one), edges renormalised."""
    i = np.arange(n)
    if sd < 1e-3:
        return np.eye(n)
    w = np.exp(-0.5 * ((i[:, None] - i[None, :]) / sd) ** 2)
    return w / w.sum(1, keepdims=True)


# Timesteps a variation runs at (20 apart from 0, at most ten steps); the
# smoothing of larger ones is that of the largest.
VARIATION_TIMESTEPS = np.arange(10) * 20


def denoiser(cap=0.5, frames_width=3.0, bands_width=1.0, lag=4, onset_margin=0.3):
    """Predicts the noise through a clean estimate of the log-mel frames made in
    three parts. With x_t = sqrt(a) x + sqrt(1 - a) n, the input over sqrt(a) is
    the frames plus noise of variance v = (1 - a) / a in every cell.

    1. An empirical Wiener filter in a 2-D cosine basis: each coefficient's clean
       spread is the local mean of its square less twice v, and the coefficient
       is scaled by spread / (spread + v). What a sound holds strongly (level,
       envelope, spectral shape) passes; detail this timestep's noise hides goes.
    2. No cell may stand more than `cap` noise deviations above a plainly
       smoothed copy of the input (Gaussian, as wide as the noise is strong):
       noise that slips through the filter at a loud cell would otherwise
       become a loud spike that the rest of the sound is then quiet against.
    3. Each band, from its loudest frame on (sought until `lag` frames after
       the sound's onset), follows a non-increasing path (the mean of
       the running minimum and the later maximum): noise cannot make a decaying
       drum swell again or hit twice.
    At timestep 0 (one step) only the filter applies, and there it keeps nearly
    everything, so a one-step variation stays its source; the predicted noise is
    whatever the estimate removed, so more steps redraw more of the detail."""
    dt, dm = dct_basis(MEL_FRAMES), dct_basis(MEL_BANDS)
    g = Graph()
    f32 = lambda v: g.const(np.asarray(v, np.float32))
    x = g.op("Reshape", "x.1", g.ints([MEL_FRAMES, MEL_BANDS]))
    a = g.op("Gather", g.const(alphas_cumprod()), "timesteps", axis=0)  # [1]
    root = g.op("Sqrt", a)
    rest = g.op("Sub", f32(1.0), a)
    noise = g.op("Div", rest, a)
    scaled = g.op("Div", x, root)
    # 1. Wiener filter in the cosine basis.
    coeffs = g.op("MatMul", g.op("MatMul", f32(dt), scaled), f32(dm.T))
    square = g.op("Pad", g.op("Reshape", g.op("Mul", coeffs, coeffs), g.ints([1, 1, MEL_FRAMES, MEL_BANDS])),
                  g.ints([0, 0, 1, 1, 0, 0, 1, 1]), mode="edge")
    local = g.op("Reshape", g.op("Conv", square, f32(np.full((1, 1, 3, 3), 1 / 9))), g.ints([MEL_FRAMES, MEL_BANDS]))
    spread = g.op("Relu", g.op("Sub", local, g.op("Mul", noise, f32(2.0))))
    gain = g.op("Div", spread, g.op("Add", spread, noise))
    clean = g.op("MatMul", g.op("MatMul", f32(dt.T), g.op("Mul", coeffs, gain)), f32(dm))
    # 2. No spikes above a smoothed copy (not at timestep 0).
    t = g.op("Cast", "timesteps", to=TensorProto.FLOAT)
    noisy = g.op("GreaterOrEqual", t, f32(1.0))
    ac = alphas_cumprod().astype(np.float64)[VARIATION_TIMESTEPS]
    deviation = np.sqrt((1 - ac) / ac) / np.sqrt((1 - ac[-1]) / ac[-1])  # 1 at the largest
    over_frames = np.stack([gauss_rows(MEL_FRAMES, frames_width * d) for d in deviation])
    over_bands = np.stack([gauss_rows(MEL_BANDS, bands_width * d).T for d in deviation])
    step = g.op("Cast", g.op("Min", g.op("Floor", g.op("Mul", t, f32(1 / 20))), f32(len(VARIATION_TIMESTEPS) - 1)),
                to=TensorProto.INT64)
    smooth = g.op("MatMul", g.op("MatMul", g.op("Gather", f32(over_frames), step, axis=0), scaled),
                  g.op("Gather", f32(over_bands), step, axis=0))
    smooth = g.op("Reshape", smooth, g.ints([MEL_FRAMES, MEL_BANDS]))
    ceiling = g.op("Add", smooth, g.op("Add", g.op("Mul", g.op("Sqrt", noise), f32(cap)), f32(0.02)))
    clean = g.op("Where", noisy, g.op("Min", clean, ceiling), clean)

    # 3. Non-increasing from each band's loudest frame on (scans along frames).
    def scan(v, op, fill, forward=True, width=MEL_BANDS):
        for d in (1, 2, 4, 8, 16):
            pad = f32(np.full((d, width), fill))
            if forward:
                shifted = g.op("Concat", pad, g.op("Slice", v, g.ints([0]), g.ints([MEL_FRAMES - d]), g.ints([0])), axis=0)
            else:
                shifted = g.op("Concat", g.op("Slice", v, g.ints([d]), g.ints([MEL_FRAMES]), g.ints([0])), pad, axis=0)
            v = g.op(op, v, shifted)
        return v

    big = 1.0e9
    # A band's loudest frame is sought up to `lag` frames after the sound's
    # onset, so a late noise bump in a quiet band does not count as that band's
    # start. The onset is the first frame within `onset_margin` of the loudest:
    # a slowly fading tone stays near its top for many frames, and a draw of
    # noise that lifts a late one above the first must not become its start.
    frame_top = g.op("ReduceMax", clean, axes=[1], keepdims=1)  # [32, 1]
    reached = g.op("GreaterOrEqual", scan(frame_top, "Max", -big, width=1),
                   g.op("Sub", g.op("ReduceMax", frame_top, keepdims=1), f32(onset_margin)))
    late = g.op("Concat", g.const(np.zeros((lag + 1, 1), bool), dtype=bool),
                g.op("Slice", reached, g.ints([0]), g.ints([MEL_FRAMES - lag - 1]), g.ints([0])), axis=0)
    band_top = g.op("ReduceMax", g.op("Where", late, f32(-big), clean), axes=[0], keepdims=1)
    after = g.op("GreaterOrEqual", scan(clean, "Max", -big), band_top)
    lower = scan(g.op("Where", after, clean, f32(big)), "Min", big)
    upper = scan(clean, "Max", -big, forward=False)
    settled = g.op("Where", after, g.op("Mul", g.op("Add", lower, upper), f32(0.5)), clean)
    weight = g.op("Min", g.op("Div", t, f32(20.0)), f32(1.0))
    clean = g.op("Add", clean, g.op("Mul", g.op("Sub", settled, clean), weight))

    eps = g.op("Div", g.op("Sub", x, g.op("Mul", root, clean)), g.op("Sqrt", rest))
    g.op("Reshape", eps, g.ints([1, 1, MEL_FRAMES, MEL_BANDS]), out="eps")
    return g.build("mel_denoiser",
                   [helper.make_tensor_value_info("x.1", TensorProto.FLOAT, [1, 1, 32, 128]),
                    helper.make_tensor_value_info("timesteps", TensorProto.INT64, [1])],
                   [helper.make_tensor_value_info("eps", TensorProto.FLOAT, [1, 1, 32, 128])])


def _dft_tables():
    p, q, n = 32, 64, MEL_N
    a = 2 * np.pi * np.outer(np.arange(p), np.arange(p)) / p
    t = 2 * np.pi * np.outer(np.arange(p), np.arange(q)) / n  # [k1 or m1, m2 or k2]
    b = 2 * np.pi * np.outer(np.arange(q), np.arange(q)) / q
    f = lambda v: v.astype(np.float32)
    return dict(cp=f(np.cos(a)), sp=f(np.sin(a)), tc=f(np.cos(t)), ts=f(np.sin(t)),
                cq=f(np.cos(b)), sq=f(np.sin(b)), cq_half=f(np.cos(b[:, :q // 2 + 1])), sq_half=f(np.sin(b[:, :q // 2 + 1])))


def hann_lobe(d, n):
    """The transform of the periodic n-point Hann window at d bins from a tone (complex)."""
    def dirichlet(x):
        sx = np.sin(np.pi * x / n)
        return np.where(np.abs(sx) < 1e-12, float(n), np.sin(np.pi * x) / np.where(np.abs(sx) < 1e-12, 1.0, sx))
    ph = lambda x: np.exp(-1j * np.pi * x * (n - 1) / n)
    return 0.5 * ph(d) * dirichlet(d) - 0.25 * ph(d - 1) * dirichlet(d - 1) - 0.25 * ph(d + 1) * dirichlet(d + 1)


def _tone_bands(bank, low=20.0, high=400.0, spacing=0.25, bands=24):
    """Candidate tone frequencies (Hz) and, one row each, the unit-length shape of
    the lowest `bands` mel bands a pure tone of that frequency gives in a
    2048-point Hann frame (its image at the negative frequency included)."""
    n = MEL_N
    tones = np.arange(low, high + spacing / 2, spacing)
    nu = tones[:, None] * n / SR  # the tone in bins
    b = np.arange(1, 1025)[None, :]
    hann_kernel = lambda d: np.abs(hann_lobe(d, n))
    response = (0.5 * hann_kernel(b - nu) + 0.5 * hann_kernel(b + nu)) @ bank[:bands].T  # [tones, bands]
    return tones, response / np.linalg.norm(response, axis=1, keepdims=True)


def vocoder(bank, refinements=10, iterations=16, onset=132, body_bins=14, partial_ratio=3.0, reach=3):
    """Mel bands to audio at the analysis framing (2048-point Hann window, hop
    512), without a framed-transform operator: the 2048-point transforms are
    two-stage Cooley-Tukey products of small matrices.

    Magnitudes: a linear spectrum consistent with the bands. Phases: below
    300 Hz (a drum's body) and at clear partials, every bin follows its local
    partial's frequency (the body's: the pure tone whose band shape its frame's
    low bands match best), integrated from the onset, so a partial keeps its pitch
    glide and stays one coherent tone instead of beating between bins; the body
    starts in sine phase (a rising first edge), the other partials at fixed
    random phases (all starting together would make a click), every bin of a
    partial at its peak's, and a partial's energy in the window's own lobe
    around its frequency. Elsewhere (noise) a fixed random phase. Griffin-Lim
    passes then make the frames agree while the body keeps its phases, and the
    result starts on a positive excursion, as the drums the instrument makes do."""
    n, hop, frames = MEL_N, MEL_HOP, MEL_FRAMES
    length = hop * (frames - 1) + n  # 17920, the analysis buffer
    half = n // 2 + 1
    W = np.zeros((128, half), np.float64)
    W[:, 1:] = bank
    band_area = W.sum(1)
    cover = W.sum(0)
    B = np.where(cover[:, None] > 0, W.T / band_area[None, :] / np.maximum(cover[:, None], 1e-12), 0)
    rng = np.random.default_rng(18)
    noise_phase = rng.uniform(0, 2 * np.pi, (frames, half))
    partial_phase = np.random.default_rng(19).uniform(0, 2 * np.pi, half)
    w = pm.hann(n).astype(np.float64)
    power = np.zeros(length)
    for f in range(frames):
        power[hop * f:hop * f + n] += w * w
    k = np.arange(half)
    T = _dft_tables()

    g = Graph()
    c = {name: g.const(v) for name, v in T.items()}
    e = g.op("Exp", g.op("Reshape", "input.1", g.ints([128, frames])))
    Wc = g.const(W.astype(np.float32))
    WT = g.const(W.T.astype(np.float32))
    inv_cover = g.const(np.where(cover > 0, 1 / np.maximum(cover, 1e-12), 0)[:, None].astype(np.float32))
    M = g.op("MatMul", g.const(B.astype(np.float32)), e)  # [1025, 32]
    for _ in range(refinements):
        ratio = g.op("Div", e, g.op("Max", g.op("MatMul", Wc, M), g.const(np.float32(1e-12))))
        M = g.op("Mul", g.op("Mul", M, g.op("MatMul", WT, ratio)), inv_cover)
    mag = g.op("Transpose", M, perm=[1, 0])  # [32, 1025]

    def along_bins(v, kernel, rows=frames):  # [rows, 1025] filtered across bins, edges held
        r = len(kernel) // 2
        padded = g.op("Pad", g.op("Reshape", v, g.ints([1, 1, rows, half])), g.ints([0, 0, 0, r, 0, 0, 0, r]), mode="edge")
        out = g.op("Conv", padded, g.const(np.asarray(kernel, np.float32).reshape(1, 1, 1, -1)))
        return g.op("Reshape", out, g.ints([rows, half]))

    # Each bin's local partial frequency: the centroid of the fourth power of
    # the nearby magnitudes (the peak dominates it).
    unit = g.op("Div", mag, g.op("Add", g.op("ReduceMax", mag, axes=[1], keepdims=1), g.const(np.float32(1e-30))))
    p4 = g.op("Mul", g.op("Mul", unit, unit), g.op("Mul", unit, unit))
    omega = (2 * np.pi * k / n).astype(np.float32)
    num = along_bins(g.op("Mul", p4, g.const(omega[None, :])), np.ones(7))
    den = g.op("Max", along_bins(p4, np.ones(7)), g.const(np.float32(1e-30)))
    freq = g.op("Div", num, den)  # rad per sample, [32, 1025]
    # That centroid misses the loudest low partial (a drum's body) by a few hertz,
    # the spectrum being smeared from the bands, and over a kick's tail a few
    # hertz turn its phase round. There each frame's frequency is instead the one
    # whose pure tone would give the low bands the most similar shape.
    tones, matched = _tone_bands(bank)
    low = g.op("Slice", e, g.ints([0]), g.ints([matched.shape[1]]), g.ints([0]))  # [bands, 32]
    best = g.op("ArgMax", g.op("MatMul", g.const(matched.astype(np.float32)), low), axis=0, keepdims=0)  # [32]
    tone = g.op("Reshape", g.op("Gather", g.const((2 * np.pi * tones / SR).astype(np.float32)), best, axis=0), g.ints([frames, 1]))
    bin_omega = g.const((2 * np.pi * k / n).astype(np.float32)[None, :])
    by_tone = g.op("LessOrEqual", g.op("Abs", g.op("Sub", bin_omega, tone)), g.const(np.float32(3.5 * 2 * np.pi / n)))
    # Phase at each frame's centre, integrated from the onset (analysis sample
    # 768, 256 samples before frame 0's centre) by the trapezoid rule.
    integrate = np.zeros((frames, frames))
    integrate[0, 0] = 256
    for f in range(1, frames):
        integrate[f] = integrate[f - 1]
        integrate[f, f - 1] += hop / 2
        integrate[f, f] += hop / 2
    overall = g.op("ReduceSum", mag, g.ints([0]), keepdims=1)  # [1, 1025]
    body = k < body_bins
    # Every bin takes the frequency and starting phase of the loudest bin within
    # `reach` of it (its partial's peak), so the bins of one partial stay one
    # tone: with phases of their own, a partial whose energy moves from bin to
    # bin would cancel itself into a notch and come back.
    def shift_bins(v, d):  # v[:, k + d], edges held
        r = abs(d)
        padded = g.op("Pad", v, g.ints([0, r, 0, r]), mode="edge")
        return g.op("Slice", padded, g.ints([r + d]), g.ints([r + d + half]), g.ints([1]))
    offsets = sorted(range(-reach, reach + 1), key=lambda d: -abs(d))  # the nearest peak wins a tie
    shifted = {d: shift_bins(overall, d) for d in offsets}
    top = overall
    for d in offsets:
        top = g.op("Max", top, shifted[d])
    owner = g.const(k.astype(np.int64)[None, :], np.int64)
    for d in offsets:
        owner = g.op("Where", g.op("GreaterOrEqual", shifted[d], top),
                     g.const(np.clip(k + d, 0, half - 1).astype(np.int64)[None, :], np.int64), owner)
    owner = g.op("Reshape", owner, g.ints([half]))
    freq = g.op("Gather", freq, owner, axis=1)
    lead = g.op("Reshape", g.op("Gather", g.const(partial_phase.astype(np.float32)), owner, axis=0), g.ints([1, half]))
    # A partial sin(phi) seen by a window centred at its frame: bin phase phi - pi/2 - pi k.
    start = g.op("Add", g.op("Where", g.const(body[None, :], dtype=bool), g.const(np.float32(0.0)), lead),
                 g.const((-np.pi / 2 - np.pi * k)[None, :].astype(np.float32)))
    travelled = g.op("MatMul", g.const(integrate.astype(np.float32)), freq)
    coherent = g.op("Add", travelled, start)
    # The bins around the body's tone all take the tone's own phase, so the
    # partial stays one in every frame while the tone sweeps across bins.
    tone_phase = g.op("Add", g.op("MatMul", g.const(integrate.astype(np.float32)), tone),
                      g.const((-np.pi / 2 - np.pi * k)[None, :].astype(np.float32)))
    # Clear partials: bins of the whole sound's spectrum at least `partial_ratio`
    # times their neighbourhood's mean, widened by two bins; and the body.
    local = along_bins(overall, np.ones(17) / 17, rows=1)
    peak = g.op("Cast", g.op("GreaterOrEqual", overall, g.op("Mul", local, g.const(np.float32(partial_ratio)))), to=TensorProto.FLOAT)
    # Only a sound with a body (a tenth of its spectrum below 300 Hz) gets one:
    # the faint lows of a cymbal or a hat are noise like the rest of it.
    lows = g.op("ReduceSum", g.op("Slice", overall, g.ints([0]), g.ints([body_bins]), g.ints([1])), keepdims=1)
    has_body = g.op("GreaterOrEqual", lows, g.op("Mul", g.op("ReduceSum", overall, keepdims=1), g.const(np.float32(0.1))))
    body_weight = g.op("Mul", g.op("Cast", has_body, to=TensorProto.FLOAT), g.const(body.astype(np.float32)[None, :]))
    body_mask = g.op("GreaterOrEqual", body_weight, g.const(np.float32(0.5)))
    by_tone = g.op("And", by_tone, has_body)
    coherent = g.op("Where", by_tone, tone_phase, coherent)
    body_mask = g.op("Or", body_mask, by_tone)
    body_weight = g.op("Max", body_weight, g.op("Cast", by_tone, to=TensorProto.FLOAT))
    near = g.op("Add", along_bins(peak, np.ones(5), rows=1), body_weight)
    tonal = g.op("GreaterOrEqual", near, g.const(np.float32(0.5)))
    phase = g.op("Where", tonal, coherent, g.const(noise_phase.astype(np.float32)))
    # A partial's bins hold the bands' smeared spectrum, which no steady tone has:
    # rendered as it is, a high partial (whose bands are wide) pulses at the frame
    # rate. Each frame's energy of the partial (of the bins its peak owns) goes
    # back into the window's own lobe around the partial's frequency.
    step = 64  # the lobe's table: 1/64 bin apart, 8 bins either side
    lobe = np.abs(hann_lobe(np.arange(-8 * step, 8 * step + 1) / step, n))
    lobe /= lobe.max()
    lobe_power = float(np.sum(lobe[::step] ** 2))  # a tone's bins, summed
    offset = g.op("Sub", g.const(k.astype(np.float32)[None, :]), g.op("Mul", freq, g.const(np.float32(n / (2 * np.pi)))))
    index = g.op("Cast", g.op("Floor", g.op("Add", g.op("Mul", g.op("Clip", offset, g.const(np.float32(-8)), g.const(np.float32(8))),
                                                          g.const(np.float32(step))), g.const(np.float32(8 * step + 0.5)))), to=TensorProto.INT64)
    shape = g.op("Gather", g.const(lobe.astype(np.float32)), index, axis=0)  # [32, 1025]
    partial = g.op("And", tonal, g.op("Not", body_mask))
    counted = g.op("Mul", g.op("Mul", mag, mag), g.op("Cast", partial, to=TensorProto.FLOAT))
    owned = g.op("Cast", g.op("Equal", g.op("Reshape", owner, g.ints([half, 1])), g.const(np.arange(half, dtype=np.int64)[None, :], np.int64)),
                 to=TensorProto.FLOAT)  # [bin, its owner]
    energy = g.op("Gather", g.op("MatMul", counted, owned), owner, axis=1)  # [32, 1025]: each bin's partial's energy
    mag = g.op("Where", partial, g.op("Mul", g.op("Sqrt", g.op("Div", energy, g.const(np.float32(lobe_power)))), shape), mag)
    re = g.op("Mul", mag, g.op("Cos", phase))
    im = g.op("Mul", mag, g.op("Sin", phase))
    body_re = g.op("Cos", coherent)
    body_im = g.op("Sin", coherent)

    window = g.const(w.astype(np.float32))
    inv_power = g.const((1 / np.maximum(power, 0.1)).astype(np.float32))
    double = np.full(half, 2.0)
    double[0] = double[-1] = 1.0
    weight = g.const((double / n)[None, :].astype(np.float32))

    def cmatmul(ar, ai, br, bi, left=True):
        """(ar + i ai) times the constant (br + i bi); left: constant on the left."""
        mm = (lambda x, y: g.op("MatMul", y, x)) if left else (lambda x, y: g.op("MatMul", x, y))
        return (g.op("Sub", mm(ar, br), mm(ai, bi)), g.op("Add", mm(ai, br), mm(ar, bi)))

    def synthesise(sr, si):  # [32, 1025] x 2 -> signal [length]
        # Real part of the 2048-point inverse of the one-sided spectrum, weighted.
        zr = g.op("Reshape", g.op("Pad", g.op("Mul", sr, weight), g.ints([0, 0, 0, n - half])), g.ints([frames, 32, 64]))
        zi = g.op("Reshape", g.op("Pad", g.op("Mul", si, weight), g.ints([0, 0, 0, n - half])), g.ints([frames, 32, 64]))
        yr, yi = cmatmul(zr, zi, c["cp"], c["sp"])  # over k1: [m1, k2]
        tr = g.op("Sub", g.op("Mul", yr, c["tc"]), g.op("Mul", yi, c["ts"]))
        ti = g.op("Add", g.op("Mul", yr, c["ts"]), g.op("Mul", yi, c["tc"]))
        x = g.op("Sub", g.op("MatMul", tr, c["cq"]), g.op("MatMul", ti, c["sq"]))  # [m1, m2]
        x = g.op("Reshape", g.op("Transpose", x, perm=[0, 2, 1]), g.ints([frames, n]))
        chunks = g.op("Reshape", g.op("Mul", x, window), g.ints([frames, 4, hop]))
        total = None
        for q in range(4):
            part = g.op("Reshape", g.op("Slice", chunks, g.ints([q]), g.ints([q + 1]), g.ints([1])), g.ints([frames, hop]))
            part = g.op("Pad", part, g.ints([q, 0, 3 - q, 0]))
            total = part if total is None else g.op("Add", total, part)
        return g.op("Mul", g.op("Reshape", total, g.ints([length])), inv_power)

    def analyse(signal):  # signal [length] -> spectrum [32, 1025] x 2
        rows = g.op("Reshape", signal, g.ints([length // hop, hop]))
        framed = g.op("Concat", *[g.op("Slice", rows, g.ints([q]), g.ints([q + frames]), g.ints([0])) for q in range(4)], axis=1)
        xr = g.op("Reshape", g.op("Mul", framed, window), g.ints([frames, 32, 64]))  # [m1, m2]
        ar = g.op("MatMul", c["cp"], xr)  # over m1: [k1, m2]
        ai = g.op("Neg", g.op("MatMul", c["sp"], xr))
        br = g.op("Add", g.op("Mul", ar, c["tc"]), g.op("Mul", ai, c["ts"]))
        bi = g.op("Sub", g.op("Mul", ai, c["tc"]), g.op("Mul", ar, c["ts"]))
        xr2 = g.op("Add", g.op("MatMul", br, c["cq_half"]), g.op("MatMul", bi, c["sq_half"]))  # [k1, k2]
        xi2 = g.op("Sub", g.op("MatMul", bi, c["cq_half"]), g.op("MatMul", br, c["sq_half"]))
        bins = lambda v: g.op("Slice", g.op("Reshape", g.op("Transpose", v, perm=[0, 2, 1]), g.ints([frames, 33 * 32])),
                              g.ints([0]), g.ints([half]), g.ints([1]))
        return bins(xr2), bins(xi2)

    signal = synthesise(re, im)
    for _ in range(iterations):
        xr, xi = analyse(signal)
        size = g.op("Sqrt", g.op("Add", g.op("Add", g.op("Mul", xr, xr), g.op("Mul", xi, xi)), g.const(np.float32(1e-20))))
        unit_re = g.op("Where", body_mask, body_re, g.op("Div", xr, size))
        unit_im = g.op("Where", body_mask, body_im, g.op("Div", xi, size))
        signal = synthesise(g.op("Mul", unit_re, mag), g.op("Mul", unit_im, mag))
    audio = g.op("Slice", signal, g.ints([768]), g.ints([768 + 16384]), g.ints([0]))
    head = g.op("ReduceSum", g.op("Slice", audio, g.ints([0]), g.ints([onset]), g.ints([0])), g.ints([0]), keepdims=1)
    sign = g.op("Where", g.op("Less", head, g.const(np.float32(0.0))), g.const(np.float32(-1.0)), g.const(np.float32(1.0)))
    # Back to the analysis level: its input was scaled to a peak of 0.95.
    peak = g.op("ReduceMax", g.op("Abs", audio), keepdims=1)
    audio = g.op("Mul", audio, g.op("Div", g.op("Mul", sign, g.const([0.95])), g.op("Add", peak, g.const([1e-9]))))
    g.op("Reshape", audio, g.ints([1, 1, 16384]), out="audio")
    return g.build("mel_vocoder",
                   [helper.make_tensor_value_info("input.1", TensorProto.FLOAT, [1, 128, 32])],
                   [helper.make_tensor_value_info("audio", TensorProto.FLOAT, [1, 1, 16384])])


def all_records():
    bank = mel_bank()
    records = []
    for i in range(pm.MODEL_COUNT):
        if i == pm.DENOISER:
            records.append(denoiser())
        elif i == pm.VOCODER:
            records.append(vocoder(bank))
        else:
            records.append(generator(i, RECIPES[i]))
    return records
