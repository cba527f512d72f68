#!/usr/bin/env python3
"""Record generator: turns a record schema (.dasp) into the record codec functions.

Usage: dasp_records.py SCHEMA --out DIR

Writes DIR/<Name>.h and DIR/<Name>.cpp, <Name> being the schema file's name without its
extension.

Schema format, one statement per line, "#" starts a comment:

    include "Module/Header.h"        header the generated header includes
    api ZAMTA_KERNEL_API             export macro of the generated functions (default shown;
                                     none: no macro, for the program's modules)
    facility daspc                   log facility of the generated file (default shown)
    blocks 8192 8192                 block capacity of a new buffer, scratch size of demarshals
    omit PrettyParse                 a function family member written by hand elsewhere
    limit 256                        bit-stream writers refuse (0, logged) a record longer than
                                     this many bytes, whatever room they are given, and readers
                                     read no further
    strict                           writers clamp every fixed-point value to its range and
                                     refuse (0, logged) a record whose string is longer than its
                                     CAPACITY - 1 units or holds a unit above 127
    type Angle real 24 -100 100 [scale X step Y] [check FUNCTION]
                                     named fixed-point type: Round<Name>, Init<Name>EdpropTypeDesc
                                     and Check<Name>EdpropValue (or FUNCTION) are generated; with
                                     "desc MIN MAX STEP" before check, the descriptor and the check
                                     take that range instead of the wire's
    type Count integer MIN MAX       named integer type: Init<Name>EdpropTypeDesc (step 1) and
                                     Check<Name>EdpropValue
    type File filename DIRVAR PATTERNVAR [check FUNCTION]
                                     named file-name type: Init<Name>EdpropTypeDesc (the directory
                                     and file pattern come from the environment variables named)
                                     and Check<Name>EdpropValue (or FUNCTION) are generated

    record Name [extern]             a record; extern: its struct is declared in an include
      field uint BITS                unsigned field, 1 to 32 bits
      field fixed BITS MIN MAX [float] [scale X step Y]
                                     fixed-point field over [MIN, MAX] (double member, or float)
      field TYPE [float]             fixed-point field of a named type
      field string CAPACITY          string of at most CAPACITY - 1 characters
      field record TYPE              embedded record
      field array CAPACITY COUNTFIELD uint BITS
      field array CAPACITY COUNTFIELD record TYPE
      field array CAPACITY COUNTFIELD uint BITS entry NAME
                                     the same, each entry printed and parsed as NAME=value
      field uint BITS union V1 V2 ...
                                     union selector: the record's first field, whose listed values
                                     are the valid ones (others fail to read: "bad union selector")
      field uint BITS when V         field present only when the selector has the value V
    end

A record with a selector holds only uint fields; its fields follow each other without byte
alignment, the present ones only.

Bit-stream records: a record that uses any of the statements below is packed as one bit stream,
field after field, most significant bit first, with byte alignment only where a statement asks for
it; the writer clamps every value to what its field can carry (ranged values to their range,
unsigned values and counts to their width and capacity), and a record that does not fit the buffer
is refused and logged. Its readers read only within the given length.

      field uint BITS                unsigned field of 33 to 64 bits (u64 member)
      field daspcode                 record code: its significant bytes big-endian (one zero byte
                                     for 0); printed "%u"
      field daspcode union V1 V2 ... union selector written as a record code and read as one byte;
                                     a code without a member is written alone
      field daspcode union arm V1 ...
                                     the same, the code's last byte selecting the member (an owner's
                                     code in the bytes before it)
      field daspcode union arm whole V1 ...
                                     the same, read as a whole code (further bytes while the top
                                     bit is set), the last byte checked against the values
      field uint BITS union V1 ...   selector anywhere in the record (the fields that follow it may
                                     name it with 'when'); a value LO..HI lists a range
      field uint BITS union V1 ... strict
                                     the same, but a value it does not list makes the record's
                                     writer refuse it (0, logged) instead of writing the selector
                                     without a member; the record is a bit-stream record
      field scaled BITS FACTOR [offset OFFSET]
                                     double sent as the unsigned (value + OFFSET) x FACTOR + 0.5
                                     truncated (up to 64 bits; clamped to the field, NaN as 0) and
                                     read as wire / FACTOR - OFFSET; printed "%0.16le"
      field KIND ... when V          any field present only when the nearest selector before it
                                     has the value V (a field other than a narrow uint may name a
                                     range LO..HI of listed values)
      zero BITS                      zero bits
      zero BITS when V               zero bits present only when the nearest selector has the value V
      align                          zero bits to the next byte boundary
      field string CAPACITY lenbits N [strict]
                                     7-bit string with an N-bit length, aligned to bytes; strict:
                                     a text longer than CAPACITY - 1 or with a unit above 0x7F
                                     makes the record's writer refuse it (0, logged) instead of
                                     cutting it
      field string CAPACITY lenbits N ascii
                                     the same string, each unit above 0x7F written as '?'
      field string CAPACITY lenbits N [packed] cut
                                     the same string (aligned or packed); the writer takes at
                                     most CAPACITY - 1 characters and logs a longer text it cuts
      field string CAPACITY lenbits N packed [strict]
                                     the same string starting right after the field before it (no
                                     alignment before it; N up to 8); the writer takes at most
                                     CAPACITY - 1 characters; strict: as for the aligned string
      field utf8 CAPACITY bytes N [keep] [strict]
                                     UTF-8 string: 8-bit byte count, at most N bytes (cut at a
                                     character boundary); the parser takes at most CAPACITY - 1
                                     characters; keep: so does the reader; strict: a longer text
                                     fails the record's parse instead of being skipped as an
                                     unknown item
      field dasp TYPE                a whole coded record of this schema declared before, its own
                                     code first, in this record's bit stream; printed as
                                     name={ and the record's own text and }
      field nested TYPE              the same; a TYPE of another codec (its functions declared in
                                     an include) is written by that codec from the next byte
                                     boundary
      field hook TYPE PREFIX         a member of type TYPE written, read, printed and parsed by
                                     PREFIXPut, PREFIXGet (given the selector's value, or 0),
                                     PREFIXPrint and PREFIXParse
      field utf8 CAPACITY bytes N countbits K
                                     the same with a K-bit byte count and zero bits up to the next
                                     byte; the reader takes at most CAPACITY - 1 characters
      field inet                     IPv4 address in network byte order: first octet first, printed
                                     dotted
      field cfloat E B M             double sent as a custom float of 1 + E + M bits
                                     (Float::customRepresentation (E, B, M) of its float)
      field fixed BITS MIN MAX steps N
                                     fixed-point field with N steps over the range
      field bytes CAPACITY BITS [strict]
                                     byte string: BITS of count, zero bits to the next byte, the
                                     bytes; printed {count:b,b,...}; strict: a count above
                                     CAPACITY makes the record's writer refuse it (0, logged)
                                     instead of cutting it
      field uint BITS wrap           unsigned field of up to 32 bits that carries the value's low
                                     BITS bits instead of clamping it
      field array CAPACITY COUNTFIELD uint BITS strict
                                     a count above CAPACITY makes the record's writer refuse it
      field array CAPACITY COUNTFIELD daspcode
      field array CAPACITY COUNTFIELD record TYPE   (elements of any size)
      field array CAPACITY COUNTFIELD fixed BITS MIN MAX [float] [scale X step Y]
                                     fixed-point elements, each printed and parsed as =value
      field array CAPACITY COUNTFIELD fixed BITS MIN MAX ... strict
                                     the same; an element whose step falls outside the field (or
                                     NaN) makes the record's writer refuse it (0, logged) instead
                                     of clamping it
    table Name RECORD [free]         the table of a union record's members (after the record): each
      MEMBER nosend                  member's latest value with its present, changed and to-send
      MEMBER nochange                flags, the owner's interface <Name>User, and clear, store,
      MEMBER skip                    notify, flush and one post operation per member; nosend: a
      MEMBER quiet                   post never sends it; nochange: the owner is not told of it
    end                              and always lets it go; skip: the table does not keep it;
                                     quiet: a post only marks it present (never sent, the owner
                                     neither told nor asked for an update);
                                     free: also <Name>Clear, Apply, Set<Member>, Notify and Flush as
                                     free functions, to-send flags named <member>SendPending, the
                                     owner's may-send operations mayMarshal<Member>, and the owner's
                                     <Name>StateSender (stateSender()) prompted instead of
                                     updateHostEntry
    edprops Name                     an editable-property descriptor table, one entry a line:
      ID NAME CATEGORY TYPE [nocheck] [flags N]
    end                              Init<TYPE>EdpropTypeDesc fills the entry's type and
                                     Check<TYPE>EdpropValue checks its values (nocheck: the type
                                     has none); NAME "=" is the ID; an ID PREFIXa..b stands for
                                     PREFIXa to PREFIXb (NAME "="); generates <Name>Count, <Name>()
                                     (the table, built on the first call) and <Name>Check (index,
                                     value: false for an index outside the table or a value of
                                     another type)
    record Name anyname              the parser skips the name before "={" unchecked
    record Name part                 a bit-stream record used only inside others: its struct and no
                                     functions of its own
    record Name noline               its text form ends with "}" instead of "}\\n" (a record whose
                                     text others embed)
    import Module/Schema.dasp NAME ...
                                     records of another module's schema (and the records they
                                     embed) as parts of this one, their structs taken from its header

Fields are written in order, most significant bit first; strings and arrays begin and end on a
byte boundary. The count field of an array is an unsigned field declared before it.

Besides the codec, each record gets the sink adaptors <Name>MarshalToSink (to a PiTbufSink) and
<Name>DemarshalToSink (to a PiDaspRecordSink<Name>), and the static member
<Name>::daspPrettyParse (text to a new marshalled buffer), which an extern struct declares itself:

    ZAMTA_KERNEL_API static unsigned daspPrettyParse(PoTbuf** out, const char* text, unsigned length);
"""

import argparse
import os
import re
import shlex
import sys
from fractions import Fraction


class SchemaError(Exception):
    pass


def bits_for(capacity):
    """The smallest n with 2^n greater than capacity."""
    n = 0
    while (1 << n) <= capacity:
        n += 1
    return n


def parse_number(text, where):
    try:
        return Fraction(text)
    except ValueError:
        raise SchemaError(f"{where}: not a number: {text}")


def double_literal(value):
    """A C++ literal of the double nearest to value (a Fraction)."""
    f = float(value)
    text = repr(f)
    if "e" not in text and "." not in text and "inf" not in text:
        text += ".0"
    return text


class Field:
    def __init__(self, name, kind, **params):
        self.name = name
        self.kind = kind  # uint, fixed, string, record, array
        self.__dict__.update(params)

    def type_of_record(self):
        """The record type this field embeds (itself or as array elements), or None."""
        if self.kind == "record" or (self.kind == "array" and getattr(self, "element", None) == "record"):
            return self.type
        return None


class Record:
    def __init__(self, name, extern, where):
        self.name = name
        self.extern = extern
        self.where = where
        self.fields = []
        self.anyname = False
        self.part = False
        self.noline = False


class Table:
    def __init__(self, name, record, where):
        self.name = name
        self.record = record
        self.where = where
        self.nosend = set()
        self.nochange = set()
        self.skip = set()
        self.quiet = set()
        self.free = False  # free functions beside the methods, a state sender prompted


class EdpropTable:
    def __init__(self, name, where):
        self.name = name
        self.where = where
        self.entries = []  # dict(id, name, category, type, check, flags)


def edprop_entries(tokens, where):
    """The entries of one line of an edprops block."""
    args = list(tokens[4:])
    flags = 0
    check = True
    while args:
        if args[0] == "nocheck":
            check = False
            args = args[1:]
        elif args[0] == "flags" and len(args) >= 2 and args[1].isdigit():
            flags = int(args[1])
            args = args[2:]
        else:
            raise SchemaError(f"{where}: unexpected '{args[0]}'")
    ident, name, category, type_name = tokens[:4]
    check_identifier(type_name, where)
    m = re.fullmatch(r"([A-Za-z_][A-Za-z0-9_]*?)(\d+)\.\.(\d+)", ident)
    if m:
        first, last = int(m.group(2)), int(m.group(3))
        if last < first or name != "=":
            raise SchemaError(f"{where}: a run of ids needs FIRST <= LAST and the name '='")
        ids = [f"{m.group(1)}{i}" for i in range(first, last + 1)]
    else:
        check_identifier(ident, where)
        ids = [ident]
    return [dict(id=i, name=i if name == "=" else name, category=category, type=type_name, check=check,
                 flags=flags) for i in ids]


class Schema:
    def __init__(self, name):
        self.name = name
        self.includes = []
        self.api = "ZAMTA_KERNEL_API"
        self.facility = "daspc"
        self.block_capacity = 8192
        self.scratch = 8192
        self.omit = set()
        self.strict = False
        self.limit = None  # longest record a bit-stream writer writes, whatever the room
        self.types = {}  # name -> dict(kind="real", bits, min, max, scale, step, check) or
        #                               dict(kind="filename", directory, pattern, check)
        self.records = {}
        self.order = []
        self.tables = []  # Table
        self.edprops = []  # EdpropTable


OMITTABLE = {"Marshal", "Demarshal", "PrettyPrintToBuffer", "PrettyParse"}


def fixed_params(tokens, where, bits, lo, hi):
    scale = Fraction((1 << bits) - 1) / (hi - lo)
    step = (hi - lo) / Fraction((1 << bits) - 1)
    member = "double"
    i = 0
    while i < len(tokens):
        t = tokens[i]
        if t == "float":
            member = "float"
            i += 1
        elif t == "steps" and i + 1 < len(tokens):
            n = parse_number(tokens[i + 1], where)
            if n < 1 or n.denominator != 1 or n > (1 << bits) - 1:
                raise SchemaError(f"{where}: steps must be a whole number from 1 to 2^BITS - 1")
            scale = n / (hi - lo)
            step = (hi - lo) / n
            i += 2
        elif t in ("scale", "step") and i + 1 < len(tokens):
            v = parse_number(tokens[i + 1], where)
            if t == "scale":
                scale = v
            else:
                step = v
            i += 2
        else:
            raise SchemaError(f"{where}: unexpected '{t}'")
    if not 1 <= bits <= 32:
        raise SchemaError(f"{where}: width must be 1 to 32 bits")
    if hi <= lo:
        raise SchemaError(f"{where}: empty range")
    return dict(bits=bits, min=lo, max=hi, scale=scale, step=step, member=member)


