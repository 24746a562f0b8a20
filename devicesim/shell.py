"""The device's command shell: a small POSIX-like parser and interpreter.

Supports words with single quotes, double quotes and backslashes, `$VAR`,
`${VAR}` and `$?`, comments, pipelines `|`, lists with `;`, `&`, newlines,
`&&` and `||`, `!`, and redirections `<`, `>`, `>>`, `N>`, `N>&M`. A command
runs against the device model through the command table in commands.py.
Like the phone's shell, an unknown command prints
"/system/bin/sh: X: inaccessible or not found" and gives status 127.
"""

from __future__ import annotations

import traceback
from dataclasses import dataclass, field
from typing import Callable

SH = "/system/bin/sh"


class ShellSyntaxError(Exception):
    pass


# A word is a list of parts: ("lit", text) or ("var", name) or ("qvar", name).
Word = list


@dataclass
class Redirect:
    fd: int
    op: str        # "<", ">", ">>", ">&", "<&"
    target: Word


@dataclass
class Command:
    words: list = field(default_factory=list)
    redirects: list = field(default_factory=list)


@dataclass
class Pipeline:
    commands: list
    negate: bool = False


@dataclass
class AndOr:
    first: Pipeline
    rest: list = field(default_factory=list)  # (op, Pipeline)


_OPS = ("&&", "||", ">>", ">&", "<&", "|", ";", "&", "<", ">", "(", ")", "\n")
_BREAK = set(" \t\n;&|<>()")


def tokenize(line: str) -> list:
    """Split a command line into ('word', parts) and ('op', text) tokens."""
    toks = []
    i, n = 0, len(line)
    while i < n:
        c = line[i]
        if c in " \t":
            i += 1
            continue
        if c == "\\" and i + 1 < n and line[i + 1] == "\n":
            i += 2
            continue
        if c == "#":
            while i < n and line[i] != "\n":
                i += 1
            continue
        op = next((o for o in _OPS if line.startswith(o, i)), None)
        if op is not None:
            toks.append(("op", op))
            i += len(op)
            continue
        parts: list = []
        buf: list[str] = []
        quoted = False

        def flush():
            if buf:
                parts.append(("lit", "".join(buf)))
                buf.clear()

        while i < n and line[i] not in _BREAK:
            c = line[i]
            if c == "\\":
                if i + 1 < n:
                    buf.append(line[i + 1])
                i += 2
                quoted = True
            elif c == "'":
                j = line.find("'", i + 1)
                if j < 0:
                    raise ShellSyntaxError("no closing quote")
                buf.append(line[i + 1:j])
                i = j + 1
                quoted = True
            elif c == '"':
                i += 1
                quoted = True
                while True:
                    if i >= n:
                        raise ShellSyntaxError("no closing quote")
                    c = line[i]
                    if c == '"':
                        i += 1
                        break
                    if c == "\\" and i + 1 < n and line[i + 1] in '$`"\\\n':
                        if line[i + 1] != "\n":
                            buf.append(line[i + 1])
                        i += 2
                    elif c == "$":
                        name, i = _var(line, i)
                        if name is None:
                            buf.append("$")
                        else:
                            flush()
                            parts.append(("qvar", name))
                    else:
                        buf.append(c)
                        i += 1
            elif c == "$":
                name, i = _var(line, i)
                if name is None:
                    buf.append("$")
                else:
                    flush()
                    parts.append(("var", name))
            else:
                buf.append(c)
                i += 1
        flush()
        if not parts and quoted:
            parts.append(("lit", ""))
        # "2>" style: a plain number directly in front of a redirection
        if (i < n and line[i] in "<>" and len(parts) == 1 and parts[0][0] == "lit"
                and parts[0][1].isdigit() and not quoted):
            toks.append(("io", int(parts[0][1])))
            continue
        toks.append(("word", parts))
    return toks


