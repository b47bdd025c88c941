#!/usr/bin/env python3
"""zm for Python beside msgpack (its C extension) and protobuf (Debian's, its
C++ implementation) on the small and the 64-field shapes of
bench/shapes/shapes.h: parse + read every field, and build + serialize.

    taskset -c 3 python3 bench/python/bench_python.py [--repetitions N] [--seconds S]

with the zm package on PYTHONPATH (build/native-release/python). Every case
runs in one process, in random interleaved order, repetitions times; the
table gives each case's median time per operation and the goal ratios.

Same data and the same work for every library: the fields are the shapes'
(numbers and values as shapes.h makes them); "read" takes every field's
value and walks the elements of every array; "build" makes the encoding
from the plain values (msgpack: a dict from field number to value, packb;
protobuf: a message object with one field a shape's field, set and
serialized; zm: Writer adds one call a field or add_all of a dict, or
Message sets and flatten). zm.View.to_dict reads every field in one call,
as msgpack's unpackb does.
"""
import argparse
import random
import statistics
import sys
import timeit

import msgpack
from google.protobuf import descriptor_pb2, descriptor_pool, message_factory
from google.protobuf.internal import api_implementation

import zm


class Lcg:
    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state >> 8


def text_of(g, n):
    return bytes(ord("a") + g.next() % 26 for _ in range(n))


def bytes_of(g, n):
    return bytes(g.next() & 0xFF for _ in range(n))


# A shape: a list of (number, kind, value), kinds as the dump names them.
def small_shape():
    return [(5, "bool", True), (2, "u32", 7), (0xFF0007, "u32", 0xFE0002), (1, "string", b"abc"),
            (0xFF0002, "u32[]", [15, 3])]


def mixed_shape():
    str_len = [3, 12, 0, 40, 7, 300, 16, 25]
    raw_len = [6, 0, 16, 64, 1, 256, 32, 8]
    u32s_n = [0, 1, 2, 4, 8, 16, 3, 5]
    strs_n = [1, 2, 3, 4, 0, 2, 5, 1]
    raws_n = [1, 2, 0, 3, 2, 1, 4, 2]
    bools_n = [1, 3, 8, 0, 5, 2, 16, 4]
    kinds = ["u32", "u64", "string", "raw", "u32[]", "string[]", "raw[]", "bool[]"]
    g = Lcg(64)
    values = {k: [] for k in kinds}
    for j in range(8):
        values["u32"].append(g.next() % 256 if j % 2 == 0 else 0x10000 + g.next())
        values["u64"].append((g.next() << 32) | g.next())
        values["string"].append(text_of(g, str_len[j]))
        values["raw"].append(bytes_of(g, raw_len[j]))
        values["u32[]"].append([(g.next() * 3) & 0xFFFFFFFF for _ in range(u32s_n[j])])
        values["string[]"].append([text_of(g, 4 + g.next() % 17) for _ in range(strs_n[j])])
        values["raw[]"].append([bytes_of(g, 6 + g.next() % 27) for _ in range(raws_n[j])])
        values["bool[]"].append([g.next() % 2 == 1 for _ in range(bools_n[j])])
    return [(0x100 + j * 8 + k, kind, values[kind][j]) for j in range(8) for k, kind in enumerate(kinds)]


MAKERS = {"bool": zm.bool_, "u32": zm.u32, "u64": zm.u64, "string": zm.string, "raw": zm.raw,
          "u32[]": zm.u32_array, "string[]": zm.string_array, "raw[]": zm.raw_array, "bool[]": zm.bool_array}
PROTO_TYPES = {"bool": ("TYPE_BOOL", False), "u32": ("TYPE_UINT32", False), "u64": ("TYPE_UINT64", False),
               "string": ("TYPE_BYTES", False), "raw": ("TYPE_BYTES", False), "u32[]": ("TYPE_UINT32", True),
               "string[]": ("TYPE_BYTES", True), "raw[]": ("TYPE_BYTES", True), "bool[]": ("TYPE_BOOL", True)}


def proto_class(name, shape):
    file = descriptor_pb2.FileDescriptorProto(name=name + ".proto", package="bench", syntax="proto3")
    message = file.message_type.add(name=name)
    for number, kind, _ in shape:
        type_name, repeated = PROTO_TYPES[kind]
        field = message.field.add(name="f%d" % number, number=number,
                                  type=getattr(descriptor_pb2.FieldDescriptorProto, type_name))
        field.label = (descriptor_pb2.FieldDescriptorProto.LABEL_REPEATED if repeated
                       else descriptor_pb2.FieldDescriptorProto.LABEL_OPTIONAL)
    pool = descriptor_pool.DescriptorPool()
    pool.Add(file)
    return message_factory.MessageFactory(pool).GetPrototype(pool.FindMessageTypeByName("bench." + name))


