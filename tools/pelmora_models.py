#!/usr/bin/python3
"""Writes Pelmora model containers ("model.onnx": nineteen records, each a 32-bit
little-endian byte count followed by one serialised ONNX model).

  pelmora_models.py probes DIR      small probe containers for the tests
  pelmora_models.py container FILE  the full procedural container the instrument installs
"""
import struct
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 17
MODEL_COUNT = 19
DENOISER = 13
VOCODER = 18
KICKS = (0, 14, 15)
FRAMES = 64
HOP = 256


def fft_size(index):
    return 2048 if index in KICKS else 1024


# --- container -------------------------------------------------------------

def container_bytes(records):
    """records: nineteen byte strings (serialised models or anything else)."""
    out = bytearray()
    for r in records:
        out += struct.pack("<I", len(r)) + r
    return bytes(out)


def serialise(graph):
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)],
                              producer_name="pelmora_models")
    model.ir_version = 8
    onnx.checker.check_model(model)
    return model.SerializeToString()


def const(name, array):
    return numpy_helper.from_array(np.asarray(array), name)


# --- the generation pipeline, as the instrument computes it ---------------

def hann(n):
    k = np.arange(n)
    return (0.5 * (1.0 - np.cos(2.0 * np.pi * k / n))).astype(np.float32)


def reference_generate(frames, n):
    """frames: [2, n/2, 64] generator output -> the pad sample (float64)."""
    half = n // 2
    length = n + 16128
    w = hann(n).astype(np.float64)
    out = np.zeros(length)
    power = np.zeros(length)
    for f in range(FRAMES):
        spectrum = np.zeros(half + 1, dtype=np.complex128)
        spectrum[1:] = frames[0, :, f].astype(np.float64) + 1j * frames[1, :, f].astype(np.float64)
        # kissfft inverse of (bins / n) is numpy irfft of the bins
        y = np.fft.irfft(spectrum, n)
        out[HOP * f:HOP * f + n] += y * w
        power[HOP * f:HOP * f + n] += w * w
    nz = power > 0
    out[nz] /= power[nz]
    s = half + 512
    L = 15616
    res = np.zeros(length)
    res[:L] = out[s:s + L]
    ramp = np.float32(1.0) - np.arange(256, dtype=np.float64) / 256.0
    res[L - 256:L] *= ramp
    p = np.max(np.abs(res))
    if p > 1:
        res *= np.float32(1.0 / p)
    return res


# --- probe models ------------------------------------------------------------

def constant_frames(n, seed, peak):
    """A fixed decaying random spectrum whose pipeline result peaks at `peak`."""
    rng = np.random.default_rng(seed)
    half = n // 2
    k = np.arange(half)[:, None]
    f = np.arange(FRAMES)[None, :]
    shape = np.exp(-f / 12.0) * (1.0 / (1.0 + k / 40.0))
    frames = (rng.standard_normal((2, half, FRAMES)) * shape).astype(np.float32)
    frames *= np.float32(peak / np.max(np.abs(reference_generate(frames, n))))
    return frames.astype(np.float32)


def constant_generator(frames, frame_count=FRAMES):
    """Ignores its latent (beyond keeping it connected) and outputs `frames`."""
    half = frames.shape[1]
    frames = frames[:, :, :frame_count]
    nodes = [
        helper.make_node("ReduceSum", ["latent"], ["sum"], keepdims=0),
        helper.make_node("Mul", ["sum", "zero"], ["nothing"]),
        helper.make_node("Add", ["frames", "nothing"], ["spectrum"]),
    ]
    graph = helper.make_graph(
        nodes, "constant_generator",
        [helper.make_tensor_value_info("latent", TensorProto.FLOAT, [1, 128])],
        [helper.make_tensor_value_info("spectrum", TensorProto.FLOAT, [1, 2, half, frame_count])],
        [const("frames", frames[None]), const("zero", np.float32(0.0))])
    return serialise(graph)


