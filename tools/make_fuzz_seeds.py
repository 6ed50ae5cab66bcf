#!/usr/bin/env python3
"""Writes the seeds that take the fuzz targets of the language, the platform, the scene and the
meshes past the limits and piece sizes of their readers, each as small as its format allows
(the image readers' seeds come from tools/make_imaging_fuzz_seeds.py). Each seed is laid out as
its target takes its input (see the comment at the top of each target):

- lang_program_fuzz: programs whose expressions pass the limits of the integer form an
  expression is compiled to (4,096 nodes, operands nested 200 deep, 16 values held on its
  stack), and one nested past the parser's limit (1,000).
- lang_sourcefile_fuzz: a program file of more than the 64 KiB a source file is read in at a
  time, with a CR LF line break cut by the block's end.
- platform_handover_fuzz: a hand-over frame of one name more than a frame may carry (4,096).
- platform_registry_fuzz, editor_highlighter_registry_fuzz: key paths one level too deep (512
  below the root) and one with a name one character too long (255), beside the longest allowed;
  the highlighters' loaders are offered the deepest key, whose attributes would lie one level
  past the limit and cannot be opened.
- platform_streams_fuzz: a file of more than the 64 KiB a file is read in at a time.
- scene_archive_fuzz, scene_datafile_fuzz: persistent-object lists nested one level deeper than
  an archive may be (256), bare and in a signed file.
- scene_xcollection_fuzz: item collections nested one level deeper than an archive may be (256),
  and nested exactly that deep, through the target's item that holds a collection of its own.
- meshes_3ds_fuzz: chunks nested one level deeper than the file may be (32).
- editor_textbuffer_fuzz: a file of 4,200 lines, enough for the buffer to pack its freed texts
  (it waits for 4,096) when word wrap folds and joins them.

Run from the repository root: python3 tools/make_fuzz_seeds.py
"""
import os
import struct


def int_sum(terms):
    """An integer sum of `terms` variables (constants would be folded), one node of the form a
    term."""
    return " + ".join(["a"] * terms)


def right_nested(levels):
    """a - (a - (a - ... a)): each operand one level deeper than the one before; the form lays
    out 201 levels of parentheses and refuses 202."""
    return "a - (" * levels + "a" + ")" * levels


def pushes(levels):
    """((a * a) + (a * a)) nested on the left: each level holds one more value on the stack."""
    e = "(a * a)"
    for _ in range(levels):
        e = "(" + e + " + (a * a))"
    return e


def program(expression):
    """The expression computed in a loop: a statement that runs once gets no integer form."""
    return ("Main\n a := 2;\n i := 0;\n While i < 3 Do\n  x := %s;\n  i := i + 1;\n EndWhile\n"
            " PrintLN(x);\nEnd;\n" % expression)


def lang_program_seeds():
    return {
        "int_form_4097_nodes.kvr": program(int_sum(4097)).encode(),
        "int_form_nested_202.kvr": program(right_nested(202)).encode(),
        "int_form_stack_17.kvr": program(pushes(17)).encode(),
        "parser_nested_1001.kvr": program("(" * 1001 + "1" + ")" * 1001).encode(),
    }


def lang_sourcefile_seeds():
    block = 64 << 10
    head = b"Main\r\n"
    line = b" PrintLN(\"a line of the program\");\r\n"
    body = head
    # Lines up to just before the block's end, padded so that its last byte is the CR of a break.
    while len(body) + len(line) < block - 40:
        body += line
    pad = block - 1 - len(body) - len(b" PrintLN(\"\");")
    body += b" PrintLN(\"" + b"p" * pad + b"\");\r\n"
    assert body[block - 1:block + 1] == b"\r\n"
    body += line * 4 + b"End;\r\n"
    return {"cr_lf_across_64k.kvr": body}


def platform_handover_seeds():
    return {"names_4097": b"1025\n" + b"a\n" * 4097}


