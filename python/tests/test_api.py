# The package's main paths and errors, on small fixtures of the worked
# example (whose bytes and dump the C++ suite pins).
import json

import pytest

import zm

WORKED = bytes.fromhex("4d320500000102000009070700ff080200fe0001000021036162630200ff8802000f00000003000000")
WORKED_DUMP = """--- zm::message --------
 bool [global(5)]=true
 u32 [global(2)]=7 0x7 
 u32 [SYS_CMD]=CMD_GETOBJ
 string [global(1)]=abc
 u32[] [SYS_FROM]=15(ID_xxx), 3, 
------------------------
"""


@pytest.fixture
def worked(source_dir):
    data = (source_dir / "examples" / "worked_example.bin").read_bytes()
    assert zm.Message(data).dump() == WORKED_DUMP
    return data


def test_reads_the_worked_example(worked):
    m = zm.Message(worked)
    assert len(m) == 5
    assert [(f.id, f.kind, f.value) for f in m] == [
        (zm.bool_(5), "bool", True),
        (zm.u32(2), "u32", 7),
        (zm.SYS_CMD, "u32", 0xFE0002),
        (zm.string(1), "string", b"abc"),
        (zm.SYS_FROM, "u32[]", [15, 3]),
    ]
    assert m[zm.SYS_CMD] == 0xFE0002 and zm.value_name(zm.SYS_CMD, m[zm.SYS_CMD]) == "CMD_GETOBJ"
    assert bytes(m) == m.flatten() == worked
    assert m.dump("> ").splitlines()[1] == ">  bool [global(5)]=true"


@pytest.mark.parametrize("kind_maker, value, expected", [
    (zm.bool_, False, False),
    (zm.u32, 0xFFFFFFFF, 0xFFFFFFFF),
    (zm.u64, 2 ** 64 - 1, 2 ** 64 - 1),
    (zm.string, b"\x00\xffbytes", b"\x00\xffbytes"),
    (zm.string, "caf\u00e9", "caf\u00e9".encode("utf-8")),
    (zm.raw, bytearray(b"\x00\x40\x96"), b"\x00\x40\x96"),
    (zm.raw, memoryview(b"abcdef")[1:3], b"bc"),
    (zm.message, WORKED, WORKED),
    (zm.bool_array, (True, False), [True, False]),
    (zm.u32_array, [0, 2 ** 32 - 1], [0, 2 ** 32 - 1]),
    (zm.string_array, ["a", b"b\x00"], [b"a", b"b\x00"]),
    (zm.raw_array, [b"", b"\x01"], [b"", b"\x01"]),
    (zm.message_array, [WORKED, b"M2"], [WORKED, b"M2"]),
])
def test_set_get_delete_round_trip(kind_maker, value, expected):
    key = kind_maker(77)
    m = zm.Message()
    assert key not in m and m.get(key) is None and m.get(key, "none") == "none"
    m[key] = value
    assert key in m and m[key] == expected and m.get(key, "none") == expected
    assert int(key) in m and m[key.id] == expected
    back = zm.Message(bytes(m))
    assert back == m and back[key] == expected
    assert zm.Message.from_json(m.to_json()) == m
    del m[key]
    assert key not in m and len(m) == 0
    with pytest.raises(KeyError):
        del m[key]
    with pytest.raises(KeyError):
        m[key]


@pytest.mark.parametrize("key, value, error, words", [
    (zm.u32(2002), 2 ** 32, OverflowError, "u32 field global(2002) takes 0 to 4294967295"),
    (zm.u32(2002), -1, OverflowError, "global(2002)"),
    (zm.u64(3), 2 ** 64, OverflowError, "u64 field global(3)"),
    (zm.u32(2002), "4", TypeError, "u32 field global(2002) takes an int, not str"),
    (zm.u32(2002), True, TypeError, "not bool"),
    (zm.u32(2002), 4.0, TypeError, "not float"),
    (zm.bool_(2004), 1, TypeError, "bool field global(2004) takes a bool"),
    (zm.raw(1001), "text", TypeError, "raw field global(1001) takes bytes, not str"),
    (zm.string(2001), 5, TypeError, "string field global(2001) takes bytes or str, not int"),
    (zm.SYS_FROM, [1, "2"], TypeError, "u32[] field SYS_FROM takes an int, not str"),
    (zm.u32_array(9), b"\x01", TypeError, "u32[] field global(9) takes a list, not bytes"),
    (zm.string(2001), b"x" * 65536, ValueError, "holds at most 65535 bytes"),
    (zm.raw_array(4), [b""] * 65536, ValueError, "holds at most 65535 elements"),
])
def test_refused_values_name_the_field_and_change_nothing(key, value, error, words):
    m = zm.Message(WORKED)
    with pytest.raises(error) as caught:
        m[key] = value
    assert words in str(caught.value)
    assert bytes(m) == WORKED
    w = zm.Writer()
    with pytest.raises(error):
        w.add(key, value)
    assert bytes(w) == b"M2"


