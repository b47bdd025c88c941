# Properties over random messages and random or mutated bytes.
import subprocess

from hypothesis import given, settings, strategies as st

import zm

MAKERS = [zm.bool_, zm.u32, zm.u64, zm.string, zm.message, zm.raw, zm.bool_array, zm.u32_array,
          zm.string_array, zm.message_array, zm.raw_array]
small_bytes = st.binary(max_size=40)
flat_messages = st.sampled_from([b"M2", bytes.fromhex(
    "4d320500000102000009070700ff080200fe0001000021036162630200ff8802000f00000003000000")])
VALUES = {
    "bool": st.booleans(),
    "u32": st.integers(0, 2 ** 32 - 1),
    "u64": st.integers(0, 2 ** 64 - 1),
    "string": small_bytes,
    "message": flat_messages,
    "raw": small_bytes,
    "bool[]": st.lists(st.booleans(), max_size=6),
    "u32[]": st.lists(st.integers(0, 2 ** 32 - 1), max_size=6),
    "string[]": st.lists(small_bytes, max_size=4),
    "message[]": st.lists(flat_messages, max_size=3),
    "raw[]": st.lists(small_bytes, max_size=4),
}
# Numbers from a few groups (global, std, sys) so that named fields and
# colliding table slots both come up.
numbers = st.one_of(st.integers(0, 40), st.integers(0xFE0000, 0xFE000C), st.integers(0xFF0000, 0xFF0010),
                    st.integers(0, 0x00FFFFFF))


@st.composite
def messages(draw):
    m = zm.Message()
    for _ in range(draw(st.integers(0, 24))):
        key = draw(st.sampled_from(MAKERS))(draw(numbers))
        m[key] = draw(VALUES[key.kind])
    return m


@st.composite
def damaged(draw):
    data = bytearray(bytes(draw(messages())))
    for _ in range(draw(st.integers(0, 6))):
        if data and draw(st.booleans()):
            data[draw(st.integers(0, len(data) - 1))] = draw(st.integers(0, 255))
        else:
            at = draw(st.integers(0, len(data)))
            data[at:at] = draw(st.binary(max_size=6))
    if data and draw(st.booleans()):
        del data[draw(st.integers(0, len(data) - 1)):]
    return bytes(data)


def plain(value):
    if isinstance(value, memoryview):
        return bytes(value)
    if isinstance(value, list):
        return [plain(e) for e in value]
    return value


@given(messages())
def test_round_trips_through_bytes_and_json(m):
    back = zm.Message(bytes(m))
    assert back == m and m.contains(back) and back.contains(m)
    doc = back.to_json()
    again = zm.Message.from_json(doc)
    assert again == m and again.to_json() == doc
    assert {f.id: f.value for f in m} == {f.id: f.value for f in back}
    assert len(list(m)) == len(m)


@given(messages())
def test_writer_in_flatten_order_gives_flatten_bytes(m):
    # The fields of the read-back message, added in the order its records
    # are read, make the bytes of a message whose reading is the same.
    back = zm.Message(bytes(m))
    w = zm.Writer()
    for f in back:
        w.add(f.id, f.value)
    assert zm.Message(bytes(w)) == back


@given(st.one_of(damaged(), st.binary(max_size=200)), st.sampled_from(["normal", "pass-through", "bare"]))
def test_message_and_view_agree_on_any_bytes(data, mode):
    m = zm.Message(data, mode=mode)
    v = zm.View(data, mode=mode)
    assert {f.id: plain(f.value) for f in v} == {f.id: f.value for f in m}
    assert v.to_message() == m and len(v) == len(m)
    for f in m:
        if f.kind == "message":
            assert zm.View(data, mode=mode).view(f.id).to_message() == m.nested(f.id)
    assert m.dump_bytes().startswith(b"--- zm::message --------\n")
    # zmpack writes the signature also for a bare-mode document.
    assert zm.Message.from_json(m.to_json(), mode="pass-through" if mode == "pass-through" else "normal") == m


@settings(max_examples=40)
@given(messages())
def test_zmdump_json_of_the_modules_bytes_is_to_json(tools, m):
    flat = bytes(m)
    run = subprocess.run([str(tools / "zmdump"), "--json", "-"], input=flat, capture_output=True)
    assert run.returncode == 0, run.stderr
    assert run.stdout.decode() == zm.Message(flat).to_json() + "\n"
    packed = subprocess.run([str(tools / "zmpack")], input=run.stdout, capture_output=True).stdout
    assert zm.Message(packed) == m