def parse_schema(path):
    name = os.path.splitext(os.path.basename(path))[0]
    if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name):
        raise SchemaError(f"{path}: the file name must be a C++ identifier")
    schema = Schema(name)
    record = None
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    table = None
    edprops = None
    for number, raw in enumerate(lines, 1):
        where = f"{path}:{number}"
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        tokens = shlex.split(line)
        head = tokens[0]
        if edprops is not None:
            if tokens == ["end"]:
                if not edprops.entries:
                    raise SchemaError(f"{edprops.where}: edprops {edprops.name} is empty")
                edprops = None
            elif len(tokens) >= 4:
                for e in edprop_entries(tokens, where):
                    if any(x["id"] == e["id"] for x in edprops.entries):
                        raise SchemaError(f"{where}: edprop {e['id']} listed twice")
                    edprops.entries.append(e)
            else:
                raise SchemaError(f"{where}: cannot read '{line}'")
            continue
        if head == "edprops" and record is None and table is None and len(tokens) == 2:
            check_identifier(tokens[1], where)
            edprops = EdpropTable(tokens[1], where)
            schema.edprops.append(edprops)
            continue
        if table is not None:
            if tokens == ["end"]:
                table = None
            elif len(tokens) == 2 and tokens[1] in ("nosend", "nochange", "skip", "quiet"):
                members = table_members(schema.records[table.record])
                if not any(f.name == tokens[0] for f in members):
                    raise SchemaError(f"{where}: {tokens[0]} is not a member of {table.record}")
                getattr(table, tokens[1]).add(tokens[0])
            else:
                raise SchemaError(f"{where}: cannot read '{line}'")
            continue
        if head == "table" and record is None and (len(tokens) == 3 or (len(tokens) == 4 and tokens[3] == "free")):
            check_identifier(tokens[1], where)
            rec = schema.records.get(tokens[2])
            if rec is None or union_selector(rec) is None or rec.part:
                raise SchemaError(f"{where}: a table keeps the members of a union record declared before")
            table = Table(tokens[1], tokens[2], where)
            table.free = len(tokens) == 4
            schema.tables.append(table)
            continue
        if record is not None:
            if head == "end":
                if len(tokens) != 1:
                    raise SchemaError(f"{where}: 'end' takes nothing")
                record = None
                continue
            if head == "zero" and len(tokens) == 2:
                bits = int(tokens[1])
                if not 1 <= bits <= 64:
                    raise SchemaError(f"{where}: zero takes 1 to 64 bits")
                record.fields.append(Field("", "zero", bits=bits))
                continue
            if head == "zero" and len(tokens) == 4 and tokens[2] == "when":
                bits = int(tokens[1])
                selector = nearest_selector(record)
                value = int(tokens[3])
                if not 1 <= bits <= 64 or selector is None or value not in selector.selects:
                    raise SchemaError(f"{where}: 'zero BITS when V' needs 1 to 64 bits and a selector with the value V")
                record.fields.append(Field("", "zero", bits=bits, when=value, selector=selector.name))
                continue
            if head == "align" and len(tokens) == 1:
                record.fields.append(Field("", "align"))
                continue
            record.fields.append(parse_field(schema, record, tokens, where))
            continue
        if head == "include" and len(tokens) == 2:
            schema.includes.append(tokens[1])
        elif head == "import" and len(tokens) >= 3 and record is None:
            import_records(schema, path, tokens[1], tokens[2:], where)
        elif head == "api" and len(tokens) == 2:
            schema.api = "" if tokens[1] == "none" else tokens[1]
        elif head == "facility" and len(tokens) == 2:
            schema.facility = tokens[1]
        elif head == "blocks" and len(tokens) == 3:
            schema.block_capacity = int(tokens[1])
            schema.scratch = int(tokens[2])
        elif head == "strict" and len(tokens) == 1:
            schema.strict = True
        elif head == "limit" and len(tokens) == 2 and tokens[1].isdigit() and int(tokens[1]) > 0:
            schema.limit = int(tokens[1])
        elif head == "omit" and len(tokens) >= 2:
            for t in tokens[1:]:
                if t not in OMITTABLE:
                    raise SchemaError(f"{where}: cannot omit '{t}'")
                schema.omit.add(t)
        elif head == "type" and len(tokens) == 5 and tokens[2] == "integer":
            check_identifier(tokens[1], where)
            if tokens[1] in schema.types:
                raise SchemaError(f"{where}: type {tokens[1]} declared twice")
            lo, hi = int(tokens[3]), int(tokens[4])
            if hi < lo:
                raise SchemaError(f"{where}: empty range")
            schema.types[tokens[1]] = dict(kind="integer", min=lo, max=hi, check=f"Check{tokens[1]}EdpropValue")
        elif head == "type" and len(tokens) >= 3 and tokens[2] in ("real", "filename"):
            check_identifier(tokens[1], where)
            if tokens[1] in schema.types:
                raise SchemaError(f"{where}: type {tokens[1]} declared twice")
            args, check = split_check(tokens[3:], where)
            desc = None
            if len(args) >= 4 and args[-4] == "desc":
                desc = [parse_number(a, where) for a in args[-3:]]
                args = args[:-4]
                if desc[1] < desc[0] or desc[2] <= 0:
                    raise SchemaError(f"{where}: a descriptor needs MIN <= MAX and a positive STEP")
            if tokens[2] == "real":
                if len(args) < 3:
                    raise SchemaError(f"{where}: a real type needs BITS MIN MAX")
                t = fixed_params(args[3:], where, int(args[0]), parse_number(args[1], where),
                                 parse_number(args[2], where))
                t["kind"] = "real"
                t["desc"] = desc or [t["min"], t["max"], t["step"]]
            elif desc is not None:
                raise SchemaError(f"{where}: 'desc' belongs to a real type")
            else:
                if len(args) != 2:
                    raise SchemaError(f"{where}: a file-name type needs DIRVAR PATTERNVAR")
                t = dict(kind="filename", directory=args[0], pattern=args[1])
            t["check"] = check or f"Check{tokens[1]}EdpropValue"
            schema.types[tokens[1]] = t
        elif head == "record" and len(tokens) in (2, 3, 4, 5):
            check_identifier(tokens[1], where)
            for t in tokens[2:]:
                if t not in ("extern", "anyname", "part", "noline") or tokens.count(t) > 1:
                    raise SchemaError(f"{where}: unexpected '{t}'")
            extern = "extern" in tokens[2:]
            if tokens[1] in schema.records:
                raise SchemaError(f"{where}: record {tokens[1]} declared twice")
            record = Record(tokens[1], extern, where)
            record.anyname = "anyname" in tokens[2:]
            record.part = "part" in tokens[2:]
            record.noline = "noline" in tokens[2:]
            schema.records[record.name] = record
            schema.order.append(record)
        else:
            raise SchemaError(f"{where}: cannot read '{line}'")
    if record is not None:
        raise SchemaError(f"{record.where}: record {record.name} has no 'end'")
    if table is not None:
        raise SchemaError(f"{table.where}: table {table.name} has no 'end'")
    if edprops is not None:
        raise SchemaError(f"{edprops.where}: edprops {edprops.name} has no 'end'")
    for r in schema.order:
        fixed_size_bits(schema, r)  # checks embedded records for cycles
    for r in schema.order:
        if not is_extended(schema, r) and embedded_in_stream(schema, r) and (
                union_selector(r) is not None or classic_fixed_bits(schema, r) is None):
            raise SchemaError(f"{r.where}: record {r.name} is embedded in a bit-stream record but has a "
                              f"union, a string or an array of its own")
    return schema


def import_records(schema, path, other, names, where):
    """Takes records of another module's schema (Module/Schema.dasp, beside this schema's module
    folder) with the records they embed, as parts: their structs come from that schema's header,
    their field functions are generated here from the same fields."""
    lib = os.path.dirname(os.path.dirname(os.path.abspath(path)))
    parts = other.split("/")
    if len(parts) != 2 or not parts[1].endswith(".dasp") or ".." in parts:
        raise SchemaError(f"{where}: import names Module/Schema.dasp")
    source = parse_schema(os.path.join(lib, other))
    wanted = set()

    def want(name):
        rec = source.records.get(name)
        if rec is None or union_selector(rec) is not None and not rec.part:
            raise SchemaError(f"{where}: {other} has no record {name} to embed")
        if name in wanted:
            return
        wanted.add(name)
        for f in rec.fields:
            t = f.type_of_record()
            if t is not None and t in source.records:
                want(t)

    for name in names:
        want(name)
    include = f"{parts[0]}/{source.name}.h"
    if include not in schema.includes:
        schema.includes.append(include)
    for rec in source.order:
        if rec.name in wanted:
            if rec.name in schema.records:
                raise SchemaError(f"{where}: record {rec.name} declared twice")
            rec.extern = True
            rec.part = True  # its own codec functions stay with its schema
            schema.records[rec.name] = rec
            schema.order.append(rec)


def split_check(tokens, where):
    """Takes 'check FUNCTION' off the end of a type's tokens."""
    if len(tokens) >= 2 and tokens[-2] == "check":
        check_identifier(tokens[-1], where)
        return tokens[:-2], tokens[-1]
    return tokens, None


def check_identifier(name, where):
    if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name):
        raise SchemaError(f"{where}: '{name}' is not an identifier")


def parse_field(schema, record, tokens, where):
    if len(tokens) < 2:
        raise SchemaError(f"{where}: a field needs a name and a kind")
    name, kind, args = tokens[0], tokens[1], tokens[2:]
    check_identifier(name, where)
    if any(f.name == name for f in record.fields):
        raise SchemaError(f"{where}: field {name} declared twice")
    if len(args) >= 2 and args[-2] == "when":
        selector = nearest_selector(record)
        value, last = when_range(args[-1], where)
        if selector is None or any(v not in selector.selects for v in range(value, last + 1)):
            raise SchemaError(f"{where}: 'when' needs a union selector with the value {args[-1]}")
        f = parse_field(schema, record, tokens[:-2], where)
        if getattr(f, "selects", None) is not None:
            raise SchemaError(f"{where}: a selector cannot depend on another")
        if last != value and f.kind == "uint" and f.bits <= 32:
            raise SchemaError(f"{where}: a value range after 'when' needs a field of another kind")
        f.when = value
        if last != value:
            f.when_last = last
        f.selector = selector.name
        f.selector_arm = getattr(selector, "arm", False)
        return f
    if kind == "uint" and len(args) == 1:
        bits = int(args[0])
        if not 1 <= bits <= 64:
            raise SchemaError(f"{where}: width must be 1 to 64 bits")
        return Field(name, "uint", bits=bits)
    if kind == "uint" and len(args) == 2 and args[1] == "wrap":
        bits = int(args[0])
        if not 1 <= bits <= 32:
            raise SchemaError(f"{where}: a wrapping field is 1 to 32 bits wide")
        return Field(name, "uint", bits=bits, wrap=True)
    if kind in ("uint", "daspcode") and len(args) >= 2 and "union" in args[:2]:
        bits = int(args[0]) if kind == "uint" else 8
        rest = args[2:] if kind == "uint" else args[1:]
        arm = kind == "daspcode" and rest[:1] == ["arm"]
        if arm:
            rest = rest[1:]
        whole = arm and rest[:1] == ["whole"]
        if whole:
            rest = rest[1:]
        strict = kind == "uint" and len(rest) > 1 and rest[-1] == "strict"
        if strict:
            rest = rest[:-1]
        if (kind == "uint" and args[1] != "union") or (kind == "daspcode" and args[0] != "union") or not rest:
            raise SchemaError(f"{where}: cannot read field '{' '.join(tokens)}'")
        if not 1 <= bits <= 32:
            raise SchemaError(f"{where}: a union selector is 1 to 32 bits wide")
        f = Field(name, kind, bits=bits, selects=union_values(rest, bits if kind == "uint" else 32, where))
        f.arm = arm
        f.whole = whole
        f.strict = strict
        return f
    if kind == "daspcode" and not args:
        return Field(name, "daspcode")
    if kind == "inet" and not args:
        return Field(name, "inet")
    if kind == "cfloat" and len(args) == 3:
        e, b, m = int(args[0]), int(args[1]), int(args[2])
        if not (1 <= e <= 8 and 1 <= m <= 22):
            raise SchemaError(f"{where}: a custom float has 1 to 8 exponent and 1 to 22 mantissa bits")
        return Field(name, "cfloat", e=e, b=b, m=m, bits=1 + e + m)
    if kind == "utf8" and len(args) == 5 and args[1] == "bytes" and args[3] == "countbits":
        capacity, limit, bits = int(args[0]), int(args[2]), int(args[4])
        if not 1 <= capacity <= 255 or not 1 <= bits <= 8 or not 1 <= limit <= (1 << bits) - 1:
            raise SchemaError(f"{where}: a UTF-8 string holds 1 to 255 characters and at most the bytes its count holds")
        return Field(name, "utf8", capacity=capacity, limit=limit, count_bits=bits)
    if kind == "utf8" and len(args) in (3, 4, 5) and args[1] == "bytes" and \
            args[3:] in ([], ["keep"], ["strict"], ["keep", "strict"]):
        capacity, limit = int(args[0]), int(args[2])
        if not 1 <= capacity <= 1024 or not 1 <= limit <= 255:
            raise SchemaError(f"{where}: a UTF-8 string holds 1 to 1024 characters and 1 to 255 bytes")
        options = {}
        if "keep" in args[3:]:
            options["keep"] = True
        if "strict" in args[3:]:
            options["strict_parse"] = True
        return Field(name, "utf8", capacity=capacity, limit=limit, **options)
    if kind == "bytes" and len(args) in (2, 3) and args[2:] in ([], ["strict"]):
        capacity, bits = int(args[0]), int(args[1])
        if not 1 <= capacity <= 255 or not 1 <= bits <= 8 or (1 << bits) - 1 < capacity:
            raise SchemaError(f"{where}: a byte string's count of BITS bits must hold its capacity (at most 255)")
        return Field(name, "bytes", capacity=capacity, bits=bits, strict=args[2:] == ["strict"])
    if kind == "string" and len(args) in (4, 5) and args[1] == "lenbits" and args[3] == "packed" and \
            args[4:] in ([], ["strict"], ["cut"]):
        capacity, bits = int(args[0]), int(args[2])
        if not 1 <= capacity <= 256 or not 1 <= bits <= 8:
            raise SchemaError(f"{where}: a packed string holds 1 to 256 characters with a length of 1 to 8 bits")
        return Field(name, "string", capacity=capacity, len_bits=bits, explicit_len=True,
                     strict=args[4:] == ["strict"], packed=True, cut=args[4:] == ["cut"])
    if kind == "string" and len(args) == 4 and args[1] == "lenbits" and args[3] == "cut":
        capacity, bits = int(args[0]), int(args[2])
        if not 1 <= capacity <= 256 or not 1 <= bits <= 8:
            raise SchemaError(f"{where}: a cut string holds 1 to 256 characters with a length of 1 to 8 bits")
        return Field(name, "string", capacity=capacity, len_bits=bits, explicit_len=True, cut=True)
    if kind == "string" and len(args) in (3, 4) and args[1] == "lenbits" and args[3:] in ([], ["strict"], ["ascii"]):
        capacity, bits = int(args[0]), int(args[2])
        if not 1 <= capacity <= 1024 or not 1 <= bits <= 16:
            raise SchemaError(f"{where}: string capacity must be 1 to 1024, its length 1 to 16 bits")
        strict = args[3:] == ["strict"]
        if args[3:] == ["ascii"]:
            return Field(name, "string", capacity=capacity, len_bits=bits, explicit_len=True, ascii=True)
        if strict and capacity - 1 > (1 << bits) - 1:
            raise SchemaError(f"{where}: a strict string's length field must hold CAPACITY - 1")
        return Field(name, "string", capacity=capacity, len_bits=bits, explicit_len=True, strict=strict)
    if kind == "scaled" and len(args) in (2, 4):
        bits = int(args[0])
        factor = parse_number(args[1], where)
        offset = Fraction(0)
        if len(args) == 4:
            if args[2] != "offset":
                raise SchemaError(f"{where}: unexpected '{args[2]}'")
            offset = parse_number(args[3], where)
        if not 1 <= bits <= 64:
            raise SchemaError(f"{where}: width must be 1 to 64 bits")
        if factor <= 0:
            raise SchemaError(f"{where}: a scaled field's factor must be positive")
        return Field(name, "scaled", bits=bits, factor=factor, offset=offset)
    if kind == "fixed" and len(args) >= 3:
        p = fixed_params(args[3:], where, int(args[0]), parse_number(args[1], where),
                         parse_number(args[2], where))
        return Field(name, "fixed", **p)
    if kind in schema.types:
        if schema.types[kind]["kind"] != "real":
            raise SchemaError(f"{where}: {kind} is not a real type")
        p = dict(schema.types[kind])
        del p["kind"], p["check"]
        if args == ["float"]:
            p["member"] = "float"
        elif args:
            raise SchemaError(f"{where}: unexpected '{' '.join(args)}'")
        return Field(name, "fixed", type_name=kind, **p)
    if kind == "string" and len(args) == 1:
        capacity = int(args[0])
        if not 1 <= capacity <= 1024:
            raise SchemaError(f"{where}: string capacity must be 1 to 1024")
        return Field(name, "string", capacity=capacity, len_bits=bits_for(capacity))
    if kind in ("dasp", "nested") and len(args) == 1:
        return whole_record_field(schema, record, name, args[0], kind == "nested", where)
    if kind == "hook" and len(args) == 2:
        check_identifier(args[0], where)
        check_identifier(args[1], where)
        return Field(name, "hook", type=args[0], prefix=args[1])
    if kind == "record" and len(args) == 1:
        if args[0] not in schema.records or args[0] == record.name:
            raise SchemaError(f"{where}: record {args[0]} is not declared before")
        return Field(name, "record", type=args[0])
    entry = ""
    strict_count = False
    if kind == "array" and len(args) == 5 and args[2] == "uint" and args[4] == "strict":
        strict_count = True
        args = args[:4]
    if kind == "array" and len(args) == 6 and args[2] == "uint" and args[4] == "entry":
        check_identifier(args[5], where)
        entry = args[5]
        args = args[:4]
    if kind == "array" and len(args) == 4:
        capacity = int(args[0])
        count = next((f for f in record.fields if f.name == args[1]), None)
        if count is None or count.kind != "uint":
            raise SchemaError(f"{where}: count field {args[1]} must be an unsigned field declared before")
        if capacity < 1 or (1 << count.bits) - 1 < capacity and count.bits < bits_for(capacity):
            raise SchemaError(f"{where}: count field {args[1]} cannot hold the capacity {capacity}")
        if args[2] == "uint":
            bits = int(args[3])
            if not 1 <= bits <= 32:
                raise SchemaError(f"{where}: width must be 1 to 32 bits")
            return Field(name, "array", capacity=capacity, count=args[1], element="uint", bits=bits, entry=entry,
                         strict=strict_count)
        if args[2] == "record":
            if args[3] not in schema.records:
                raise SchemaError(f"{where}: record {args[3]} is not declared before")
            return Field(name, "array", capacity=capacity, count=args[1], element="record", type=args[3])
        raise SchemaError(f"{where}: array elements are 'uint BITS' or 'record TYPE'")
    if kind == "array" and len(args) >= 6 and args[2] == "fixed":
        capacity = int(args[0])
        count = next((f for f in record.fields if f.name == args[1]), None)
        if count is None or count.kind != "uint" or capacity < 1 or (1 << count.bits) - 1 < capacity:
            raise SchemaError(f"{where}: count field {args[1]} must be an unsigned field declared before, "
                              f"holding the capacity {capacity}")
        tokens = args[6:]
        refuse = tokens[-1:] == ["strict"]
        if refuse:
            tokens = tokens[:-1]
        elem = Field("", "fixed", **fixed_params(tokens, where, int(args[3]), parse_number(args[4], where),
                                                 parse_number(args[5], where)))
        f = Field(name, "array", capacity=capacity, count=args[1], element="fixed", elem=elem)
        if refuse:
            f.refuse_range = True
        return f
    if kind == "array" and len(args) == 3 and args[2] == "daspcode":
        capacity = int(args[0])
        count = next((f for f in record.fields if f.name == args[1]), None)
        if count is None or count.kind != "uint" or capacity < 1 or (1 << count.bits) - 1 < capacity:
            raise SchemaError(f"{where}: count field {args[1]} must be an unsigned field declared before, "
                              f"holding the capacity {capacity}")
        return Field(name, "array", capacity=capacity, count=args[1], element="daspcode")
    raise SchemaError(f"{where}: cannot read field '{' '.join(tokens)}'")