def cases(name, shape):
    ids = [(MAKERS[kind](number), kind.endswith("]"), value) for number, kind, value in shape]
    keys = [key for key, _, _ in ids]
    arrays = [key for key, is_array, _ in ids if is_array]
    scalars = [key for key, is_array, _ in ids if not is_array]
    numbers = [number for number, _, _ in shape]
    array_numbers = [number for number, kind, _ in shape if kind.endswith("]")]
    scalar_numbers = [number for number, kind, _ in shape if not kind.endswith("]")]
    Proto = proto_class(name, shape)
    attrs = [(("f%d" % number), kind.endswith("]"), value) for number, kind, value in shape]
    array_attrs = [a for a, is_array, _ in attrs if is_array]
    scalar_attrs = [a for a, is_array, _ in attrs if not is_array]

    def zm_writer_build():
        w = zm.Writer()
        for key, _, value in ids:
            w.add(key, value)
        return bytes(w)

    def zm_writer_add_all():
        return bytes(zm.Writer().add_all({key: value for key, _, value in ids}))

    def zm_message_build():
        m = zm.Message()
        for key, _, value in ids:
            m[key] = value
        return bytes(m)

    def msgpack_build():
        return msgpack.packb({number: value for number, _, value in shape})

    def protobuf_build():
        p = Proto()
        for attr, is_array, value in attrs:
            if is_array:
                getattr(p, attr).extend(value)
            else:
                setattr(p, attr, value)
        return p.SerializeToString()

    flat = zm_writer_build()
    packed = msgpack_build()
    proto_bytes = protobuf_build()
    assert zm.Message(flat) == zm.Message(zm_message_build())
    assert zm_writer_add_all() == flat
    assert msgpack.unpackb(packed, strict_map_key=False) == {n: v for n, _, v in shape}

    def zm_view_read():
        v = zm.View(flat)
        for key in scalars:
            v[key]
        for key in arrays:
            for _ in v[key]:
                pass

    scalar_ints = [key.id for key in scalars]
    array_ints = [key.id for key in arrays]

    def zm_view_dict_read():
        d = zm.View(flat).to_dict()
        for key in scalar_ints:
            d[key]
        for key in array_ints:
            for _ in d[key]:
                pass

    def zm_message_read():
        m = zm.Message(flat)
        for key in scalars:
            m[key]
        for key in arrays:
            for _ in m[key]:
                pass

    def msgpack_read():
        d = msgpack.unpackb(packed, strict_map_key=False)
        for number in scalar_numbers:
            d[number]
        for number in array_numbers:
            for _ in d[number]:
                pass

    def protobuf_read():
        p = Proto()
        p.ParseFromString(proto_bytes)
        for attr in scalar_attrs:
            getattr(p, attr)
        for attr in array_attrs:
            for _ in getattr(p, attr):
                pass

    # The reads give the same values.
    v = zm.View(flat)
    assert [bytes(x) if isinstance(x, memoryview) else
            [bytes(e) if isinstance(e, memoryview) else e for e in x] if isinstance(x, list) else x
            for x in (v[k] for k in keys)] == [value for _, _, value in ids]
    p = Proto()
    p.ParseFromString(proto_bytes)
    assert [list(getattr(p, a)) if is_array else getattr(p, a) for a, is_array, _ in attrs] == \
        [value for _, _, value in attrs]
    assert numbers

    return {
        (name, "parse+read", "zm.View"): zm_view_read,
        (name, "parse+read", "zm.View.to_dict"): zm_view_dict_read,
        (name, "parse+read", "zm.Message"): zm_message_read,
        (name, "parse+read", "msgpack"): msgpack_read,
        (name, "parse+read", "protobuf"): protobuf_read,
        (name, "build", "zm.Writer"): zm_writer_build,
        (name, "build", "zm.Writer.add_all"): zm_writer_add_all,
        (name, "build", "zm.Message"): zm_message_build,
        (name, "build", "msgpack"): msgpack_build,
        (name, "build", "protobuf"): protobuf_build,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--repetitions", type=int, default=7)
    parser.add_argument("--seconds", type=float, default=0.2, help="time of one repetition of a case")
    args = parser.parse_args()
    all_cases = {}
    all_cases.update(cases("small", small_shape()))
    all_cases.update(cases("mixed", mixed_shape()))
    loops = {}
    for key, fn in all_cases.items():
        n, t = timeit.Timer(fn).autorange()
        loops[key] = max(1, int(n * args.seconds / t))
    times = {key: [] for key in all_cases}
    order = list(all_cases)
    for _ in range(args.repetitions):
        random.shuffle(order)
        for key in order:
            t = timeit.Timer(all_cases[key]).timeit(loops[key])
            times[key].append(t / loops[key])
    median = {key: statistics.median(v) for key, v in times.items()}
    print("python %s, msgpack %s (%s), protobuf %s (%s implementation), zm %s, %d repetitions" % (
        sys.version.split()[0], ".".join(map(str, msgpack.version)),
        "C extension" if msgpack.Packer.__module__ == "msgpack._cmsgpack" else "pure Python",
        __import__("google.protobuf").protobuf.__version__, api_implementation.Type(), zm.__version__,
        args.repetitions))
    print()
    print("| shape | work | library | median ns/op |")
    print("|---|---|---|---|")
    for key in all_cases:
        print("| %s | %s | %s | %.0f |" % (key + (median[key] * 1e9,)))
    print()
    print("| shape | goal | ratio | met |")
    print("|---|---|---|---|")
    for shape in ["small", "mixed"]:
        for (work, ours, theirs, bound) in [("parse+read", "zm.View", "msgpack", 1.0),
                                            ("parse+read", "zm.View.to_dict", "msgpack", 1.0),
                                            ("parse+read", "zm.View", "protobuf", 0.5),
                                            ("parse+read", "zm.View.to_dict", "protobuf", 0.5),
                                            ("build", "zm.Writer", "msgpack", 1.0),
                                            ("build", "zm.Writer.add_all", "msgpack", 1.0)]:
            ratio = median[(shape, work, ours)] / median[(shape, work, theirs)]
            print("| %s | %s %s <= %.1f x %s | %.2f | %s |" % (shape, ours, work, bound, theirs, ratio,
                                                               "yes" if ratio <= bound else "no"))


if __name__ == "__main__":
    main()