def registry_file(paths):
    out = b"KVREG 1\n"
    for path in paths:
        out += b"K %d\n%s\n" % (len(path), path)
    return out


def platform_registry_seeds():
    root = b"HKEY_CURRENT_USER"
    return {
        "depth_512": registry_file([root + b"\\k" * 512]),
        "depth_513": registry_file([root + b"\\k" * 513]),
        "name_255": registry_file([root + b"\\Software\\" + b"n" * 255]),
        "name_256": registry_file([root + b"\\Software\\" + b"n" * 256]),
    }


def platform_streams_seeds():
    line = b"PrintLN(\"a line of a file read in pieces\");\r\n"
    return {"over_64k.kvr": line * ((64 << 10) // len(line) + 2)}


def scene_archive_seeds():
    """Lists nested 257 deep: each list is its version (0), a list begin, then the class name
    of the list inside it as a string, and its end (0) after the inner list."""
    name = b"TPersistentObjectList"
    levels = 257
    item = b"\x06" + bytes([len(name)]) + name
    out = b"\x02\x00\x01" + (item + b"\x02\x00\x01") * levels + b"\x00" * (levels + 1)
    return {"nested_257": out}


def scene_datafile_seeds():
    """The same nesting in a signed file (the signature, then the archive)."""
    return {"signed_nested_257": b"KVFZ\x1a" + scene_archive_seeds()["nested_257"]}


def archive_integer(value):
    """A small integer of the binary value format: its tag (8 bits) and the value."""
    assert -128 <= value < 128
    return b"\x02" + struct.pack("<b", value)


def archive_string(text):
    """A short string of the binary value format: its tag, its length (one byte) and the bytes."""
    assert len(text) < 256
    return b"\x06" + bytes([len(text)]) + text


def xcollection_nested(levels):
    """`levels` collections, each inside an item of the one before: every collection but the
    innermost (which is empty) holds one group item, its class by name (class tables are per
    collection), the item's version and an empty name, then the group's own collection."""
    group = (archive_integer(1) + archive_string(b"TFuzzGroup") + archive_integer(0) +
             archive_string(b""))
    return group * (levels - 1) + archive_integer(0)


def scene_xcollection_seeds():
    return {"nested_256": xcollection_nested(256), "nested_257": xcollection_nested(257)}


def chunk_3ds(tag, body):
    return struct.pack("<HI", tag, 6 + len(body)) + body


def meshes_3ds_seeds():
    """Editor chunks (0x3D3D) nested 33 deep inside the main chunk."""
    inner = b""
    for _ in range(33):
        inner = chunk_3ds(0x3D3D, inner)
    return {"nested_33.3ds": chunk_3ds(0x4D4D, chunk_3ds(0x0002, struct.pack("<I", 3)) + inner)}


def editor_textbuffer_seeds():
    # Settings: wrap at 4 columns, tabs of 4, a final line break; then 4,200 lines that fold.
    return {"lines_4200": bytes([4, 4, 1]) + b"ab cd ef\n" * 4200}


def main():
    seeds = {
        "lang_program_fuzz": lang_program_seeds(),
        "lang_sourcefile_fuzz": lang_sourcefile_seeds(),
        "platform_handover_fuzz": platform_handover_seeds(),
        "platform_registry_fuzz": platform_registry_seeds(),
        "editor_highlighter_registry_fuzz": platform_registry_seeds(),
        "platform_streams_fuzz": platform_streams_seeds(),
        "scene_archive_fuzz": scene_archive_seeds(),
        "scene_datafile_fuzz": scene_datafile_seeds(),
        "scene_xcollection_fuzz": scene_xcollection_seeds(),
        "meshes_3ds_fuzz": meshes_3ds_seeds(),
        "editor_textbuffer_fuzz": editor_textbuffer_seeds(),
    }
    for folder, files in seeds.items():
        path = os.path.join("fuzz", "corpus", folder)
        os.makedirs(path, exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(path, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