def whole_record_field(schema, record, name, type_name, other_codec, where):
    """A whole embedded record, its code first: one of this schema travels in the record's own bit
    stream; one of another codec (only 'nested') goes through that codec's functions."""
    check_identifier(type_name, where)
    inner = schema.records.get(type_name)
    if inner is None and other_codec:
        return Field(name, "nested", type=type_name)
    if inner is None or inner is record or inner.part or union_selector(inner) is None \
            or union_selector(inner).kind != "daspcode":
        raise SchemaError(f"{where}: {type_name} must be a coded record (not a part) declared before")
    return Field(name, "record", type=type_name, whole=True)


def when_range(token, where):
    """The values of 'when V' or 'when LO..HI' as (first, last)."""
    lo, _, hi = token.partition("..")
    try:
        value, last = int(lo), int(hi or lo)
    except ValueError:
        raise SchemaError(f"{where}: 'when' takes a number or a range LO..HI, not '{token}'")
    if last < value:
        raise SchemaError(f"{where}: 'when' range {token} is empty")
    return value, last


def union_values(tokens, bits, where):
    """The values a selector lists: numbers and ranges LO..HI, each within the selector's width."""
    values = []
    for t in tokens:
        lo, sep, hi = t.partition("..")
        try:
            first, last = int(lo, 0), int(hi if sep else lo, 0)
        except ValueError:
            raise SchemaError(f"{where}: not a union value: {t}")
        if first > last or first < 0 or last >= (1 << bits):
            raise SchemaError(f"{where}: union values {t} do not fit the selector's {bits} bits")
        values.extend(range(first, last + 1))
    if len(set(values)) != len(values):
        raise SchemaError(f"{where}: a union value is listed twice")
    return values


def value_runs(values):
    """Sorted values as runs of consecutive numbers: [(first, last)]."""
    runs = []
    for v in sorted(values):
        if runs and runs[-1][1] + 1 == v:
            runs[-1] = (runs[-1][0], v)
        else:
            runs.append((v, v))
    return runs


def invalid_selector_test(access, values):
    """A C++ condition true when access holds none of the values."""
    parts = []
    for first, last in value_runs(values):
        if first == last:
            parts.append(f"{access} != {first}u")
        elif first == 0:
            parts.append(f"{access} > {last}u")
        else:
            parts.append(f"({access} < {first}u || {access} > {last}u)")
    return " && ".join(parts)


def union_selector(record):
    """The selector field of a union record, or None."""
    if record.fields and getattr(record.fields[0], "selects", None) is not None:
        return record.fields[0]
    return None


def nearest_selector(record):
    """The last selector declared so far in the record, or None."""
    for f in reversed(record.fields):
        if getattr(f, "selects", None) is not None:
            return f
    return None


EXTENDED_KINDS = {"zero", "align", "daspcode", "inet", "cfloat", "utf8", "bytes", "scaled", "nested", "hook"}


def is_extended(schema, record):
    """True for a record packed as one bit stream (it uses a statement the classic layout lacks)."""
    cached = getattr(record, "_extended", None)
    if cached is not None:
        return cached
    result = record.anyname or record.part
    sel = union_selector(record)
    for i, f in enumerate(record.fields):
        if f.kind in EXTENDED_KINDS:
            result = True
        elif f.kind == "uint" and f.bits > 32:
            result = True
        elif f.kind == "string" and getattr(f, "explicit_len", False):
            result = True
        elif getattr(f, "selects", None) is not None and (i != 0 or getattr(f, "strict", False)):
            result = True
        elif getattr(f, "when", None) is not None and (f.kind != "uint" or sel is None or f.selector != sel.name
                                                       or getattr(f, "when_last", None) is not None):
            result = True
        elif f.kind == "record" and is_extended(schema, schema.records[f.type]):
            result = True
        elif f.kind == "array" and f.element in ("daspcode", "fixed"):
            result = True
        elif f.kind == "record" and getattr(f, "whole", False):
            result = True
        elif f.kind == "array" and f.element == "record":
            inner = schema.records[f.type]
            if is_extended(schema, inner) or classic_fixed_bits(schema, inner) is None:
                result = True
    if sel is not None and any(f.kind != "uint" for f in record.fields):
        result = True
    record._extended = result
    return result


def union_layouts(record):
    """For each valid selector value: [(field, access, bitoffset)] of the present fields, and the bits."""
    sel = union_selector(record)
    out = []
    for v in sel.selects:
        fields, bit = [], 0
        for f in record.fields:
            if getattr(f, "when", None) not in (None, v):
                continue
            fields.append((f, f"r.{f.name}", bit))
            bit += f.bits
        out.append((v, fields, bit))
    return out


def fixed_size_bits(schema, record):
    """The record's width in bits when it has no string, array or union, else None."""
    if is_extended(schema, record):
        return None
    return classic_fixed_bits(schema, record)


def classic_fixed_bits(schema, record):
    if union_selector(record) is not None:
        if any(f.kind != "uint" for f in record.fields):
            raise SchemaError(f"{record.where}: a union record holds only uint fields")
        return None
    total = 0
    for f in record.fields:
        if f.kind in ("uint", "fixed"):
            total += f.bits
        elif f.kind == "record":
            inner = classic_fixed_bits(schema, schema.records[f.type])
            if inner is None:
                return None
            total += inner
        else:
            return None
    return total


# Flattening: the leaves of a record in wire order, embedded records expanded in place.

def leaves(schema, record, access):
    out = []
    for f in record.fields:
        a = f"{access}{f.name}"
        if f.kind == "record":
            out.extend(leaves(schema, schema.records[f.type], a + "."))
        else:
            out.append((f, a))
    return out


def segments(schema, record):
    """Fixed stretches and variable parts: [("fixed", [(field, access, bitoffset)], bits), ("var", field, access)]."""
    segs = []
    current = []
    bits = 0
    for f, a in leaves(schema, record, "r."):
        if f.kind in ("uint", "fixed"):
            current.append((f, a, bits))
            bits += f.bits
        else:
            segs.append(("fixed", current, bits))
            segs.append(("var", f, a))
            current, bits = [], 0
    segs.append(("fixed", current, bits))
    return segs


def count_limit(schema, record, count_name, access_prefix):
    """Capacities of the arrays that a count field sizes (the smallest bounds the count)."""
    caps = [f.capacity for f in record.fields if f.kind == "array" and f.count == count_name]
    return min(caps) if caps else None


def find_record_of_access(schema, record, access):
    """The record whose field the access path 'r.a.b' names, for count lookups."""
    parts = access.split(".")[1:-1]
    rec = record
    for p in parts:
        f = next(x for x in rec.fields if x.name == p)
        rec = schema.records[f.type]
    return rec


def count_access(access, count_name):
    return access.rsplit(".", 1)[0] + "." + count_name


class Out:
    def __init__(self):
        self.lines = []
        self.depth = 0

    def __call__(self, text=""):
        if text:
            self.lines.append("    " * self.depth + text)
        else:
            self.lines.append("")

    def block(self, opener):
        if opener:
            self(opener)
        self("{")
        self.depth += 1

    def close(self, text="}"):
        self.depth -= 1
        self(text)

    def text(self):
        return "\n".join(self.lines) + "\n"


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def u_string(text):
    return "u" + c_string(text)


def steps_expr(f, value, strict=False):
    if strict:
        return (f"DaspcClampedSteps(static_cast<double>({value}), {double_literal(f.min)}, {double_literal(f.max)}, "
                f"{double_literal(f.scale)}, {(1 << f.bits) - 1}u)")
    return f"DaspcFixedToSteps(static_cast<double>({value}), {double_literal(f.min)}, {double_literal(f.scale)})"


def value_expr(f, steps):
    v = f"static_cast<double>({steps}) * {double_literal(f.step)}"
    if f.min != 0:
        v = f"{v} + {double_literal(f.min)}"
    return f"static_cast<{f.member}>({v})"


def mask_for_text(bits):
    if bits <= 8:
        return "0xFFu"
    if bits <= 16:
        return "0xFFFFu"
    return None


def byte_count(bits):
    return (bits + 7) // 8


# Size, marshal and demarshal.

def embedded_in_stream(schema, record):
    """True when a bit-stream record embeds this record (as a field or as array elements)."""
    for other in schema.order:
        if other is record or not is_extended(schema, other):
            continue
        for f in other.fields:
            if f.type_of_record() == record.name:
                return True
    return False


def emit_wire_size(o, schema, record):
    if not is_extended(schema, record) and embedded_in_stream(schema, record):
        # A classic fixed-size record inside a bit stream: its fields follow each other there.
        if "Marshal" not in schema.omit:
            emit_ext_put(o, schema, record)
        if "Demarshal" not in schema.omit:
            emit_ext_get(o, schema, record)
    if is_extended(schema, record):
        if "Marshal" not in schema.omit:
            emit_ext_put(o, schema, record)
        if "Demarshal" not in schema.omit:
            emit_ext_get(o, schema, record)
        return
    fixed = fixed_size_bits(schema, record) is not None
    o.block(f"u32 wireSize(const {record.name}&{'' if fixed else ' r'})")
    sel = union_selector(record)
    if sel is not None:
        o.block(f"switch (r.{sel.name})")
        for v, _, bits in union_layouts(record):
            o(f"case {v}u: return {byte_count(bits)}u;")
        o("default: return 0;")
        o.close()
        o.close()
        o()
        return
    total = 0
    o("u32 size = 0;")
    for seg in segments(schema, record):
        if seg[0] == "fixed":
            total += byte_count(seg[2])
            continue
        f, a = seg[1], seg[2]
        if f.kind == "string":
            o(f"size += DaspcStringWireSize({a}.chars(), {f.len_bits});")
        else:
            o(f"size += ({array_count_expr(schema, record, f, a)} * {element_bits(schema, f)}u + 7u) / 8u;")
    o(f"return size + {total}u;")
    o.close()
    o()


def element_bits(schema, f):
    if f.element == "fixed":
        return f.elem.bits
    return f.bits if f.element == "uint" else fixed_size_bits(schema, schema.records[f.type])


def array_count_expr(schema, record, f, a):
    owner = find_record_of_access(schema, record, a)
    cap = count_limit(schema, owner, f.count, a)
    c = count_access(a, f.count)
    return f"({c} < {cap}u ? {c} : {cap}u)"


