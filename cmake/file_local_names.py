#!/usr/bin/env python3
"""Names a C++ source declares at namespace scope, for keeping batched files apart.

A batch (cmake/VelmoraTestBatches.cmake) compiles several files of one folder as one translation unit,
so every name one file declares at namespace scope (in an anonymous namespace, static, or in a named
namespace) is seen by the files after it. Two files declaring the same name must not share a batch: a
clash that fails to compile is the easy case, the danger is an overload of the neighbour's that a call
silently binds to. Names defined through a qualifier (Foo::bar) and operators are left out: they
cannot be reached unqualified from another file.

A file's own names also meet the names the headers of a file after it declare (its project headers, and
theirs): such files are kept apart too.

Usage: file_local_names.py <source root> <file>... prints, for every name two or more of the given files
of one folder declare, one line "<folder>|<name>|<file>,<file>..." (the files' names without ".cpp"),
and for every name one file declares for itself that the headers of others declare, one line
"<folder>|<name>|<owners>|<others>". With --names <file> it prints the names of one file, one a line.
"""
import os
import re
import sys

_TOKEN = re.compile(r"[A-Za-z_]\w*|::|->|\d[\w.']*|\S")
_KEYWORDS = {
    "alignas", "auto", "bool", "char", "class", "const", "consteval", "constexpr", "constinit",
    "decltype", "double", "enum", "explicit", "extern", "float", "friend", "inline", "int", "long",
    "mutable", "noexcept", "operator", "return", "short", "signed", "sizeof", "static", "struct",
    "template", "thread_local", "typedef", "typename", "union", "unsigned", "using", "virtual", "void",
    "volatile", "final", "override", "requires", "static_assert", "namespace",
}


_LITERALS = re.compile(
    r"(?P<pre>^[ \t]*#(?:\\\n|[^\n])*)"          # a preprocessor line, with its continuations
    r"|(?P<comment>//[^\n]*|/\*.*?\*/)"
    r"|(?P<text>(?:u8|[uUL])?R\"(?P<delimiter>[^(\s]*)\(.*?\)(?P=delimiter)\""  # a raw string
    r"|(?:u8|[uUL])?\"(?:[^\"\\\n]|\\.)*\""
    r"|(?<![\w'])'(?:[^'\\\n]|\\.)*')",            # not a digit separator (1'000)
    re.MULTILINE | re.DOTALL)


def strip_code(text):
    """The text without comments, string and character literals and preprocessor lines."""
    def replace(match):
        if match.group("pre"):
            return ""
        if match.group("comment"):
            return " "
        return ' "" '
    return _LITERALS.sub(replace, text)


def _skip_template_heads(tokens):
    while tokens and tokens[0] == "template":
        depth, k = 0, 1
        while k < len(tokens):
            if tokens[k] == "<":
                depth += 1
            elif tokens[k] == ">":
                depth -= 1
                if depth == 0:
                    break
            k += 1
        tokens = tokens[k + 1:]
    return tokens


def _declared_name(tokens):
    """The unqualified name a namespace-scope declaration (its tokens before '{' or ';') declares."""
    tokens = _skip_template_heads(tokens)
    if not tokens or tokens[0] in ("static_assert", "using", "friend", "namespace", "extern"):
        if len(tokens) >= 3 and tokens[0] in ("using", "namespace") and tokens[2] == "=":
            return tokens[1]
        # A using-declaration brings the name into the scope of every file after it too; the same
        # declaration in two files names one thing, and is told apart by what it names.
        if len(tokens) >= 3 and tokens[0] == "using" and tokens[1] != "namespace" and tokens[-2] == "::":
            return tokens[-1] + "=" + "".join(tokens[1:]).removeprefix("::")
        if tokens and tokens[0] == "extern" and len(tokens) > 1 and tokens[1] != '""':
            return _declared_name(tokens[1:])
        return None
    if tokens[0] == "typedef":
        names = [t for t in tokens if re.match(r"[A-Za-z_]\w*$", t) and t not in _KEYWORDS]
        return names[-1] if names else None
    # Attributes [[...]] in front are dropped.
    while len(tokens) > 1 and tokens[0] == "[" and tokens[1] == "[":
        close = next((k for k in range(2, len(tokens) - 1) if tokens[k] == "]" and tokens[k + 1] == "]"), None)
        if close is None:
            return None
        tokens = tokens[close + 2:]
    depth = 0
    for k, t in enumerate(tokens):
        if t in ("struct", "class", "union", "enum") and depth == 0:
            rest = [x for x in tokens[k + 1:] if x not in ("class", "struct")]
            while len(rest) > 1 and rest[0] == "[" and rest[1] == "[":
                rest = rest[rest.index("]") + 2:] if "]" in rest else []
            if rest and re.match(r"[A-Za-z_]\w*$", rest[0]) and rest[0] not in _KEYWORDS:
                if len(rest) > 1 and rest[1] == "::":
                    return None
                # "struct X" names a type, unless it only stands as the type of a variable or function.
                after = rest[1] if len(rest) > 1 else None
                if after in (None, ":", "final", "{"):
                    return rest[0]
            break
        if t == "<":
            depth += 1
        elif t == ">":
            depth = max(0, depth - 1)
        elif depth == 0 and t in ("=", "(", "[", "{", ":"):
            break
    depth = 0
    for k, t in enumerate(tokens):
        if t == "<":
            depth += 1
        elif t == ">":
            depth = max(0, depth - 1)
        elif depth == 0 and t in ("=", "(", "[", ";", ":") or (depth == 0 and k == len(tokens) - 1):
            end = k if t in ("=", "(", "[", ";", ":") else k + 1
            if end == 0:
                return None
            name = tokens[end - 1]
            if end >= 2 and tokens[end - 2] in ("::", "operator", "~", "."):
                return None
            if not re.match(r"[A-Za-z_]\w*$", name) or name in _KEYWORDS:
                return None
            # A macro's use (TEST (Suite, Name), BENCHMARK (f)) declares what its arguments name.
            if re.match(r"[A-Z][A-Z0-9_]*$", name) and t == "(":
                return None
            return name
    return None


