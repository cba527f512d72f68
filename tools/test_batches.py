#!/usr/bin/env python3
"""Groups a program's or a library's sources into batches that compile as one source.

A batch includes its members one after the other, so a name one member defines at file scope (in
an anonymous namespace, static, or in any namespace) is seen by the members after it, and so is a
macro. Two sources may share a batch only when neither defines a name that the other defines,
names, or finds in the test-support headers it includes (a call to a library function would find
the neighbour's function of that name too), neither defines a macro whose name the other uses,
and no two support headers that only one of them includes define one name. The scan is textual and errs on the side of keeping sources apart: a name it cannot place still counts. A
source that defines or undefines a macro before its last include (and so changes what a shared
header means; a library source: any macro, which would reach the system headers a later member
includes first), or includes the X11 headers (whose macros break later headers), stays alone.

With --library the sources are library modules': the headers beside them (each module's own) count
as support headers too, and a source with a using directive at namespace scope (it would reach the
sources after it) or a pragma other than "once" stays alone. A library source defines what its
module's headers declare, which its neighbours see anyway, so there only its own helpers count: the
names it gives internal linkage, and those it defines that no header it includes declares. Each
source's log facility handle (RENAMED) is renamed by its batch instead, where no header names it,
and so are its other functions and variables of internal linkage that a neighbour's names would
meet (Scanner.renamable says which it may rename). Every module's headers count there, those of
modules without sources too.

Input (--input): lines "target<TAB>source;source;...", absolute paths.
Output (--output): lines "target<TAB>source;source;..." for each batch of two or more sources; a
source whose batch renames names in it is followed by "|name" for each.
"""

import argparse
import functools
import os
import re
import sys
from typing import Callable, NamedTuple

IDENT_START = re.compile(r"[A-Za-z_]")
MACRO_NAME = re.compile(r"[A-Z][A-Z0-9_]*")
TOKEN = re.compile(r"[A-Za-z_]\w*|::|->|\.\.\.|[0-9][\w.']*|\S")
KEYWORDS = {
    "alignas", "alignof", "auto", "bool", "char", "char8_t", "char16_t", "char32_t", "class", "const",
    "consteval", "constexpr", "constinit", "decltype", "default", "delete", "double", "enum",
    "explicit", "extern", "final", "float", "friend", "inline", "int", "long", "mutable",
    "namespace", "noexcept", "operator", "override", "private", "protected", "public", "register",
    "requires", "short", "signed", "sizeof", "static", "static_assert", "struct", "template",
    "thread_local", "typedef", "typename", "union", "unsigned", "using", "virtual", "void",
    "volatile", "wchar_t", "return", "this", "nullptr", "true", "false", "concept",
}


SPECIAL = re.compile(r"[/R\"']")
RAW_STRING = re.compile(r'R"([^(\s]*)\(')


def strip(text):
    """Text without comments and literals; preprocessor lines returned apart."""
    out = []
    i, n = 0, len(text)
    while i < n:
        # Up to the next character that may start a comment or a literal, as it stands.
        m = SPECIAL.search(text, i)
        j = n if m is None else m.start()
        if j > i:
            out.append(text[i:j])
            i = j
            if i >= n:
                break
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            out.append(" ")
            i = n if j < 0 else j + 2
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = RAW_STRING.match(text, i)
            if m:
                end = text.find(")" + m.group(1) + '"', i)
                i = n if end < 0 else end + len(m.group(1)) + 2
                out.append('""')
            else:
                out.append(c)
                i += 1
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():
                k = i - 1  # a digit separator within a number, or a prefix (u'x', L'x')
                while k > 0 and (text[k - 1].isalnum() or text[k - 1] in "_'."):
                    k -= 1
                if text[k].isdigit():
                    i += 1
                    continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append('""' if c == '"' else "0")
            i = j + 1
        else:
            out.append(c)
            i += 1
    code, directives = [], []
    lines = "".join(out).split("\n")
    k = 0
    while k < len(lines):
        line = lines[k]
        if line.lstrip().startswith("#"):
            while line.endswith("\\") and k + 1 < len(lines):
                k += 1
                line = line[:-1] + " " + lines[k]
            directives.append(line.strip())
            code.append("")
        else:
            code.append(line)
        k += 1
    return "\n".join(code), directives


@functools.lru_cache(maxsize=None)
def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    return re.findall(r'^\s*#\s*include\s*"([^"]+)"', text, re.M), text


ANONYMOUS = 2