def emit_fixed_put(o, schema, fields, base, record):
    for f, a, bit in fields:
        if f.kind == "uint":
            owner = find_record_of_access(schema, record, a)
            cap = count_limit(schema, owner, f.name, a)
            value = a if cap is None else f"({a} < {cap}u ? {a} : {cap}u)"
            o(f"DaspcPutBits({base}, {bit}, {value}, {f.bits});")
        else:
            o(f"DaspcPutBits({base}, {bit}, {steps_expr(f, a, schema.strict)}, {f.bits});")


def emit_fixed_get(o, fields, base):
    for f, a, bit in fields:
        if f.kind == "uint":
            o(f"{a} = DaspcGetBits({base}, {bit}, {f.bits});")
        else:
            o(f"{a} = {value_expr(f, f'DaspcGetBits({base}, {bit}, {f.bits})')};")


def element_leaves(schema, f, access):
    """Fixed leaves of one array element with bit offsets from the element's start."""
    if f.element == "uint":
        return [(Field("", "uint", bits=f.bits), access, 0)]
    out = []
    bit = 0
    for leaf, a in leaves(schema, schema.records[f.type], access + "."):
        out.append((leaf, a, bit))
        bit += leaf.bits
    return out


def emit_marshal(o, schema, record):
    if is_extended(schema, record):
        emit_ext_marshal(o, schema, record)
        return
    r = record.name
    o.block(f"unsigned {r}Marshal(const {r}& r, void* buffer, unsigned bufferLength)")
    emit_strings_refusal(o, schema, r)
    o("const u32 size = wireSize(r);")
    o("if (size > bufferLength)")
    o("    return 0;")
    o("u8* p = static_cast<u8*>(buffer);")
    if not record.fields:
        o("(void)p;")
    sel = union_selector(record)
    if sel is not None:
        o("if (size == 0)")
        o("    return 0;")
        o("std::memset(p, 0, size);")
        o.block(f"switch (r.{sel.name})")
        for v, fields, _ in union_layouts(record):
            o.block(f"case {v}u:")
            emit_fixed_put(o, schema, fields, "p", record)
            o("break;")
            o.close()
        o("default: return 0;")
        o.close()
        o("return size;")
        o.close()
        o()
        emit_marshal_array(o, r)
        return
    segs = segments(schema, record)
    has_var = any(s[0] == "var" for s in segs)
    if has_var:
        o("u32 pos = 0;")
    base = "p + pos" if has_var else "p"
    for i, seg in enumerate(segs):
        if seg[0] == "fixed":
            if not seg[1]:
                continue
            emit_fixed_put(o, schema, seg[1], base, record)
            if i != len(segs) - 1:
                o(f"pos += {byte_count(seg[2])};")
            continue
        f, a = seg[1], seg[2]
        if f.kind == "string":
            o(f"pos += DaspcPutString(p + pos, {a}.chars(), {f.len_bits});")
            continue
        eb = element_bits(schema, f)
        o.block("")
        o(f"const u32 count = {array_count_expr(schema, record, f, a)};")
        o.block("for (u32 i = 0; i < count; ++i)")
        for leaf, la, bit in element_leaves(schema, f, f"{a}[i]"):
            value = la if leaf.kind == "uint" else steps_expr(leaf, la, schema.strict)
            o(f"DaspcPutBits(p + pos, i * {eb}u + {bit}u, {value}, {leaf.bits});")
        o.close()
        o(f"pos += (count * {eb}u + 7u) / 8u;")
        o.close()
    o("return size;")
    o.close()
    o()
    emit_marshal_array(o, r)


def has_strings(schema, record):
    for f in record.fields:
        if f.kind == "string":
            return True
        if f.kind == "record" or (f.kind == "array" and f.element == "record"):
            if has_strings(schema, schema.records[f.type]):
                return True
    return False


def emit_strings_refusal(o, schema, r):
    if not schema.strict or not has_strings(schema, schema.records[r]):
        return
    o.block("if (!stringsFit(r))")
    o(f'ZLOG(sLog, 4, u"daspc: {r} holds a string that its field cannot carry\\n");')
    o("DaspcError();")
    o("return 0;")
    o.close()


def emit_strings_fit(o, schema, record):
    """Strict schemas: whether every string of the record (embedded and array elements included) fits."""
    r = record.name
    if not has_strings(schema, record):
        return
    checks = []
    for f in record.fields:
        a = f"r.{f.name}"
        if f.kind in ("record", "array") and getattr(f, "element", "record") == "record" and \
                not has_strings(schema, schema.records[f.type]):
            continue
        if f.kind == "string":
            checks.append(("string", f, a))
        elif f.kind == "record":
            checks.append(("record", f, a))
        elif f.kind == "array" and f.element == "record":
            checks.append(("array", f, a))
    o.block(f"bool stringsFit(const {r}& r)")
    for kind, f, a in checks:
        if kind == "string":
            o(f"if (!DaspcStringFits({a}.chars(), {f.capacity}u))")
            o("    return false;")
        elif kind == "record":
            o(f"if (!stringsFit({a}))")
            o("    return false;")
        else:
            o(f"for (u32 i = 0; i < r.{f.count} && i < {f.capacity}u; ++i)")
            o(f"    if (!stringsFit({a}[i]))")
            o("        return false;")
    o("return true;")
    o.close()
    o()


def emit_marshal_array(o, r):
    o.block(f"unsigned {r}Marshal(const {r}* records, unsigned count, void* buffer, unsigned bufferLength)")
    o("u8* p = static_cast<u8*>(buffer);")
    o("unsigned total = 0;")
    o.block("for (unsigned i = 0; i < count; ++i)")
    o("if (total >= bufferLength)")
    o("    return 0;")
    o(f"const unsigned n = {r}Marshal(records[i], p + total, bufferLength - total);")
    o("if (n == 0)")
    o("    return 0;")
    o("total += n;")
    o.close()
    o("return total;")
    o.close()
    o()


def emit_fail(o, start, size, end_expr):
    o(f'ZLOG(sLog, 4, u"daspc: 0x%x + %d > 0x%x\\n", AddressWord({start}), static_cast<int>({size}), '
      f"AddressWord({end_expr}));")
    o("DaspcError();")
    o("return Error;")


def emit_demarshal(o, schema, record):
    if is_extended(schema, record):
        emit_ext_demarshal(o, schema, record)
        return
    r = record.name
    o.block(f"Result {r}Demarshal(const void* data, unsigned length, {r}* out, unsigned* consumed)")
    o("const u8* p = static_cast<const u8*>(data);")
    o(f"{r}& r = *out;")
    if not record.fields:
        o("(void)p, (void)r, (void)length;")
    sel = union_selector(record)
    if sel is not None:
        emit_union_demarshal(o, schema, record, sel)
        emit_demarshal_array(o, r)
        return
    segs = segments(schema, record)
    has_var = any(s[0] == "var" for s in segs)
    o("u32 pos = 0;")
    base = "p + pos" if has_var else "p"
    for i, seg in enumerate(segs):
        last = i == len(segs) - 1
        if seg[0] == "fixed":
            n = byte_count(seg[2])
            if last:
                o(f"*consumed = pos + {n}u;")
            if n:
                o.block(f"if ({n}u > length - pos)")
                if not last:
                    o(f"*consumed = pos + {n}u;")
                emit_fail(o, "p + pos", n, "p + length")
                o.close()
            emit_fixed_get(o, seg[1], base)
            if not last and n:
                o(f"pos += {n}u;")
            continue
        f, a = seg[1], seg[2]
        if f.kind == "string":
            o.block("")
            o("u32 n = 0;")
            o.block(f"if (DaspcGetString(p + pos, length - pos, {f.len_bits}, &{a}, &n) != Ok)")
            o("*consumed = pos + n;")
            emit_fail(o, "p + pos", "n", "p + length")
            o.close()
            o("pos += n;")
            o.close()
            continue
        eb = element_bits(schema, f)
        owner = find_record_of_access(schema, record, a)
        cap = f.capacity
        c = count_access(a, f.count)
        o.block("")
        o(f"const u32 count = {c};")
        o.block(f"if (count > {cap}u)")
        o(f'ZLOG(sLog, 4, u"daspc: %d > %d\\n", static_cast<int>(count), {cap});')
        o("*consumed = pos;")
        o("DaspcError();")
        o("return Error;")
        o.close()
        o(f"const u32 n = (count * {eb}u + 7u) / 8u;")
        o.block("if (n > length - pos)")
        o("*consumed = pos + n;")
        emit_fail(o, "p + pos", "n", "p + length")
        o.close()
        o.block("for (u32 i = 0; i < count; ++i)")
        for leaf, la, bit in element_leaves(schema, f, f"{a}[i]"):
            get = f"DaspcGetBits(p + pos, i * {eb}u + {bit}u, {leaf.bits})"
            o(f"{la} = {get if leaf.kind == 'uint' else value_expr(leaf, get)};")
        o.close()
        o("pos += n;")
        o.close()
        del owner
    o("return Ok;")
    o.close()
    o()
    emit_demarshal_array(o, r)


def emit_union_demarshal(o, schema, record, sel):
    first = byte_count(sel.bits)
    o("*consumed = 0;")
    o.block(f"if ({first}u > length)")
    o(f"*consumed = {first}u;")
    emit_fail(o, "p", first, "p + length")
    o.close()
    o(f"r.{sel.name} = DaspcGetBits(p, 0, {sel.bits});")
    o.block(f"switch (r.{sel.name})")
    for v, fields, bits in union_layouts(record):
        n = byte_count(bits)
        o.block(f"case {v}u:")
        o(f"*consumed = {n}u;")
        o.block(f"if ({n}u > length)")
        emit_fail(o, "p", n, "p + length")
        o.close()
        emit_fixed_get(o, fields, "p")
        o("return Ok;")
        o.close()
    o("default:")
    o.depth += 1
    o(f'ZLOG(sLog, 4, u"bad union selector: %d\\n", static_cast<int>(r.{sel.name}));')
    o("DaspcError();")
    o("return Error;")
    o.depth -= 1
    o.close()
    o.close()
    o()


def emit_demarshal_array(o, r):
    o.block(f"Result {r}Demarshal(const void* data, unsigned length, {r}* out, unsigned elementLength, "
            "unsigned count, unsigned* consumed)")
    o("const u8* p = static_cast<const u8*>(data);")
    o("*consumed = 0;")
    o("unsigned total = 0;")
    o.block("for (unsigned i = 0; i < count; ++i)")
    o.block("if (total >= length)")
    o('ZLOG(sLog, 4, u"daspc: %d >= %d\\n", static_cast<int>(total), static_cast<int>(length));')
    o("DaspcError();")
    o("return Error;")
    o.close()
    o("const unsigned remaining = length - total;")
    o("unsigned n = 0;")
    o(f"const Result result = {r}Demarshal(p + total, elementLength < remaining ? elementLength : remaining, "
      "&out[i], &n);")
    o("if (result != Ok)")
    o("    return result;")
    o("total += n;")
    o.close()
    o("*consumed = total;")
    o("return Ok;")
    o.close()
    o()


# Bit-stream records.

def selector_value(f, access):
    """The value a 'when' field's selector is compared with: the code's last byte for an arm code."""
    if getattr(f, "selector_arm", False):
        return f"({access}{f.selector} & 0xFFu)"
    return f"{access}{f.selector}"


def when_test(f, access):
    """The C++ condition under which a 'when' field is present."""
    last = getattr(f, "when_last", None)
    if last is None:
        return f"{selector_value(f, access)} == {f.when}u"
    v = selector_value(f, access)
    return f"{v} >= {f.when}u && {v} <= {last}u"


def when_guard(f, access):
    if getattr(f, "when", None) is None:
        return None
    return f"if ({when_test(f, access)})"


def uint_limit(schema, record, f):
    """The largest value a uint field is written with: its width, and the capacity it counts."""
    top = (1 << f.bits) - 1
    cap = count_limit(schema, record, f.name, "")
    if cap is not None:
        top = min(top, cap)
    return top


def clamp_expr(value, top, bits):
    if bits > 32:
        if bits == 64 and top == (1 << 64) - 1:
            return value
        return f"({value} < {top}ull ? {value} : {top}ull)"
    if top == 0xFFFFFFFF:
        return value
    return f"({value} < {top}u ? {value} : {top}u)"


def ext_put_value(o, f, a, top=None):
    """Writes one scalar value (a field or an array element) of kind uint, daspcode, ..."""
    if f.kind == "uint" and getattr(f, "wrap", False):
        o(f"w.put(static_cast<u32>({a}) & {(1 << f.bits) - 1}u, {f.bits});")
    elif f.kind == "uint":
        top = (1 << f.bits) - 1 if top is None else top
        fn = "put64" if f.bits > 32 else "put"
        o(f"w.{fn}({clamp_expr(a, top, f.bits)}, {f.bits});")
    elif f.kind == "daspcode":
        o(f"w.putCode({a});")
    elif f.kind == "inet":
        o(f"w.put(DaspcInetToWire({a}), 32);")
    elif f.kind == "cfloat":
        o(f"w.put(Float(static_cast<float>(DaspcNotNaN(static_cast<double>({a})))).customRepresentation("
          f"{f.e}, {f.b}, {f.m}), {f.bits});")
    elif f.kind == "scaled":
        o(f"w.put64(DaspcScaledToWire(static_cast<double>({a}), {double_literal(f.offset)}, "
          f"{double_literal(f.factor)}, {(1 << f.bits) - 1}ull), {f.bits});")
    elif f.kind == "fixed":
        o(f"w.put(DaspcClampedSteps(static_cast<double>({a}), {double_literal(f.min)}, {double_literal(f.max)}, "
          f"{double_literal(f.scale)}, {(1 << f.bits) - 1}u), {f.bits});")
    else:
        raise AssertionError(f.kind)


