#!/usr/bin/env python3
"""Binding generator: turns a binding description into a script binding package.

Usage: script_bindings.py DESCRIPTION --out DIR

Writes DIR/<Pkg>Bindings.cpp, <Pkg> being the package name of the description (DIR/<Pkg>.cpp for
a trampoline package).

Description format, one statement per line, "#" starts a comment:

    package Pkg level N             package name and the level of its open function (0 to 3)
    include "Module/Header.h"       header the generated unit includes
    usertype Name [= CppType] [cell] [: Base ...]
                                    a class used only in signatures; "= CppType" when the script
                                    name differs from the C++ one; "cell" for a small value type
                                    without a class whose copies a script owns (freed when collected);
                                    ": Base ..." the bound bases that "castTo<Base>" converts it to
    enum Name                       an enumeration (passed as a 32-bit integer)
    class Name [nocast] [: [unregistered] Base]
                                    a bound class (its base must start at offset 0; an
                                    "unregistered" base is a name only), then its members up to "end";
                                    "nocast": a record in the structure form, with no cast function
                                    and the global functions "new<Name>" (value-initialised: the
                                    constructor runs, or the fields start zeroed) and "delete<Name>"
                                    (the destructor runs); a package function of either name
                                    replaces the generated one; "nocast nonew": such a record
                                    without the two functions (scripts only receive it):
      method RET name(PARAMS) [const] [= adapter]
      static RET name(PARAMS) [= adapter]
                                    static method (the script calls it on the class table); an
                                    adapter is a function of the package's own that carries the
                                    binding's logic, given the object (methods) and the arguments
      new(PARAMS) [owned]           constructor; "owned": the script owns the object, whose
                                    destructor runs when the collector frees it
      delete                        destructor
      var TYPE name [readonly]      field
      var TYPE name set FN          field assigned through FN(object, value), a function of the
                                    package's own (a text field that FN stores as an owned copy)
      var TYPE name[N] [loose]      array field, indexed from 1 by scripts; "loose": its element
                                    setter takes any value (a number element reads a value that is
                                    not a number as 0, a text element stores no text for it)
      var WChar* name[[N]] owned    UTF-16 text (or array of texts) the record owns (new[], freed
                                    with delete[]): read as the text or nil, assigned as a copy of
                                    the script's text that replaces and frees the one before
      static var TYPE name [readonly]
      static var TYPE name = EXPR   read-only class variable read through a C++ expression
      var StringId name             interned text: a write interns the script's text and releases the
                                    value before; the record's destructor (delete<Name>) releases it
      var ScriptValue name          script value: read as a view tagged "ScriptValue" into the object,
                                    assigned by copy from a value of that tag
      raw name = FN                 a hand-written wrapper (int FN(lua_State*)) of the package's own,
                                    registered in the member's place (raw stack access, own checks)
    end
    extend Name                     members added to the class table that another package binds
      ...                           (level 3 only; no class table, cast or close entry of its own)
    extend Name in Package          the same, its wrappers (and error texts) named after the package
                                    that binds the class
    end
    raw name = FN                   a hand-written global function of the package's own
    struct Name                     a plain structure with "new" (zeroed) and "delete" functions,
      var TYPE name [readonly]      then its fields up to "end"
    end
    function RET name(PARAMS) [= adapter]
                                    free function
    constant name EXPRESSION        global number
    global TYPE name [= EXPR]       global variable (read-only)
    interface Name                  an interface that scripts may implement (a trampoline package,
      method RET name(PARAMS)       named "LuaTrampFor" + Name, level 2, holding nothing else):
    end                             its operations, forwarded to the functions of a script table

Trampoline operations take up to 12 parameters of the types above passed by value (numbers, bool,
texts, untyped pointers, bound classes by pointer, StringId by value or "StringId&", both passed to
the script as text, read-only); a "Name& buffer" parameter is the caller's
buffer for a "const WChar*" result. An object pointer parameter marked "unhandled(FN)" is handed
to FN (a function of the package's own) when no script function ran for the call: the object
passes to the script only when a function receives it; one marked "asconst" reaches the script under
its const tag ("const T") though the operation takes it writable; one marked "pushas(Tag FN)" reaches
the script as FN(argument) under Tag (a face handed on as the object that owns it). Results: void, bool, numbers, Name (the text of the script's
result), or const WChar* printed into the buffer parameter.

PARAMS: comma-separated "TYPE name [= DEFAULT] [nonnull]". Types: void, bool, the integer types
(int, unsigned, short, char, s8..s64, u8..u64, long long), float, double, const char* (a writable
char* is refused: script strings are shared by every state), const WChar* (UTF-16 text, converted
through a ScriptValue), StringId (interned from the text, input only), const StringId& (interned
from the text and pushed back as an extra result), void*, enumerations, and bound classes by pointer, reference or value, optionally const.
A number or bool by reference or pointer is an in-out parameter. "outtext NAME[SIZE]" is a text the
callee writes: it gets a buffer of the binding's own (SIZE, a 32-bit integer parameter, clamped to
1 .. 65536 bytes and passed as the buffer's length), never the script's string, and the text comes
back as an extra result. An object pointer or a text marked
"nonnull" refuses nil, as references do; a text marked "strict" refuses a number (the runtime's string
check takes numbers), so an overload can tell a text from a number. An object pointer by reference ("PoTbuf*& b") is in-out:
the pointer after the call comes back as an extra result. "const char* file filetag" passes a
process-lifetime copy of the text (tolua_filetag) to callees that keep it. Results may also be StringId or Name (pushed as text).
A writable "WChar* text" is a UTF-16 copy of the script's text of the binding's own, discarded after
the call. "int n lengthof(text)" clamps the number to 0 .. the real length of the text parameter
(bytes of a narrow text, UTF-16 units of a wide one; 0 for nil).
Byte pointers: "void* data bytes(n)" passes only a pointer that, with the n bytes from it (n another
integer parameter), lies inside a span that a byte-pointer result of the same state recorded, or
nil with n 0; anything else fails the member's check. After the signature, "bytes(n)" makes a
"void*" result such a span of n bytes (n an integer parameter, its value after the call), and
"dropsbytes" drops every span of the state before the call (the member frees or moves buffer
memory); "owned" makes a pointer result to a cell type the script's own, freed by its collector
(the cell's storage comes from ::operator new), and "check FN" names a precondition of the package's own (given the object for a method,
then the arguments; false fails the call with the member's "#ferror" text, or with
"REASON in function 'NAME' in func BINDING" for "check FN \"REASON\""). The engine drops them too when its outermost call returns.
A ScriptValue parameter (by value or const reference, default only nil) takes any value; a
"ScriptValue*" or "const ScriptValue*" parameter takes only a ScriptValue object the script holds
as user data (tags "ScriptValue" and "const ScriptValue"). ScriptValue results are pushed through
the state's engine (see ScriptValue::fromStack and pushTo for a state without one).
"waits" after a method's signature: the method returns WaitResult and takes the calling engine's
current fiber first (Script/ScriptWait.h); its argument check lets one argument past its own
through, ignored; outside a fiber the call fails with "Cannot call
ScriptWait outside fiber context" before self is read; a failed wait raises the fiber's error
text, a canceled one "Fiber was canceled during ScriptWait", any other result "Unexpected
WaitResult"; a completed one pushes the in-out parameters. Whether the calling state is the system
engine's (installed scripts) or a per-domain one (world content): ScriptCallerIsSystem
(Script/ScriptCaller.h), for raw wrappers of members that only installed scripts may use.
"systemonly" after a signature (before "check") makes the member refuse any other caller, once the
arguments' types are checked and before anything is read: "only installed scripts may call this in
function 'NAME' in func BINDING".
Numbers are pushed through their declared type, so a field declared unsigned reads unsigned.
"""

import argparse
import os
import re
import sys

INT32 = {"int", "unsigned", "unsigned int", "short", "unsigned short", "char", "signed char", "unsigned char",
         "s8", "s16", "s32", "u8", "u16", "u32"}
UNSIGNED32 = {"unsigned", "unsigned int", "unsigned short", "unsigned char", "u8", "u16", "u32"}
INT64 = {"long long", "unsigned long long", "s64", "u64"}
FLOAT = {"float", "double"}


class DescriptionError(Exception):
    pass