# File-local names that library sources define by convention (each source's log facility handle):
# a batch renames them in each member that defines one, where no header it includes names it.
RENAMED = ("sLog",)
# Further file-local functions and variables a batch renames where they would meet a neighbour's
# names (Scanner.renamable), except in a source whose code asks for names (a renamed function
# would show its new one) and inside the arguments of macros that make text of them: these, and
# those of the headers the source includes that use # or ## (Scanner.quoting_macros).
NAMED_CODE = {"__func__", "__FUNCTION__", "__PRETTY_FUNCTION__", "typeid", "source_location"}
QUOTING = {"assert"}


def declared(tokens, internal_only=False, definitions_only=False, values_only=False):
    """Names a source declares at namespace scope (any namespace); with internal_only, only those
    with internal linkage (static, in an unnamed namespace, or constant variables); with
    definitions_only, no class declared without its body (`class X;`, which two headers may both
    say)."""
    names = set()
    stack = []  # True for a namespace's braces, ANONYMOUS for an unnamed one's
    statement = []
    pending_namespace = False

    def finish(stmt):
        if not stmt:
            return
        toks = []
        attribute = 0
        for j, t in enumerate(stmt):  # drop [[attributes]]
            if t == "[" and j + 1 < len(stmt) and stmt[j + 1] == "[" and not attribute:
                attribute = 1
            elif attribute and t == "]" and j > 0 and stmt[j - 1] == "]":
                attribute = 0
                continue
            if not attribute:
                toks.append(t)
        # GNU attributes: __attribute__((...))
        j = 0
        while j < len(toks):
            if toks[j] == "__attribute__" and j + 1 < len(toks) and toks[j + 1] == "(":
                depth, k = 0, j + 1
                while k < len(toks):
                    depth += {"(": 1, ")": -1}.get(toks[k], 0)
                    if depth == 0:
                        break
                    k += 1
                toks = toks[:j] + toks[k + 1:]
            else:
                j += 1
        # template <...> prefixes
        while toks and toks[0] == "template":
            depth, j = 0, 1
            while j < len(toks):
                if toks[j] == "<":
                    depth += 1
                elif toks[j] == ">":
                    depth -= 1
                    if depth == 0:
                        break
                elif toks[j] == ">>":
                    depth -= 2
                    if depth <= 0:
                        break
                j += 1
            toks = toks[j + 1:]
        if not toks:
            return
        if internal_only and ANONYMOUS not in stack and "static" not in toks[:3] and not (
                ("constexpr" in toks or toks[0] == "const") and "extern" not in toks and "(" not in toks):
            return
        first = toks[0]
        if values_only and (first in ("using", "typedef") or any(kw in toks[:4] for kw in ("struct", "class", "union", "enum"))):
            return
        if first == "using":
            if len(toks) > 1 and toks[1] == "namespace":
                return
            if "=" in toks:
                names.add(toks[1])
            else:
                idents = [t for t in toks if IDENT_START.match(t) and t not in KEYWORDS]
                if idents:
                    names.add(idents[-1])
            return
        if first == "typedef":
            idents = [t for t in toks if IDENT_START.match(t) and t not in KEYWORDS]
            if idents:
                names.add(idents[-1])
            return
        if first == "static_assert":
            return
        # macro invocations at namespace scope: their expansion may define anything
        if MACRO_NAME.fullmatch(first) and len(toks) > 1 and toks[1] == "(":
            args = []
            for t in toks[2:]:
                if t == ")":
                    break
                args.append(t)
            if first in ("TEST", "TEST_F", "TEST_P", "TYPED_TEST", "TYPED_TEST_P"):
                return
            names.add(first + "(" + "".join(args) + ")")
            return
        for kw in ("struct", "class", "union", "enum"):
            if kw in toks[:4]:
                j = toks.index(kw) + 1
                while j < len(toks) and toks[j] in ("class", "struct", "alignas", "[[", "final"):
                    j += 1
                # An export macro stands between the key and the name: `class ZAMTA_KERNEL_API Name`.
                while (j + 1 < len(toks) and MACRO_NAME.fullmatch(toks[j])
                       and IDENT_START.match(toks[j + 1]) and toks[j + 1] not in KEYWORDS):
                    j += 1
                if definitions_only and toks[-1] == ";" and "{" not in toks and "=" not in toks:
                    return
                if j < len(toks) and IDENT_START.match(toks[j]):
                    names.add(toks[j])
                return
        # function or variable: the identifier before the first ( = { [ ; ,
        depth = 0
        prev = None
        j = -1
        while j + 1 < len(toks):
            j += 1
            t = toks[j]
            if t == "<":
                depth += 1
            elif t == ">" and depth:
                depth -= 1
            elif depth == 0 and t in ("(", "=", "{", "[", ";", ","):
                if prev == "operator" or (j >= 2 and toks[j - 2] == "operator"):
                    # A member operator defined out of line is named with its class.
                    k = j - 1 if prev == "operator" else j - 2
                    qualified = "operator" + (toks[j - 1] if prev != "operator" else "")
                    while k >= 2 and toks[k - 1] == "::" and IDENT_START.match(toks[k - 2]):
                        qualified = toks[k - 2] + "::" + qualified
                        k -= 2
                    names.add(qualified)
                elif prev and IDENT_START.match(prev) and prev not in KEYWORDS:
                    qualified = prev
                    k = j - 2
                    while k >= 1 and toks[k] == "::" and IDENT_START.match(toks[k - 1]):
                        qualified = toks[k - 1] + "::" + qualified
                        k -= 2
                    names.add(qualified)
                if t == "=":
                    # A variable's initializer; more declarators may follow it (`int a = 1, b = 2;`).
                    nest, k = 0, j + 1
                    while k < len(toks) and not (toks[k] == "," and nest == 0):
                        nest += {"(": 1, "[": 1, "{": 1, ")": -1, "]": -1, "}": -1}.get(toks[k], 0)
                        k += 1
                    if k == len(toks):
                        break
                    j, t = k, ","
                elif t != ",":
                    break
            prev = t

    closed = 0  # braces on the stack that are not a namespace's
    for t in tokens:
        if t == "{":
            is_ns = False
            if statement and not closed:
                head = statement
                if head == ["namespace"] or head == ["inline", "namespace"]:
                    is_ns = ANONYMOUS
                elif head[0] == "namespace" or (
                        head[0] == "extern" and not any(IDENT_START.match(x) for x in head[1:])):
                    is_ns = True
                else:
                    finish(statement + ["{"])
            stack.append(is_ns)
            closed += not is_ns
            statement = []
        elif t == "}":
            if stack:
                closed -= not stack.pop()
            statement = []
        elif t == ";":
            if not closed:
                finish(statement + [";"])
            statement = []
        elif not closed:
            statement.append(t)
    return names


