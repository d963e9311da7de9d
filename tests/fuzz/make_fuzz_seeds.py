#!/usr/bin/python3
"""Seeds for the fuzz programs that the C++ seed writer cannot make: a model
container of nineteen tiny models (and a short one)."""
import os
import struct
import sys

from onnx import TensorProto, helper


def tiny_model():
    x = helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, 4])
    y = helper.make_tensor_value_info("y", TensorProto.FLOAT, [1, 4])
    graph = helper.make_graph([helper.make_node("Identity", ["x"], ["y"])], "tiny", [x], [y])
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)])
    model.ir_version = 8
    return model.SerializeToString()


def main(folder):
    os.makedirs(folder, exist_ok=True)
    record = tiny_model()
    whole = b"".join(struct.pack("<I", len(record)) + record for _ in range(19))
    with open(os.path.join(folder, "nineteen.onnx"), "wb") as f:
        f.write(whole)
    with open(os.path.join(folder, "short.onnx"), "wb") as f:
        f.write(whole[: len(whole) // 3])


if __name__ == "__main__":
    main(sys.argv[1])