def emit_ext_put(o, schema, record):
    r = record.name
    o.block(f"void putItems(DaspcBitWriter& w, const {r}&{' r' if record.fields else ''})")
    if not record.fields:
        o("(void)w;")
    for f in record.fields:
        a = f"r.{f.name}"
        guard = when_guard(f, "r.")
        if guard:
            o.block(guard)
        if f.kind == "zero":
            o(f"w.zero({f.bits});")
        elif f.kind == "align":
            o("w.align();")
        elif f.kind in ("uint", "daspcode", "inet", "cfloat", "fixed", "scaled"):
            if strict_selector(f):
                o(f"if ({invalid_selector_test(a, f.selects)})")
                o("    w.refused = true;")
            ext_put_value(o, f, a, uint_limit(schema, record, f) if f.kind == "uint" else None)
        elif f.kind == "string" and (getattr(f, "packed", False) or getattr(f, "cut", False)):
            limit = min(f.capacity - 1, (1 << f.len_bits) - 1)
            o.block("")
            if not getattr(f, "packed", False):
                o("w.align();")
            o(f"const WChar* s = {a}.chars();")
            o("u32 n = 0;")
            o(f"while (s != nullptr && n < {limit}u && s[n] != 0)")
            o("    ++n;")
            if getattr(f, "cut", False):
                o("if (s != nullptr && s[n] != 0)")
                o(f'    ZLOG(sLog, 4, u"daspc: {record.name}.{f.name} longer than %d characters: cut\\n", {limit});')
            if getattr(f, "strict", False):
                o("if (s != nullptr && s[n] != 0)")
                o("    w.refused = true;")
                o("for (u32 k = 0; k < n; ++k)")
                o("    if (s[k] > 0x7Fu)")
                o("        w.refused = true;")
            o(f"w.put(n, {f.len_bits});")
            o("for (u32 k = 0; k < n; ++k)")
            o("    w.put(s[k] & 0x7Fu, 7);")
            o("w.align();")
            o.close()
        elif f.kind == "string" and getattr(f, "strict", False):
            o(f"DaspcPutString7Strict(&w, {a}.chars(), {f.len_bits}, {f.capacity - 1}u);")
        elif f.kind == "string" and getattr(f, "ascii", False):
            o(f"DaspcPutString7Ascii(&w, {a}.chars(), {f.len_bits});")
        elif f.kind == "hook":
            o(f"{f.prefix}Put(&w, {a});")
        elif f.kind == "string":
            o(f"DaspcPutString7(&w, {a}.chars(), {f.len_bits});")
        elif f.kind == "utf8" and getattr(f, "count_bits", None):
            o.block("")
            o(f"char utf8[{f.limit + 1}];")
            o(f"const WChar* s = {a}.chars();")
            o(f"const u32 n = s != nullptr ? static_cast<u32>(WcharsToUtf8(utf8, {f.limit + 1}u, s)) : 0u;")
            o("w.align();")
            o(f"w.put(n, {f.count_bits});")
            o("w.align();")
            o("if (u8* at = w.reserve(n))")
            o("    std::memcpy(at, utf8, n);")
            o.close()
        elif f.kind == "utf8":
            o(f"DaspcPutUtf8(&w, {a}.chars(), {f.limit});")
        elif f.kind == "bytes" and getattr(f, "strict", False):
            o(f"DaspcPutBytesStrict(&w, {a}.bytes, {a}.count, {f.capacity}, {f.bits});")
        elif f.kind == "bytes":
            o(f"DaspcPutBytes(&w, {a}.bytes, {a}.count, {f.capacity}, {f.bits});")
        elif f.kind == "record":
            o(f"putItems(w, {a});")
        elif f.kind == "nested":
            o("w.align();")
            o.block("if (!w.full)")
            o(f"const unsigned n = {f.type}Marshal({a}, w.p + w.bit / 8u, w.capacity - w.bit / 8u);")
            o("if (n == 0)")
            o("    w.full = true;")
            o("w.bit += 8u * n;")
            o.close()
        else:
            count = f"r.{f.count}"
            if getattr(f, "strict", False):
                o(f"if ({count} > {f.capacity}u)")
                o("    w.refused = true;")
            o.block(f"for (u32 i = 0; i < {count} && i < {f.capacity}u; ++i)")
            if f.element == "uint":
                ext_put_value(o, Field("", "uint", bits=f.bits), f"{a}[i]")
            elif f.element == "daspcode":
                o(f"w.putCode({a}[i]);")
            elif f.element == "fixed":
                if getattr(f, "refuse_range", False):
                    e = f.elem
                    o(f"if (!DaspcFixedFits(static_cast<double>({a}[i]), {double_literal(e.min)}, "
                      f"{double_literal(e.scale)}, {(1 << e.bits) - 1}u))")
                    o("    w.refused = true;")
                ext_put_value(o, f.elem, f"{a}[i]")
            else:
                o(f"putItems(w, {a}[i]);")
            o.close()
        if guard:
            o.close()
    o.close()
    o()


def ext_get_value(o, f, a):
    if f.kind == "uint":
        fn = "get64" if f.bits > 32 else "get"
        o(f"{a} = rd.{fn}({f.bits});")
    elif f.kind == "daspcode":
        o(f"{a} = rd.getCode();")
    elif f.kind == "inet":
        o(f"{a} = DaspcInetFromWire(rd.get(32));")
    elif f.kind == "cfloat":
        o.block("")
        o("Float v;")
        o(f"v.setCustomRepresentation({f.e}, {f.b}, {f.m}, rd.get({f.bits}));")
        o(f"{a} = v.value;")
        o.close()
    elif f.kind == "fixed":
        o(f"{a} = {value_expr(f, f'rd.get({f.bits})')};")
    elif f.kind == "scaled":
        v = f"static_cast<double>(rd.get64({f.bits})) / {double_literal(f.factor)}"
        if f.offset != 0:
            v = f"{v} - {double_literal(f.offset)}"
        o(f"{a} = {v};")
    else:
        raise AssertionError(f.kind)


def emit_count_check(o, count, cap, reset):
    o.block(f"if ({count} > {cap}u)")
    o(f'ZLOG(sLog, 4, u"daspc: %d > %d\\n", static_cast<int>({count}), {cap});')
    if reset:
        o(f"{reset} = 0;")
    o("DaspcError();")
    o("return false;")
    o.close()


def emit_ext_get(o, schema, record):
    r = record.name
    o("// False when a selector or a count is invalid (logged); a short record is noted by the reader.")
    o.block(f"bool getItems(DaspcBitReader& rd, {r}&{' r' if record.fields else ''})")
    if not record.fields:
        o("(void)rd;")
    for f in record.fields:
        a = f"r.{f.name}"
        guard = when_guard(f, "r.")
        if guard:
            o.block(guard)
        if f.kind == "zero":
            o(f"rd.skip({f.bits});")
        elif f.kind == "align":
            o("rd.align();")
        elif getattr(f, "selects", None) is not None:
            whole = getattr(f, "whole", False)
            o(f"{a} = rd.getCode();" if whole else f"{a} = rd.get({f.bits});")
            if sorted(set(f.selects)) != list(range(1 << f.bits)):
                test = invalid_selector_test(f"({a} & 0xFFu)" if whole else a, f.selects)
                o.block(f"if (!rd.failed && {test})")
                o(f'ZLOG(sLog, 4, u"bad union selector: %d\\n", static_cast<int>({a}));')
                o("DaspcError();")
                o("return false;")
                o.close()
        elif f.kind in ("uint", "daspcode", "inet", "cfloat", "fixed", "scaled"):
            ext_get_value(o, f, a)
        elif f.kind == "string" and getattr(f, "packed", False):
            o.block("")
            o(f"WChar chars[{(1 << f.len_bits)}];")
            o(f"const u32 n = rd.get({f.len_bits});")
            o("for (u32 k = 0; k < n; ++k)")
            o("    chars[k] = static_cast<WChar>(rd.get(7));")
            o("rd.align();")
            o(f"{a} = StringIdToStringIdLeaky(n == 0 || rd.failed ? StringIdEmpty : "
              f"GetStringId(chars, static_cast<int>(n)));")
            o.close()
        elif f.kind == "string":
            o(f"DaspcGetString7(&rd, {f.len_bits}, &{a});")
        elif f.kind == "utf8" and getattr(f, "count_bits", None):
            o("rd.align();")
            o.block("")
            o(f"const u32 n = rd.get({f.count_bits});")
            o("rd.align();")
            o("const u8* bytes = rd.bytes(n);")
            o(f"char utf8[{(1 << f.count_bits)}];")
            o(f"WChar chars[{f.capacity}];")
            o("size_t units = 0;")
            o.block("if (!rd.failed)")
            o("std::memcpy(utf8, bytes, n);")
            o("utf8[n] = 0;")
            o(f"units = Utf8ToWchars(chars, {f.capacity}u, utf8);")
            o.close()
            o(f"{a} = StringIdToStringIdLeaky(units == 0 ? StringIdEmpty : GetStringId(chars, static_cast<int>(units)));")
            o.close()
        elif f.kind == "hook":
            code = selector_value(f, "r.") if getattr(f, "when", None) is not None else "0u"
            o(f"if (!{f.prefix}Get(&rd, &{a}, {code}))")
            o("    return false;")
        elif f.kind == "utf8":
            o(f"DaspcGetUtf8(&rd, &{a});")
            if getattr(f, "keep", False):
                o(f"if (!{a}.isNull() && std::char_traits<WChar>::length({a}.chars()) > {f.capacity - 1}u)")
                o(f"    {a} = StringIdToStringIdLeaky(GetStringId({a}.chars(), {f.capacity - 1}));")
        elif f.kind == "bytes":
            o.block(f"if (DaspcGetBytes(&rd, {a}.bytes, &{a}.count, {f.capacity}, {f.bits}) != Ok && !rd.failed)")
            o(f'ZLOG(sLog, 4, u"daspc: %d > %d\\n", static_cast<int>({a}.count), {f.capacity});')
            o(f"{a}.count = 0;")
            o("DaspcError();")
            o("return false;")
            o.close()
        elif f.kind == "record":
            o(f"if (!getItems(rd, {a}))")
            o("    return false;")
        elif f.kind == "nested":
            o("rd.align();")
            o.block("")
            o("const u32 at = rd.bit / 8u;")
            o("unsigned used = 0;")
            o(f"if (rd.failed || at > rd.length || {f.type}Demarshal(rd.p + at, rd.length - at, &{a}, &used) != Ok)")
            o("    return false;")
            o("rd.bit += 8u * used;")
            o.close()
        else:
            count = f"r.{f.count}"
            count_field = next(x for x in record.fields if x.name == f.count)
            if (1 << count_field.bits) - 1 > f.capacity:
                emit_count_check(o, count, f.capacity, count)
            o.block(f"for (u32 i = 0; i < {count}; ++i)")
            if f.element == "uint":
                ext_get_value(o, Field("", "uint", bits=f.bits), f"{a}[i]")
            elif f.element == "daspcode":
                o(f"{a}[i] = rd.getCode();")
            elif f.element == "fixed":
                ext_get_value(o, f.elem, f"{a}[i]")
            else:
                o(f"if (!getItems(rd, {a}[i]))")
                o("    return false;")
            o.close()
        if guard:
            o.close()
    o("return true;")
    o.close()
    o()


def emit_ext_marshal(o, schema, record):
    r = record.name
    o("// Refused (0, logged) when the record does not fit into bufferLength.")
    o.block(f"unsigned {r}Marshal(const {r}& r, void* buffer, unsigned bufferLength)")
    emit_strings_refusal(o, schema, r)
    if schema.limit is not None:
        o(f"if (bufferLength > {schema.limit}u)")
        o(f"    bufferLength = {schema.limit}u;")
    o("DaspcBitWriter w{static_cast<u8*>(buffer), bufferLength, 0, false, false};")
    o("putItems(w, r);")
    o("w.align();")
    if uses_strict_string(schema, record) or uses_strict_selector(schema, record):
        o.block("if (w.refused)")
        what = "text" if uses_strict_string(schema, record) else "value"
        if uses_strict_string(schema, record) and uses_strict_selector(schema, record):
            what = "text or a value"
        o(f'ZLOG(sLog, 4, u"daspc: {r} holds a {what} its field cannot carry\\n");')
        o("DaspcError();")
        o("return 0;")
        o.close()
    o.block("if (w.full)")
    o(f'ZLOG(sLog, 4, u"daspc: {r} does not fit into %d bytes\\n", static_cast<int>(bufferLength));')
    o("DaspcError();")
    o("return 0;")
    o.close()
    o("return w.bytes();")
    o.close()
    o()
    emit_marshal_array(o, r)


def uses_strict_string(schema, record):
    for f in record.fields:
        if f.kind in ("string", "bytes") and getattr(f, "strict", False):
            return True
        if f.kind == "record" or (f.kind == "array" and f.element == "record"):
            if uses_strict_string(schema, schema.records[f.type]):
                return True
    return False


def strict_selector(f):
    if f.kind == "hook" or (f.kind == "array" and (getattr(f, "strict", False) or getattr(f, "refuse_range", False))):
        return True
    return getattr(f, "selects", None) is not None and getattr(f, "strict", False)


def uses_strict_selector(schema, record):
    for f in record.fields:
        if strict_selector(f):
            return True
        if f.kind == "record" or (f.kind == "array" and f.element == "record"):
            if uses_strict_selector(schema, schema.records[f.type]):
                return True
    return False


def emit_ext_demarshal(o, schema, record):
    r = record.name
    o("// Reads only within length; the record is cleared first.")
    o.block(f"Result {r}Demarshal(const void* data, unsigned length, {r}* out, unsigned* consumed)")
    o("const u8* p = static_cast<const u8*>(data);")
    o(f"*out = {r}{{}};")
    if schema.limit is not None:
        o(f"// No writer makes a record longer than {schema.limit} bytes.")
        o(f"if (length > {schema.limit}u)")
        o(f"    length = {schema.limit}u;")
    o("DaspcBitReader rd{p, length, 0, 0, false};")
    o("const bool ok = getItems(rd, *out);")
    o("rd.align();")
    o.block("if (rd.failed)")
    o("*consumed = rd.needed;")
    emit_fail(o, "p", "rd.needed", "p + length")
    o.close()
    o("*consumed = rd.used();")
    o("return ok ? Ok : Error;")
    o.close()
    o()
    emit_demarshal_array(o, r)


# Text form.

def emit_print_items(o, schema, record):
    r = record.name
    o("template <class Out>")
    if not record.fields:
        o.block(f"void printItems(Out*, u32*, const {r}&)")
        o.close()
        o()
        return
    o.block(f"void printItems(Out* out, u32* room, const {r}& r)")
    emit_print_fields(o, schema, record, "r.")
    o.close()
    o()


def print_piece(o, fmt, *args):
    a = "".join(", " + x for x in args)
    o(f"DaspcPrint(out, room, {u_string(fmt)}{a});")


def emit_print_fields(o, schema, record, access, depth=0):
    first = True
    for f in record.fields:
        if f.kind in ("zero", "align"):
            continue
        a = access + f.name
        sep = "" if first else " "
        first = False
        if getattr(f, "when", None) is not None and f.kind == "uint" and f.bits <= 32:
            o(f"if ({when_test(f, access)})")
            o.depth += 1
            print_piece(o, f"{sep}{f.name}=%d", f"static_cast<int>({a})")
            o.depth -= 1
        elif getattr(f, "when", None) is not None:
            o.block(f"if ({when_test(f, access)})")
            emit_print_field(o, schema, f, a, access, sep, depth)
            o.close()
        else:
            emit_print_field(o, schema, f, a, access, sep, depth)