def using_directive(tokens):
    """Whether a using directive stands at namespace scope (it would reach the sources after)."""
    depth_of = []  # True for a namespace's braces
    for j, t in enumerate(tokens):
        if t == "{":
            head = tokens[max(0, j - 3):j]
            depth_of.append("namespace" in head and all(depth_of))
        elif t == "}":
            if depth_of:
                depth_of.pop()
        elif t == "using" and j + 1 < len(tokens) and tokens[j + 1] == "namespace" and all(depth_of):
            return True
    return False


class Scanner:
    def __init__(self, root, library=False):
        self.root = root
        self.library = library
        self.local_dirs = set()
        self.cache = {}

    def support_header(self, path):
        rel = os.path.relpath(path, self.root)
        # A library source reads every module's headers, those of modules without sources too.
        return (rel.startswith("TestSupport" + os.sep) or (os.sep + "test" + os.sep) in (os.sep + rel)
                or os.path.dirname(path) in self.local_dirs
                or (self.library and rel.startswith("Lib" + os.sep)))

    def resolve(self, name, here, extra):
        key = ("resolve", name, here, tuple(extra))
        if key not in self.cache:
            self.cache[key] = None
            for base in [here] + extra:
                p = os.path.normpath(os.path.join(base, name))
                if os.path.isfile(p):
                    self.cache[key] = p
                    break
        return self.cache[key]

    def scan(self, path, extra):
        key = path
        if key in self.cache:
            return self.cache[key]
        quoted, text = includes(path)
        code, directives = strip(text)
        tokens = TOKEN.findall(code)
        own = declared(tokens)
        internal = declared(tokens, True)
        defined = declared(tokens, definitions_only=True)
        macros = set()
        alone = False
        last_include = max((k for k, d in enumerate(directives) if re.match(r"#\s*include", d)), default=-1)
        for k, d in enumerate(directives):
            if re.match(r"#\s*include\s*<(X11/|GL/glx)", d):
                alone = True
            if self.library and re.match(r"#\s*pragma\b", d) and not re.match(r"#\s*pragma\s+once\b", d):
                alone = True
            m = re.match(r"#\s*(define|undef)\s+(\w+)", d)
            if m:
                macros.add(m.group(2))
                # A library source's macro also reaches the system headers a later member includes
                # first, whose names the scan does not see.
                if k < last_include or self.library:
                    alone = True
        used = set(t for t in tokens if IDENT_START.match(t))
        if self.library and using_directive(tokens):
            alone = True
        headers = set()
        here = os.path.dirname(path)
        for name in quoted:
            p = self.resolve(name, here, extra)
            if p and self.support_header(p):
                headers.add(p)
        # Functions and variables of internal linkage, which a batch may rename (not types, whose
        # names the code may show: typeid, the tracked heap's tags).
        values = declared(tokens, True, values_only=True)
        result = (own, macros, used, headers, alone, internal, defined, values, tokens)
        self.cache[key] = result
        return result

    def headers(self, path, extra, seen=None):
        """The test-support headers a source includes, directly or through others."""
        seen = set() if seen is None else seen
        for h in self.scan(path, extra)[3]:
            if h not in seen:
                seen.add(h)
                self.headers(h, extra, seen)
        return seen

    def header_names(self, headers, extra, declared_only=False, definitions_only=False):
        names = set()
        for h in headers:
            h_own, h_macros, h_used = self.scan(h, extra)[:3]
            names |= (self.scan(h, extra)[6] if definitions_only else h_own) | h_macros
            if not declared_only:
                names |= h_used
        return names

    def words_of_headers(self, path, extra):
        """Every word of the headers of the checkout that the file includes, directly or through others."""
        words, pending, seen = set(), [path], {path}
        while pending:
            here = pending.pop()
            quoted, text = includes(here)
            if here != path:
                words |= self.words(here, text)
            for name in quoted:
                p = self.resolve(name, os.path.dirname(here), extra)
                if p and p not in seen:
                    seen.add(p)
                    pending.append(p)
        return words

    def words(self, path, text):
        key = ("words", path)
        if key not in self.cache:
            code, directives = strip(text)
            self.cache[key] = set(re.findall(r"[A-Za-z_]\w*", code + "\n".join(directives)))
        return self.cache[key]

    def renamed(self, path, extra):
        """The file-local names of RENAMED that the source defines and no header it includes names:
        its batch renames them with a macro around the source, so that they cannot meet."""
        if not self.library:
            return frozenset()
        internal = self.scan(path, extra)[5]
        names = {n for n in RENAMED if n in internal}
        if names:
            names -= self.words_of_headers(path, extra)
        return frozenset(names)

    def renamable(self, path, extra):
        """The source's functions and variables of internal linkage that its batch may rename: none
        that a header it includes names, that stands in the arguments of a macro that makes text of
        them (the tracked heap's tags, assert), or in a source that asks a function's or a type's name."""
        if not self.library:
            return frozenset()
        values, tokens = self.scan(path, extra)[7:9]
        if not values or NAMED_CODE & set(tokens):
            return frozenset()
        names = {n for n in values if re.fullmatch(r"[A-Za-z_]\w*", n)}
        names -= self.words_of_headers(path, extra)
        # A name after . -> or :: may be another entity's (a member of a system header's class).
        names -= {t for j, t in enumerate(tokens) if j and tokens[j - 1] in (".", "->", "::")}
        quoting = QUOTING | self.quoting_macros(path, extra)
        j = 0
        while j < len(tokens) and names:
            if tokens[j] in quoting and j + 1 < len(tokens) and tokens[j + 1] == "(":
                depth, k = 0, j + 1
                while k < len(tokens):
                    depth += {"(": 1, ")": -1}.get(tokens[k], 0)
                    if depth == 0:
                        break
                    names.discard(tokens[k])
                    k += 1
                j = k
            j += 1
        return frozenset(names)

    def quoting_macros(self, path, extra):
        """The function-like macros of the headers the source includes that make text of an argument
        or paste it."""
        key = ("quoting", path)
        if key not in self.cache:
            found, pending, seen = set(), [path], {path}
            while pending:
                here = pending.pop()
                quoted, text = includes(here)
                for m in re.finditer(r"^[ \t]*#[ \t]*define[ \t]+(\w+)\(([^)]*)\)((?:.*\\\n)*.*)$", text, re.M):
                    body = m.group(3)
                    if "##" in body or re.search(r"#\s*[A-Za-z_]", body):
                        found.add(m.group(1))
                for name in quoted:
                    p = self.resolve(name, os.path.dirname(here), extra)
                    if p and p not in seen:
                        seen.add(p)
                        pending.append(p)
            self.cache[key] = found
        return self.cache[key]


