"""A plain numpy evaluation of the container's ONNX graphs, node by node, for
the operators the container uses. The tests and benchmarks use it as an
independent reference of what the runtime computes, and as a yardstick of
its speed.

  onnx_numpy.py time CONTAINER INDEX RUNS   prints the median seconds of one run
                                            of record INDEX ("generators": every
                                            generator, one line each)
  onnx_numpy.py run CONTAINER INDEX IN OUT  runs a generator on the latent in IN
                                            (128 raw float32) and writes its
                                            output to OUT (raw float64)
"""
import math
import struct
import sys
import time

import numpy as np
import onnx
from onnx import numpy_helper

_erf = np.vectorize(math.erf, otypes=[np.float32])


def _attrs(node):
    return {a.name: onnx.helper.get_attribute_value(a) for a in node.attribute}


def _axes(inputs, attrs, position):
    if len(inputs) > position and inputs[position] is not None:
        return tuple(int(a) for a in inputs[position])
    return tuple(attrs["axes"]) if "axes" in attrs else None


def _reduce(fn):
    def run(inputs, attrs):
        axes = _axes(inputs, attrs, 1)
        return fn(inputs[0], axis=axes, keepdims=bool(attrs.get("keepdims", 1)))
    return run


def _slice(inputs, attrs):
    x, starts, ends = inputs[0], inputs[1], inputs[2]
    axes = inputs[3] if len(inputs) > 3 else range(len(starts))
    steps = inputs[4] if len(inputs) > 4 else [1] * len(starts)
    index = [slice(None)] * x.ndim
    for s, e, a, st in zip(starts, ends, axes, steps):
        index[int(a)] = slice(int(s), int(min(e, np.iinfo(np.int64).max)), int(st))
    return x[tuple(index)]


def _pad(inputs, attrs):
    x, pads = inputs[0], [int(p) for p in inputs[1]]
    r = x.ndim
    widths = [(pads[i], pads[i + r]) for i in range(r)]
    mode = attrs.get("mode", b"constant")
    mode = mode.decode() if isinstance(mode, bytes) else mode
    return np.pad(x, widths, mode="edge" if mode == "edge" else "constant")