def _var(line: str, i: int):
    """Parse a `$` expansion at line[i]; returns (name or None, next index)."""
    n = len(line)
    if i + 1 >= n:
        return None, i + 1
    c = line[i + 1]
    if c == "{":
        j = line.find("}", i + 2)
        if j < 0:
            raise ShellSyntaxError("missing }")
        return line[i + 2:j], j + 1
    if c in "?$#!@*0123456789":
        return c, i + 2
    j = i + 1
    while j < n and (line[j].isalnum() or line[j] == "_"):
        j += 1
    if j == i + 1:
        return None, i + 1
    return line[i + 1:j], j


def parse(line: str) -> list:
    """Parse a command line into a list of (AndOr, background) items."""
    toks = tokenize(line)
    pos = 0

    def peek():
        return toks[pos] if pos < len(toks) else None

    def unexpected(tok):
        txt = "newline" if tok is None or tok[1] == "\n" else (tok[1] if tok[0] == "op" else "word")
        raise ShellSyntaxError("syntax error: unexpected '%s'" % txt)

    def command():
        nonlocal pos
        cmd = Command()
        while True:
            t = peek()
            if t is None:
                break
            fd = None
            if t[0] == "io":
                fd = t[1]
                pos += 1
                t = peek()
                if t is None or t[0] != "op" or t[1] not in ("<", ">", ">>", ">&", "<&"):
                    unexpected(t)
            if t[0] == "op" and t[1] in ("<", ">", ">>", ">&", "<&"):
                pos += 1
                target = peek()
                if target is None or target[0] != "word":
                    unexpected(target)
                pos += 1
                if fd is None:
                    fd = 0 if t[1][0] == "<" else 1
                cmd.redirects.append(Redirect(fd, t[1], target[1]))
            elif t[0] == "word":
                cmd.words.append(t[1])
                pos += 1
            else:
                break
        if not cmd.words and not cmd.redirects:
            unexpected(peek())
        return cmd

    def pipeline():
        nonlocal pos
        negate = False
        t = peek()
        if t and t[0] == "word" and t[1] == [("lit", "!")]:
            negate = True
            pos += 1
        cmds = [command()]
        while peek() == ("op", "|"):
            pos += 1
            skip_newlines()
            cmds.append(command())
        return Pipeline(cmds, negate)

    def skip_newlines():
        nonlocal pos
        while peek() == ("op", "\n"):
            pos += 1

    items = []
    skip_newlines()
    while peek() is not None:
        ao = AndOr(pipeline())
        while peek() in (("op", "&&"), ("op", "||")):
            op = peek()[1]
            pos += 1
            skip_newlines()
            ao.rest.append((op, pipeline()))
        t = peek()
        background = False
        if t is None:
            pass
        elif t[0] == "op" and t[1] in (";", "&", "\n"):
            background = t[1] == "&"
            pos += 1
            skip_newlines()
        else:
            unexpected(t)
        items.append((ao, background))
    return items


class ExitShell(Exception):
    def __init__(self, status):
        self.status = status


class Proc:
    """What one command sees: its arguments, input, output and the device."""

    def __init__(self, shell: "Shell", args: list[str], stdin: bytes,
                 out: Callable[[bytes], None], err: Callable[[bytes], None]):
        self.shell = shell
        self.args = args
        self.stdin = stdin
        self._out = out
        self._err = err

    @property
    def device(self):
        return self.shell.device

    @property
    def env(self):
        return self.shell.env

    def out(self, data) -> None:
        if isinstance(data, str):
            data = data.encode("utf-8", "surrogateescape")
        if data:
            self._out(data)

    def err(self, data) -> None:
        if isinstance(data, str):
            data = data.encode("utf-8", "surrogateescape")
        if data:
            self._err(data)

    def cancelled(self) -> bool:
        return self.shell.cancelled()

    def wait(self, seconds: float) -> bool:
        """Sleep up to `seconds`; True when the client went away meanwhile."""
        return self.shell.wait(seconds)


