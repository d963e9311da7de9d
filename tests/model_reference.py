#!/usr/bin/python3
"""numpy references for the model tests: each command reads and writes raw
little-endian arrays (float32 in, float64 out unless noted)."""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import pelmora_models as pm  # noqa: E402

f32 = np.float32


def read32(path):
    return np.fromfile(path, dtype="<f4")


def write64(path, a):
    np.asarray(a, dtype="<f8").tofile(path)


def alphas_cumprod():
    T = 1000
    d = (f32(0.02) - f32(0.0001)) / f32(T - 1)
    v = f32(0.0001)
    c = f32(1.0)
    out = np.zeros(T, dtype=f32)
    for i in range(T):
        c = f32(c * (f32(1.0) - v))
        out[i] = c
        v = f32(v + d)
    return out


def add_noise(x, noise, t, ac):
    a = ac[t]
    return np.sqrt(a).astype(f32) * x + np.sqrt(f32(1) - a).astype(f32) * noise


def ddim_step(x, eps, noise, t, ac):
    p = t - 20
    a = ac[t]
    ap = ac[p] if p >= 0 else f32(1)
    x0 = (x - np.sqrt(f32(1) - a) * eps) / np.sqrt(a)
    var = ((f32(1) - ap) / (f32(1) - a)) * (f32(1) - a / ap)
    sigma = np.sqrt(var)
    c = np.sqrt((f32(1) - ap) - sigma * sigma)
    return np.sqrt(ap) * x0 + c * eps + sigma * noise


def hz_to_mel(f):
    f = np.asarray(f, dtype=np.float64)
    return np.where(f < 1000, f / (200 / 3), 15 + np.log(np.maximum(f, 1e-12) / 1000) / (np.log(6.4) / 27))


def mel_to_hz(m):
    m = np.asarray(m, dtype=np.float64)
    return np.where(m < 15, m * (200 / 3), 1000 * np.exp((np.log(6.4) / 27) * (m - 15)))


def mel_bank():
    edges = mel_to_hz(np.linspace(hz_to_mel(0.0), hz_to_mel(22050.0), 130))
    phi = np.arange(1025) * 44100 / 2048
    bank = np.zeros((128, 1024))
    for m in range(128):
        p0, p1, p2 = edges[m], edges[m + 1], edges[m + 2]
        w = np.maximum(0, np.minimum((phi - p0) / (p1 - p0), (p2 - phi) / (p2 - p1))) * 2 / (p2 - p0)
        bank[m] = w[1:]
    return np.round(bank, 6).astype(f32)


def analysis_buffer(sample):
    sample = sample[:16384]
    n = len(sample)
    a = np.zeros(max(n, 16384) + 1536, dtype=f32)
    a[768:768 + n] = sample
    a[0] = sample[0]
    a[1:768] = sample[767:0:-1]
    m = a.max()
    ref = m if m > 0 else np.abs(a).max()
    if ref > 0:
        a = a * f32(0.95 / float(f32(ref) + np.finfo(f32).tiny))
    return a


def log_mel(a):
    bank = mel_bank().astype(np.float64)
    w = pm.hann(2048).astype(np.float64)
    x = np.zeros((32, 128))
    for f in range(32):
        spectrum = np.fft.rfft(a[512 * f:512 * f + 2048].astype(np.float64) * w)
        e = bank @ np.abs(spectrum[1:])
        x[f] = (np.log(np.maximum(1e-5, e)) + 6.025) / 3.667
    return x


def variation(sample, steps):
    """The variation pipeline with the probe denoiser and vocoder, noise at zero."""
    ac = alphas_cumprod()
    x = log_mel(analysis_buffer(sample)).astype(f32).reshape(-1)
    zero = np.zeros_like(x)
    timesteps = [1000 - (i + 1) * 20 for i in range(50)]
    j0 = 50 - steps
    x = add_noise(x, zero, timesteps[j0], ac).astype(f32)
    for j in range(j0, 50):
        t = timesteps[j]
        eps = (f32(0.1) * x + f32(0.001) * f32(t)).astype(f32)
        x = ddim_step(x, eps, zero, t, ac).astype(f32)
    y = (x.reshape(32, 128).T.astype(np.float64) * 3.667 - 6.025).reshape(-1)
    # The probe vocoder puts y at the start of its output.
    audio = np.zeros(16384)
    audio[:len(y)] = y.astype(f32)
    source = sample[:16384].astype(np.float64)
    start_as_the_source_starts(source, audio)
    if polarity_agreement(source, audio) < 0:
        audio = -audio
    return audio[:len(y)]


def start_as_the_source_starts(source, audio):
    """The variation's first sample brought to the source's start level over a
    raised-cosine ramp as long as the source's rise to half its peak (32 to 128)."""
    sp, vp = np.max(np.abs(source)), np.max(np.abs(audio))
    if sp <= 0 or vp <= 0:
        return
    s0, v0 = abs(source[0]) / sp, abs(audio[0]) / vp
    if v0 <= s0:
        return
    loud = np.nonzero(np.abs(source) >= 0.5 * sp)[0]
    rise = loud[0] if len(loud) else len(source)
    ramp = min(len(audio), int(np.clip(rise, 32, 128)))
    shape = 0.5 - 0.5 * np.cos(np.pi * np.arange(ramp) / ramp)
    audio[:ramp] *= s0 / v0 + (1 - s0 / v0) * shape


def onset_body(x):
    """The first 20 ms of x below 300 Hz (every bin of a 32768-point transform above it cleared)."""
    spectrum = np.fft.fft(x, 32768)
    b = np.arange(32768)
    spectrum[np.minimum(b, 32768 - b) * 44100 / 32768 > 300] = 0
    return np.fft.ifft(spectrum).real[:882]


def polarity_agreement(source, audio):
    """On the attack below 300 Hz when a fifth of the source's attack lies there,
    else over the whole sample."""
    sb, ab = onset_body(source), onset_body(audio[:len(source)])
    if np.dot(sb, sb) >= 0.2 * np.dot(source[:882], source[:882]) > 0:
        return np.dot(sb, ab)
    return np.dot(source, audio[:len(source)])


def main(cmd, *args):
    if cmd == "schedule":
        write64(args[0], alphas_cumprod())
    elif cmd == "scheduler":
        x, eps, noise = read32(args[0]), read32(args[1]), read32(args[2])
        t = int(args[3])
        ac = alphas_cumprod()
        write64(args[4], np.concatenate([add_noise(x, noise, t, ac), ddim_step(x, eps, noise, t, ac)]))
    elif cmd == "generate":
        kind, n = args[0], int(args[1])
        write64(args[2], pm.reference_generate(pm.probe_frames(kind, n), n))
    elif cmd == "melbank":
        write64(args[0], mel_bank())
    elif cmd == "logmel":
        write64(args[1], log_mel(analysis_buffer(read32(args[0]))))
    elif cmd == "variation":
        write64(args[2], variation(read32(args[0]), int(args[1])))
    else:
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