class Type:
    """A declared C++ type: base name, const, pointer or reference."""

    def __init__(self, text, package, where):
        self.text = " ".join(text.replace("*", " * ").replace("&", " & ").split())
        self.writable_ref = False
        words = self.text.split()
        self.const = "const" in words
        self.pointer = words.count("*")
        self.ref = "&" in words
        base = [w for w in words if w not in ("const", "*", "&")]
        self.base = " ".join(base)
        # The C++ type behind a script name ("usertype Ori = FastOri").
        self.cpp = package.cpp_names.get(self.base, self.base)
        if self.pointer > 1:
            raise DescriptionError("%s: unsupported type '%s'" % (where, text))
        if self.base in ("void",) and self.pointer == 0 and not self.ref:
            self.kind = "void"
        elif self.base == "void" and self.pointer == 1:
            self.kind = "pointer"
        elif self.base == "char" and self.pointer == 1:
            if not self.const:
                # The script's string is interned and shared by every state: callees must not write it.
                raise DescriptionError("%s: a writable 'char*' is not supported, use 'const char*'" % where)
            self.kind = "text"
        elif self.base == "StringId" and not self.pointer and (self.ref == self.const or not self.ref):
            self.kind = "stringid"
        elif self.base == "StringId" and not self.pointer and self.ref and "StringId" not in package.usertypes:
            # "StringId&": a trampoline parameter passed to the script read-only.
            self.kind = "stringid"
            self.writable_ref = True
        elif self.base == "ScriptValue" and self.pointer == 1 and not self.ref:
            # A ScriptValue object the script holds as user data, checked against its tag.
            self.kind = "object"
            if "ScriptValue" not in package.usertypes:
                package.usertypes.append("ScriptValue")
        elif self.base == "ScriptValue" and not self.pointer and (self.ref == self.const):
            self.kind = "scriptvalue"
        elif self.base == "Name" and not self.pointer and not self.ref and not self.const:
            self.kind = "name"
        elif self.base == "WChar" and self.pointer == 1 and self.const:
            self.kind = "wide"
        elif self.base == "WChar" and self.pointer == 1 and not self.ref:
            # A copy of the binding's own that the callee may write.
            self.kind = "widecopy"
        elif self.base == "bool":
            self.kind = "bool"
        elif self.base in INT32 or self.base in package.enums:
            self.kind = "int32"
        elif self.base in INT64:
            self.kind = "int64"
        elif self.base in FLOAT:
            self.kind = "float"
        elif self.base in package.usertypes:
            self.kind = "object"
        else:
            raise DescriptionError("%s: unknown type '%s'" % (where, text))
        self.inout = self.kind in ("bool", "int32", "int64", "float") and (self.pointer or self.ref) and not self.const
        # An object pointer by reference ("PoTbuf*&"): the callee may replace the object.
        self.inout_object = self.kind == "object" and self.pointer == 1 and self.ref
        if self.kind in ("bool", "int32", "int64", "float") and (self.pointer or self.ref) and self.const:
            # A const number by reference is passed as a plain value.
            self.pointer = 0
            self.ref = False

    @property
    def by_value_object(self):
        return self.kind == "object" and not self.pointer and not self.ref

    @property
    def cpp_text(self):
        """The declared type with the C++ name of its base."""
        return ("const " if self.const else "") + self.cpp

    def tag(self):
        """C++ expression of the tag that checks a value of this type."""
        if self.kind == "object":
            name = ("const " if self.const else "") + self.base
            return 'tolua_tag(tolua_S, "%s")' % name
        if self.kind == "bool":
            return 'tolua_tag(tolua_S, "bool")'
        if self.kind in ("int32", "int64", "float"):
            return "TOLUA_TNUMBER"
        if self.kind in ("text", "wide", "widecopy", "stringid"):
            return "TOLUA_TSTRING"
        if self.kind == "scriptvalue":
            return None  # any value
        return "TOLUA_TUSERDATA"

    def cpp_value(self):
        """The C++ type of a local holding the plain value."""
        return ("const " if self.const and self.kind == "text" else "") + self.base


class Param:
    def __init__(self, text, package, where, trampoline=False):
        text = text.strip()
        # "bytes(n)": a byte pointer checked against the state's recorded spans for n bytes;
        # "lengthof(t)": a number clamped to the real length of text parameter t.
        self.bytes_len = self.length_of = None
        while True:
            m = re.match(r"^(.*\S)\s+(bytes|lengthof)\(\s*([A-Za-z_]\w*)\s*\)$", text)
            if not m:
                break
            if m.group(2) == "bytes":
                self.bytes_len = m.group(3)
            else:
                self.length_of = m.group(3)
            text = m.group(1)
        # "unhandled(FN)": a trampoline's object argument that FN takes back when no function ran.
        self.unhandled = None
        m = re.match(r"^(.*\S)\s+unhandled\(\s*([A-Za-z_][\w:]*)\s*\)$", text)
        if m:
            text, self.unhandled = m.group(1), m.group(2)
        # "pushas(Tag FN)": a trampoline's object argument that the script receives as FN(argument)
        # under Tag (a face handed on as the object that owns it).
        self.pushas = None
        m = re.match(r"^(.*\S)\s+pushas\(\s*([A-Za-z_]\w*)\s+([A-Za-z_][\w:]*)\s*\)$", text)
        if m:
            text, self.pushas = m.group(1), (m.group(2), m.group(3))
        # "asconst": a trampoline's object argument that the script receives under its const tag.
        self.asconst = text.endswith(" asconst")
        if self.asconst:
            text = text[: -len(" asconst")]
        # "nonnull": a null object pointer is refused instead of passed.
        self.nonnull = text.endswith(" nonnull")
        if self.nonnull:
            text = text[: -len(" nonnull")]
        # "strict": a text that takes only a string (a number fails the check), for an overload whose
        # text argument decides the form.
        self.strict = text.endswith(" strict") and len(text.split()) > 2  # not a parameter named "strict"
        if self.strict:
            text = text[: -len(" strict")]
        # "filetag": a source-file tag the callee keeps, passed as a pooled copy of the text.
        self.filetag = text.endswith(" filetag")
        if self.filetag:
            text = text[: -len(" filetag")]
        # "outtext buffer[size]": a text the callee writes, into a buffer of the binding's own of the
        # length the parameter `size` asks for (clamped); the text comes back as an extra result.
        self.out_size = None
        m = re.match(r"^outtext\s+([A-Za-z_]\w*)\s*\[\s*([A-Za-z_]\w*)\s*\]$", text)
        if m:
            text, self.out_size = "const char* " + m.group(1), m.group(2)
        m = re.match(r"^(.*?)([A-Za-z_]\w*)\s*(?:=\s*(.+))?$", text.strip())
        if not m:
            raise DescriptionError("%s: bad parameter '%s'" % (where, text))
        self.type = Type(m.group(1), package, where)
        self.name = m.group(2)
        self.default = m.group(3)
        if self.type.kind == "void":
            raise DescriptionError("%s: void parameter" % where)
        if self.type.writable_ref and not trampoline:
            raise DescriptionError("%s: a 'StringId&' is a trampoline parameter only" % where)
        if self.nonnull and not (self.type.kind == "object" and self.type.pointer or self.type.kind in ("text", "wide")):
            raise DescriptionError("%s: only an object pointer or a text can be nonnull" % where)
        if self.strict and (self.type.kind not in ("text", "wide") or self.default is not None or trampoline):
            raise DescriptionError("%s: only a required text argument can be strict" % where)
        if self.filetag and self.type.kind != "text":
            raise DescriptionError("%s: only a 'const char*' can be a filetag" % where)
        if self.type.kind == "object" and not self.type.pointer:
            self.nonnull = True  # a reference or a value needs an object
        if self.type.kind in ("name",):
            raise DescriptionError("%s: unsupported parameter type '%s'" % (where, self.type.text))
        if self.type.kind == "scriptvalue" and self.default not in (None, "nil"):
            raise DescriptionError("%s: a ScriptValue parameter defaults only to nil" % where)
        if self.bytes_len is not None and (self.type.kind != "pointer" or self.default is not None):
            raise DescriptionError("%s: only a 'void*' without a default can be bytes" % where)
        if self.length_of is not None and (self.type.kind not in ("int32", "int64") or self.type.inout):
            raise DescriptionError("%s: only an integer parameter can be a lengthof" % where)
        if self.unhandled is not None and not (self.type.kind == "object" and self.type.pointer and not self.type.ref):
            raise DescriptionError("%s: only an object pointer can be unhandled" % where)
        if self.asconst and not (self.type.kind == "object" and self.type.pointer and not self.type.ref):
            raise DescriptionError("%s: only an object pointer can be asconst" % where)
        if self.pushas is not None and not (self.type.kind == "object" and self.type.pointer and not self.type.ref):
            raise DescriptionError("%s: only an object pointer can be pushed as another" % where)


class Function:
    def __init__(self, kind, ret, name, params, const, package, where, adapter=None, result_bytes=None, drops=False,
                 check=None, waits=False, raw=None, system_only=False):
        check, self.owned = check if isinstance(check, tuple) else (check, False)
        # "systemonly": only the system engine's state (installed scripts) may call the member.
        self.system_only = system_only
        # "waits": the operation takes the calling engine's current fiber first and returns a WaitResult.
        self.waits = waits
        # A hand-written wrapper registered in the member's place.
        self.raw = raw
        if waits:
            if kind != "method" or " ".join(ret.split()) != "WaitResult":
                raise DescriptionError("%s: only a method returning WaitResult waits" % where)
            ret = "void"
        if raw is not None:
            self.kind, self.name, self.params, self.ret, self.check, self.adapter = kind, name, [], None, None, None
            return
        # "check FN "REASON"": the text a refused call raises in place of the "#ferror" one.
        check, self.check_text = check if isinstance(check, tuple) else (check, None)
        self.kind = kind  # method, static, new, delete, function
        self.ret = Type(ret, package, where) if ret else None
        self.name = name
        self.params = [Param(p, package, where) for p in split_params(params)]
        if any(p.asconst for p in self.params):
            raise DescriptionError("%s: only a trampoline parameter can be asconst" % where)
        if any(p.unhandled for p in self.params):
            raise DescriptionError("%s: only a trampoline parameter can be unhandled" % where)
        if any(p.pushas for p in self.params):
            raise DescriptionError("%s: only a trampoline parameter can be pushed as another" % where)
        # "bytes(n)": the pointer result is a span of n bytes; "dropsbytes": the state's spans are
        # dropped before the call.
        self.result_bytes = result_bytes
        self.drops = drops
        # "check FN": a precondition of the package's own, given the object (methods) and the
        # arguments; a call it refuses fails with the member's error.
        self.check = check
        by_name = {p.name: p for p in self.params}
        for p in self.params:
            if p.bytes_len is not None:
                n = by_name.get(p.bytes_len)
                if n is None or n is p or n.type.kind not in ("int32", "int64") or n.type.inout or n.out_size:
                    raise DescriptionError("%s: the length of bytes '%s' must be an integer parameter" % (where, p.name))
            if p.length_of is not None:
                t = by_name.get(p.length_of)
                if t is None or t.type.kind not in ("text", "wide", "widecopy") or t.out_size:
                    raise DescriptionError("%s: '%s' is the length of a text parameter" % (where, p.name))
        # "owned": a pointer to a cell the callee made; the script owns it and its collector frees it.
        owned_cell = (self.ret is not None and self.ret.kind == "object" and self.ret.pointer == 1 and not self.ret.ref
                      and self.ret.base in package.cells)
        if self.owned and not owned_cell and kind != "new":
            raise DescriptionError("%s: only a pointer to a cell type can be owned" % where)
        if result_bytes is not None:
            n = by_name.get(result_bytes)
            if self.ret is None or (self.ret.kind != "pointer" and not self.owned) or n is None \
                    or n.type.kind not in ("int32", "int64"):
                raise DescriptionError("%s: a bytes result is a 'void*' sized by an integer parameter" % where)
        if self.ret is not None and self.ret.kind == "widecopy":
            raise DescriptionError("%s: a writable 'WChar*' is a parameter only" % where)
        for p in self.params:
            if p.out_size is not None:
                size = [q for q in self.params if q.name == p.out_size]
                if not size or size[0].type.kind != "int32" or size[0].type.inout or size[0].out_size:
                    raise DescriptionError("%s: the length of output text '%s' must be a 32-bit integer parameter"
                                           % (where, p.name))
        self.const = const
        # A function of the package's own that carries the binding's logic: it takes the object
        # (for a method) and the converted arguments.
        self.adapter = adapter
        if self.ret is not None and self.ret.kind == "stringid" and self.ret.ref:
            raise DescriptionError("%s: a StringId result is returned by value" % where)
        if self.ret is not None and self.ret.kind == "scriptvalue" and self.ret.ref:
            raise DescriptionError("%s: a ScriptValue result is returned by value" % where)


