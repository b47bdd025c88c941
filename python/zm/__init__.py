"""zm: read, write, dump and convert flat messages.

The message library's own code, built as the extension zm._zm:

    m = zm.Message(open("router.bin", "rb").read())
    m[zm.u32(2002)] = 4
    print(m.dump(), end="")
    open("edited.bin", "wb").write(bytes(m))

Fields are named by typed ids: zm.bool_(n), zm.u32(n), zm.u64(n),
zm.string(n), zm.message(n), zm.raw(n) and the arrays zm.bool_array(n),
zm.u32_array(n), zm.string_array(n), zm.message_array(n), zm.raw_array(n),
or by a full id as an int (kind tag included).

Values: bool; int for u32 and u64 (a value out of range is OverflowError);
bytes for string, raw and message values. A string is 8-bit text with no
encoding: it reads back as bytes, and a str given on set is encoded as
UTF-8. A message value also reads as a zm.Message through m.nested(id).
Arrays are lists of their elements. A value of the wrong type is TypeError
naming the field; a string, raw or message value, or an array, longer than
the 65535 bytes or elements the flat form holds is ValueError.

zm.View(buffer) reads flat bytes in place (values are memoryviews into the
buffer, which the view keeps exported: a bytearray under a view cannot be
resized); zm.Writer() writes records straight from values.

Message.to_json() and Message.from_json(text) give and take the documents
of zmdump --json and zmpack, through the same C++ code; zm.pack_json(text)
is zmpack's bytes.
"""
import collections

from . import _zm
from ._zm import (Id, Message, View, Writer, __version__, bool_, bool_array, check, message,
                  message_array, name_of, pack_json, raw, raw_array, string, string_array, u32,
                  u32_array, u64, value_name)

__all__ = ["Id", "Message", "View", "Writer", "Field", "bool_", "u32", "u64", "string", "message",
           "raw", "bool_array", "u32_array", "string_array", "message_array", "raw_array",
           "name_of", "value_name", "check", "pack_json", "FIELD_NUMBERS"]

# A field as iteration gives it: its full id as a zm.Id, the dump's kind
# name and the value.
Field = collections.namedtuple("Field", "id kind value")


def _fields(container):
    for full in container._ids():
        key = Id(full)
        yield Field(key, key.kind, container[key])


def _dump(self, prefix=""):
    """The text of the C++ dump, line for line.

    String values are the message's bytes: the text is decoded as UTF-8 with
    the surrogateescape handler, so dump().encode("utf-8", "surrogateescape")
    (or dump_bytes()) is exactly the C++ dump's bytes."""
    if isinstance(prefix, str):
        prefix = prefix.encode("utf-8", "surrogateescape")
    return self._dump_bytes(bytes(prefix)).decode("utf-8", "surrogateescape")


def _dump_bytes(self, prefix=b""):
    """The C++ dump's bytes."""
    if isinstance(prefix, str):
        prefix = prefix.encode("utf-8", "surrogateescape")
    return self._dump_bytes(bytes(prefix))


def _from_json(cls, text, mode="normal"):
    """The message of a zmdump --json / zmpack document: zmpack's bytes,
    read in the given mode (pass-through documents read back in
    "pass-through"). ValueError, with the JSON pointer of the offending
    value, for a document that does not fit a message."""
    return cls(pack_json(text), mode=mode)


def _items(self):
    """(id, value) pairs in the order of iteration."""
    return [(f.id, f.value) for f in _fields(self)]


def _keys(self):
    """The ids in the order of iteration."""
    return [Id(full) for full in self._ids()]


Message.__iter__ = lambda self: _fields(self)
Message.__iter__.__doc__ = "The fields (zm.Field) in the dump's order."
Message.__repr__ = lambda self: "<zm.Message of %d fields>" % len(self)
Message.dump = _dump
Message.dump_bytes = _dump_bytes
Message.from_json = classmethod(_from_json)
Message.items = _items
Message.keys = _keys
View.__iter__ = lambda self: _fields(self)
View.__iter__.__doc__ = "The fields (zm.Field) in the order of their first record."
View.__repr__ = lambda self: "<zm.View of %d fields>" % len(self)
View.items = _items
View.keys = _keys
Writer.__repr__ = lambda self: "<zm.Writer of %d bytes>" % len(self)

# The numbers (group and number, no kind) of the fields the dump names:
# FIELD_NUMBERS["SYS_ERRSTR"] == 0xFF0009; zm.string(FIELD_NUMBERS["SYS_ERRSTR"])
# names that field as a string.
FIELD_NUMBERS = _zm._field_numbers()

# Typed ids of the named fields whose kind the dump fixes: the four whose
# u32 value it names, the two u32[] address fields whose first element it
# names, and the object id.
SYS_TO = u32_array(FIELD_NUMBERS["SYS_TO"])
SYS_FROM = u32_array(FIELD_NUMBERS["SYS_FROM"])
SYS_TYPE = u32(FIELD_NUMBERS["SYS_TYPE"])
SYS_STATUS = u32(FIELD_NUMBERS["SYS_STATUS"])
SYS_CMD = u32(FIELD_NUMBERS["SYS_CMD"])
SYS_ERRNO = u32(FIELD_NUMBERS["SYS_ERRNO"])
STD_ID = u32(FIELD_NUMBERS["STD_ID"])
__all__ += ["SYS_TO", "SYS_FROM", "SYS_TYPE", "SYS_STATUS", "SYS_CMD", "SYS_ERRNO", "STD_ID"]