@pytest.mark.parametrize("make, error", [
    (lambda: zm.u32(-1), OverflowError),
    (lambda: zm.u32(0x08000000), OverflowError),
    (lambda: zm.u32("1"), TypeError),
    (lambda: zm.Id(0xF8000000), ValueError),
    (lambda: zm.Id(2 ** 32), OverflowError),
    (lambda: zm.Message()["x"], TypeError),
    (lambda: zm.Message("M2"), TypeError),
    (lambda: zm.Message(WORKED, mode="lenient"), ValueError),
    (lambda: zm.View("M2"), TypeError),
])
def test_refused_ids_and_inputs(make, error):
    with pytest.raises(error):
        make()


def test_ids():
    assert zm.u32(2002).id == 0x08000000 + 2002 and zm.u32(2002).number == 2002
    assert zm.Id(0x08000000 + 2002) == zm.u32(2002) != zm.u64(2002)
    assert len({zm.u32(1), zm.u32(1), zm.string(1)}) == 2
    assert repr(zm.string_array(7)) == "zm.string_array(7)" and zm.string_array(7).kind == "string[]"
    assert zm.name_of(zm.u32(0xFF0007)) == "SYS_CMD" == zm.name_of(zm.string(0xFF0007))
    assert zm.name_of(0x08FD0003) == "local(3)" and zm.name_of(zm.u32(0x12000A)) == "ns(10)"
    assert zm.FIELD_NUMBERS["SYS_ERRSTR"] == 0xFF0009 and zm.FIELD_NUMBERS["STD_FINISHED"] == 0xFE000B
    assert len(zm.FIELD_NUMBERS) == 25
    assert zm.value_name(zm.SYS_ERRNO, 0xFE0005) == "ERROR_MISSING" and zm.value_name(zm.u32(1), 0) is None
    # Bits 25 and 26, which ids read back from the flat form keep, stay.
    assert zm.u32(0x06000001).id == 0x0E000001


def test_version_is_the_projects(source_dir):
    text = (source_dir / "CMakeLists.txt").read_text()
    assert "project(arlan VERSION %s " % zm.__version__ in text


def test_merge_contains_equality_and_nested():
    a = zm.Message()
    a[zm.u32(1)] = 1
    a[zm.string(2)] = "two"
    b = zm.Message()
    b[zm.u32(1)] = 10
    b[zm.message(3)] = WORKED
    assert not a.contains(b) and a != b
    a.merge(b)
    assert a.contains(b) and a[zm.u32(1)] == 10 and a[zm.string(2)] == b"two"
    assert a.nested(zm.message(3)) == zm.Message(WORKED)
    a[zm.message_array(4)] = [b"M2", zm.Message(WORKED)]
    assert a.nested(zm.message_array(4), 1)[zm.SYS_CMD] == 0xFE0002
    with pytest.raises(IndexError):
        a.nested(zm.message_array(4), 2)
    with pytest.raises(TypeError):
        a.nested(zm.u32(1))
    assert a != "not a message" and a.copy() == a