def emit_print_field(o, schema, f, a, access, sep, depth):
    # Loops of arrays inside array elements get their own index (the outermost keeps "i").
    i = "i" if depth == 0 else f"i{depth}"
    if f.kind == "uint" and f.bits > 32:
        print_piece(o, f"{sep}{f.name}=%lld", f"static_cast<long long>({a})")
    elif f.kind == "daspcode":
        print_piece(o, f"{sep}{f.name}=%u", f"static_cast<u32>({a})")
    elif f.kind == "inet":
        print_piece(o, f"{sep}{f.name}=%d.%d.%d.%d",
                    *[f"static_cast<int>(reinterpret_cast<const u8*>(&{a})[{i}])" for i in range(4)])
    elif f.kind == "cfloat":
        print_piece(o, f"{sep}{f.name}=%0.16le", f"static_cast<double>({a})")
    elif f.kind == "utf8":
        print_piece(o, f'{sep}{f.name}="%\'s"', f'{a}.isNull() ? u"" : {a}.chars()')
    elif f.kind == "bytes":
        o(f"DaspcPrintBytes(out, room, {u_string(sep + f.name)}, {a}.bytes, {a}.count, {f.capacity}u);")
    elif f.kind == "array" and f.element == "daspcode":
        print_piece(o, f"{sep}{f.name}=[")
        o.block(f"for (u32 {i} = 0; {i} < {access}{f.count} && {i} < {f.capacity}u; ++{i})")
        o(f"if ({i} != 0)")
        o.depth += 1
        print_piece(o, ", ")
        o.depth -= 1
        print_piece(o, "=%u", f"static_cast<u32>({a}[{i}])")
        o.close()
        print_piece(o, "]")
    elif f.kind == "uint":
        print_piece(o, f"{sep}{f.name}=%d", f"static_cast<int>({a})")
    elif f.kind in ("fixed", "scaled"):
        print_piece(o, f"{sep}{f.name}=%0.16le", f"static_cast<double>({a})")
    elif f.kind == "string":
        print_piece(o, f'{sep}{f.name}="%\'s"', f'{a}.isNull() ? u"" : {a}.chars()')
    elif f.kind == "nested":
        o.block("")
        o("std::vector<char> text(8192);")
        o(f"{f.type}PrettyPrintToBuffer(text.data(), static_cast<unsigned>(text.size()), &{a});")
        o("const std::u16string wide(text.data(), text.data() + std::strlen(text.data()));")
        print_piece(o, f" {f.name}={{%s}}", "wide.c_str()")
        o.close()
    elif f.kind == "record" and getattr(f, "whole", False):
        print_piece(o, f" {f.name}={{{f.type}={{")
        emit_print_fields(o, schema, schema.records[f.type], a + ".", depth)
        print_piece(o, "}\n}")
    elif f.kind == "record":
        print_piece(o, f" {f.name}={{")
        emit_print_fields(o, schema, schema.records[f.type], a + ".", depth)
        print_piece(o, "}")
    elif f.kind == "hook":
        print_piece(o, f"{sep}{f.name}={{")
        o(f"{f.prefix}Print(out, room, {a});")
        print_piece(o, "}")
    else:
        print_piece(o, f"{sep}{f.name}=[")
        c = f"{access}{f.count}"
        o.block(f"for (u32 {i} = 0; {i} < {c} && {i} < {f.capacity}u; ++{i})")
        o(f"if ({i} != 0)")
        o.depth += 1
        print_piece(o, ", ")
        o.depth -= 1
        if f.element == "uint":
            print_piece(o, f"{getattr(f, 'entry', '')}=%d", f"static_cast<int>({a}[{i}])")
        elif f.element == "fixed":
            print_piece(o, "=%0.16le", f"static_cast<double>({a}[{i}])")
        else:
            emit_print_fields(o, schema, schema.records[f.type], f"{a}[{i}].", depth + 1)
        o.close()
        print_piece(o, "]")


def emit_print_to_buffer(o, record):
    r = record.name
    o.block(f"int {r}PrettyPrintToBuffer(char* buffer, unsigned length, const {r}* record)")
    o("DaspcTextBuffer out{buffer, length, 0};")
    o("u32 room = length;")
    o(f'DaspcPrint(&out, &room, u"{r}={{");')
    o("printItems(&out, &room, *record);")
    o('DaspcPrint(&out, &room, u"}");' if record.noline else 'DaspcPrint(&out, &room, u"}\\n");')
    o("if (length == 0)")
    o("    return 0;")
    o.block("if (out.used >= length)")
    o("buffer[length - 1] = 0;")
    o("return static_cast<int>(length - 1);")
    o.close()
    o("buffer[out.used] = 0;")
    o("return static_cast<int>(out.used);")
    o.close()
    o()


def emit_parse_items(o, schema, record):
    r = record.name
    o("// One pass loop over the items of a record: each field tried once per pass, unknown items")
    o("// skipped. False when an array or an embedded record is malformed.")
    o.block(f"bool parseItems(const char* t, u32 len, {r}*{'' if not record.fields else ' r'}, u32* at)")
    o("u32 pos = *at;")
    o.block("for (;;)")
    o("bool productive = false;")
    o("u32 n = 0;")
    for f in record.fields:
        if f.kind in ("zero", "align"):
            continue
        a = f"r->{f.name}"
        lit = c_string(f.name + "=")
        if emit_parse_ext_field(o, f, a, lit):
            continue
        if f.kind == "uint":
            o.block("")
            o("u32 v = 0;")
            o.block(f"if ((n = DaspcParseUint32(t + pos, len - pos, {lit}, &v)) != 0)")
            mask = mask_for_text(f.bits)
            o(f"{a} = v{' & ' + mask if mask else ''};")
            o("pos += n;")
            o("productive = true;")
            o.close()
            o.close()
        elif f.kind == "fixed":
            fn = "DaspcParseFloat" if f.member == "float" else "DaspcParseDouble"
            o.block(f"if ((n = {fn}(t + pos, len - pos, {lit}, &{a})) != 0)")
            o("pos += n;")
            o("productive = true;")
            o.close()
        elif f.kind == "string":
            o.block("")
            o("StringId s;")
            o.block(f"if ((n = DaspcParseUnicode(t + pos, len - pos, {lit}, &s, {f.capacity})) != 0)")
            o(f"{a} = StringIdToStringIdLeaky(s);")
            o("pos += n;")
            o("productive = true;")
            o.close()
            o.close()
        elif f.kind == "hook":
            o.block(f"if ((n = DaspcParseNull(t + pos, len - pos, {c_string(f.name + '={')})) != 0)")
            o("u32 inner = pos + n;")
            o(f"if ((n = {f.prefix}Parse(t + inner, len - inner, &{a})) == 0)")
            o("    return false;")
            o("inner += n;")
            o('if ((n = DaspcParseNull(t + inner, len - inner, "}")) == 0)')
            o("    return false;")
            o("pos = inner + n;")
            o("productive = true;")
            o.close()
        elif f.kind == "record":
            o.block(f"if ((n = DaspcParseNull(t + pos, len - pos, {c_string(f.name + '={')})) != 0)")
            o("u32 inner = pos + n;")
            if getattr(f, "whole", False):
                # A whole record: its own name before its items.
                o(f"if ((n = DaspcParseNull(t + inner, len - inner, {c_string(f.type + '={')})) == 0)")
                o("    return false;")
                o("inner += n;")
            o(f"if (!parseItems(t, len, &{a}, &inner))")
            o("    return false;")
            o("const u32 g = DaspcGobbleDasp(t + pos, len - pos);")
            o("if (g == 0)")
            o("    return false;")
            o("pos += g;")
            o("productive = true;")
            o.close()
        else:
            o.block(f"if ((n = DaspcParseNull(t + pos, len - pos, {c_string(f.name + '=[')})) != 0)")
            o("u32 q = pos + n;")
            o(f"const u32 count = r->{f.count};")
            o(f"if (count > {f.capacity}u)")
            o("    return false;")
            o("// Elements before their count was read: the array is passed over.")
            o("u32 skip = 0;")
            o.block('if (count == 0 && DaspcParseNull(t + q, len - q, "]") == 0 && '
                    '(skip = DaspcSkipItem(t + pos, len - pos)) != 0)')
            o("pos += skip;")
            o("productive = true;")
            o("continue;")
            o.close()
            o.block("for (u32 i = 0; i < count; ++i)")
            o.block("if (i != 0)")
            o('if ((n = DaspcParseNull(t + q, len - q, ",")) == 0)')
            o("    return false;")
            o("q += n;")
            o.close()
            if f.element == "uint":
                o("u32 v = 0;")
                o(f"if ((n = DaspcParseUint32(t + q, len - q, {c_string(getattr(f, 'entry', '') + '=')}, &v)) == 0)")
                o("    return false;")
                mask = mask_for_text(f.bits)
                o(f"{a}[i] = v{' & ' + mask if mask else ''};")
                o("q += n;")
            elif f.element == "fixed":
                fn = "DaspcParseFloat" if f.elem.member == "float" else "DaspcParseDouble"
                o(f'if ((n = {fn}(t + q, len - q, "=", &{a}[i])) == 0)')
                o("    return false;")
                o("q += n;")
            elif f.element == "daspcode":
                o(f'if ((n = DaspcParseUint32(t + q, len - q, "=", &{a}[i])) == 0)')
                o("    return false;")
                o("q += n;")
            else:
                o(f"if (!parseItems(t, len, &{a}[i], &q))")
                o("    return false;")
            o.close()
            o('if ((n = DaspcParseNull(t + q, len - q, "]")) == 0)')
            o("    return false;")
            o("pos = q + n;")
            o("productive = true;")
            o.close()
    o.block("if (!productive && (n = DaspcSkipItem(t + pos, len - pos)) != 0)")
    o("pos += n;")
    o("productive = true;")
    o.close()
    o("if (!productive || pos >= len || t[pos] == ',' || t[pos] == ']' || t[pos] == '}')")
    o("    break;")
    o.close()
    o("*at = pos;")
    o("return true;")
    o.close()
    o()


def emit_parse_ext_field(o, f, a, lit):
    """Parsing of the bit-stream kinds; False for the classic ones."""
    def accept(call):
        o.block(f"if ((n = {call}) != 0)")
        o("pos += n;")
        o("productive = true;")
        o.close()
    if f.kind == "uint" and f.bits > 32:
        o.block("")
        o("u64 v = 0;")
        o.block(f"if ((n = DaspcParseUint64(t + pos, len - pos, {lit}, &v)) != 0)")
        o(f"{a} = v;")
        o("pos += n;")
        o("productive = true;")
        o.close()
        o.close()
    elif f.kind == "daspcode":
        accept(f"DaspcParseUint32(t + pos, len - pos, {lit}, &{a})")
    elif f.kind == "nested":
        o.block(f"if ((n = DaspcParseNull(t + pos, len - pos, {c_string(f.name + '={')})) != 0)")
        o("u32 q = pos + n;")
        o(f"if ((n = {f.type}PrettyParse(t + q, len - q, &{a})) == 0)")
        o("    return false;")
        o("q += n;")
        o('if ((n = DaspcParseNull(t + q, len - q, "}")) == 0)')
        o("    return false;")
        o("pos = q + n;")
        o("productive = true;")
        o.close()
    elif f.kind == "inet":
        accept(f"DaspcParseInetAddr(t + pos, len - pos, {lit}, &{a})")
    elif f.kind in ("cfloat", "scaled"):
        accept(f"DaspcParseDouble(t + pos, len - pos, {lit}, &{a})")
    elif f.kind == "utf8":
        o.block("")
        o("StringId s;")
        o.block(f"if ((n = DaspcParseUnicode(t + pos, len - pos, {lit}, &s, {f.capacity})) != 0)")
        o(f"{a} = StringIdToStringIdLeaky(s);")
        o("pos += n;")
        o("productive = true;")
        o.close()
        if getattr(f, "strict_parse", False):
            o(f"else if (DaspcParseNull(t + pos, len - pos, {lit}) != 0)")
            o("    return false;")
        o.close()
    elif f.kind == "bytes":
        o.block(f"if (DaspcParseNull(t + pos, len - pos, {c_string(f.name + '={')}) != 0)")
        o(f"if ((n = DaspcParseBytes(t + pos, len - pos, {c_string(f.name + '={')}, {a}.bytes, &{a}.count, "
          f"{f.capacity})) == 0)")
        o("    return false;")
        o("pos += n;")
        o("productive = true;")
        o.close()
    else:
        return False
    return True


def emit_pretty_parse(o, record):
    r = record.name
    o.block(f"unsigned {r}PrettyParse(const char* text, unsigned length, {r}* out)")
    o(f"*out = {r}{{}};")
    if record.anyname:
        o('u32 pos = DaspcParseSkipUntil(text, length, "={");')
    else:
        o(f"u32 pos = DaspcParseNull(text, length, {c_string(r + '={')});")
    o("if (pos == 0)")
    o("    return 0;")
    o("if (!parseItems(text, length, out, &pos))")
    o("    return 0;")
    o('const u32 n = DaspcParseNull(text + pos, length - pos, "}");')
    o("if (n != 0)")
    o("    return pos + n;")
    o("return DaspcGobbleDasp(text, length);")
    o.close()
    o()


def emit_tbuf_forms(o, schema, record):
    r = record.name
    if "Marshal" not in schema.omit:
        o.block(f"PoTbuf* {r}Marshal(const {r}& record)")
        # The block pools serve blocks up to 16,384 bytes; larger ones come from the heap.
        alloc = "NewTbufBlock" if schema.block_capacity <= 16384 else "NewTbufBlockAnySize"
        o(f"PiTbufBlock* block = {alloc}(BlockCapacity, __FILE__, __LINE__);")
        o(f"const unsigned n = {r}Marshal(record, block->rwData(), block->maxLength());")
        # 0 bytes: the record did not fit; a fieldless record packs into one empty block.
        if record.fields:
            o.block("if (n == 0)")
            o("block->release(__FILE__, __LINE__);")
            o("return nullptr;")
            o.close()
        o("block->setLength(n);")
        o("PoTbuf* tbuf = DebuggingNewTbuf(__FILE__, __LINE__);")
        o("tbuf->addTail(block);")
        o("return tbuf;")
        o.close()
        o()
    if "Demarshal" not in schema.omit:
        for kind, total, fetch in (
                ("PoTbuf* tbuf", "tbuf->length()", "tbuf->getData(offset, scratch, length)"),
                ("PoTbufChain* chain", "chain->chainLength()",
                 "static_cast<const u8*>(chain->getChainData(offset, scratch, length))")):
            name = kind.split()[1]
            o.block(f"Result {r}Demarshal({kind}, unsigned offset, unsigned length, {r}* out, unsigned* consumed)")
            o("u8 scratch[ScratchSize];")
            o(f"const u32 held = {name} ? {total} : 0;")
            o("length = offset < held ? (length < held - offset ? length : held - offset) : 0;")
            o("if (length > ScratchSize)")
            o("    length = ScratchSize;")
            o(f"const u8* data = length ? {fetch} : scratch;")
            o(f"return {r}Demarshal(data ? data : scratch, data ? length : 0, out, consumed);")
            o.close()
            o()
        o.block(f"Result {r}Demarshal(PoTbuf* tbuf, unsigned offset, unsigned elementLength, {r}* out, "
                "unsigned count, unsigned* consumed)")
        o("*consumed = 0;")
        o("const unsigned held = tbuf ? tbuf->length() : 0;")
        o("unsigned total = 0;")
        o.block("for (unsigned i = 0; i < count; ++i)")
        o.block("if (static_cast<u64>(offset) + total >= held)")
        o('ZLOG(sLog, 4, u"daspc: %d + %d >= %d\\n", static_cast<int>(offset), static_cast<int>(total), '
          "static_cast<int>(held));")
        o("DaspcError();")
        o("return Error;")
        o.close()
        o("unsigned n = 0;")
        o(f"const Result result = {r}Demarshal(tbuf, offset + total, elementLength, &out[i], &n);")
        o("if (result != Ok)")
        o("    return result;")
        o("total += n;")
        o.close()
        o("*consumed = total;")
        o("return Ok;")
        o.close()
        o()
    if "PrettyPrintToBuffer" not in schema.omit:
        o.block(f"int {r}PrettyPrint(PoPrintableTbufChain* chain, unsigned room, const {r}* record)")
        o("u32 left = room;")
        o(f'DaspcPrint(chain, &left, u"{r}={{");')
        o("printItems(chain, &left, *record);")
        o('DaspcPrint(chain, &left, u"}");' if record.noline else 'DaspcPrint(chain, &left, u"}\\n");')
        o("return static_cast<int>(room - left);")
        o.close()
        o()
        if "Demarshal" not in schema.omit:
            o.block(f"int {r}PrettyPrintTbuf(char* buffer, unsigned length, PoTbuf* tbuf)")
            o(f"{r} record{{}};")
            o("unsigned consumed = 0;")
            o(f"{r}Demarshal(tbuf, 0, tbuf ? tbuf->length() : 0, &record, &consumed);")
            o(f"return {r}PrettyPrintToBuffer(buffer, length, &record);")
            o.close()
            o()
            o.block(f"int {r}PrettyPrintTbuf(char* buffer, unsigned length, PoTbuf* tbuf, unsigned offset, "
                    "unsigned* consumed)")
            o(f"{r} record{{}};")
            o("const unsigned held = tbuf ? tbuf->length() : 0;")
            o(f"{r}Demarshal(tbuf, offset, offset < held ? held - offset : 0, &record, consumed);")
            o(f"return {r}PrettyPrintToBuffer(buffer, length, &record);")
            o.close()
            o()