class Info(NamedTuple):
    own: set            # names defined at namespace scope
    macros: set         # macros defined
    used: set           # every word of the code
    header: set         # names its support headers define or use
    headers: frozenset  # its support headers
    names_of: Callable  # (headers, declared_only) -> the names those headers define
    hidden: set         # names no neighbour may meet (tests: every own name; library: file-local
                        # ones and those its headers do not declare)
    renamed: frozenset  # file-local names its batch renames


def conflict(a, b, library=False):
    # Two support headers that define one name, each included by one of the pair only.
    if a.names_of(a.headers - b.headers, True) & b.names_of(b.headers - a.headers, True):
        return True
    if library:
        # A library source defines what its module's headers declare, which its neighbours see
        # anyway: only its own helpers (file-local, or declared by no header) may not meet a
        # neighbour's names.
        if a.hidden & (b.own | b.used | b.header) or b.hidden & (a.own | a.used | a.header):
            return True
    # A name one defines is one the other may not define, nor name at all (a call the other makes
    # to a function of a library header would find both).
    elif a.own & (b.own | b.used) or b.own & a.used or a.hidden & b.header or b.hidden & a.header:
        return True
    if a.macros & (b.used | b.own) or b.macros & (a.used | a.own):
        return True
    return False


def batches(scanner, sources, size):
    """Batches of the sources, each a list of (source, names its batch renames in it)."""
    extra = [os.path.join(scanner.root, "Lib"), os.path.join(scanner.root, "TestSupport"), scanner.root]
    infos = {}
    groups = []
    if scanner.library:
        scanner.local_dirs |= {os.path.dirname(s) for s in sources}
    kept = []
    for src in sorted(sources):
        extra_here = extra + [os.path.dirname(src)]
        if not os.path.isfile(src):  # a source made by the build compiles alone
            continue
        if scanner.scan(src, extra_here)[4]:
            continue
        kept.append(src)
    # The words each source's neighbours may meet it with: their code and their headers' names.
    words = {}
    for src in kept:
        extra_here = extra + [os.path.dirname(src)]
        own, _, used = scanner.scan(src, extra_here)[:3]
        headers = frozenset(scanner.headers(src, extra_here))
        words[src] = own | used | scanner.header_names(headers, extra_here)
    for src in kept:
        extra_here = extra + [os.path.dirname(src)]
        own, macros, used, _, alone, internal = scanner.scan(src, extra_here)[:6]
        headers = frozenset(scanner.headers(src, extra_here))
        renamed = scanner.renamed(src, extra_here)
        others = set().union(*(words[o] for o in kept if o != src))
        renamed |= scanner.renamable(src, extra_here) & others
        hidden = own
        if scanner.library:
            declared_by_headers = scanner.header_names(headers, extra_here, True)
            hidden = internal | {n for n in own if "::" not in n and n not in declared_by_headers}
            hidden -= renamed
            own = own - renamed
            used = used - renamed
        info = Info(own, macros, used, scanner.header_names(headers, extra_here), headers,
                    lambda hs, declared_only, e=extra_here: scanner.header_names(hs, e, declared_only,
                                                                                  declared_only),
                    hidden, renamed)
        infos[src] = info
        for group in groups:
            if len(group) < size and not any(conflict(info, infos[m], scanner.library) for m in group):
                group.append(src)
                break
        else:
            groups.append([src])
    return [[(m, infos[m].renamed) for m in g] for g in groups if len(g) > 1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("--input", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--size", type=int, default=8)
    parser.add_argument("--library", action="store_true", help="the sources are library modules'")
    args = parser.parse_args()
    scanner = Scanner(os.path.abspath(args.root), args.library)
    lines = []
    with open(args.input, encoding="utf-8") as f:
        inputs = f.read().splitlines()
    if args.library:
        # Every module's headers are support headers, whichever module comes first.
        scanner.local_dirs |= {os.path.dirname(s) for line in inputs for s in line.partition("\t")[2].split(";") if s}
    for line in inputs:
        if not line:
            continue
        target, _, sources = line.partition("\t")
        for group in batches(scanner, [s for s in sources.split(";") if s], args.size):
            lines.append(target + "\t" + ";".join(m + "".join("|" + n for n in sorted(r)) for m, r in group))
    text = "\n".join(lines) + ("\n" if lines else "")
    old = None
    if os.path.exists(args.output):
        with open(args.output, encoding="utf-8") as f:
            old = f.read()
    if old != text:
        with open(args.output, "w", encoding="utf-8") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
