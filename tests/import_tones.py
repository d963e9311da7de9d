"""Sample files for the import tests, written and measured with numpy alone.

  import_tones.py write DIR      write every case's WAV file into DIR
  import_tones.py measure DIR    read each case's imported result (NAME.f32: the pad's 16384
                                 samples as raw little-endian floats) and print the measures as JSON

Cases, by kind:
  tone   a sine within both bands: its level (dB against the file's) and everything else in
         the result (dB against the tone), which holds any alias or image
  alias  a sine above the pad's Nyquist frequency: what is left of it (dB against the file's tone)
  click  one impulse: where its peak lands against where it stands in time (pad-rate samples)
  copy   a file at the pad rate: the largest difference from its own samples (and zeros after)
         before the fade of a file cut at the pad's length, and within that fade

Material longer than the pad's length is cut there and fades out over the last FADE samples
(a linear ramp from 1 towards 0); tones are measured before that fade, and their last sample.
"""
import json
import os
import struct
import sys

import numpy as np

PAD_RATE = 44100
LENGTH = 16384
AMPLITUDE = 0.5
SKIP = 1024  # the tones start abruptly: the resampler's ringing of that edge is left out
FADE = 256


def cases():
    out = []
    for rate, tones, aliases in ((96000, (1000, 10000, 18000), (30000, 40000)),
                                 (88200, (1000, 10000, 18000), (30000,)),
                                 (48000, (1000, 10000, 18000), (23000,)),
                                 (22050, (1000, 5000, 10000), ())):
        out += [{"name": "tone_%d_%d" % (rate, f), "kind": "tone", "rate": rate, "freq": f} for f in tones]
        out += [{"name": "alias_%d_%d" % (rate, f), "kind": "alias", "rate": rate, "freq": f} for f in aliases]
        out.append({"name": "click_%d" % rate, "kind": "click", "rate": rate, "at": int(round(3000.4 * rate / PAD_RATE))})
    out += [{"name": "copy_long", "kind": "copy", "rate": PAD_RATE, "length": 20000},
            {"name": "copy_short", "kind": "copy", "rate": PAD_RATE, "length": 10000}]
    return out


def signal(case):
    rate = case["rate"]
    if case["kind"] in ("tone", "alias"):
        n = np.arange(rate)  # one second
        return AMPLITUDE * np.sin(2 * np.pi * case["freq"] * n / rate)
    if case["kind"] == "click":
        x = np.zeros(rate // 2)
        x[case["at"]] = 0.9
        return x
    return np.random.default_rng(7).uniform(-0.9, 0.9, case["length"])


def write_float_wav(path, samples, rate):
    data = np.asarray(samples, dtype="<f4").tobytes()
    fmt = struct.pack("<HHIIHH", 3, 1, rate, rate * 4, 4, 32)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    with open(path, "wb") as fh:
        fh.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def db(ratio):
    return float(20 * np.log10(max(ratio, 1e-12)))


def measure(case, y):
    if case["kind"] in ("tone", "alias"):
        n = np.arange(SKIP, LENGTH - FADE)
        part = y[SKIP:LENGTH - FADE]
        tone_rms = AMPLITUDE / np.sqrt(2)
        if case["kind"] == "alias":
            return {"left_db": db(np.sqrt(np.mean(part ** 2)) / tone_rms)}
        w = 2 * np.pi * case["freq"] * n / PAD_RATE
        basis = np.stack([np.sin(w), np.cos(w)], axis=1)
        coef, *_ = np.linalg.lstsq(basis, part, rcond=None)
        rest = part - basis @ coef
        return {"level_db": db(np.hypot(*coef) / AMPLITUDE),
                "rest_db": db(np.sqrt(np.mean(rest ** 2)) / tone_rms),
                "last": float(abs(y[-1]))}
    if case["kind"] == "click":
        k = int(np.argmax(np.abs(y)))
        if y[k] == 0:
            return {"offset": 1e9}  # the click is lost
        a, b, c = y[max(k - 1, 0)], y[k], y[min(k + 1, LENGTH - 1)]
        bend = a - 2 * b + c
        peak = k + (0.5 * (a - c) / bend if bend != 0 else 0.0)
        return {"offset": float(peak - case["at"] * PAD_RATE / case["rate"])}
    expected = np.zeros(LENGTH, dtype=np.float64)
    whole = signal(case).astype(np.float32)
    x = whole[:LENGTH]
    expected[:len(x)] = x
    if len(whole) > LENGTH:
        expected[LENGTH - FADE:] *= 1.0 - np.arange(FADE) / FADE
    diff = np.abs(y - expected)
    return {"worst": float(np.max(diff[:LENGTH - FADE])), "fade_worst": float(np.max(diff[LENGTH - FADE:]))}


def main():
    folder = sys.argv[2]
    if sys.argv[1] == "write":
        for case in cases():
            write_float_wav(os.path.join(folder, case["name"] + ".wav"), signal(case), case["rate"])
        return
    results = {}
    for case in cases():
        y = np.fromfile(os.path.join(folder, case["name"] + ".f32"), dtype="<f4").astype(np.float64)
        results[case["name"]] = dict(measure(case, y), kind=case["kind"]) if len(y) == LENGTH else {"kind": "missing"}
    print(json.dumps(results))


if __name__ == "__main__":
    main()
