#!/usr/bin/python3
"""Decodes Sparkplug B messages captured by `mosquitto_sub -F '%x %t'` into
JSON lines, with Python's protobuf and a description of the payload built
here from the public specification's field numbers (not from the
instrument's .proto): one object per message with the topic, the payload's
timestamp and seq, and every metric (name, alias, timestamp, datatype,
flags, value, unit property).

    spb_decode.py < captured.txt > messages.json
    spb_decode.py --encode '[{"name": "Node Control/Rebirth", "boolean_value": true}]'
        prints a command payload with those metrics, in hex."""
import json
import math
import struct
import sys

from google.protobuf import descriptor_pb2, descriptor_pool, message_factory

F = descriptor_pb2.FieldDescriptorProto


def field(msg, name, number, kind, label=F.LABEL_OPTIONAL, type_name=None, oneof=None):
    f = msg.field.add(name=name, number=number, type=kind, label=label)
    if type_name:
        f.type_name = type_name
    if oneof is not None:
        f.oneof_index = oneof


def payload_class():
    fd = descriptor_pb2.FileDescriptorProto(name="check_spb.proto", package="check", syntax="proto2")
    payload = fd.message_type.add(name="Payload")
    pv = payload.nested_type.add(name="PropertyValue")
    field(pv, "type", 1, F.TYPE_UINT32)
    field(pv, "is_null", 2, F.TYPE_BOOL)
    pv.oneof_decl.add(name="value")
    for name, number, kind in [("int_value", 3, F.TYPE_UINT32), ("long_value", 4, F.TYPE_UINT64),
                               ("float_value", 5, F.TYPE_FLOAT), ("double_value", 6, F.TYPE_DOUBLE),
                               ("boolean_value", 7, F.TYPE_BOOL), ("string_value", 8, F.TYPE_STRING)]:
        field(pv, name, number, kind, oneof=0)
    ps = payload.nested_type.add(name="PropertySet")
    field(ps, "keys", 1, F.TYPE_STRING, F.LABEL_REPEATED)
    field(ps, "values", 2, F.TYPE_MESSAGE, F.LABEL_REPEATED, ".check.Payload.PropertyValue")
    m = payload.nested_type.add(name="Metric")
    field(m, "name", 1, F.TYPE_STRING)
    field(m, "alias", 2, F.TYPE_UINT64)
    field(m, "timestamp", 3, F.TYPE_UINT64)
    field(m, "datatype", 4, F.TYPE_UINT32)
    field(m, "is_historical", 5, F.TYPE_BOOL)
    field(m, "is_transient", 6, F.TYPE_BOOL)
    field(m, "is_null", 7, F.TYPE_BOOL)
    field(m, "properties", 9, F.TYPE_MESSAGE, type_name=".check.Payload.PropertySet")
    m.oneof_decl.add(name="value")
    for name, number, kind in [("int_value", 10, F.TYPE_UINT32), ("long_value", 11, F.TYPE_UINT64),
                               ("float_value", 12, F.TYPE_FLOAT), ("double_value", 13, F.TYPE_DOUBLE),
                               ("boolean_value", 14, F.TYPE_BOOL), ("string_value", 15, F.TYPE_STRING),
                               ("bytes_value", 16, F.TYPE_BYTES)]:
        field(m, name, number, kind, oneof=0)
    field(payload, "timestamp", 1, F.TYPE_UINT64)
    field(payload, "metrics", 2, F.TYPE_MESSAGE, F.LABEL_REPEATED, ".check.Payload.Metric")
    field(payload, "seq", 3, F.TYPE_UINT64)
    field(payload, "uuid", 4, F.TYPE_STRING)
    field(payload, "body", 5, F.TYPE_BYTES)
    pool = descriptor_pool.DescriptorPool()
    pool.Add(fd)
    desc = pool.FindMessageTypeByName("check.Payload")
    try:
        return message_factory.GetMessageClass(desc)
    except AttributeError:
        return message_factory.MessageFactory(pool).GetPrototype(desc)


def plain(v):
    if isinstance(v, float) and not math.isfinite(v):
        return str(v)
    return v


def encode(metrics_json):
    Payload = payload_class()
    p = Payload()
    p.timestamp = 1
    for m in json.loads(metrics_json):
        metric = p.metrics.add()
        for key, value in m.items():
            setattr(metric, key, value)
    print(p.SerializeToString().hex())


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--encode":
        encode(sys.argv[2])
        return
    Payload = payload_class()
    for line in sys.stdin:
        line = line.rstrip("\n")
        if not line:
            continue
        hexed, _, topic = line.partition(" ")
        p = Payload()
        try:
            p.ParseFromString(bytes.fromhex(hexed))
        except Exception as e:  # noqa: BLE001 - the check reports what it cannot read
            print(json.dumps({"topic": topic, "error": str(e)}))
            continue
        out = {"topic": topic}
        if p.HasField("timestamp"):
            out["timestamp"] = p.timestamp
        if p.HasField("seq"):
            out["seq"] = p.seq
        metrics = []
        for m in p.metrics:
            d = {"name": m.name}
            for key in ("alias", "timestamp", "datatype"):
                if m.HasField(key):
                    d[key] = getattr(m, key)
            if m.is_historical:
                d["historical"] = True
            if m.is_null:
                d["null"] = True
            kind = m.WhichOneof("value")
            if kind:
                d["value"] = plain(getattr(m, kind))
                d["kind"] = kind
            if kind == "float_value":
                # The float's own bits, for a comparison to the byte.
                d["bits"] = struct.unpack("<I", struct.pack("<f", m.float_value))[0]
            for k, v in zip(m.properties.keys, m.properties.values):
                if k == "engUnit":
                    d["unit"] = v.string_value
            metrics.append(d)
        out["metrics"] = metrics
        print(json.dumps(out))


if __name__ == "__main__":
    main()