class Variable:
    def __init__(self, type_text, name, readonly, static, package, where, expr=None, size=None, setter=None,
                 owned=False, loose=False):
        self.type = Type(type_text, package, where)
        if self.type.kind == "scriptvalue" and not self.type.ref:
            # A ScriptValue field: read as a view tagged "ScriptValue", assigned by copy.
            if static or expr is not None or size is not None or setter is not None:
                raise DescriptionError("%s: a ScriptValue field is a plain field" % where)
            self.type.kind = "object"
            if "ScriptValue" not in package.usertypes:
                package.usertypes.append("ScriptValue")
        # "owned": a UTF-16 text of the record's own; "loose": an array setter that takes any value.
        self.owned = owned
        self.loose = loose
        if owned and (self.type.kind != "widecopy" or static or expr is not None or readonly):
            raise DescriptionError("%s: only a writable 'WChar*' field can be owned" % where)
        if loose and size is None:
            raise DescriptionError("%s: only an array can be loose" % where)
        self.name = name
        self.readonly = readonly
        self.static = static
        self.expr = expr  # C++ expression read in place of the field (a script name unlike the C++ one)
        self.size = size  # element count of an array field
        self.setter = setter  # function of the package's own that stores an assigned value
        if setter is not None and (readonly or static or expr is not None or size is not None):
            raise DescriptionError("%s: only a plain read-write field is assigned through a function" % where)
        if expr is not None and not readonly:
            raise DescriptionError("%s: a variable read through an expression is readonly" % where)
        if size is not None and (static or expr or self.type.kind not in ("bool", "int32", "int64", "float", "object")) \
                and not owned:
            raise DescriptionError("%s: arrays hold numbers, bools or bound values of an object" % where)
        # A read-write StringId field interns the text assigned and releases the one before.
        writable_stringid = self.type.kind == "stringid" and not self.type.ref and not static and expr is None \
            and size is None
        if self.type.kind in ("void", "stringid", "name", "scriptvalue", "widecopy") and not (self.type.kind == "stringid" and readonly) \
                and not writable_stringid and not owned or self.type.inout or self.type.ref:
            raise DescriptionError("%s: unsupported variable type" % where)
        if self.type.kind in ("text", "wide") and not readonly and setter is None:
            # A stored pointer to a script string would dangle once the script drops the string.
            raise DescriptionError("%s: a text variable must be readonly" % where)


class Class:
    def __init__(self, name, base, struct, registered_base=True, nocast=False, extend=False, nonew=False):
        self.name = name
        # A record that scripts only receive: no "new<Name>" or "delete<Name>" function.
        self.nonew = nonew
        # Members added to the class table of a class that another package binds.
        self.extend = extend
        # Package whose name the wrappers of an extension carry (None: the extending package).
        self.wrapper_package = None
        # A record in the structure form: no cast, global "new<Name>" and "delete<Name>" functions.
        self.nocast = nocast
        self.base = base
        # False for a base that is only a name ("class X : unregistered B"): no type, no members.
        self.registered_base = registered_base
        self.struct = struct
        self.members = []
        self.variables = []


class Package:
    def __init__(self):
        self.name = None
        self.level = None
        self.includes = []
        self.usertypes = []
        self.enums = set()
        self.classes = []
        self.functions = []
        self.constants = []
        self.globals = []
        self.interface = None
        self.cpp_names = {}  # script name -> C++ type
        self.cells = []      # value types without a class whose script copies the collector frees
        self.conversions = []  # (type, base): "castTo<base>" converts the pointer


class Interface:
    """An interface that scripts may implement through a trampoline."""

    def __init__(self, name):
        self.name = name
        self.operations = []


class Operation:
    """One operation of a trampoline interface."""

    def __init__(self, ret, name, params, package, where):
        self.name = name
        self.buffer = None  # the "Name&" parameter that receives a text result
        self.params = []
        for text in split_params(params):
            m = re.match(r"^Name\s*&\s*([A-Za-z_]\w*)$", text)
            if m:
                if self.buffer is not None:
                    raise DescriptionError("%s: more than one Name& parameter" % where)
                self.buffer = m.group(1)
                continue
            p = Param(text, package, where, trampoline=True)
            if p.default is not None:
                raise DescriptionError("%s: a trampoline parameter has no default" % where)
            if p.type.inout or (p.type.ref and p.type.kind != "stringid") or (p.type.kind == "object" and not p.type.pointer):
                raise DescriptionError("%s: trampoline parameters are passed by value or pointer" % where)
            if p.type.kind == "widecopy" or p.bytes_len or p.length_of or p.out_size or p.filetag:
                raise DescriptionError("%s: unsupported trampoline parameter '%s'" % (where, p.name))
            self.params.append(p)
        self.buffer_first = bool(self.buffer) and split_params(params)[0].startswith("Name")
        if len(self.params) > 12:
            raise DescriptionError("%s: at most 12 parameters" % where)
        if " ".join(ret.split()) == "Name":
            self.ret = None
            self.ret_kind = "name"
        else:
            self.ret = Type(ret, package, where)
            self.ret_kind = self.ret.kind
            if self.ret_kind == "wide":
                if self.buffer is None:
                    raise DescriptionError("%s: a text result needs a Name& buffer parameter" % where)
            elif self.ret_kind not in ("void", "bool", "int32", "int64", "float") or self.ret.pointer or self.ret.ref:
                raise DescriptionError("%s: unsupported trampoline result '%s'" % (where, ret))
        if self.buffer is not None and self.ret_kind != "wide":
            raise DescriptionError("%s: a Name& buffer parameter needs a const WChar* result" % where)


def check_trampoline(pkg, path):
    if pkg.name != "LuaTrampFor" + pkg.interface.name:
        raise DescriptionError("%s: a trampoline package is named LuaTrampFor%s" % (path, pkg.interface.name))
    if pkg.level != 2:
        raise DescriptionError("%s: a trampoline package has level 2" % path)
    if pkg.classes or pkg.functions or pkg.constants or pkg.globals:
        raise DescriptionError("%s: a trampoline package holds only its interface" % path)
    if not pkg.interface.operations:
        raise DescriptionError("%s: interface %s has no operation" % (path, pkg.interface.name))


def split_params(text):
    text = text.strip()
    if not text or text == "void":
        return []
    return [p for p in (x.strip() for x in text.split(",")) if p]


SIGNATURE = re.compile(r"^(.*?)\b([A-Za-z_]\w*)\s*\((.*)\)\s*(const)?$")


def parse_signature(rest, where):
    """RET name(PARAMS) [const] [bytes(n)] [dropsbytes] [owned] [waits] [systemonly] [check FN] [= adapter]:
    (ret, name, params, const, adapter, result bytes, drops, (check, owned), waits, system only)."""
    m = re.match(r"^(.*?)\b([A-Za-z_]\w*)\s*\(", rest)
    if not m:
        raise DescriptionError("%s: bad signature" % where)
    depth, end = 0, None
    for i in range(m.end() - 1, len(rest)):
        depth += {"(": 1, ")": -1}.get(rest[i], 0)
        if depth == 0:
            end = i
            break
    if end is None:
        raise DescriptionError("%s: bad signature" % where)
    params, tail = rest[m.end():end], rest[end + 1:]
    t = re.match(r"^\s*(const)?\s*(?:bytes\(\s*([A-Za-z_]\w*)\s*\))?\s*(dropsbytes)?\s*(owned)?\s*(waits)?\s*(systemonly)?\s*"
                 r"(?:check\s+([A-Za-z_][\w:]*)(?:\s+\"([^\"]*)\")?)?\s*(?:=\s*([A-Za-z_][\w:]*))?\s*$", tail)
    if not t:
        raise DescriptionError("%s: bad signature" % where)
    check = (t.group(7), t.group(8)) if t.group(8) is not None else t.group(7)
    return (m.group(1).strip(), m.group(2), params, bool(t.group(1)), t.group(9), t.group(2), bool(t.group(3)),
            (check, bool(t.group(4))), bool(t.group(5)), bool(t.group(6)))


