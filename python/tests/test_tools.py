# The module against the installed command-line tools on the example
# messages and the fuzz corpus: the same dump, the same JSON document, the
# same bytes from a document, and the same verdict on what is no message.
import subprocess

import pytest

import zm

# Inputs per zmdump run: zmdump dumps several files in one run.
BATCH = 200


def inputs(source_dir):
    files = sorted((source_dir / "examples").glob("*.bin"))
    for folder in ["fuzz/seeds", "fuzz/findings", "fuzz/corpus/fuzz_read", "fuzz/corpus/fuzz_json",
                   "fuzz/corpus/fuzz_dump", "fuzz/corpus/fuzz_view"]:
        files += sorted(p for p in (source_dir / folder).iterdir() if p.is_file())
    return files


@pytest.fixture(scope="module")
def corpus(source_dir):
    files = inputs(source_dir)
    assert len(files) > 1000
    return files


def batches(files):
    for i in range(0, len(files), BATCH):
        yield files[i:i + BATCH]


@pytest.mark.parametrize("mode", ["normal", "pass-through", "bare"])
def test_dump_and_json_are_the_tools(tools, corpus, mode):
    compared = 0
    for batch in batches(corpus):
        messages = [p for p in batch if zm.check(p.read_bytes(), mode)[0] != "not_message"]
        args = ["--mode", mode, "--raw"] + [str(p) for p in messages]
        if not messages:
            continue
        dumped = subprocess.run([str(tools / "zmdump")] + args, capture_output=True).stdout
        expected = b"".join((b"==> %s <==\n" % str(p).encode() if len(messages) > 1 else b"") +
                            zm.Message(p.read_bytes(), mode=mode).dump_bytes() for p in messages)
        assert dumped == expected
        lines = subprocess.run([str(tools / "zmdump"), "--json", "--mode", mode] + [str(p) for p in messages],
                               capture_output=True).stdout.decode("utf-8").splitlines()
        assert lines == [zm.Message(p.read_bytes(), mode=mode).to_json() for p in messages]
        compared += len(messages)
    assert compared > 500


def test_no_message_is_what_zmdump_refuses(tools, source_dir):
    for data in [b"", b"M", b"\xff\xff\xff\xff", b"\x00\x01\x00"]:
        run = subprocess.run([str(tools / "zmdump"), "-"], input=data, capture_output=True)
        assert (zm.check(data)[0] == "not_message") == (run.returncode == 1 and run.stdout == b"")


def test_pack_json_is_zmpack(tools, corpus):
    # zmpack takes one document a run: every fifth input, and all examples.
    chosen = [p for i, p in enumerate(corpus) if i % 5 == 0 or p.suffix == ".bin"]
    for p in chosen:
        document = zm.Message(p.read_bytes()).to_json()
        packed = subprocess.run([str(tools / "zmpack")], input=document.encode(), capture_output=True)
        assert packed.returncode == 0, packed.stderr
        assert zm.pack_json(document) == packed.stdout
        assert zm.Message.from_json(document) == zm.Message(p.read_bytes())


def test_refused_document_says_what_zmpack_says(tools):
    document = '{"fields": [{"id": 2001, "kind": "u32", "value": 1}]}'
    packed = subprocess.run([str(tools / "zmpack")], input=document.encode(), capture_output=True)
    assert packed.returncode == 1
    with pytest.raises(ValueError) as refused:
        zm.pack_json(document)
    assert packed.stderr.decode().rstrip("\n").endswith(str(refused.value))


def test_router_example_edit(tools, source_dir, tmp_path):
    # The README's edit: read the router message, change the frequency,
    # write it back, dump it.
    m = zm.Message((source_dir / "examples" / "router.bin").read_bytes())
    assert m[zm.u32(2002)] == 3
    m[zm.u32(2002)] = 4
    edited = tmp_path / "edited.bin"
    edited.write_bytes(bytes(m))
    shown = subprocess.run([str(tools / "arlan-host"), str(edited)], capture_output=True, text=True).stdout
    assert "  Frequency     2457 MHz" in shown.splitlines()
    assert zm.Message(edited.read_bytes())[zm.u32(2002)] == 4
    dumped = subprocess.run([str(tools / "zmdump"), str(edited)], capture_output=True).stdout
    assert dumped == zm.Message(edited.read_bytes()).dump_bytes()
    assert b" u32 [global(2002)]=4 0x4 \n" in dumped