def _conv(inputs, attrs):
    """No padding or dilation; any strides and groups, one or two spatial axes."""
    x, w = inputs[0], inputs[1]
    if x.ndim == 3:  # one spatial axis: as two, with a height of one
        return _conv([x[:, :, None, :], w[:, :, None, :]] + inputs[2:],
                     dict(attrs, strides=[1] + list(attrs.get("strides", [1]))))[:, :, 0, :]
    groups = int(attrs.get("group", 1))
    sh, sw = attrs.get("strides", [1, 1])
    n, c, height, width = x.shape
    m, per_group, kh, kw = w.shape
    h, wd = (height - kh) // sh + 1, (width - kw) // sw + 1
    windows = np.lib.stride_tricks.sliding_window_view(x, (kh, kw), axis=(2, 3))[:, :, ::sh, ::sw]  # [n, c, h, wd, kh, kw]
    windows = windows.reshape(n, groups, per_group, h, wd, kh, kw)
    weights = w.reshape(groups, m // groups, per_group, kh, kw)
    out = np.einsum("ngchwij,gocij->ngohw", windows, weights, optimize=True).reshape(n, m, h, wd)
    if len(inputs) > 2 and inputs[2] is not None:
        out = out + inputs[2][None, :, None, None]
    return out.astype(np.float32)


def _stft(inputs, attrs):
    signal, step, window, length = inputs[0], int(inputs[1]), inputs[2], int(inputs[3])
    frames = (signal.shape[1] - length) // step + 1
    out = np.zeros((signal.shape[0], frames, length // 2 + 1, 2), np.float32)
    for f in range(frames):
        s = np.fft.rfft(signal[:, step * f:step * f + length, 0] * window, axis=1)
        out[:, f, :, 0], out[:, f, :, 1] = s.real, s.imag
    return out


def _dft(inputs, attrs):
    x = inputs[0]
    axis = attrs.get("axis", 1)
    c = x[..., 0] + 1j * x[..., 1]
    y = np.fft.fft(c, axis=axis)
    return np.stack([y.real, y.imag], -1).astype(np.float32)


OPS = {
    "Add": lambda i, a: i[0] + i[1],
    "Sub": lambda i, a: i[0] - i[1],
    "Mul": lambda i, a: i[0] * i[1],
    "Div": lambda i, a: i[0] / i[1],
    "Max": lambda i, a: np.maximum(i[0], i[1]),
    "Min": lambda i, a: np.minimum(i[0], i[1]),
    "Neg": lambda i, a: -i[0],
    "Abs": lambda i, a: np.abs(i[0]),
    "Sqrt": lambda i, a: np.sqrt(i[0]),
    "Exp": lambda i, a: np.exp(i[0]),
    "Sin": lambda i, a: np.sin(i[0]),
    "Cos": lambda i, a: np.cos(i[0]),
    "Tanh": lambda i, a: np.tanh(i[0]),
    "Sign": lambda i, a: np.sign(i[0]),
    "Floor": lambda i, a: np.floor(i[0]),
    "Relu": lambda i, a: np.maximum(i[0], 0),
    "Clip": lambda i, a: np.clip(i[0], i[1], i[2]),
    "Reciprocal": lambda i, a: 1 / i[0],
    "Erf": lambda i, a: _erf(i[0]),
    "MatMul": lambda i, a: np.matmul(i[0], i[1]),
    "GreaterOrEqual": lambda i, a: i[0] >= i[1],
    "Less": lambda i, a: i[0] < i[1],
    "Where": lambda i, a: np.where(i[0], i[1], i[2]),
    "Cast": lambda i, a: i[0].astype(onnx.mapping.TENSOR_TYPE_TO_NP_TYPE[a["to"]]),
    "Reshape": lambda i, a: i[0].reshape([int(d) for d in i[1]]),
    "Unsqueeze": lambda i, a: np.expand_dims(i[0], tuple(int(d) for d in i[1])),
    "Transpose": lambda i, a: np.ascontiguousarray(np.transpose(i[0], a.get("perm"))),
    "Concat": lambda i, a: np.concatenate(i, axis=a["axis"]),
    "CumSum": lambda i, a: np.cumsum(i[0], axis=int(i[1])),
    "Gather": lambda i, a: np.take(i[0], i[1], axis=a.get("axis", 0)),
    "Slice": _slice,
    "Split": lambda i, a: np.split(i[0], i[0].shape[a.get("axis", 0)], axis=a.get("axis", 0)),
    "Pad": _pad,
    "Conv": _conv,
    "STFT": _stft,
    "DFT": _dft,
    "ReduceSum": _reduce(np.sum),
    "ReduceMean": _reduce(np.mean),
    "ReduceMax": _reduce(np.max),
    "ReduceSumSquare": lambda i, a: _reduce(np.sum)([i[0] * i[0]] + i[1:], a),
}


class Evaluator:
    def __init__(self, model_bytes):
        model = onnx.load_from_string(model_bytes)
        self.graph = model.graph
        self.constants = {t.name: numpy_helper.to_array(t) for t in self.graph.initializer}
        self.nodes = [(n.op_type, list(n.input), list(n.output), _attrs(n)) for n in self.graph.node]
        self.outputs = [o.name for o in self.graph.output]

    def run(self, feeds):
        values = dict(self.constants)
        values.update(feeds)
        for op, ins, outs, attrs in self.nodes:
            result = OPS[op]([values[n] if n else None for n in ins], attrs)
            if op == "Split":
                values.update(zip(outs, result))
            else:
                values[outs[0]] = np.asarray(result)
        return [values[o] for o in self.outputs]


def records(container_bytes):
    out, offset = [], 0
    while offset + 4 <= len(container_bytes):
        (length,) = struct.unpack_from("<I", container_bytes, offset)
        out.append(container_bytes[offset + 4:offset + 4 + length])
        offset += 4 + length
    return out


def feeds_for(index, rng):
    if index == 13:
        return {"x.1": rng.standard_normal((1, 1, 32, 128)).astype(np.float32),
                "timesteps": np.array([100], np.int64)}
    if index == 18:
        return {"input.1": (rng.standard_normal((1, 128, 32)) - 4).astype(np.float32)}
    return {"latent": rng.standard_normal((1, 128)).astype(np.float32)}


def main(argv):
    if len(argv) == 5 and argv[1] == "time":
        with open(argv[2], "rb") as f:
            all_records = records(f.read())
        if argv[3] == "generators":
            indices = [i for i in range(len(all_records)) if i not in (13, 18)]
        else:
            indices = [int(argv[3])]
        rng = np.random.default_rng(1)
        for index in indices:
            evaluator = Evaluator(all_records[index])
            times = []
            for _ in range(int(argv[4])):
                feeds = feeds_for(index, rng)
                start = time.perf_counter()
                evaluator.run(feeds)
                times.append(time.perf_counter() - start)
            print("%d %.9f" % (index, float(np.median(times))))
        return 0
    if len(argv) == 6 and argv[1] == "run":
        with open(argv[2], "rb") as f:
            evaluator = Evaluator(records(f.read())[int(argv[3])])
        latent = np.fromfile(argv[4], dtype="<f4").reshape(1, 128)
        evaluator.run({"latent": latent})[0].astype("<f8").tofile(argv[5])
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