def probe_denoiser(bands=128):
    """Predicts 0.1 x + 0.001 t, so its result shows which timesteps it ran at."""
    nodes = [
        helper.make_node("Cast", ["timesteps"], ["t"], to=TensorProto.FLOAT),
        helper.make_node("Mul", ["t", "per_step"], ["bias"]),
        helper.make_node("Mul", ["x.1", "gain"], ["scaled"]),
        helper.make_node("Add", ["scaled", "bias"], ["full"]),
        helper.make_node("Slice", ["full", "starts", "ends", "axes"], ["eps"]),
    ]
    graph = helper.make_graph(
        nodes, "probe_denoiser",
        [helper.make_tensor_value_info("x.1", TensorProto.FLOAT, [1, 1, 32, 128]),
         helper.make_tensor_value_info("timesteps", TensorProto.INT64, [1])],
        [helper.make_tensor_value_info("eps", TensorProto.FLOAT, [1, 1, 32, bands])],
        [const("per_step", np.float32(0.001)), const("gain", np.float32(0.1)),
         const("starts", np.array([0], np.int64)), const("ends", np.array([bands], np.int64)),
         const("axes", np.array([3], np.int64))])
    return serialise(graph)


def probe_vocoder():
    """Copies its 128 x 32 input into the first 4096 output samples."""
    nodes = [
        helper.make_node("Reshape", ["input.1", "flat"], ["row"]),
        helper.make_node("Pad", ["row", "pads"], ["audio"]),
    ]
    graph = helper.make_graph(
        nodes, "probe_vocoder",
        [helper.make_tensor_value_info("input.1", TensorProto.FLOAT, [1, 128, 32])],
        [helper.make_tensor_value_info("audio", TensorProto.FLOAT, [1, 1, 16384])],
        [const("flat", np.array([1, 1, 4096], np.int64)),
         const("pads", np.array([0, 0, 0, 0, 0, 16384 - 4096], np.int64))])
    return serialise(graph)


PROBE_PEAKS = {"probes": 0.4, "loud": 2.5, "quiet": 0.02}


def probe_frames(kind, n):
    return constant_frames(n, seed=7 if n == 2048 else 11, peak=PROBE_PEAKS[kind])


def probe_records(kind):
    records = []
    for i in range(MODEL_COUNT):
        if i == DENOISER:
            records.append(probe_denoiser(64 if kind == "wrongshape" else 128))
        elif i == VOCODER:
            records.append(probe_vocoder())
        else:
            n = fft_size(i)
            frames = probe_frames("probes" if kind == "wrongshape" else kind, n)
            records.append(constant_generator(frames, 32 if kind == "wrongshape" else FRAMES))
    return records


def write_probes(folder):
    import os
    os.makedirs(folder, exist_ok=True)
    valid = probe_records("probes")
    files = {
        "probes.onnx": container_bytes(valid),
        "loud.onnx": container_bytes(probe_records("loud")),
        "quiet.onnx": container_bytes(probe_records("quiet")),
        "wrongshape.onnx": container_bytes(probe_records("wrongshape")),
        "bad7.onnx": container_bytes(valid[:7] + [b"this is not an onnx model"] + valid[8:]),
        "extra.onnx": container_bytes(valid) + b"\x05\x00\x00\x00trailing bytes after the last record",
    }
    whole = container_bytes(valid)
    offset = sum(4 + len(r) for r in valid[:9])
    files["short.onnx"] = whole[:offset + 4 + len(valid[9]) // 2]  # ends inside record 9
    files["hugelength.onnx"] = whole[:offset] + struct.pack("<I", 0xFFFFFFF0) + whole[offset + 4:]
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def main(argv):
    if len(argv) == 3 and argv[1] == "probes":
        write_probes(argv[2])
        return 0
    if len(argv) == 3 and argv[1] == "container":
        import pelmora_drums
        data = container_bytes(pelmora_drums.all_records())
        with open(argv[2], "wb") as f:
            f.write(data)
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
