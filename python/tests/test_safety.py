# Damaged input, buffers that change under a reader, and the interpreter
# lock around large decodes.
import sys
import threading

import pytest

import zm

WORKED = bytes.fromhex("4d320500000102000009070700ff080200fe0001000021036162630200ff8802000f00000003000000")


def damaged_inputs():
    # Every cut of the worked example, and records that announce more than
    # is left: each kind's long-length record, arrays and counted arrays.
    for n in range(len(WORKED) + 1):
        yield WORKED[:n]
    for tag in [0x10, 0x20, 0x28, 0x30, 0x80, 0x88, 0xA0, 0xA8, 0xB0]:
        head = b"M2" + bytes([1, 0, 0, tag])
        yield head + b"\xff\xff" + b"x" * 7
        yield head + b"\x03\x00" + b"\xff\xff" + b"ab"
    # The older counted encoding, whole and cut.
    legacy = b"\x02\x00\x00\x00" + b"\x01\x00\x00\x00" * 3
    yield legacy
    yield b"\xff" * 64


@pytest.mark.parametrize("data", list(damaged_inputs()))
@pytest.mark.parametrize("mode", ["normal", "pass-through", "bare"])
def test_damaged_input_reads_as_the_library_reads_it(data, mode):
    m = zm.Message(data, mode=mode)
    v = zm.View(data, mode=mode)
    assert set(v.keys()) == set(m.keys())
    for f in v:
        value = f.value
        if isinstance(value, list):
            value = [bytes(e) if isinstance(e, memoryview) else e for e in value]
        elif isinstance(value, memoryview):
            value = bytes(value)
        assert value == m[f.id]
    assert v.to_message() == m
    assert zm.Message(bytes(m)) == m
    m.dump()
    m.to_json()


def test_view_keeps_its_buffer_at_its_size():
    buffer = bytearray(WORKED)
    v = zm.View(buffer)
    with pytest.raises(BufferError):
        buffer.extend(b"\x00" * 100)
    text = v[zm.string(1)]
    del v
    # The memoryview alone still holds the buffer.
    with pytest.raises(BufferError):
        del buffer[:]
    assert bytes(text) == b"abc"
    del text
    buffer.extend(b"\x00")
    assert len(buffer) == len(WORKED) + 1


def test_view_reads_inside_bytes_rewritten_under_it():
    m = zm.Message()
    m[zm.string_array(1)] = [b"a" * 10, b"b" * 10]
    m[zm.raw_array(2)] = [b"c" * 3]
    buffer = bytearray(bytes(m))
    v = zm.View(buffer)
    # Element lengths rewritten to 0xFFFF: every element read stays in the buffer.
    for i in range(2, len(buffer)):
        buffer[i] = 0xFF
    for key in [zm.string_array(1), zm.raw_array(2)]:
        for e in v.get(key, []):
            assert e.obj is not None and len(e) <= len(buffer)
    assert len(zm.Message(buffer)) >= 0


def test_message_keeps_no_reference_to_its_input():
    buffer = bytearray(WORKED)
    m = zm.Message(buffer)
    buffer.clear()
    assert m[zm.string(1)] == b"abc"


def test_large_decode_releases_the_lock():
    # 4 million u32 records: the decode takes long enough for another
    # thread to run, which it can only while the lock is released.
    records = b"".join(bytes([i & 0xFF, (i >> 8) & 0xFF, 0, 0x09, 7]) for i in range(65536))
    big = b"M2" + records * 60
    counter = [0]
    stop = threading.Event()

    def spin():
        while not stop.is_set():
            counter[0] += 1

    old = sys.getswitchinterval()
    sys.setswitchinterval(0.2)
    worker = threading.Thread(target=spin)
    worker.start()
    try:
        for make in [lambda: zm.Message(big), lambda: zm.Message(bytearray(big)), lambda: zm.View(big)]:
            before = counter[0]
            made = make()
            after = counter[0]
            assert after > before, "no other thread ran while %r decoded" % made
    finally:
        stop.set()
        worker.join()
        sys.setswitchinterval(old)


def test_other_buffers_stay_exported_under_a_view():
    import mmap
    mapped = mmap.mmap(-1, len(WORKED))
    mapped.write(WORKED)
    v = zm.View(mapped)
    with pytest.raises(BufferError):
        mapped.close()
    assert bytes(v[zm.string(1)]) == b"abc"
    # A caller's memoryview released under the view: the view holds the
    # bytearray beneath on its own.
    array = bytearray(WORKED)
    caller = memoryview(array)
    v = zm.View(caller)
    caller.release()
    with pytest.raises(BufferError):
        array.append(0)
    assert bytes(v[zm.string(1)]) == b"abc"
    with pytest.raises(BufferError):
        zm.View(memoryview(bytearray(WORKED * 2))[::2])