def declared_names(text):
    """Every unqualified name declared at namespace scope of the text (a C++ source)."""
    tokens = _TOKEN.findall(strip_code(text))
    names = set()
    scopes = []  # "ns" for a namespace or extern "C" block, "body" for anything else
    statement = []
    bodies = 0  # the "body" scopes open
    for t in tokens:
        at_namespace_scope = bodies == 0
        if t == "{":
            if at_namespace_scope:
                if statement and (statement[0] == "namespace" or statement[:2] == ["extern", '""']
                                  or (statement[0] == "inline" and statement[1:2] == ["namespace"])):
                    # Namespaces of one name in two files are one namespace: what they declare counts.
                    scopes.append("ns")
                    statement = []
                    continue
                name = _declared_name(statement)
                if name:
                    names.add(name)
                statement = []
            scopes.append("body")
            bodies += 1
            continue
        if t == "}":
            if scopes and scopes.pop() == "body":
                bodies -= 1
            statement = []
            continue
        if not at_namespace_scope:
            continue
        if t == ";":
            name = _declared_name(statement)
            if name:
                names.add(name)
            statement = []
            continue
        statement.append(t)
    return names


def shared_names(root, files):
    """{(folder, name): [files]} for every name two or more files of one folder declare."""
    by_folder = {}
    for path in files:
        relative = os.path.relpath(path, root)
        folder = os.path.dirname(relative)
        with open(path, encoding="utf-8", errors="replace") as source:
            for declared in declared_names(source.read()):
                name, _, used = declared.partition("=")
                by_folder.setdefault((folder, name), []).append((relative, used))
    shared = {}
    for key, members in by_folder.items():
        files_of = sorted({relative for relative, _ in members})
        # Files that only bring in one and the same name by a using-declaration share nothing of
        # their own.
        used = {used for _, used in members}
        if len(files_of) > 1 and not (len(used) == 1 and "" not in used):
            shared[key] = files_of
    return shared


_INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.MULTILINE)


def _read(path):
    with open(path, encoding="utf-8", errors="replace") as source:
        return source.read()


def header_names(root, path, memo=None):
    """The names declared at namespace scope by the project headers path includes, and theirs."""
    memo = {} if memo is None else memo
    seen, names, pending = set(), set(), [path]
    while pending:
        current = pending.pop()
        if ("includes", current) not in memo:
            resolved = []
            for included in _INCLUDE.findall(_read(current)):
                for base in (os.path.dirname(current), root):
                    candidate = os.path.normpath(os.path.join(base, included))
                    if os.path.isfile(candidate):
                        resolved.append(candidate)
                        break
            memo[("includes", current)] = resolved
        for candidate in memo[("includes", current)]:
            if candidate in seen:
                continue
            seen.add(candidate)
            if candidate not in memo:
                memo[candidate] = {n.partition("=")[0] for n in declared_names(_read(candidate))}
            names |= memo[candidate]
            pending.append(candidate)
    return names


def reached_names(root, files):
    """{(folder, name): (owners, reachers)}: a name a file of the folder declares for itself (in the
    source, and in none of the headers it includes) that the headers of another file of the folder
    declare. Batched after the owner, that file's unqualified calls would see the owner's declaration
    beside its header's (a using-directive of the header's namespace makes them meet too)."""
    memo = {}
    own, reach = {}, {}
    for path in files:
        relative = os.path.relpath(path, root)
        headers = header_names(root, path, memo)
        own[relative] = {n.partition("=")[0] for n in declared_names(_read(path))
                         if "=" not in n} - headers
        reach[relative] = headers
    in_folder = {}
    for relative in own:
        in_folder.setdefault(os.path.dirname(relative), []).append(relative)
    found = {}
    for owner, names in own.items():
        folder = os.path.dirname(owner)
        for other in in_folder[folder]:
            headers = reach[other]
            if other == owner:
                continue
            for name in names & headers:
                if name in own[other]:
                    continue
                owners, reachers = found.setdefault((folder, name), (set(), set()))
                owners.add(owner)
                reachers.add(other)
    return {key: (sorted(o), sorted(r - o)) for key, (o, r) in found.items() if r - o}


def main(argv):
    if len(argv) >= 2 and argv[0] == "--names":
        with open(argv[1], encoding="utf-8", errors="replace") as source:
            print("\n".join(sorted(name.partition("=")[0] for name in declared_names(source.read()))))
        return 0
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    root, files = argv[0], argv[1:]
    def stems(members):
        return ",".join(os.path.splitext(os.path.basename(m))[0] for m in members)
    for (folder, name), members in sorted(shared_names(root, files).items()):
        print(f"{folder}|{name}|{stems(members)}")
    for (folder, name), (owners, reachers) in sorted(reached_names(root, files).items()):
        print(f"{folder}|{name}|{stems(owners)}|{stems(reachers)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