def emit_sink_forms(o, schema, record):
    r = record.name
    if "Marshal" not in schema.omit:
        o("// A buffer the sink refuses (or that has no sink) is deleted.")
        o.block(f"void {r}MarshalToSink(const {r}& record, PiTbufSink* sink)")
        o(f"PoTbuf* tbuf = {r}Marshal(record);")
        o("if (tbuf && (!sink || !sink->doTbuf(tbuf)))")
        o("    tbuf->deleteMe(__FILE__, __LINE__);")
        o.close()
        o()
    if "Demarshal" not in schema.omit:
        o.block(f"Result {r}DemarshalToSink(PoTbuf* tbuf, unsigned offset, unsigned length, "
                f"PiDaspRecordSink<{r}>* sink)")
        o(f"{r} record{{}};")
        o("unsigned consumed = 0;")
        o(f"const Result result = {r}Demarshal(tbuf, offset, length, &record, &consumed);")
        o("if (result != Ok)")
        o("    return result;")
        o("return sink ? sink->doDaspRecord(&record) : Error;")
        o.close()
        o()
    if has_dasp_pretty_parse(schema):
        o("// The text is logged within its length (it need not be terminated).")
        o.block(f"unsigned {r}::daspPrettyParse(PoTbuf** out, const char* text, unsigned length)")
        o(f"{r} record;")
        o(f"const unsigned n = {r}PrettyParse(text, length, &record);")
        o(f"PoTbuf* tbuf = n != 0 ? {r}Marshal(record) : nullptr;")
        o.block("if (!tbuf)")
        o(f'ZLOG(sLog, 4, u"{r}::daspPrettyParse: cannot parse my state: %.*a\\n", static_cast<int>(length), text);')
        o("return 0;")
        o.close()
        o("*out = tbuf;")
        o("return n;")
        o.close()
        o()


def has_dasp_pretty_parse(schema):
    return "PrettyParse" not in schema.omit and "Marshal" not in schema.omit


def emit_edprop_functions(o, name, t):
    if t["kind"] == "integer":
        o.block(f"void Init{name}EdpropTypeDesc(EdpropTypeDesc* desc)")
        o("desc->type = EdpropTypeIntegerRange;")
        o(f"desc->integerRange.minimum = {t['min']};")
        o(f"desc->integerRange.maximum = {t['max']};")
        o("desc->integerRange.step = 1;")
        o("desc->integerRange.reserved[0] = 0;")
        o("desc->integerRange.reserved[1] = 0;")
        o.close()
        o()
        o("// The value's integer within the range, bounds included.")
        o.block(f"bool {t['check']}(const EdpropValue& value)")
        o(f"return value.integerRange >= {t['min']} && value.integerRange <= {t['max']};")
        o.close()
        o()
    elif t["kind"] == "real":
        lo, hi, step = t["desc"]
        o.block(f"void Init{name}EdpropTypeDesc(EdpropTypeDesc* desc)")
        o("desc->type = EdpropTypeFloatRange;")
        o(f"desc->floatRange.minimum = static_cast<float>({double_literal(lo)});")
        o(f"desc->floatRange.maximum = static_cast<float>({double_literal(hi)});")
        o(f"desc->floatRange.step = static_cast<float>({double_literal(step)});")
        o("desc->floatRange.reserved[0] = 0;")
        o("desc->floatRange.reserved[1] = 0;")
        o.close()
        o()
        o("// The value's float within the range, bounds included; NaN fails.")
        o.block(f"bool {t['check']}(const EdpropValue& value)")
        o("const double v = value.floatRange;")
        o(f"return v >= {double_literal(lo)} && v <= {double_literal(hi)};")
        o.close()
        o()
        o.block(f"double Round{name}(double value)")
        o(f"return DaspQuantizeDouble(value, {double_literal(t['min'])}, {double_literal(t['max'])}, {t['bits']});")
        o.close()
        o()
    else:
        o.block(f"void Init{name}EdpropTypeDesc(EdpropTypeDesc* desc)")
        o("desc->type = EdpropTypeFilename;")
        o("desc->filename.maxLength = EdpropFilenameMaxLength;")
        o(f"desc->filename.directoryVariable = StringIdToStringIdLeaky(GetStringId({u_string(t['directory'])}));")
        o("desc->filename.reserved0 = 0;")
        o(f"desc->filename.patternVariable = StringIdToStringIdLeaky(GetStringId({u_string(t['pattern'])}));")
        o("desc->filename.reserved1 = 0;")
        o.close()
        o()
        o("// A name shorter than the longest file name (a null name is empty).")
        o.block(f"bool {t['check']}(const EdpropValue& value)")
        o("const WChar* chars = value.filename.chars();")
        o("u32 n = 0;")
        o("while (chars && n < EdpropFilenameMaxLength && chars[n])")
        o("    ++n;")
        o("return n < EdpropFilenameMaxLength;")
        o.close()
        o()


# Files.

def member_decl(schema, f):
    if f.kind in ("zero", "align"):
        return None
    if f.kind == "uint":
        return f"{'u64' if f.bits > 32 else 'u32'} {f.name};"
    if f.kind in ("daspcode", "inet"):
        return f"u32 {f.name};"
    if f.kind == "nested":
        return f"{f.type} {f.name};"
    if f.kind in ("cfloat", "scaled"):
        return f"double {f.name};"
    if f.kind == "utf8":
        return f"StringIdLeaky {f.name};"
    if f.kind == "bytes":
        return f"DaspcBytes<{f.capacity}> {f.name};"
    if f.kind == "fixed":
        return f"{f.member} {f.name};"
    if f.kind == "string":
        return f"StringIdLeaky {f.name};"
    if f.kind in ("record", "hook"):
        return f"{f.type} {f.name};"
    if f.element == "fixed":
        return f"{f.elem.member} {f.name}[{f.capacity}];"
    elem = "u32" if f.element in ("uint", "daspcode") else f.type
    return f"{elem} {f.name}[{f.capacity}];"


def table_members(record):
    """The members of a union record a table keeps: the fields chosen by its selector."""
    sel = union_selector(record)
    return [f for f in record.fields
            if getattr(f, "when", None) is not None and f.selector == sel.name and f.kind != "zero"]


def cap(name):
    return name[0].upper() + name[1:]


def member_type(f):
    if f.kind == "uint":
        return "u64" if f.bits > 32 else "u32"
    if hasattr(f, "type"):
        return f.type
    return member_decl(None, f).rsplit(" ", 1)[0]


def kept_members(t, record):
    """The members a table keeps: its record's members but those it skips."""
    return [f for f in table_members(record) if f.name not in t.skip]


def table_names(t):
    """The spellings of a table's may-send operations and to-send flags."""
    if t.free:
        return dict(may="mayMarshal", send="SendPending", anySend="anySendPending")
    return dict(may="maySend", send="ToSend", anySend="anyToSend")


def emit_table_decl(o, schema, t):
    r = schema.records[t.record]
    user = f"{t.name}User"
    nm = table_names(t)
    if t.free:
        o(f"// What a {t.name}'s owner sends its state with: prompted when an arm changes while operating.")
        o(f"class {t.name}StateSender")
        o("{")
        o("public:")
        o("    virtual void prompt() = 0;")
        o()
        o("protected:")
        o(f"    ~{t.name}StateSender() = default;")
        o("};")
        o()
    o(f"// The owner of a {t.name}: told of changed members, asked whether a member may be sent now.")
    o(f"class {user}")
    o("{")
    o("public:")
    for f in kept_members(t, r):
        n = cap(f.name)
        if getattr(f, "when_last", None) is not None:
            o(f"    virtual void {f.name}Changed(u32 index) = 0;")
            o(f"    virtual bool {nm['may']}{n}(u32 index) = 0;")
        elif f.name not in t.nochange:
            o(f"    virtual void {f.name}Changed() = 0;")
            o(f"    virtual bool {nm['may']}{n}() = 0;")
    o("    // The owner's run mode (3: operating).")
    o("    virtual u32 runMode() = 0;")
    if t.free:
        o("    // The owner's state sender, prompted after a change while operating.")
        o(f"    virtual {t.name}StateSender* stateSender() = 0;")
    else:
        o("    // Asks the owner's entry in the object host for an update.")
        o("    virtual void updateHostEntry() = 0;")
    o()
    o("protected:")
    o(f"    ~{user}() = default;")
    o("};")
    o()
    o(f"// The latest value of each member of {t.record} with its present, changed and to-send flags.")
    o(f"struct {t.name}")
    o("{")
    o("    u8 anyChanged;")
    o(f"    u8 {nm['anySend']};")
    if t.free:
        # The flags together ahead of the values, so that the passes read a few cache lines.
        for flag in ("Changed", nm["send"], "Present"):
            for f in kept_members(t, r):
                last = getattr(f, "when_last", None)
                if flag == "Changed" and f.name in t.nochange:
                    continue
                o(f"    u8 {f.name}{flag}[{last - f.when + 1}];" if last is not None else f"    u8 {f.name}{flag};")
        for f in kept_members(t, r):
            last = getattr(f, "when_last", None)
            ty = member_type(f)
            o(f"    {ty} {f.name}[{last - f.when + 1}];" if last is not None else f"    {ty} {f.name};")
    for f in (kept_members(t, r) if not t.free else []):
        last = getattr(f, "when_last", None)
        ty = member_type(f)
        if last is not None:
            k = last - f.when + 1
            o(f"    {ty} {f.name}[{k}];")
            for flag in ("Present", "Changed", nm["send"]):
                o(f"    u8 {f.name}{flag}[{k}];")
        else:
            o(f"    {ty} {f.name};")
            o(f"    u8 {f.name}Present;")
            if f.name not in t.nochange:
                o(f"    u8 {f.name}Changed;")
            o(f"    u8 {f.name}{nm['send']};")
    o()
    o("    // Sets the whole table to zero.")
    o("    void clear();")
    o("    // Takes a received record's member into its slot (present and changed).")
    o(f"    void store(const {t.record}& record);")
    o("    // Tells the user of every changed member.")
    o(f"    void notify({user}* user);")
    o("    // Sends every member posted to be sent that the user lets go, with the code base added.")
    o(f"    void flush(PiTbufSink* sink, {user}* user, u32 codeBase);")
    o("    // After the owner wrote a slot: present and to be sent as flag says, the owner told.")
    for f in kept_members(t, r):
        if getattr(f, "when_last", None) is not None:
            o(f"    void post{cap(f.name)}({user}* user, u32 index, u8 flag);")
        else:
            o(f"    void post{cap(f.name)}({user}* user, u8 flag);")
    o("};")
    o()
    if t.free:
        n = t.name
        o(f"// The table's operations as free functions.")
        o(f"inline void {n}Clear({n}* table) {{ table->clear(); }}")
        o(f"inline void {n}Apply({n}* table, const {t.record}& record) {{ table->store(record); }}")
        o(f"inline void {n}Notify({n}* table, {user}* user) {{ table->notify(user); }}")
        o(f"inline void {n}Flush({n}* table, PiTbufSink* sink, {user}* user, u32 codeBase)")
        o("{")
        o("    table->flush(sink, user, codeBase);")
        o("}")
        for f in kept_members(t, r):
            c = cap(f.name)
            if getattr(f, "when_last", None) is not None:
                o(f"inline void {n}Set{c}(u32 index, {n}* table, {user}* user, u8 flag)")
                o("{")
                o(f"    table->post{c}(user, index, flag);")
                o("}")
            else:
                o(f"inline void {n}Set{c}({n}* table, {user}* user, u8 flag) {{ table->post{c}(user, flag); }}")
        o()


def emit_free_notify(o, t, members):
    """A free table's notify pass: a run of single flags is tested as one, an array of flags a word at
    a time, in table order."""
    run = []

    def flush_run():
        if not run:
            return
        o(f"    if ({' | '.join(f'{f.name}Changed' for f in run)}) {{")
        for f in run:
            o(f"        if ({f.name}Changed) {{")
            o(f"            {f.name}Changed = 0;")
            o(f"            user->{f.name}Changed();")
            o("        }")
        o("    }")
        run.clear()

    for f in members:
        last = getattr(f, "when_last", None)
        if last is None:
            if f.name not in t.nochange:
                run.append(f)
            continue
        flush_run()
        k = last - f.when + 1
        o(f"    for (u32 w = 0; w < {k}u; w += 8) {{")
        o("        u64 word = 0;")
        o(f"        std::memcpy(&word, &{f.name}Changed[w], {k}u - w < 8u ? {k}u - w : 8u);")
        o("        if (!word)")
        o("            continue;")
        o(f"        for (u32 i = w; i < w + 8u && i < {k}u; ++i) {{")
        o(f"            if ({f.name}Changed[i]) {{")
        o(f"                {f.name}Changed[i] = 0;")
        o(f"                user->{f.name}Changed(i);")
        o("            }")
        o("        }")
        o("    }")
    flush_run()