class Shell:
    def __init__(self, device, commands: dict, out, err, env=None,
                 cancelled=lambda: False, wait=None, before_command=None, faults=None):
        self.device = device
        self.faults = faults
        self.commands = commands
        self.out = out
        self.err = err
        self.env = dict(env or {})
        self.status = 0
        self.cancelled = cancelled
        self.wait = wait or (lambda s: False)
        self.before_command = before_command

    def run(self, line: str) -> int:
        try:
            items = parse(line)
        except ShellSyntaxError as e:
            self.err(("%s: %s\n" % (SH, e)).encode())
            self.status = 1
            return self.status
        try:
            for ao, _background in items:
                if self.cancelled():
                    break
                self._and_or(ao)
        except ExitShell as e:
            self.status = e.status
        return self.status

    def _and_or(self, ao: AndOr) -> None:
        self.status = self._pipeline(ao.first)
        for op, pl in ao.rest:
            if (op == "&&") == (self.status == 0):
                self.status = self._pipeline(pl)

    def _pipeline(self, pl: Pipeline) -> int:
        data = b""
        status = 0
        for k, cmd in enumerate(pl.commands):
            last = k == len(pl.commands) - 1
            if last:
                status = self._command(cmd, data, self.out)
            else:
                buf = bytearray()
                status = self._command(cmd, data, buf.extend)
                data = bytes(buf)
        if pl.negate:
            status = 0 if status else 1
        return status

    def expand(self, word: Word) -> str:
        out = []
        for kind, val in word:
            if kind == "lit":
                out.append(val)
            elif val == "?":
                out.append(str(self.status))
            elif val == "$":
                out.append("4321")
            elif val == "#":
                out.append("0")
            else:
                out.append(self.env.get(val, ""))
        return "".join(out)

    def _command(self, cmd: Command, stdin: bytes, out) -> int:
        args = [self.expand(w) for w in cmd.words]
        err = self.err
        files_out: list = []
        for r in cmd.redirects:
            target = self.expand(r.target)
            if r.op in ("<", "<&"):
                if r.op == "<&":
                    continue
                if target == "/dev/null":
                    stdin = b""
                    continue
                data = self.device.read_file(target)
                if data is None:
                    self.err(("%s: can't open %s: No such file or directory\n" % (SH, target)).encode())
                    return 1
                stdin = data
            elif r.op == ">&":
                dest = out if target == "1" else self.err if target == "2" else None
                if dest is None:
                    continue
                if r.fd == 1:
                    out = dest
                elif r.fd == 2:
                    err = dest
            else:
                if target == "/dev/null":
                    sink = lambda b: None
                else:
                    buf = bytearray()
                    problem = self.device.check_writable(target)
                    if problem:
                        self.err(("%s: can't create %s: %s\n" % (SH, target, problem)).encode())
                        return 1
                    files_out.append((target, buf, r.op == ">>"))
                    sink = buf.extend
                if r.fd == 1:
                    out = sink
                elif r.fd == 2:
                    err = sink
        if not args:
            self._flush(files_out)
            return 0
        name = args[0]
        if self.before_command:
            self.before_command(args)
        proc = Proc(self, args, stdin, out, err)
        fn = self.commands.get(name)
        if fn is None and "/" in name:
            fn = self.commands.get(name.rsplit("/", 1)[1])
        if fn is None:
            proc.err("%s: %s: inaccessible or not found\n" % (SH, name))
            status = 127
        else:
            try:
                status = fn(proc, args[1:])
            except ExitShell:
                self._flush(files_out)
                raise
            except Exception as e:  # a fault of the simulator: report it like a crashed tool
                traceback.print_exc()
                proc.err("%s: %s: devicesim internal error: %r\n" % (SH, name, e))
                status = 255
        self._flush(files_out)
        return status

    def _flush(self, files_out) -> None:
        for path, buf, append in files_out:
            self.device.write_file(path, bytes(buf), append=append)
