#!/usr/bin/env python3
"""The main thread's tasks in a recording of bench/perf-main-thread.sh.

    python3 bench/main-thread-tasks.py OUTDIR/perf.data [MIN_MS] [FRAMES] PID

A task is the span from the event loop's return from poll to its next call of
poll (or to the moment the thread goes to sleep inside the loop's own poll):
while it lasts the window cannot answer. Each task of MIN_MS (16) or more is
printed with its start (from the program's exec), its length, its CPU time
(0.5 ms a sample), the time it spent off the CPU by state (R: ready but not
run, the machine's load; S: waiting, with the stacks it waited in; D: the
disk) and the program's own frames seen in the most of its samples.
"""
import collections, re, subprocess, sys
path = sys.argv[1]
minms = float(sys.argv[2]) if len(sys.argv) > 2 else 16
top = int(sys.argv[3]) if len(sys.argv) > 3 else 12
out = subprocess.run(["perf", "script", "-i", path, "-F", "comm,pid,tid,time,event,ip,sym,dso,trace", "--tid", sys.argv[4],
                      "--ns", "--show-task-events"], capture_output=True, text=True, errors="replace").stdout
hdr = re.compile(r"^\s*(\S.*?)\s+(\d+)/(\d+)\s+(\d+\.\d+):\s+(?:\d+\s+)?(\S+):")
events = []  # (time, kind, payload)
cur = None
main = None
for line in out.splitlines():
    m = hdr.match(line)
    if m:
        comm, pid, tid, t, ev = m.group(1), int(m.group(2)), int(m.group(3)), float(m.group(4)), m.group(5)
        if main is None and comm.startswith("zolt") and pid:  # not the synthesized 0/0 record
            main = pid
        cur = None
        if tid != pid or pid != main:
            continue
        if "PERF_RECORD_COMM exec" in line:
            events.append((t, "exec", None))
            continue
        if ev.startswith("raw_syscalls:sys_enter"):
            events.append((t, "enter", None))
        elif ev.startswith("raw_syscalls:sys_exit"):
            events.append((t, "exit", None))
        elif ev.startswith("sched:sched_switch"):
            prev = re.search(r"prev_pid=(\d+).*prev_state=(\S+)", line)
            cur = []
            events.append((t, "switch", (line, cur)))
        elif ev.startswith("cpu-clock"):
            cur = []
            events.append((t, "sample", cur))
        continue
    if cur is not None:
        s = line.strip()
        if not s:
            cur = None
            continue
        parts = s.split(None, 1)
        if len(parts) == 2:
            cur.append(re.sub(r"\+0x[0-9a-f]+", "", parts[1]))
if not events:
    sys.exit("no events")
t0 = next((t for t, k, p in events if k == "exec"), events[0][0])
tasks = []
start = None
samples = []
switches = []
def idle_switch(p):
    # the main thread leaves the CPU inside the event loop's own poll
    line, stack = p
    if f"prev_pid={main} " not in line:
        return False
    names = [f.split(" (")[0] for f in stack if "kernel" not in f]
    return len(names) > 2 and "poll" in names[0] and any("g_main_context_iterat" in n or "processEvents" in n for n in names[1:4])
for t, kind, p in events:
    if kind == "switch" and idle_switch(p):
        if start is not None:
            tasks.append((start, t, samples, switches))
        start = None
        resume = True
        continue
    if kind == "exit" or (kind in ("sample", "switch") and start is None and globals().get("resume")):
        resume = False
        start, samples, switches = t, [], []
    elif kind == "enter":
        if start is not None:
            tasks.append((start, t, samples, switches))
        start = None
    elif start is not None:
        if kind == "sample":
            samples.append(p)
        else:
            switches.append((t, p[0], p[1]))
print(f"main thread {main}: {len(tasks)} tasks; first event at 0")
sample_times = [t for t, k, p in events if k in ("sample", "enter", "exit")]
long = [k for k in tasks if (k[1] - k[0]) * 1e3 >= minms]
for s, e, samples, switches in long:
    off = {}
    times = sorted([st for st in sample_times if s <= st <= e])
    import bisect
    blocked = collections.Counter()
    for t, line, stack in switches:
        if f"prev_pid={main} " in line:
            state = re.search(r"prev_state=(\S+)", line).group(1)
            i = bisect.bisect_right(times, t)
            back = times[i] if i < len(times) else e
            off[state] = off.get(state, 0) + back - t
            if state != "R" and back - t > 0.002:
                key = " < ".join(f.split(" (")[0] for f in stack if "kernel" not in f and "libc.so" not in f and "pthread" not in f)[:400]
                blocked[key] += back - t
    off = ", ".join(f"{k} {1e3*v:.1f} ms" for k, v in off.items()) or "0"
    print(f"\n== task at {1e3*(s-t0):8.1f} ms: {1e3*(e-s):6.1f} ms, cpu {0.5*len(samples):.1f} ms, off-CPU {off}")
    for k, v in blocked.most_common(6):
        print(f"   blocked {1e3*v:.1f} ms in: {k}")
    counts = collections.Counter()
    for st in samples:
        for f in set(st):
            counts[f] += 1
    for f, n in [x for x in counts.most_common() if "zolt" in x[0] or "blocked" in x[0]][:top]:
        if any(x in f for x in ("QCoreApplication", "QApplication::notify", "g_main", "QEventDispatcher", "__libc_start", "_start ", "main ", "QEventLoop", "QGuiApplicationPrivate::process", "QWindowSystemInterface", "QApplicationPrivate::notify_helper", "QWidget::event", "zoltMain", "libc.so", "kernel.kallsyms")):
            continue
        print(f"   {n:4d}  {f[:150]}")