def emit_table_functions(o, schema, t):
    r = schema.records[t.record]
    user = f"{t.name}User"
    members = kept_members(t, r)
    sel = union_selector(r).name
    nm = table_names(t)
    o(f"void {t.name}::clear()")
    o("{")
    o(f"    *this = {t.name}{{}};")
    o("}")
    o()
    o(f"void {t.name}::store(const {t.record}& record)")
    o("{")
    o("    anyChanged = 1;")
    first = True
    for f in members:
        last = getattr(f, "when_last", None)
        kw = "if" if first else "} else if"
        first = False
        if last is not None:
            o(f"    {kw} (record.{sel} >= {f.when}u && record.{sel} <= {last}u) {{")
            o(f"        const u32 i = record.{sel} - {f.when}u;")
            o(f"        {f.name}[i] = record.{f.name};")
            o(f"        {f.name}Present[i] = 1;")
            o(f"        {f.name}Changed[i] = 1;")
        else:
            o(f"    {kw} (record.{sel} == {f.when}u) {{")
            o(f"        {f.name} = record.{f.name};")
            o(f"        {f.name}Present = 1;")
            if f.name not in t.nochange:
                o(f"        {f.name}Changed = 1;")
    o("    }")
    o("}")
    o()
    o(f"void {t.name}::notify({user}* user)")
    o("{")
    o("    if (!anyChanged)")
    o("        return;")
    if t.free:
        emit_free_notify(o, t, members)
    for f in (members if not t.free else []):
        last = getattr(f, "when_last", None)
        if last is not None:
            o(f"    for (u32 i = 0; i < {last - f.when + 1}u; ++i) {{")
            o(f"        if ({f.name}Changed[i]) {{")
            o(f"            {f.name}Changed[i] = 0;")
            o(f"            user->{f.name}Changed(i);")
            o("        }")
            o("    }")
        elif f.name not in t.nochange:
            o(f"    if ({f.name}Changed) {{")
            o(f"        {f.name}Changed = 0;")
            o(f"        user->{f.name}Changed();")
            o("    }")
    o("    anyChanged = 0;")
    o("}")
    o()
    o(f"void {t.name}::flush(PiTbufSink* sink, {user}* user, u32 codeBase)")
    o("{")
    o(f"    if (!{nm['anySend']})")
    o("        return;")
    o(f"    {t.record} record{{}};")
    o("    bool deferred = false;")
    for f in members:
        last = getattr(f, "when_last", None)
        if last is not None:
            o(f"    for (u32 i = 0; i < {last - f.when + 1}u; ++i) {{")
            o(f"        if (!{f.name}{nm['send']}[i])")
            o("            continue;")
            o(f"        if (!user->{nm['may']}{cap(f.name)}(i)) {{")
            o("            deferred = true;")
            o("            continue;")
            o("        }")
            o(f"        record.{sel} = codeBase + {f.when}u + i;")
            o(f"        record.{f.name} = {f.name}[i];")
            o(f"        {t.record}MarshalToSink(record, sink);")
            o(f"        {f.name}{nm['send']}[i] = 0;")
            o("    }")
        else:
            o(f"    if ({f.name}{nm['send']}) {{")
            if f.name in t.nochange:
                o("        {")
            else:
                o(f"        if (!user->{nm['may']}{cap(f.name)}()) {{")
                o("            deferred = true;")
                o("        } else {")
            o(f"            record.{sel} = codeBase + {f.when}u;")
            o(f"            record.{f.name} = {f.name};")
            o(f"            {t.record}MarshalToSink(record, sink);")
            o(f"            {f.name}{nm['send']} = 0;")
            o("        }")
            o("    }")
    o("    if (!deferred)")
    o(f"        {nm['anySend']} = 0;")
    o("}")
    o()
    for f in members:
        last = getattr(f, "when_last", None)
        ranged = last is not None
        idx = "[index]" if ranged else ""
        args = f"{user}* user, u32 index, u8 flag" if ranged else f"{user}* user, u8 flag"
        o(f"void {t.name}::post{cap(f.name)}({args})")
        o("{")
        if ranged:
            o(f"    if (index >= {last - f.when + 1}u)")
            o("        return;")
        if f.name in t.quiet:
            o(f"    {f.name}Present{idx} = flag;")
            if not ranged:
                o("    (void)user;")
            o("}")
            o()
            continue
        if f.name not in t.nosend:
            o(f"    {f.name}{nm['send']}{idx} = flag;")
        o(f"    {f.name}Present{idx} = flag;")
        if f.name not in t.nosend:
            o(f"    {nm['anySend']} = 1;")
        o("    if (user->runMode() == 3u) {")
        if f.name not in t.nochange:
            o(f"        user->{f.name}Changed({'index' if ranged else ''});")
        o("        user->stateSender()->prompt();" if t.free else "        user->updateHostEntry();")
        o("    } else {")
        o("        anyChanged = 1;")
        if f.name not in t.nochange:
            o(f"        {f.name}Changed{idx} = 1;")
        o("    }")
        o("}")
        o()


def generate_header(schema):
    o = Out()
    o(f"// Generated by tools/dasp_records.py from {schema.name}.dasp. Do not edit.")
    o("#pragma once")
    o()
    for inc in schema.includes:
        o(f'#include "{inc}"')
    if any(f.kind == "bytes" for r in schema.order for f in r.fields):
        o('#include "Daspc/Daspc.h"')
    o('#include "Daspc/PiDaspRecordSink.h"')
    o('#include "ZamtaCore/RunMode.h"')
    o('#include "ZamtaCore/StringId.h"')
    o('#include "ZamtaBase/ZamtaBase.h"')
    o()
    o("class PiTbufSink;")
    o("class PoPrintableTbufChain;")
    o("class PoTbuf;")
    o("class PoTbufChain;")
    if schema.types or schema.edprops:
        o("struct EdpropTypeDesc;")
        o("struct EdpropValue;")
    o()
    api = schema.api + " " if schema.api else ""
    for rec in schema.order:
        if not rec.extern:
            o(f"struct {rec.name}")
            o("{")
            for f in rec.fields:
                decl = member_decl(schema, f)
                if decl:
                    o(f"    {decl}")
            if has_dasp_pretty_parse(schema) and not rec.part:
                o()
                o("    // Parses the text form into a new marshalled buffer in *out: the characters consumed, or 0")
                o("    // (logged; *out untouched).")
                o(f"    {api}static unsigned daspPrettyParse(PoTbuf** out, const char* text, unsigned length);")
            o("};")
            o()
    for rec in schema.order:
        if rec.part:
            continue
        r = rec.name
        size = fixed_size_bits(schema, rec)
        if size is not None:
            o(f"constexpr unsigned {r}WireSize = {byte_count(size)};")
        if "Marshal" not in schema.omit:
            o(f"// Bytes written; 0 when the record does not fit into bufferLength.")
            o(f"{api}unsigned {r}Marshal(const {r}& record, void* buffer, unsigned bufferLength);")
            o(f"// Total bytes; 0 when the records do not fit into bufferLength.")
            o(f"{api}unsigned {r}Marshal(const {r}* records, unsigned count, void* buffer, unsigned bufferLength);")
        if "Demarshal" not in schema.omit:
            o(f"{api}Result {r}Demarshal(const void* data, unsigned length, {r}* out, unsigned* consumed);")
            o(f"{api}Result {r}Demarshal(const void* data, unsigned length, {r}* out, unsigned elementLength,")
            o(f"    unsigned count, unsigned* consumed);")
        if "Marshal" not in schema.omit:
            o(f"// A new buffer holding the record in one block; null when the record exceeds the block.")
            o(f"{api}PoTbuf* {r}Marshal(const {r}& record);")
        if "Demarshal" not in schema.omit:
            o(f"// From length bytes at offset of a buffer or chain (those it holds).")
            o(f"{api}Result {r}Demarshal(PoTbuf* tbuf, unsigned offset, unsigned length, {r}* out, unsigned* consumed);")
            o(f"{api}Result {r}Demarshal(PoTbufChain* chain, unsigned offset, unsigned length, {r}* out,")
            o(f"    unsigned* consumed);")
            o(f"{api}Result {r}Demarshal(PoTbuf* tbuf, unsigned offset, unsigned elementLength, {r}* out, unsigned count,")
            o(f"    unsigned* consumed);")
        if "PrettyPrintToBuffer" not in schema.omit:
            o(f"{api}int {r}PrettyPrint(PoPrintableTbufChain* chain, unsigned room, const {r}* record);")
            o(f"{api}int {r}PrettyPrintToBuffer(char* buffer, unsigned length, const {r}* record);")
            if "Demarshal" not in schema.omit:
                o(f"{api}int {r}PrettyPrintTbuf(char* buffer, unsigned length, PoTbuf* tbuf);")
                o(f"{api}int {r}PrettyPrintTbuf(char* buffer, unsigned length, PoTbuf* tbuf, unsigned offset,")
                o(f"    unsigned* consumed);")
        if "PrettyParse" not in schema.omit:
            o(f"{api}unsigned {r}PrettyParse(const char* text, unsigned length, {r}* out);")
        if "Marshal" not in schema.omit:
            o(f"// Offers a new buffer holding the record to the sink; deletes it when refused.")
            o(f"{api}void {r}MarshalToSink(const {r}& record, PiTbufSink* sink);")
        if "Demarshal" not in schema.omit:
            o(f"// The demarshal's error, or the sink's answer for the record.")
            o(f"{api}Result {r}DemarshalToSink(PoTbuf* tbuf, unsigned offset, unsigned length,")
            o(f"    PiDaspRecordSink<{r}>* sink);")
        o()
    for t in schema.tables:
        emit_table_decl(o, schema, t)
    for name, t in schema.types.items():
        o(f"{api}void Init{name}EdpropTypeDesc(EdpropTypeDesc* desc);")
        o(f"{api}bool {t['check']}(const EdpropValue& value);")
        if t["kind"] == "real":
            o(f"{api}double Round{name}(double value);")
    if schema.types:
        o()
    for t in schema.edprops:
        o(f"constexpr u32 {t.name}Count = {len(t.entries)};")
        o(f"// The descriptors in table order, built on the first call.")
        o(f"{api}const EdpropTypeDesc* {t.name}();")
        o(f"// Whether the value may be given to the entry: false for an index outside the table or a value")
        o(f"// of another type, else the entry type's check (true where it has none).")
        o(f"{api}bool {t.name}Check(u32 index, const EdpropValue& value);")
        o()
    while o.lines and o.lines[-1] == "":
        o.lines.pop()
    return o.text()


def emit_edprop_table(o, t):
    n = f"{t.name}Count"
    o.block(f"const EdpropTypeDesc* {t.name}()")
    o.block("static const EdpropTypeDesc* const table = []")
    o.block("struct Entry")
    o("void (*init)(EdpropTypeDesc*);")
    o("const WChar* editableId;")
    o("const WChar* name;")
    o("const WChar* category;")
    o("u64 flags;")
    o.close("};")
    o.block(f"static const Entry entries[{n}] =")
    for e in t.entries:
        o(f"{{Init{e['type']}EdpropTypeDesc, {u_string(e['id'])}, {u_string(e['name'])}, "
          f"{u_string(e['category'])}, {e['flags']}}},")
    o.close("};")
    o(f"static EdpropTypeDesc descs[{n}];")
    o.block(f"for (u32 i = 0; i < {n}; ++i)")
    o("entries[i].init(&descs[i]);")
    o("descs[i].editableId = entries[i].editableId;")
    o("descs[i].name = entries[i].name;")
    o("descs[i].category = entries[i].category;")
    o("descs[i].flags = entries[i].flags;")
    o.close()
    o("return descs;")
    o.close("}();")
    o("return table;")
    o.close()
    o()
    o.block(f"bool {t.name}Check(u32 index, const EdpropValue& value)")
    o(f"static bool (*const checks[{n}])(const EdpropValue&) =")
    o.block("")
    for e in t.entries:
        o(f"Check{e['type']}EdpropValue," if e["check"] else "nullptr,")
    o.close("};")
    o(f"if (index >= {n} || value.type != {t.name}()[index].type)")
    o("    return false;")
    o("return !checks[index] || checks[index](value);")
    o.close()
    o()


def generate_source(schema, module):
    o = Out()
    o(f"// Generated by tools/dasp_records.py from {schema.name}.dasp. Do not edit.")
    o(f'#include "{module}/{schema.name}.h"')
    o()
    o('#include "Daspc/Daspc.h"')
    o('#include "LogApi/Log.h"')
    if any(f.kind == "cfloat" for r in schema.order for f in r.fields):
        o('#include "Math/Float.h"')
    if any(getattr(f, "count_bits", None) for r in schema.order for f in r.fields):
        o('#include "ZamtaText/Utf8.h"')
    o()
    o("#include <cstdint>")
    o("#include <cstring>")
    if any(f.kind == "nested" for r in schema.order for f in r.fields):
        o("#include <string>")
        o("#include <vector>")
    o()
    if schema.types or schema.edprops:
        o('#include "Edprop/EdpropTypeDesc.h"')
        o('#include "Edprop/EdpropValue.h"')
    o('#include "Tbuf/PiTbufSink.h"')
    o('#include "Tbuf/PoPrintableTbufChain.h"')
    o('#include "Tbuf/PoTbuf.h"')
    o('#include "Tbuf/PoTbufChain.h"')
    o()
    o(f"static LogFacilityHandle sLog({u_string(schema.facility)});")
    o(f"constexpr unsigned BlockCapacity = {schema.block_capacity};")
    o(f"constexpr unsigned ScratchSize = {schema.scratch};")
    o()
    o("namespace {")
    o()
    helper_at = len(o.lines)
    o("// Addresses appear in the messages as 32-bit words.")
    o("inline unsigned AddressWord(const void* p)")
    o("{")
    o("    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p));")
    o("}")
    o()
    helper_end = len(o.lines)
    if schema.strict and "Marshal" not in schema.omit:
        for rec in schema.order:
            emit_strings_fit(o, schema, rec)
    for rec in schema.order:
        emit_wire_size(o, schema, rec)
    if "PrettyPrintToBuffer" not in schema.omit:
        for rec in schema.order:
            emit_print_items(o, schema, rec)
    if "PrettyParse" not in schema.omit:
        for rec in schema.order:
            emit_parse_items(o, schema, rec)
    o("}  // namespace")
    o()
    for rec in schema.order:
        if rec.part:
            continue
        if "Marshal" not in schema.omit:
            emit_marshal(o, schema, rec)
        if "Demarshal" not in schema.omit:
            emit_demarshal(o, schema, rec)
        if "PrettyPrintToBuffer" not in schema.omit:
            emit_print_to_buffer(o, rec)
        if "PrettyParse" not in schema.omit:
            emit_pretty_parse(o, rec)
    for rec in schema.order:
        if not rec.part:
            emit_tbuf_forms(o, schema, rec)
    for rec in schema.order:
        if not rec.part:
            emit_sink_forms(o, schema, rec)
    for t in schema.tables:
        emit_table_functions(o, schema, t)
    for name, t in schema.types.items():
        emit_edprop_functions(o, name, t)
    for t in schema.edprops:
        emit_edprop_table(o, t)
    # A schema whose records report no bounds failure needs no address helper.
    if not any("AddressWord(" in line for line in o.lines[helper_end:]):
        del o.lines[helper_at:helper_end]
    while o.lines and o.lines[-1] == "":
        o.lines.pop()
    return o.text()


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("schema")
    ap.add_argument("--out", required=True, help="output folder")
    ap.add_argument("--module", required=True, help="module name (include prefix of the header)")
    args = ap.parse_args()
    try:
        schema = parse_schema(args.schema)
    except (SchemaError, OSError, ValueError) as e:
        print(f"dasp_records: {e}", file=sys.stderr)
        return 1
    os.makedirs(args.out, exist_ok=True)
    write_if_changed(os.path.join(args.out, schema.name + ".h"), generate_header(schema))
    write_if_changed(os.path.join(args.out, schema.name + ".cpp"), generate_source(schema, args.module))
    return 0


if __name__ == "__main__":
    sys.exit(main())
