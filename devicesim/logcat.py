"""Device log buffers and the `logcat` tool."""

from __future__ import annotations

import threading
import time
from dataclasses import dataclass

PRIORITIES = "VDIWEFS"
BUFFERS = ("main", "system", "crash", "events", "radio")
DEFAULT_BUFFERS = ("main", "system", "crash")


@dataclass
class LogEntry:
    seq: int
    time: float
    pid: int
    tid: int
    prio: str
    tag: str
    msg: str
    buffer: str

    def format(self, fmt: str = "threadtime") -> str:
        lt = time.localtime(self.time)
        ms = int((self.time - int(self.time)) * 1000)
        stamp = time.strftime("%m-%d %H:%M:%S", lt) + ".%03d" % ms
        if fmt == "brief":
            return "%s/%-8s(%5d): %s" % (self.prio, self.tag, self.pid, self.msg)
        if fmt == "tag":
            return "%s/%-8s: %s" % (self.prio, self.tag, self.msg)
        if fmt == "raw":
            return self.msg
        if fmt == "time":
            return "%s %s/%-8s(%5d): %s" % (stamp, self.prio, self.tag, self.pid, self.msg)
        if fmt == "process":
            return "%s(%5d) %s  (%s)" % (self.prio, self.pid, self.msg, self.tag)
        return "%s %5d %5d %s %-8s: %s" % (stamp, self.pid, self.tid, self.prio, self.tag, self.msg)


class LogBuffers:
    """The device's ring buffers. Thread-safe; `wait_new` lets a streaming
    reader sleep until something is logged."""

    def __init__(self):
        self._cond = threading.Condition()
        self._entries: list[LogEntry] = []
        self._seq = 0

    def log(self, buffer: str, prio: str, tag: str, msg: str, pid: int = 0, tid: int | None = None):
        with self._cond:
            self._seq += 1
            self._entries.append(LogEntry(self._seq, time.time(), pid, pid if tid is None else tid,
                                          prio, tag, msg, buffer))
            if len(self._entries) > 50000:
                del self._entries[:10000]
            self._cond.notify_all()

    def clear(self, buffers=DEFAULT_BUFFERS):
        with self._cond:
            self._entries = [e for e in self._entries if e.buffer not in buffers]

    def entries(self, buffers=None, after: int = 0) -> list[LogEntry]:
        with self._cond:
            return [e for e in self._entries
                    if e.seq > after and (buffers is None or e.buffer in buffers)]

    def wait_new(self, after: int, timeout: float) -> None:
        with self._cond:
            if not self._entries or self._entries[-1].seq <= after:
                self._cond.wait(timeout)

    def snapshot(self, buffers, after: int = 0) -> tuple[list[LogEntry], int]:
        with self._cond:
            return ([e for e in self._entries if e.seq > after and e.buffer in buffers], self._seq)

    def last_seq(self) -> int:
        with self._cond:
            return self._seq

    def wake(self):
        with self._cond:
            self._cond.notify_all()

    def lines(self, buffer: str | None = None) -> list[str]:
        """Messages of one buffer (all buffers when None), formatted as `logcat -d` prints them."""
        return [e.format() for e in self.entries(None if buffer is None else (buffer,))]

    def __getitem__(self, buffer: str) -> list[str]:
        return self.lines(buffer)


class FilterRules:
    def __init__(self, rules: list[str], default: str = "V"):
        self.default = default
        self.tags: dict[str, str] = {}
        for filter_rule in rules:
            self.add(filter_rule)

    def add(self, filter_rule: str) -> None:
        if ":" in filter_rule:
            tag, prio = filter_rule.rsplit(":", 1)
        else:
            tag, prio = filter_rule, "V"
        prio = (prio or "V")[:1].upper()
        if prio not in PRIORITIES:
            raise ValueError(filter_rule)
        if tag == "*":
            self.default = prio
        else:
            self.tags[tag] = prio

    def accepts(self, e: LogEntry) -> bool:
        need = self.tags.get(e.tag, self.default)
        return PRIORITIES.index(e.prio) >= PRIORITIES.index(need) and need != "S"


USAGE = "Usage: logcat [options] [filterspecs]\n"


def run_logcat(proc, args: list[str]) -> int:
    """`logcat` as toybox/liblog print it: -d dump, -c clear, -b buffer,
    -v format, -t count, -s, filter rules; without -d it streams until the
    client goes away."""
    dev = proc.device
    dump = clear = False
    buffers: list[str] = []
    fmt = "threadtime"
    tail = None
    silent = False
    rules: list[str] = []
    i = 0
    while i < len(args):
        a = args[i]
        if a.startswith("-") and len(a) > 1 and not a.startswith("--"):
            opts = a[1:]
            j = 0
            while j < len(opts):
                o = opts[j]
                if o == "d":
                    dump = True
                elif o == "c":
                    clear = True
                elif o == "s":
                    silent = True
                elif o in "bvtTf":
                    val = opts[j + 1:]
                    if not val:
                        i += 1
                        if i >= len(args):
                            proc.err("logcat: option requires an argument -- '%s'\n" % o + USAGE)
                            return 1
                        val = args[i]
                    if o == "b":
                        for b in val.split(","):
                            if b == "all":
                                buffers.extend(BUFFERS)
                            elif b == "default":
                                buffers.extend(DEFAULT_BUFFERS)
                            elif b in BUFFERS:
                                buffers.append(b)
                            else:
                                proc.err("logcat: unknown buffer '%s'\n" % b)
                                return 1
                    elif o == "v":
                        fmt = val
                    elif o in "tT":
                        try:
                            tail = int(val)
                        except ValueError:
                            tail = None
                        dump = dump or o == "t"
                    break
                else:
                    proc.err("logcat: invalid option -- '%s'\n" % o + USAGE)
                    return 1
                j += 1
        elif a.startswith("--"):
            pass
        else:
            rules.append(a)
        i += 1
    selected = tuple(buffers) if buffers else DEFAULT_BUFFERS
    if clear:
        dev.logcat.clear(selected)
        return 0
    env_tags = proc.env.get("ANDROID_LOG_TAGS", "").strip()
    try:
        if rules:
            flt = FilterRules(rules, "S" if silent else "V")
        elif silent:
            flt = FilterRules([], "S")
        else:
            flt = FilterRules(env_tags.split() if env_tags else [])
    except ValueError as e:
        proc.err("logcat: Invalid filter expression '%s'\n" % e)
        return 1

    shown_heads: set[str] = set()

    def emit(entries):
        out = []
        for e in entries:
            if not flt.accepts(e):
                continue
            if e.buffer not in shown_heads:
                shown_heads.add(e.buffer)
                out.append("--------- beginning of %s" % e.buffer)
            out.append(e.format(fmt))
        if out:
            proc.out("\n".join(out) + "\n")

    entries, last = dev.logcat.snapshot(selected)
    if tail is not None:
        entries = [e for e in entries if flt.accepts(e)][-tail:] if tail > 0 else []
    emit(entries)
    if dump:
        return 0
    while not proc.cancelled():
        dev.logcat.wait_new(last, 0.2)
        new, last = dev.logcat.snapshot(selected, last)
        if new:
            emit(new)
    return 130