def test_modes_and_check():
    bare = WORKED[2:]
    assert len(zm.Message(bare)) == 0 and zm.Message(bare, mode="bare") == zm.Message(WORKED)
    assert zm.check(WORKED)[:2] == ("complete", len(WORKED))
    assert zm.check(b"")[0] == "not_message"
    outcome, offset, _, reason = zm.check(WORKED[:10])
    assert (outcome, offset, reason) == ("stopped", 6, "a u32 record runs past the end")
    # A pass-through record is kept and written back.
    marked = b"M2" + (0x02000001).to_bytes(4, "little")
    kept = zm.Message(marked, mode="pass-through")
    assert len(kept) == 0
    assert json.loads(kept.to_json())["passed_through"] == "01000002"
    assert zm.Message.from_json(kept.to_json(), mode="pass-through").to_json() == kept.to_json()


def test_json_errors_carry_the_pointer():
    with pytest.raises(ValueError, match=r"^/fields/0/id: field id 0x000007D1 carries the tag of kind bool, not of u32"):
        zm.Message.from_json('{"fields": [{"id": 2001, "kind": "u32", "value": 1}]}')
    with pytest.raises(ValueError, match="^not JSON"):
        zm.pack_json("{")
    doc = '{"fields":[{"id":536872913,"kind":"string","value":"Lab card"},{"id":134219730,"kind":"u32","value":4}]}'
    assert zm.pack_json(doc).hex() == "4d32d207000904d1070021084c61622063617264"
    # Read back, the fields stand in the dump's order.
    assert json.loads(zm.Message.from_json(doc).to_json())["fields"] == json.loads(doc)["fields"][::-1]


def test_writer_builds_what_flatten_writes(worked):
    w = zm.Writer()
    w.add(zm.bool_(5), True).add(zm.u32(2), 7).add(zm.SYS_CMD, 0xFE0002)
    w.add(zm.string(1), "abc").add(zm.SYS_FROM, [15, 3])
    assert bytes(w) == worked and len(w) == len(worked)
    w.reset()
    w.begin_message(zm.message(1)).add(zm.SYS_ERRNO, 0xFE0005).end_message()
    assert zm.Message(bytes(w)).nested(zm.message(1))[zm.SYS_ERRNO] == 0xFE0005
    w.begin_message(zm.message(2))
    with pytest.raises(ValueError, match="not ended"):
        bytes(w)
    w.end_message()
    with pytest.raises(ValueError, match="without begin_message"):
        w.end_message()
    with pytest.raises(TypeError):
        w.begin_message(zm.u32(1))
    for _ in range(16):
        w.begin_message(zm.message(3))
    with pytest.raises(ValueError, match="more than 16"):
        w.begin_message(zm.message(3))


def test_one_call_forms(worked):
    m = zm.Message(worked)
    d = m.to_dict()
    assert list(d) == [f.id.id for f in m] and d[zm.SYS_FROM.id] == [15, 3]
    assert {k: bytes(v) if isinstance(v, memoryview) else v for k, v in zm.View(worked).to_dict().items()} == d
    assert bytes(zm.Writer().add_all({zm.Id(k): v for k, v in d.items()})) == worked
    assert bytes(zm.Writer().add_all(list(d.items()))) == worked
    with pytest.raises(TypeError):
        zm.Writer().add_all([zm.u32(1)])


def test_view_reads_in_place(worked):
    buffer = bytearray(worked)
    v = zm.View(buffer)
    assert len(v) == 5 and not v.built_message
    text = v[zm.string(1)]
    assert isinstance(text, memoryview) and text.readonly and bytes(text) == b"abc"
    # Zero-copy: the memoryview shows the caller's bytes.
    buffer[buffer.index(b"abc")] = ord("x")
    assert bytes(text) == b"xbc"
    assert v[zm.SYS_CMD] == 0xFE0002 and v.get(zm.u32(99), 5) == 5 and zm.u32(99) not in v
    assert {f.id: f.value for f in v}[zm.SYS_FROM] == [15, 3]
    assert v.to_message() == zm.Message(bytes(buffer))
    nested = zm.Message()
    nested[zm.message(8)] = worked
    nested[zm.message_array(9)] = [b"M2", worked]
    nv = zm.View(bytes(nested))
    assert bytes(nv.view(zm.message(8))[zm.string(1)]) == b"abc"
    assert bytes(nv.view(zm.message_array(9), 1)[zm.string(1)]) == b"abc"
    assert [bytes(e) for e in nv[zm.message_array(9)]] == [b"M2", worked]