def parse(path):
    pkg = Package()
    current = None
    with open(path, encoding="utf-8") as f:
        lines = f.readlines()
    for number, raw in enumerate(lines, 1):
        where = "%s:%d" % (os.path.basename(path), number)
        line = raw.split("#", 1)[0].strip() if not raw.strip().startswith("include") else raw.strip()
        if not line:
            continue
        word, _, rest = line.partition(" ")
        rest = rest.strip()
        if isinstance(current, Interface):
            if word == "end":
                current = None
            elif word == "method":
                m = SIGNATURE.match(rest)
                if not m or m.group(4):
                    raise DescriptionError("%s: bad signature" % where)
                current.operations.append(Operation(m.group(1).strip(), m.group(2), m.group(3), pkg, where))
            else:
                raise DescriptionError("%s: unexpected '%s' inside %s" % (where, word, current.name))
            continue
        if current is not None:
            if word == "end":
                current = None
            elif word in ("method", "static") and not rest.startswith("var "):
                ret, name, params, const, adapter, result_bytes, drops, check, waits, system_only = \
                    parse_signature(rest, where)
                if current.struct:
                    raise DescriptionError("%s: a structure has only fields" % where)
                current.members.append(Function(word, ret, name, params, const, pkg, where, adapter, result_bytes, drops,
                                                check, waits, system_only=system_only))
            elif word == "raw":
                m = re.match(r"^([A-Za-z_]\w*)\s*=\s*([A-Za-z_][\w:]*)$", rest)
                if not m:
                    raise DescriptionError("%s: expected 'raw NAME = FUNCTION'" % where)
                if current.struct:
                    raise DescriptionError("%s: a structure has only fields" % where)
                current.members.append(Function("method", None, m.group(1), "", False, pkg, where, raw=m.group(2)))
            elif word == "new" or line.startswith("new("):
                m = re.match(r"^new\s*\((.*)\)(\s+owned)?$", line)
                if not m:
                    raise DescriptionError("%s: bad constructor" % where)
                if m.group(2) and current.struct:
                    raise DescriptionError("%s: a structure has only fields" % where)
                current.members.append(Function("new", None, "new", m.group(1), False, pkg, where,
                                                check=(None, bool(m.group(2)))))
            elif word == "delete":
                current.members.append(Function("delete", None, "delete", "", False, pkg, where))
            elif word == "var" or (word == "static" and rest.startswith("var ")):
                static = word == "static"
                text = rest[4:].strip() if static else rest
                setter = None
                m = re.match(r"^(.*\S)\s+set\s+([A-Za-z_][\w:]*)$", text)
                if m:
                    text, setter = m.group(1), m.group(2)
                modifiers = set()
                while True:
                    m = re.match(r"^(.*\S)\s+(readonly|owned|loose)$", text)
                    if not m:
                        break
                    text = m.group(1)
                    modifiers.add(m.group(2))
                readonly = "readonly" in modifiers
                expr = None
                if "=" in text:
                    text, _, expr = text.partition("=")
                    text, expr, readonly = text.strip(), expr.strip(), True
                m = re.match(r"^(.*?)([A-Za-z_]\w*)\s*(?:\[\s*(\d+)\s*\])?$", text)
                if not m:
                    raise DescriptionError("%s: bad variable" % where)
                size = int(m.group(3)) if m.group(3) else None
                if size is not None and size < 1:
                    raise DescriptionError("%s: an array has at least one element" % where)
                current.variables.append(Variable(m.group(1), m.group(2), readonly, static, pkg, where, expr, size,
                                                  setter, "owned" in modifiers, "loose" in modifiers))
            else:
                raise DescriptionError("%s: unexpected '%s' inside %s" % (where, word, current.name))
            continue
        if word == "package":
            m = re.match(r"^(\w+)\s+level\s+([0-3])$", rest)
            if not m:
                raise DescriptionError("%s: expected 'package NAME level 0..3'" % where)
            pkg.name, pkg.level = m.group(1), int(m.group(2))
        elif word == "include":
            pkg.includes.append(rest)
        elif word == "usertype":
            m = re.match(r"^(\w+)(?:\s*=\s*([\w:]+))?(\s+cell)?(?:\s*:\s*(\w+(?:\s+\w+)*))?$", rest)
            if not m:
                raise DescriptionError("%s: expected 'usertype NAME [= CPPTYPE] [cell] [: BASE ...]'" % where)
            for base in (m.group(4) or "").split():
                pkg.conversions.append((m.group(1), base))
            if m.group(2):
                pkg.cpp_names[m.group(1)] = m.group(2)
            if m.group(3) and m.group(1) not in pkg.cells:
                pkg.cells.append(m.group(1))
            if m.group(1) not in pkg.usertypes:
                pkg.usertypes.append(m.group(1))
        elif word == "enum":
            pkg.enums.add(rest)
        elif word in ("class", "struct"):
            m = re.match(r"^(\w+)(\s+nocast)?(\s+nonew)?\s*(?::\s*(unregistered\s+)?(\w+))?$", rest)
            if not m:
                raise DescriptionError("%s: bad class" % where)
            if word == "struct" and m.group(5):
                raise DescriptionError("%s: a structure has no base" % where)
            if word == "struct" and m.group(2):
                raise DescriptionError("%s: a structure has no cast anyway" % where)
            if m.group(3) and not m.group(2):
                raise DescriptionError("%s: only a record (nocast) goes without new and delete" % where)
            current = Class(m.group(1), m.group(5) or "", word == "struct", not m.group(4), bool(m.group(2)),
                            nonew=bool(m.group(3)))
            if current.name not in pkg.usertypes:
                pkg.usertypes.append(current.name)
            pkg.classes.append(current)
        elif word == "function":
            ret, name, params, _, adapter, result_bytes, drops, check, waits, system_only = parse_signature(rest, where)
            if waits:
                raise DescriptionError("%s: only a method returning WaitResult waits" % where)
            pkg.functions.append(Function("function", ret, name, params, False, pkg, where, adapter, result_bytes, drops,
                                          check, system_only=system_only))
        elif word == "raw":
            m = re.match(r"^([A-Za-z_]\w*)\s*=\s*([A-Za-z_][\w:]*)$", rest)
            if not m:
                raise DescriptionError("%s: expected 'raw NAME = FUNCTION'" % where)
            pkg.functions.append(Function("function", None, m.group(1), "", False, pkg, where, raw=m.group(2)))
        elif word == "extend":
            m = re.match(r"^(\w+)(?:\s+in\s+(\w+))?$", rest)
            if not m:
                raise DescriptionError("%s: expected 'extend CLASS [in PACKAGE]'" % where)
            if pkg.level != 3:
                raise DescriptionError("%s: only a package of level 3 extends a class" % where)
            current = Class(m.group(1), "", False, extend=True)
            current.wrapper_package = m.group(2)
            if m.group(1) not in pkg.usertypes:
                pkg.usertypes.append(m.group(1))
            pkg.classes.append(current)
        elif word == "constant":
            name, _, expr = rest.partition(" ")
            if not expr.strip():
                raise DescriptionError("%s: constant without value" % where)
            pkg.constants.append((name, expr.strip()))
        elif word == "interface":
            if not re.match(r"^\w+$", rest):
                raise DescriptionError("%s: bad interface" % where)
            if pkg.interface is not None:
                raise DescriptionError("%s: one interface per package" % where)
            current = pkg.interface = Interface(rest)
            if rest not in pkg.usertypes:
                pkg.usertypes.append(rest)
        elif word == "global":
            text, _, expr = rest.partition("=")
            m = re.match(r"^(.*?)([A-Za-z_]\w*)$", text.strip())
            if not m:
                raise DescriptionError("%s: bad global" % where)
            pkg.globals.append(Variable(m.group(1), m.group(2), True, True, pkg, where, expr.strip() or None))
        else:
            raise DescriptionError("%s: unknown statement '%s'" % (where, word))
    if current is not None:
        raise DescriptionError("%s: '%s' has no 'end'" % (path, current.name))
    if pkg.name is None:
        raise DescriptionError("%s: no package statement" % path)
    if os.path.splitext(os.path.basename(path))[0] != pkg.name:
        raise DescriptionError("%s: the file must be named after its package %s" % (path, pkg.name))
    if pkg.interface is not None:
        check_trampoline(pkg, path)
    for c in pkg.classes:
        if c.base and c.registered_base and c.base not in pkg.usertypes:
            raise DescriptionError("%s: unknown base '%s' of %s" % (path, c.base, c.name))
    return pkg


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class Writer:
    def __init__(self, pkg):
        self.pkg = pkg
        self.out = []
        self.cloned = []  # types returned by value: the script owns the copies

    def line(self, text=""):
        self.out.append(text)

    # --- arguments and results ---------------------------------------------------------------

    def read_arg(self, p, index):
        """Lines that read parameter p at stack index `index`; returns the expression passed."""
        t = p.type
        local = "tolua_arg_" + p.name
        if t.kind == "object":
            ctype = t.cpp_text
            self.line("    %s* %s = static_cast<%s*>(tolua_getusertype(tolua_S, %d, nullptr));" % (ctype, local, ctype, index))
            if t.pointer:
                return local
            return "*" + local
        if t.kind == "pointer":
            self.line("    %svoid* %s = tolua_getuserdata(tolua_S, %d, %s);" % ("const " if t.const else "", local, index,
                                                                             p.default or "nullptr"))
            return local
        if t.kind == "wide":
            self.line("    ScriptValue %s_text(tolua_getstring(tolua_S, %d, %s));" % (local, index, p.default or "nullptr"))
            self.line("    const WChar* %s = %s_text;" % (local, local))
            return local
        if t.kind == "widecopy":
            self.line("    ToluaWideCopy %s_copy(tolua_getstring(tolua_S, %d, %s));" % (local, index, p.default or "nullptr"))
            self.line("    WChar* %s = %s_copy.data();" % (local, local))
            return local
        if t.kind == "scriptvalue":
            self.line("    ScriptValue %s = ScriptValue::fromStack(tolua_S, %d);" % (local, index))
            return local
        if t.kind == "stringid":
            self.line("    StringId %s = ToluaStringId(tolua_getstring(tolua_S, %d, %s));" % (local, index, p.default or "nullptr"))
            return local
        if t.kind == "text":
            read = "tolua_getstring(tolua_S, %d, %s)" % (index, p.default or "nullptr")
            if p.filetag:
                read = "tolua_filetag(%s)" % read
            self.line("    const char* %s = %s;" % (local, read))
            return local
        self.line("    %s %s = %s;" % (t.cpp, local, self.number_read(p, index)))
        if t.inout:
            return ("&" if t.pointer else "") + local
        return local

    @staticmethod
    def number_read(p, index):
        """The expression that reads number or bool parameter p at stack index `index`."""
        t = p.type
        default = p.default or "0"
        if t.kind == "bool":
            return "tolua_getbool(tolua_S, %d, %s) != 0" % (index, "(%s) ? 1 : 0" % default if p.default else "0")
        if t.kind == "int32":
            return "ToluaInteger32<%s>(tolua_getnumber(tolua_S, %d, %s))" % (t.cpp, index, default)
        if t.kind == "int64":
            return "static_cast<%s>(ToluaInteger(tolua_getnumber(tolua_S, %d, %s)))" % (t.cpp, index, default)
        return "static_cast<%s>(tolua_getnumber(tolua_S, %d, %s))" % (t.cpp, index, default)

    def push(self, t, expr):
        """Lines that push a value of type t given by expr; returns the number of values pushed."""
        if t.kind == "void":
            return 0
        if t.kind == "bool":
            self.line("    tolua_pushbool(tolua_S, %s ? 1 : 0);" % expr)
        elif t.kind == "int32":
            # Through the declared type: an unsigned type comes out without sign.
            self.line("    tolua_pushnumber(tolua_S, static_cast<double>(static_cast<%s>(%s)));" % (t.cpp, expr))
        elif t.kind == "int64":
            self.line("    tolua_pushnumber(tolua_S, static_cast<double>(static_cast<long long>(%s)));" % expr)
        elif t.kind == "float":
            self.line("    tolua_pushnumber(tolua_S, static_cast<double>(%s));" % expr)
        elif t.kind == "text":
            self.line("    tolua_pushstring(tolua_S, %s);" % expr)
        elif t.kind in ("wide", "widecopy"):
            self.line("    ToluaPushWide(tolua_S, %s);" % expr)
        elif t.kind == "stringid":
            self.line("    ToluaPushStringId(tolua_S, %s);" % expr)
        elif t.kind == "name":
            self.line("    ToluaPushWide(tolua_S, %s.text());" % expr)
        elif t.kind == "scriptvalue":
            self.line("    %s.pushTo(tolua_S);" % expr)
        elif t.kind == "pointer":
            self.line("    tolua_pushuserdata(tolua_S, const_cast<void*>(static_cast<const void*>(%s)));" % expr)
        elif t.by_value_object:
            if t.base not in self.cloned:
                self.cloned.append(t.base)
            self.line("    {")
            self.line("        void* tolua_obj = new %s(%s);" % (t.cpp, expr))
            self.line('        tolua_pushusertype(tolua_S, tolua_doclone(tolua_S, tolua_obj, tolua_tag(tolua_S, "%s")), '
                      'tolua_tag(tolua_S, "%s"));' % (t.base, t.base))
            self.line("    }")
        else:
            name = ("const " if t.const else "") + t.base
            address = expr if t.pointer else "&" + expr
            self.line('    tolua_pushusertype(tolua_S, const_cast<void*>(static_cast<const void*>(%s)), tolua_tag(tolua_S, "%s"));'
                      % (address, name))
        return 1

    def cpp_class(self, cls):
        return self.pkg.cpp_names.get(cls.name, cls.name)

    # --- bindings --------------------------------------------------------------------------

    def member(self, cls, fn, number, bname, owner_name):
        """A method, static method, constructor, destructor or free function."""
        has_self = fn.kind in ("method", "delete")
        first = 1 if fn.kind in ("function",) else 2
        if has_self:
            first = 2
        label = fn.name if fn.kind not in ("new", "delete") else fn.kind
        cpp_cls = self.cpp_class(cls) if cls else None
        self.line("static int %s(lua_State* tolua_S)" % bname)
        self.line("{")
        checks = []
        # Each tag the checks name is looked up once per call.
        tags = {}

        def tag_of(expr):
            if not expr.startswith("tolua_tag("):
                return expr
            if expr not in tags:
                tags[expr] = "tolua_tag%d" % len(tags)
                self.line("    const int %s = %s;" % (tags[expr], expr))
            return tags[expr]

        if has_self:
            self_tag = ('tolua_tag(tolua_S, "%s%s")' % ("const " if fn.const else "", cls.name))
            checks.append("!tolua_istype(tolua_S, 1, %s, 0)" % tag_of(self_tag))
        index = first
        for p in fn.params:
            if p.type.kind == "scriptvalue":
                checks.append("!tolua_isvalue(tolua_S, %d, %d)" % (index, 1 if p.default else 0))
            else:
                checks.append("!tolua_istype(tolua_S, %d, %s, %d)" % (index, tag_of(p.type.tag()), 1 if p.default else 0))
            if p.strict:
                checks.append("lua_type(tolua_S, %d) != LUA_TSTRING" % index)
            index += 1
        # A waiting method lets one argument past its own through (and ignores it).
        checks.append("!tolua_isnoobj(tolua_S, %d)" % (index + 1 if fn.waits else index))
        positions = {p.name: first + i for i, p in enumerate(fn.params)}
        for i, p in enumerate(fn.params):
            if p.bytes_len is not None:
                n = [q for q in fn.params if q.name == p.bytes_len][0]
                checks.append("!tolua_isbytes(tolua_S, %d, static_cast<long long>(%s))"
                              % (first + i, self.number_read(n, positions[n.name])))
        self.line("    if (%s)" % (" ||\n        ".join(checks)))
        if number == 0:
            self.line("        tolua_error(tolua_S, %s);" % c_string("#ferror in function '%s'. in func %s" % (label, bname)))
        else:
            self.line("        return %s%02d(tolua_S);" % (bname[:-2], number - 1))
        self_cls = ("const " if fn.const else "") + cpp_cls if cls else None
        if fn.system_only:
            self.line("    if (!ScriptCallerIsSystem(tolua_S))")
            self.line("        tolua_error(tolua_S, %s);"
                      % c_string("only installed scripts may call this in function '%s' in func %s" % (label, bname)))
        if fn.waits:
            # Outside a fiber the call fails before anything else is read.
            self.line("    PixFiber* tolua_fiber = ScriptWaitFiber(tolua_S);")
        if has_self:
            self.line("    %s* self = static_cast<%s*>(tolua_getusertype(tolua_S, 1, nullptr));" % (self_cls, self_cls))
        args = []
        index = first
        for p in fn.params:
            args.append(self.read_arg(p, index) if p.out_size is None else "tolua_out_%s.data()" % p.name)
            index += 1
        for p in fn.params:
            if p.out_size is not None:
                self.line("    ToluaOutText tolua_out_%s(tolua_arg_%s);" % (p.name, p.out_size))
                self.line("    tolua_arg_%s = tolua_out_%s.size();" % (p.out_size, p.name))
            if p.length_of is not None:
                text = [q for q in fn.params if q.name == p.length_of][0]
                size = {"text": "ToluaTextLength(tolua_arg_%s)", "wide": "ToluaWideLength(tolua_arg_%s)",
                        "widecopy": "tolua_arg_%s_copy.size()"}[text.type.kind] % text.name
                self.line("    tolua_arg_%s = ToluaClampLength(tolua_arg_%s, %s);" % (p.name, p.name, size))
        if has_self:
            self.line("    if (!self)")
            self.line("        tolua_error(tolua_S, %s);" % c_string("invalid 'self' in function '%s' in func %s" % (label, bname)))
        for p in fn.params:
            if p.nonnull:
                self.line("    if (!tolua_arg_%s)" % p.name)
                self.line("        tolua_error(tolua_S, %s);"
                          % c_string("invalid '%s' in function '%s' in func %s" % (p.name, label, bname)))
        if fn.check:
            self.line("    if (!%s(%s))" % (fn.check, ", ".join((["self"] if fn.kind == "method" else []) + args)))
            refused = ("%s in function '%s' in func %s" % (fn.check_text, label, bname) if fn.check_text is not None
                       else "#ferror in function '%s'. in func %s" % (label, bname))
            self.line("        tolua_error(tolua_S, %s);" % c_string(refused))
        if fn.drops:
            self.line("    tolua_dropbytes(tolua_S);")
        if fn.waits:
            args.insert(0, "tolua_fiber")
        arglist = ", ".join(args)
        pushed = 0
        fault = c_string("FID error calling from system into user space at " + bname)
        if fn.kind == "new":
            self.line('    %s* tolua_ret = ZAMTA_NEW_TAG("%s", DefaultNew, false) %s(%s);' % (cpp_cls, cpp_cls, cpp_cls, arglist))
            if fn.owned:
                # The script owns the object: its collector runs the destructor (tolua_adddestructor).
                self.line('    const int tolua_own = tolua_tag(tolua_S, "%s");' % cls.name)
                self.line("    tolua_pushusertype(tolua_S, tolua_doclone(tolua_S, tolua_ret, tolua_own), tolua_own);")
            else:
                self.line('    tolua_pushusertype(tolua_S, tolua_ret, tolua_tag(tolua_S, "%s"));' % cls.name)
            pushed = 1
        elif fn.kind == "delete":
            self.line("    delete self;")
        else:
            if fn.waits:
                # The fiber's outcome: done, or a script error naming why not.
                wait = "self->%s(%s)" % (fn.name, arglist) if not fn.adapter else "%s(self, %s)" % (fn.adapter, arglist)
                self.line("    const WaitResult tolua_wait = ToluaCall(tolua_S, self, %s, [&]() -> WaitResult { return %s; });"
                          % (fault, wait))
                self.line("    ScriptWaitDone(tolua_S, tolua_fiber, tolua_wait);")
                call = None
            elif fn.adapter:
                call = "%s(%s)" % (fn.adapter, ", ".join((["self"] if fn.kind == "method" else []) + args))
            elif fn.kind == "method":
                call = "self->%s(%s)" % (fn.name, arglist)
            elif fn.kind == "static":
                call = "%s::%s(%s)" % (cpp_cls, fn.name, arglist)
            else:
                call = "%s(%s)" % (fn.name, arglist)
            ret = fn.ret
            keep = ret.kind != "void"
            if ret.kind == "object" and ret.ref:
                lam = "[&]() -> %s* { return &%s; }" % (ret.cpp_text, call)
            else:
                lam = "[&]() -> decltype(auto) { return %s; }" % call
            if call is None:
                invoke = None  # made above
            elif fn.kind == "method":
                invoke = "ToluaCall(tolua_S, self, %s, %s)" % (fault, lam)
            else:
                invoke = call if not (ret.kind == "object" and ret.ref) else "&" + call
            if keep:
                if ret.kind == "object" and ret.ref:
                    self.line("    %s* tolua_ret = %s;" % (ret.cpp_text, invoke))
                    pushed += self.push_ptr(ret, "tolua_ret")
                elif fn.owned:
                    self.line("    %s* tolua_ret = %s;" % (ret.cpp_text, invoke))
                    self.line('    const int tolua_cell = tolua_tag(tolua_S, "%s");' % ret.base)
                    self.line("    tolua_pushusertype(tolua_S, tolua_ret ? tolua_doclone(tolua_S, tolua_ret, tolua_cell) : nullptr, tolua_cell);")
                    pushed += 1
                    if fn.result_bytes is not None:
                        self.line("    tolua_recordbytes(tolua_S, tolua_ret, static_cast<long long>(tolua_arg_%s));" % fn.result_bytes)
                else:
                    self.line("    auto&& tolua_ret = %s;" % invoke)
                    pushed += self.push(ret, "tolua_ret")
                    if fn.result_bytes is not None:
                        self.line("    tolua_recordbytes(tolua_S, tolua_ret, static_cast<long long>(tolua_arg_%s));" % fn.result_bytes)
            elif invoke is not None:
                self.line("    %s;" % invoke)
        for p in fn.params:
            if p.type.inout:
                base = Type(p.type.base, self.pkg, "")
                pushed += self.push(base, "tolua_arg_" + p.name)
            elif p.type.inout_object:
                pushed += self.push_ptr(p.type, "tolua_arg_" + p.name)
            elif p.type.kind == "stringid" and p.type.ref:
                pushed += self.push(p.type, "tolua_arg_" + p.name)
                self.line("    tolua_arg_%s = StringIdNull;" % p.name)
            elif p.out_size is not None:
                self.line("    tolua_pushstring(tolua_S, tolua_out_%s.text());" % p.name)
                pushed += 1
        self.line("    return %d;" % pushed)
        self.line("}")
        self.line()

    def push_ptr(self, t, expr):
        name = ("const " if t.const else "") + t.base
        self.line('    tolua_pushusertype(tolua_S, const_cast<void*>(static_cast<const void*>(%s)), tolua_tag(tolua_S, "%s"));'
                  % (expr, name))
        return 1

    def self_of(self, cls, text):
        owner = self.cpp_class(cls)
        self.line("    %s* self = static_cast<%s*>(tolua_getusertype(tolua_S, 1, nullptr));" % (owner, owner))
        self.line("    if (!self)")
        self.line("        tolua_error(tolua_S, %s);" % c_string(text))

    def variable(self, cls, var, getter, setter):
        if var.size is not None:
            return self.array(cls, var, getter, setter)
        t = var.type
        owner = self.cpp_class(cls) if cls else None
        if var.expr is not None:
            target = var.expr
        elif var.static or cls is None:
            target = ("%s::%s" % (owner, var.name)) if owner else var.name
        else:
            target = "self->" + var.name
        fault_get = c_string("FID error calling from system into user space at " + getter)
        # getter
        self.line("static int %s(lua_State* tolua_S)" % getter)
        self.line("{")
        if cls is not None and not var.static:
            self.self_of(cls, "invalid 'self' in accessing variable '%s' in func %s" % (var.name, getter))
            if t.by_value_object:
                self.line("    %s* tolua_ret = ToluaCall(tolua_S, self, %s, [&] { return &%s; });" % (t.cpp_text, fault_get, target))
                self.push_ptr(t, "tolua_ret")
            else:
                self.line("    auto tolua_ret = ToluaCall(tolua_S, self, %s, [&] { return %s; });" % (fault_get, target))
                self.push(t, "tolua_ret")
        else:
            if t.by_value_object:
                self.push_ptr(t, "&" + target)
            else:
                self.push(t, target)
        self.line("    return 1;")
        self.line("}")
        self.line()
        if setter is None:
            return
        self.line("static int %s(lua_State* tolua_S)" % setter)
        self.line("{")
        if var.readonly:
            # A class's read-only shared value: assigning it would change it for the whole process.
            self.line('    tolua_error(tolua_S, "value of const variable cannot be changed");')
            self.line("}")
            self.line()
            return
        fault_set = c_string("FID error calling from system into user space at " + setter)
        if cls is not None and not var.static:
            self.self_of(cls, "invalid 'self' in accessing variable '%s' in func %s" % (var.name, setter))
        value = self.assigned_value(t, 2, setter)
        if var.setter is not None:
            self.line("    ToluaCall(tolua_S, self, %s, [&] { %s(self, %s); });" % (fault_set, var.setter, value))
        elif var.owned:
            # The copy is made under the guard, in the record's own heap.
            self.line("    ToluaCall(tolua_S, self, %s, [&] { ToluaStoreOwnedText(%s, %s); });" % (fault_set, target, value))
        elif cls is not None and not var.static:
            self.line("    ToluaCall(tolua_S, self, %s, [&] { %s = %s; });" % (fault_set, target, value))
        else:
            self.line("    %s = %s;" % (target, value))
        self.line("    return 0;")
        self.line("}")
        self.line()

    def assigned_value(self, t, index, setter):
        """Lines that check and read the value assigned at `index`; returns the expression stored."""
        self.line("    if (!tolua_istype(tolua_S, %d, %s, 0))" % (index, t.tag()))
        self.line("        tolua_error(tolua_S, %s);" % c_string("#vinvalid type in variable assignment. in func " + setter))
        if t.kind == "widecopy":
            self.line("    const char* tolua_arg_value = tolua_getstring(tolua_S, %d, nullptr);" % index)
            return "tolua_arg_value"
        if not t.by_value_object:
            return self.read_arg(Param("%s value" % t.text, self.pkg, ""), index)
        self.line("    %s* tolua_arg_value = static_cast<%s*>(tolua_getusertype(tolua_S, %d, nullptr));" % (t.cpp, t.cpp, index))
        self.line("    if (!tolua_arg_value)")
        self.line("        tolua_error(tolua_S, %s);" % c_string("#vinvalid type in variable assignment. in func " + setter))
        return "*tolua_arg_value"

    def array(self, cls, var, getter, setter):
        """Element access of an array field: the script indexes it from 1."""
        t = var.type
        owner = self.cpp_class(cls)
        for fname, writes in ((getter, False), (setter, True)):
            if fname is None:
                continue
            fault = c_string("FID error calling from system into user space at " + fname)
            self.line("static int %s(lua_State* tolua_S)" % fname)
            self.line("{")
            self.line("    %s* self = static_cast<%s*>(ToluaArraySelf(tolua_S, \"%s\"));" % (owner, owner, cls.name))
            self.line("    if (!self)")
            self.line("        tolua_error(tolua_S, %s);"
                      % c_string("invalid 'self' in accessing variable '%s' in func %s" % (var.name, fname)))
            self.line("    if (!tolua_istype(tolua_S, 2, TOLUA_TNUMBER, 0))")
            self.line("        tolua_error(tolua_S, %s);" % c_string("invalid type in array indexing. in func " + fname))
            self.line("    const double tolua_index = tolua_getnumber(tolua_S, 2, 0);")
            self.line("    if (!(tolua_index >= 1 && tolua_index < %d + 1.0))" % var.size)
            self.line("        tolua_error(tolua_S, %s);" % c_string("array indexing out of range. in func " + fname))
            self.line("    const int tolua_i = static_cast<int>(tolua_index) - 1;")
            target = "self->%s[tolua_i]" % var.name
            if not writes:
                if t.by_value_object:
                    self.line("    %s* tolua_ret = ToluaCall(tolua_S, self, %s, [&] { return &%s; });" % (t.cpp_text, fault, target))
                    self.push_ptr(t, "tolua_ret")
                else:
                    self.line("    auto tolua_ret = ToluaCall(tolua_S, self, %s, [&] { return %s; });" % (fault, target))
                    self.push(t, "tolua_ret")
                self.line("    return 1;")
            else:
                if var.loose and var.owned:
                    self.line("    const char* tolua_arg_value = ToluaTextOrNull(tolua_S, 3);")
                    value = "tolua_arg_value"
                elif var.loose:
                    self.line("    const %s tolua_arg_value = %s;" % (t.cpp, self.number_read(Param("%s value" % t.text, self.pkg, ""), 3)))
                    value = "tolua_arg_value"
                else:
                    value = self.assigned_value(t, 3, fname)
                if var.owned:
                    self.line("    ToluaCall(tolua_S, self, %s, [&] { ToluaStoreOwnedText(%s, %s); });" % (fault, target, value))
                else:
                    self.line("    ToluaCall(tolua_S, self, %s, [&] { %s = %s; });" % (fault, target, value))
                self.line("    return 0;")
            self.line("}")
            self.line()

    def cast(self, cls, bname):
        name = "castTo" + cls.name
        self.line("static int %s(lua_State* tolua_S)" % bname)
        self.line("{")
        self.line("    if (!tolua_istype(tolua_S, 1, TOLUA_TUSERDATA, 0) ||")
        self.line("        !tolua_isnoobj(tolua_S, 2))")
        self.line("        tolua_error(tolua_S, %s);" % c_string("#ferror in function '%s'. in func %s" % (name, bname)))
        self.line('    tolua_pushusertype(tolua_S, tolua_castpointer(tolua_S, 1, "%s"), tolua_tag(tolua_S, "%s"));' % (cls.name, cls.name))
        self.line("    return 1;")
        self.line("}")
        self.line()

    def struct_new(self, cls, bname, name):
        cpp = self.cpp_class(cls)
        self.line("static int %s(lua_State* tolua_S)" % bname)
        self.line("{")
        self.line("    if (!tolua_isnoobj(tolua_S, 1))")
        self.line("        tolua_error(tolua_S, %s);" % c_string("#ferror in function '%s'. in func %s" % (name, bname)))
        if cls.struct:
            self.line("    // Value-initialised: a plain structure starts zeroed.")
        else:
            self.line("    // Value-initialised: the record's constructor runs, or its fields start zeroed.")
        self.line('    %s* tolua_ret = ZAMTA_NEW_TAG("%s", DefaultNew, false) %s();' % (cpp, cpp, cpp))
        self.line('    tolua_pushusertype(tolua_S, tolua_ret, tolua_tag(tolua_S, "%s"));' % cls.name)
        self.line("    return 1;")
        self.line("}")
        self.line()

    def struct_delete(self, cls, bname, name):
        cpp = self.cpp_class(cls)
        self.line("static int %s(lua_State* tolua_S)" % bname)
        self.line("{")
        self.line('    if (!tolua_istype(tolua_S, 1, tolua_tag(tolua_S, "%s"), 0) ||' % cls.name)
        self.line("        !tolua_isnoobj(tolua_S, 2))")
        self.line("        tolua_error(tolua_S, %s);" % c_string("#ferror in function '%s'. in func %s" % (name, bname)))
        self.line("    %s* self = static_cast<%s*>(tolua_getusertype(tolua_S, 1, nullptr));" % (cpp, cpp))
        self.line("    if (!self)")
        self.line("        tolua_error(tolua_S, %s);" % c_string("invalid 'self' in function '%s' in func %s" % (name, bname)))
        self.line("    delete self;")
        self.line("    return 0;")
        self.line("}")
        self.line()

    # --- the package -------------------------------------------------------------------------

    def generate(self):
        pkg = self.pkg
        P = pkg.name
        self.line("// Generated by tools/script_bindings.py from the binding description of %s; do not edit." % P)
        for inc in pkg.includes:
            self.line("#include %s" % inc)
        self.line('#include "Script/ScriptExtensionMan.h"')
        self.line('#include "Script/ScriptValue.h"')
        if any(fn.system_only for fn in pkg.functions + [fn for cls in pkg.classes for fn in cls.members]):
            self.line('#include "Script/ScriptCaller.h"')
        if any(fn.waits for cls in pkg.classes for fn in cls.members):
            self.line('#include "Script/ScriptWait.h"')
        self.line('#include "Tolua/Tolua.h"')
        self.line('#include "Tolua/ToluaGuard.h"')
        self.line('#include "ZamtaCore/Heap.h"')
        self.line()
        opens = []   # registration lines of the open function
        closes = []  # (name, raw) globals the close function clears
        for cls in pkg.classes:
            if not cls.extend:
                # A structure gets a class table too: its fields are variables of that table.
                opens.append('    tolua_cclass(tolua_S, "%s", "%s");' % (cls.name, cls.base))
                closes.append((cls.name, False))
            if cls.struct:
                continue
            counts = {}
            for fn in cls.members:
                if fn.raw is not None:
                    # A hand-written wrapper of the package's own takes the member's place.
                    opens.append('    tolua_function(tolua_S, "%s", "%s", %s);' % (cls.name, fn.name, fn.raw))
                    continue
                n = counts.get(fn.name, 0)
                counts[fn.name] = n + 1
                bname = "toluaI_%s_%s_%s%02d" % (cls.wrapper_package or P, cls.name, fn.name, n)
                what = {"new": "constructor", "delete": "destructor", "static": "static method %s" % fn.name,
                        "method": "method %s" % fn.name}[fn.kind]
                self.line("// %s of class %s" % (what, cls.name))
                self.member(cls, fn, n, bname, cls.name)
                opens.append('    tolua_function(tolua_S, "%s", "%s", %s);' % (cls.name, fn.name, bname))
            for var in cls.variables:
                self.line("// variable %s of class %s" % (var.name, cls.name))
                opens.append(self.class_variable(P, cls, var))
            if cls.nocast or cls.extend:
                continue
            cast = "toluaI_%s_castTo%s00" % (P, cls.name)
            self.line("// cast to %s" % cls.name)
            self.cast(cls, cast)
            opens.append('    tolua_function(tolua_S, nullptr, "castTo%s", %s);' % (cls.name, cast))
            closes.append(("castTo" + cls.name, False))
        module = []
        counts = {}
        for fn in pkg.functions:
            if fn.raw is not None:
                module.append('    tolua_function(tolua_S, nullptr, "%s", %s);' % (fn.name, fn.raw))
                closes.append((fn.name, False))
                continue
            n = counts.get(fn.name, 0)
            counts[fn.name] = n + 1
            bname = "toluaI_%s_%s%02d" % (P, fn.name, n)
            self.line("// function %s" % fn.name)
            self.member(None, fn, n, bname, None)
            module.append('    tolua_function(tolua_S, nullptr, "%s", %s);' % (fn.name, bname))
            if n == 0:
                closes.append((fn.name, False))
        for cls in pkg.classes:
            if not (cls.struct or cls.nocast) or cls.nonew:
                continue
            new_name, delete_name = "new" + cls.name, "delete" + cls.name
            own = {fn.name for fn in pkg.functions}
            self.line("// %s %s" % ("structure" if cls.struct else "record", cls.name))
            # A package function of the same name takes the generated one's place.
            if new_name not in own:
                self.struct_new(cls, "toluaI_%s_%s00" % (P, new_name), new_name)
                module.append('    tolua_function(tolua_S, nullptr, "%s", toluaI_%s_%s00);' % (new_name, P, new_name))
                closes.append((new_name, False))
            if delete_name not in own:
                self.struct_delete(cls, "toluaI_%s_%s00" % (P, delete_name), delete_name)
                module.append('    tolua_function(tolua_S, nullptr, "%s", toluaI_%s_%s00);' % (delete_name, P, delete_name))
                closes.append((delete_name, False))
            if not cls.struct:
                continue  # a record's variables are registered with its class
            for var in cls.variables:
                module.append(self.class_variable(P, cls, var))
        for var in pkg.globals:
            getter = "toluaI_get_%s_%s" % (P, var.name)
            self.line("// global %s" % var.name)
            self.variable(None, var, getter, None)
            module.append('    tolua_globalvar(tolua_S, "%s", %s, nullptr);' % (var.name, getter))
            closes.append((var.name, True))
        for name, expr in pkg.constants:
            module.append('    tolua_constant(tolua_S, nullptr, "%s", static_cast<double>(%s));' % (name, expr))
            closes.append((name, False))

        self.line("// Installs the package in a script state.")
        self.line("int tolua_%s_open(lua_State* tolua_S)" % P)
        self.line("{")
        self.line("    tolua_open(tolua_S);")
        for t in pkg.usertypes:
            self.line('    tolua_usertype(tolua_S, "%s");' % t)
        classes = set(c.name for c in pkg.classes)
        for t in pkg.cells + [t for t in self.cloned if t not in pkg.cells and t not in classes]:
            self.line('    tolua_cellcollector(tolua_S, "%s");' % t)
        for line in opens + module:
            self.line(line)
        self.line("    return 1;")
        self.line("}")
        self.line()
        self.line("// Removes the package's globals from a script state.")
        self.line("int tolua_%s_close(lua_State* tolua_S)" % P)
        self.line("{")
        if not closes:
            self.line("    (void)tolua_S;  // a package that registers nothing")
        for name, raw in closes:
            if raw:
                self.line("    lua_getglobals(tolua_S);")
                self.line('    lua_pushstring(tolua_S, "%s");' % name)
                self.line("    lua_pushnil(tolua_S);")
                self.line("    lua_rawset(tolua_S, -3);")
                self.line("    lua_pop(tolua_S, 1);")
            else:
                self.line("    lua_pushnil(tolua_S);")
                self.line('    lua_setglobal(tolua_S, "%s");' % name)
        self.line("    return 1;")
        self.line("}")
        self.line()
        self.line("namespace {")
        bases = [c for c in pkg.classes if c.base and c.registered_base]
        if bases:
            # Casts and base-class checks pass object pointers unchanged: each base sits at offset 0.
            self.line("const bool toluaI_%s_bases_checked =" % P)
            for i, c in enumerate(bases):
                self.line("    ToluaCheckBaseAtOffsetZero<%s, %s>(\"%s\", \"%s\")%s" % (
                    self.cpp_class(c), pkg.cpp_names.get(c.base, c.base), c.name, c.base, " &&" if i + 1 < len(bases) else ";"))
        owners = [c for c in pkg.classes if any(fn.kind == "new" and fn.owned for fn in c.members)]
        for i, c in enumerate(owners):
            # Objects a script owns are destroyed by their collector.
            self.line('const bool toluaI_%s_destroys%d = (tolua_adddestructor("%s", ToluaDestroy<%s>), true);' % (
                P, i, c.name, self.cpp_class(c)))
        for i, (derived, base) in enumerate(pkg.conversions):
            self.line('const bool toluaI_%s_converts%d = (tolua_addconversion("%s", "%s", ToluaUpcast<%s, %s>), true);' % (
                P, i, derived, base, pkg.cpp_names.get(derived, derived), pkg.cpp_names.get(base, base)))
        self.line("const bool toluaI_%s_registered_open =" % P)
        self.line('    (DefaultExtensionMan()->addExtension(tolua_%s_open, %d, u"tolua_%s_open"), true);' % (P, pkg.level, P))
        self.line("const bool toluaI_%s_registered_close =" % P)
        self.line('    (DefaultExtensionMan()->addExtension(tolua_%s_close, 4, u"tolua_%s_close"), true);' % (P, P))
        self.line("}  // namespace")
        return "\n".join(self.out) + "\n"

    def class_variable(self, P, cls, var):
        """The accessors of a class or structure variable; returns its registration line."""
        getter = "toluaI_get_%s_%s_%s" % (P, cls.name, var.name)
        setter = "toluaI_set_%s_%s_%s" % (P, cls.name, var.name)
        if var.readonly and not (var.static and not cls.struct):
            setter = None
        self.variable(cls, var, getter, setter)
        if var.size is not None:
            return '    tolua_tablearray(tolua_S, "%s", "%s", %s, %s);' % (cls.name, var.name, getter, setter or "nullptr")
        return '    tolua_tablevar(tolua_S, "%s", "%s", %s, %s);' % (cls.name, var.name, getter, setter or "nullptr")


class TrampolineWriter:
    """The trampoline package of an interface: a class that forwards each operation to a function of
    a script table, the derive and delete functions, and the package's open and close functions."""

    def __init__(self, pkg):
        self.pkg = pkg
        self.out = []

    def line(self, text=""):
        self.out.append(text)

    @staticmethod
    def argument(p):
        t = p.type
        v = p.name
        if t.kind == "bool":
            return "ScriptValue(static_cast<bool>(%s))" % v
        if t.kind == "int32":
            if t.base in UNSIGNED32:
                return "ScriptValue(static_cast<unsigned>(%s))" % v
            return "ScriptValue(static_cast<int>(%s))" % v
        if t.kind == "int64":
            return "ScriptValue(static_cast<double>(static_cast<long long>(%s)))" % v
        if t.kind == "float":
            return "ScriptValue(static_cast<double>(%s))" % v
        if t.kind == "text":
            return "ScriptValue(static_cast<const char*>(%s))" % v
        if t.kind == "wide":
            return "ScriptValue(static_cast<const WChar*>(%s))" % v
        if t.kind == "stringid":
            return "ScriptValue(%s.chars())" % v
        if t.kind == "pointer":
            return "ScriptValue(const_cast<void*>(static_cast<const void*>(%s)))" % v
        if t.kind == "scriptvalue":
            return v
        if p.pushas is not None:
            tag, fn = p.pushas
            return 'ScriptValue(static_cast<void*>(%s(%s)), userTag("%s"))' % (fn, v, tag)
        name = ("const " if t.const or p.asconst else "") + t.base
        return 'ScriptValue(const_cast<void*>(static_cast<const void*>(%s)), userTag("%s"))' % (v, name)

    def operation(self, op):
        params = []
        for p in op.params:
            params.append("%s %s" % (p.type.text.replace(" *", "*").replace(" &", "&"), p.name))
        if op.buffer is not None:
            if op.buffer_first:
                params.insert(0, "Name& %s" % op.buffer)
            else:
                params.append("Name& %s" % op.buffer)
        ret = "Name" if op.ret_kind == "name" else op.ret.text.replace(" *", "*")
        self.line("    %s %s(%s) override" % (ret, op.name, ", ".join(params)))
        self.line("    {")
        unhandled = [p for p in op.params if p.unhandled]
        called = ", &tolua_called" if unhandled else ""
        if unhandled:
            self.line("        bool tolua_called = false;")
        if op.params:
            self.line("        const ScriptValue tolua_args[] = {%s};" % ", ".join(self.argument(p) for p in op.params))
            call = 'forward("%s", tolua_args, %d%s)' % (op.name, len(op.params), called)
        else:
            call = 'forward("%s", nullptr, 0%s)' % (op.name, called)
        kind = op.ret_kind
        if unhandled and kind != "void":
            raise DescriptionError("%s: an operation with an unhandled parameter has no result" % op.name)
        if kind == "void":
            self.line("        %s;" % call)
            if unhandled:
                # No script function received them: the objects go back.
                self.line("        if (!tolua_called) {")
                for p in unhandled:
                    self.line("            %s(%s);" % (p.unhandled, p.name))
                self.line("        }")
        else:
            self.line("        const ScriptValue tolua_ret = %s;" % call)
            if kind == "bool":
                self.line("        return tolua_ret.isTrue();")
            elif kind == "int32":
                cast = "static_cast<%s>(tolua_ret)" % ("unsigned" if op.ret.base in UNSIGNED32 else "int")
                if op.ret.base not in ("unsigned", "int"):
                    cast = "static_cast<%s>(%s)" % (op.ret.base, cast)
                self.line("        return %s;" % cast)
            elif kind == "int64":
                if op.ret.base in ("unsigned long long", "u64"):
                    self.line("        return tolua_ret.toUint64();")
                else:
                    self.line("        return ToluaInteger(static_cast<double>(tolua_ret));")
            elif kind == "float":
                self.line("        return static_cast<%s>(static_cast<double>(tolua_ret));" % op.ret.base)
            elif kind == "name":
                self.line("        Name tolua_text;")
                self.line("        PrintText(tolua_text, tolua_ret);")
                self.line("        return tolua_text;")
            else:
                self.line("        PrintText(%s, tolua_ret);" % op.buffer)
                self.line("        return %s.text();" % op.buffer)
        self.line("    }")

    def generate(self):
        pkg = self.pkg
        P = pkg.name
        I = pkg.interface.name
        derive = "DeriveFrom" + I
        delete = "DeleteTramp" + I
        derive_b = "toluaI_%s_%s00" % (P, derive)
        delete_b = "toluaI_%s_%s00" % (P, delete)
        self.line("// Generated by tools/script_bindings.py from the binding description of %s; do not edit." % P)
        for inc in pkg.includes:
            self.line("#include %s" % inc)
        self.line('#include "Script/LuaTramp.h"')
        self.line('#include "Script/ScriptExtensionMan.h"')
        self.line('#include "Script/ScriptValue.h"')
        self.line('#include "Tolua/Tolua.h"')
        self.line('#include "Tolua/ToluaGuard.h"')
        self.line('#include "ZamtaCore/Heap.h"')
        self.line()
        self.line("namespace {")
        self.line()
        self.line("// %s implemented by the functions of a script table." % I)
        self.line("class %s final : public %s, public LuaTramp" % (P, I))
        self.line("{")
        self.line("public:")
        self.line("    %s(lua_State* L, int table) : LuaTramp(L, table) {}" % P)
        for op in pkg.interface.operations:
            self.line()
            self.operation(op)
        self.line("};")
        self.line()
        self.line("}  // namespace")
        self.line()
        self.line("// %s(table): makes a trampoline for the table and returns the table." % derive)
        self.line("static int %s(lua_State* tolua_S)" % derive_b)
        self.line("{")
        self.line("    LuaTramp::checkDerive(tolua_S, %s);" % c_string("#ferror in function '%s'. in func %s" % (derive, derive_b)))
        self.line('    %s* tolua_tramp = ZAMTA_NEW_TAG("%s", SystemNew, false) %s(tolua_S, 1);' % (P, P, P))
        self.line('    tolua_tramp->attach(tolua_S, 1, static_cast<%s*>(tolua_tramp), "%s", tolua_tramp, "%s");' % (I, I, P))
        self.line("    lua_settop(tolua_S, 1);")
        self.line("    return 1;")
        self.line("}")
        self.line()
        self.line("// %s(trampoline): releases the table of the trampoline on top of the stack and deletes it." % delete)
        self.line("static int %s(lua_State* tolua_S)" % delete_b)
        self.line("{")
        self.line("    LuaTramp::deleteOnTop(tolua_S, %s);" % c_string("#ferror in function '%s'. in func %s" % (delete, delete_b)))
        self.line("    return 0;")
        self.line("}")
        self.line()
        self.line("// Installs the package in a script state.")
        self.line("int tolua_%s_open(lua_State* tolua_S)" % P)
        self.line("{")
        self.line("    tolua_open(tolua_S);")
        for t in pkg.usertypes:
            self.line('    tolua_usertype(tolua_S, "%s");' % t)
        self.line('    tolua_usertype(tolua_S, "%s");' % P)
        self.line('    tolua_function(tolua_S, nullptr, "%s", %s);' % (derive, derive_b))
        self.line('    tolua_function(tolua_S, nullptr, "%s", %s);' % (delete, delete_b))
        self.line('    lua_getglobal(tolua_S, "%s");' % delete)
        self.line('    lua_settagmethod(tolua_S, tolua_tag(tolua_S, "%s"), "gc");' % P)
        self.line("    return 1;")
        self.line("}")
        self.line()
        self.line("// Removes the package's globals from a script state.")
        self.line("int tolua_%s_close(lua_State* tolua_S)" % P)
        self.line("{")
        for name in (derive, delete):
            self.line("    lua_pushnil(tolua_S);")
            self.line('    lua_setglobal(tolua_S, "%s");' % name)
        self.line("    return 1;")
        self.line("}")
        self.line()
        self.line("namespace {")
        self.line("const bool toluaI_%s_registered_open =" % P)
        self.line('    (DefaultExtensionMan()->addExtension(tolua_%s_open, %d, u"tolua_%s_open"), true);' % (P, pkg.level, P))
        self.line("const bool toluaI_%s_registered_close =" % P)
        self.line('    (DefaultExtensionMan()->addExtension(tolua_%s_close, 4, u"tolua_%s_close"), true);' % (P, P))
        self.line("}  // namespace")
        return "\n".join(self.out) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("description")
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    try:
        pkg = parse(args.description)
        text = (TrampolineWriter(pkg) if pkg.interface is not None else Writer(pkg)).generate()
    except DescriptionError as e:
        print("error: %s" % e, file=sys.stderr)
        return 1
    os.makedirs(args.out, exist_ok=True)
    # A trampoline package's unit is named after its class.
    path = os.path.join(args.out, pkg.name + (".cpp" if pkg.interface is not None else "Bindings.cpp"))
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
