#!/usr/bin/env python3
"""Random use of Zolt through its real windows, from a seed.

Starts zolt on a copy of a store in an X server of its own (Xvfb) and plays N
random actions over every visible window of Zolt with xdotool: clicks, double
clicks, right clicks with a pick from the menu that opens, drags with and
without Alt or Alt+Shift, wheel turns, keys and typed text. It stops, printing
the seed and the last actions, when Zolt crashes or reports a sanitizer
finding, when it stops answering (a hang, also an xdotool call that gets no
answer), or when a calendar file of the store no longer parses.

    python3 tools/random-use.py --seed 7 --actions 2000
    python3 tools/random-use.py --seed 7 --actions 10000 --build build-asan
    python3 tools/random-use.py --store STORE_DIR ...   (a copy of it is used)
    python3 tools/random-use.py --other-program 40 ...   (files changed behind Zolt)

With --other-program N, another program changes a calendar file every N
actions as other tools do (rewritten in place keeping its size and
modification time, replaced by rename, written with a clock set back, added,
removed), and every 4*N actions Zolt is quit with Ctrl+Q and the store changed
before it starts again, so that a start checks its index against the files.
Each change is printed, so that every changed file can be traced to an action.

    python3 tools/random-use.py --subscription --account http --menus 30 ...

--subscription serves a published calendar on the loopback address (python's
http.server; a few events, one of them repeating, and one that changes with
each fetch) and subscribes to it with zolt --subscribe before the first start.
--account http|https starts Radicale on the loopback address (user alice, one
calendar with a few events) with gnome-keyring on a private D-Bus for the
password, and adds it with zolt --add-account; with https Radicale then serves
with a certificate made for the run that the system does not trust, so that
each sync asks the certificate question. --menus N adds a kind of action, of
weight N beside the others' 100, that picks from the menu bar or from the
calendar list's menu (where the accounts' and subscriptions' items are).

Not part of the test suite: a run takes minutes. Needs a build (tools/build.sh,
or tools/sanitize.sh asan for build-asan), Xvfb and xdotool (tools/setup.sh);
openbox manages the windows when it is installed.
The sample store is made, and the store checked, by bench/zolt-sample-store and
bench/zolt-store-dump of the chosen build, or of build/ where it has none (a
build without benchmarks, as build-asan is); with neither, pass --store.
Exit status: 0 no finding, 1 a finding, 2 could not start.
"""

import argparse
import collections
import ctypes
import ctypes.util
import datetime
import os
import random
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

DEFAULTS = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
\t<key>Check Config at Startup</key>
\t<false/>
\t<key>NSWindow Frame MainWindow</key>
\t<string>{{0, 0}, {1280, 860}}</string>
</dict>
</plist>
"""

# The window manager's settings: no frames (whose buttons would shade and
# iconify the windows out of the run's reach) and no bindings but a click's
# focus, so that Alt with a drag or a key still goes to Zolt.
OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <applications><application class="*"><decor>no</decor></application></applications>
  <keyboard></keyboard>
  <mouse>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Middle" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Right" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
  </mouse>
</openbox_config>
"""

# Keys the user presses; Ctrl+Q is left out. Ctrl+W on the main window quits
# too: Zolt is then started again on the same store and the run goes on.
KEYS = [
    "Escape", "Return", "Tab", "shift+Tab", "Left", "Right", "Up", "Down", "Home", "End",
    "Page_Up", "Page_Down", "BackSpace", "Delete", "space", "ctrl+a", "ctrl+c", "ctrl+x",
    "ctrl+v", "ctrl+z", "ctrl+shift+z", "ctrl+n", "ctrl+f", "ctrl+e", "ctrl+i", "ctrl+t",
    "ctrl+Left", "ctrl+Right", "ctrl+1", "ctrl+2", "ctrl+3", "ctrl+4", "ctrl+comma",
    "ctrl+w", "ctrl+Return", "KP_Enter", "F1",
]
WORDS = ["Lunch", "Meeting", "Dentist", "Zoë's birthday", "2024-05-06", "12:30", "Köln",
         "x", "   ", "a\tb", "Notes!", "#1", "Ünïcödé", "long " * 12]
SANITIZER = re.compile(r"ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer|"
                       r"WARNING: ThreadSanitizer|SUMMARY: UndefinedBehaviorSanitizer")


# The main build, where the benchmark tools are when the chosen build has none.
MAIN_BUILD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build")
# How long one xdotool call may take.
XDO_SECONDS = 20


class Finding(Exception):
    pass


# -- The X server side: a liveness ping the application's event loop answers.

class XEventData(ctypes.Union):
    _fields_ = [("l", ctypes.c_long * 5)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", XEventData)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", XClientMessageEvent),
                ("pad", ctypes.c_long * 24)]


class Pinger:
    """Sends _NET_WM_PING to a window; Qt's event loop sends it back to the root."""

    CLIENT_MESSAGE = 33
    STRUCTURE_NOTIFY = 1 << 17

    def __init__(self, display):
        lib = ctypes.util.find_library("X11")
        if not lib:
            raise RuntimeError("libX11 not found")
        x = ctypes.cdll.LoadLibrary(lib)
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.POINTER(XEvent)]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.x = x
        self.d = x.XOpenDisplay(display.encode())
        if not self.d:
            raise RuntimeError("cannot open display " + display)
        self.root = x.XDefaultRootWindow(self.d)
        x.XSelectInput(self.d, self.root, self.STRUCTURE_NOTIFY)
        self.protocols = x.XInternAtom(self.d, b"WM_PROTOCOLS", 0)
        self.ping = x.XInternAtom(self.d, b"_NET_WM_PING", 0)
        self.stamp = 1000

    def answers(self, window, timeout):
        self.stamp += 1
        ev = XEvent()
        ev.xclient.type = self.CLIENT_MESSAGE
        ev.xclient.window = window
        ev.xclient.message_type = self.protocols
        ev.xclient.format = 32
        ev.xclient.data.l[0] = self.ping
        ev.xclient.data.l[1] = self.stamp
        ev.xclient.data.l[2] = window
        self.x.XSendEvent(self.d, window, 0, 0, ctypes.byref(ev))
        self.x.XFlush(self.d)
        fd = self.x.XConnectionNumber(self.d)
        end = time.monotonic() + timeout
        while True:
            while self.x.XPending(self.d):
                got = XEvent()
                self.x.XNextEvent(self.d, ctypes.byref(got))
                c = got.xclient
                if (got.type == self.CLIENT_MESSAGE and c.message_type == self.protocols
                        and c.data.l[0] == self.ping and c.data.l[1] == self.stamp):
                    return True
            left = end - time.monotonic()
            if left <= 0:
                return False
            select.select([fd], [], [], min(left, 0.2))


# -- Another program writing the store

class OtherProgram:
    """Changes calendar files as other tools do: a sync client, an editor, a
    script. Touches only .ics files and calendar folders of the store."""

    EVENT = ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//Sync 1.0//EN\r\n"
             "BEGIN:VEVENT\r\nUID:{uid}\r\nDTSTAMP:20240101T000000Z\r\n"
             "DTSTART:{start}\r\nDURATION:PT1H\r\nSUMMARY:{title}\r\n"
             "X-OTHER-PROGRAM:{uid}\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")

    def __init__(self, rng):
        self.rng = rng
        self.made = 0

    def files(self, store):
        found = []
        for folder, _, names in os.walk(store):
            found += [os.path.join(folder, n) for n in names if n.endswith(".ics")]
        return sorted(found)

    def folders(self, store):
        return sorted(e.path for e in os.scandir(store)
                      if e.is_dir() and not e.name.startswith("."))

    def new_event(self):
        self.made += 1
        day = datetime.date(2024, 1, 1) + datetime.timedelta(days=self.rng.randrange(0, 1100))
        start = f"{day:%Y%m%d}T{self.rng.randrange(0, 24):02d}{self.rng.choice([0, 30]):02d}00Z"
        uid = f"other-{self.rng.randrange(10**9)}-{self.made}"
        return uid, self.EVENT.format(uid=uid, start=start, title=f"Other {self.made}")

    def change(self, store, running):
        ways = ["in place", "rename", "clock back", "add", "remove"]
        if not running:
            ways.append("folder renamed")
        way = self.rng.choice(ways)
        files = self.files(store)
        if way == "add" or not files:
            folders = self.folders(store)
            if not folders:
                return None
            uid, text = self.new_event()
            path = os.path.join(self.rng.choice(folders), uid + ".ics")
            with open(path, "w", newline="") as f:
                f.write(text)
            return f"added {os.path.relpath(path, store)}"
        if way == "folder renamed":
            folder = self.rng.choice(self.folders(store))
            to = folder + "-renamed"
            os.rename(folder, to)
            return f"renamed folder {os.path.basename(folder)} to {os.path.basename(to)}"
        path = self.rng.choice(files)
        name = os.path.relpath(path, store)
        if way == "remove":
            os.remove(path)
            return f"removed {name}"
        with open(path, "rb") as f:
            data = f.read()
        before = os.stat(path)
        # One letter of the title turned into another: the size stays.
        at = data.find(b"\nSUMMARY")
        at = data.find(b":", at) + 1 if at >= 0 else -1
        if at <= 0 or not data[at:at + 1].isalpha():
            return None
        letter = b"Q" if data[at:at + 1] != b"Q" else b"Z"
        changed = data[:at] + letter + data[at + 1:]
        if way == "in place":
            fd = os.open(path, os.O_WRONLY)
            try:
                os.pwrite(fd, changed, 0)
            finally:
                os.close(fd)
            os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))
            return f"rewrote {name} in place keeping size and modification time (title {letter.decode()}...)"
        temporary = os.path.join(os.path.dirname(path), ".other-program.tmp")
        with open(temporary, "wb") as f:
            f.write(changed)
        if way == "clock back":
            back = before.st_mtime_ns - 86400 * 10**9
            os.utime(temporary, ns=(back, back))
        else:
            os.utime(temporary, ns=(before.st_atime_ns, before.st_mtime_ns))
        os.replace(temporary, path)
        return (f"replaced {name} by rename" + (" with a clock a day back" if way == "clock back"
                                                 else " keeping its modification time")
                + f" (title {letter.decode()}...)")


# -- Servers the accounts and subscriptions reach

FEED = ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Random use//Feed//EN\r\n"
        "X-WR-CALNAME:Published\r\n{events}END:VCALENDAR\r\n")
FEED_EVENT = ("BEGIN:VEVENT\r\nUID:{uid}\r\nDTSTAMP:20240101T000000Z\r\n"
              "DTSTART:{start}\r\nDURATION:PT1H\r\nSUMMARY:{title}\r\n{extra}END:VEVENT\r\n")


def feed_events(now, fetch):
    """The published calendar's events: a few fixed, one repeating weekly, and
    one whose title and day change with each fetch."""
    day = lambda d: (now + datetime.timedelta(days=d)).strftime("%Y%m%dT100000Z")
    events = [FEED_EVENT.format(uid=f"feed-{i}", start=day(i - 3), title=f"Published {i}", extra="")
              for i in range(6)]
    events.append(FEED_EVENT.format(uid="feed-weekly", start=day(-14), title="Published weekly",
                                    extra="RRULE:FREQ=WEEKLY;COUNT=20\r\n"))
    events.append(FEED_EVENT.format(uid="feed-moving", start=day(fetch % 7),
                                    title=f"Published fetch {fetch}", extra=""))
    return "".join(events)


class FeedServer:
    """A published calendar on the loopback address, from a thread of this run."""

    def __init__(self):
        import http.server
        import threading
        feed = self
        self.fetches = 0

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                feed.fetches += 1
                body = FEED.format(events=feed_events(datetime.datetime.utcnow(),
                                                      feed.fetches)).encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/calendar; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *_):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/published.ics"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, process, what):
    import socket
    end = time.monotonic() + 60
    while time.monotonic() < end:
        if process.poll() is not None:
            raise RuntimeError(f"{what} ended (status {process.returncode})")
        try:
            socket.create_connection(("127.0.0.1", port), 1).close()
            return
        except OSError:
            time.sleep(0.2)
    raise RuntimeError(f"{what} does not answer on port {port}")


class AccountServers:
    """Radicale on the loopback address, and gnome-keyring on a private D-Bus
    for the account's password."""

    def __init__(self, work, tls):
        self.work = work
        self.tls = tls
        self.processes = []
        self.folder = os.path.join(work, "radicale")
        os.makedirs(self.folder)
        with open(os.path.join(self.folder, "users"), "w") as f:
            f.write("alice:secret\n")
        self.port = free_port()
        self.radicale = None

    def start_bus(self, env):
        """Starts the bus and the keyring; answers what Zolt needs to reach them."""
        bus_path = os.path.join(self.work, "bus")
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                "--address=unix:path=" + bus_path], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
        self.processes.append(bus)
        address = bus.stdout.readline().strip()
        run = os.path.join(self.work, "run")
        os.makedirs(run, mode=0o700, exist_ok=True)
        env = dict(env, DBUS_SESSION_BUS_ADDRESS=address, XDG_RUNTIME_DIR=run)
        keyring = subprocess.Popen(["gnome-keyring-daemon", "--foreground",
                                    "--components=secrets", "--unlock"], env=env,
                                   stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.processes.append(keyring)
        keyring.stdin.write(b"random-use")
        keyring.stdin.close()
        end = time.monotonic() + 60
        while time.monotonic() < end:
            asked = subprocess.run(["dbus-send", "--session", "--print-reply",
                                    "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus.NameHasOwner",
                                    "string:org.freedesktop.secrets"], env=env,
                                   capture_output=True, text=True, timeout=30)
            if "boolean true" in asked.stdout:
                return {"DBUS_SESSION_BUS_ADDRESS": address, "XDG_RUNTIME_DIR": run}
            time.sleep(0.3)
        raise RuntimeError("gnome-keyring does not come up")

    def start_radicale(self, tls):
        args = ["radicale", "--config", "",
                "--storage-filesystem-folder=" + os.path.join(self.folder, "data"),
                f"--server-hosts=127.0.0.1:{self.port}", "--auth-type=htpasswd",
                "--auth-htpasswd-filename=" + os.path.join(self.folder, "users"),
                "--auth-htpasswd-encryption=plain", "--logging-level=warning"]
        if tls:
            cert, key = (os.path.join(self.folder, n) for n in ("cert.pem", "key.pem"))
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                            "-keyout", key, "-out", cert, "-days", "30", "-subj",
                            "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                           check=True, capture_output=True, timeout=120)
            args += ["--server-ssl=True", "--server-certificate=" + cert, "--server-key=" + key]
        log = open(os.path.join(self.folder, "server.log"), "a")
        self.radicale = subprocess.Popen(args, stdout=log, stderr=subprocess.STDOUT)
        self.processes.append(self.radicale)
        wait_for_port(self.port, self.radicale, "radicale")

    def fill(self):
        """Makes the calendar Work with a few events."""
        import base64
        import urllib.request
        auth = "Basic " + base64.b64encode(b"alice:secret").decode()
        base = f"http://127.0.0.1:{self.port}/alice/work/"

        def send(method, url, body, kind):
            request = urllib.request.Request(url, data=body.encode(), method=method,
                                             headers={"Authorization": auth,
                                                      "Content-Type": kind})
            urllib.request.urlopen(request, timeout=30).read()

        send("MKCALENDAR", base,
             '<?xml version="1.0"?><C:mkcalendar xmlns:D="DAV:" '
             'xmlns:C="urn:ietf:params:xml:ns:caldav"><D:set><D:prop>'
             '<D:displayname>Work</D:displayname></D:prop></D:set></C:mkcalendar>',
             "application/xml")
        now = datetime.datetime.utcnow()
        for i in range(8):
            start = (now + datetime.timedelta(days=i - 4)).strftime("%Y%m%dT090000Z")
            extra = "RRULE:FREQ=DAILY;COUNT=5\r\n" if i == 0 else ""
            body = FEED.format(events=FEED_EVENT.format(uid=f"server-{i}", start=start,
                                                        title=f"Server {i}", extra=extra))
            send("PUT", f"{base}server-{i}.ics", body, "text/calendar")

    def stop_radicale(self):
        self.radicale.terminate()
        self.radicale.wait(30)
        self.processes.remove(self.radicale)

    def stop(self):
        for p in reversed(self.processes):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()


# -- The run

class Run:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.last = collections.deque(maxlen=args.history)
        self.count = 0
        self.restarts = 0
        self.work = tempfile.mkdtemp(prefix="zolt-random-")
        self.xvfb = None
        self.zolt = None
        self.log_path = os.path.join(self.work, "zolt.log")
        self.log_seen = 0
        self.wm = None
        self.other = OtherProgram(self.rng)
        self.feed = None
        self.servers = None

    # Setting up

    def start(self):
        build = self.args.build
        store = os.path.join(self.work, "store")
        if self.args.store:
            shutil.copytree(self.args.store, store)
        else:
            maker = self.bench_tool("zolt-sample-store")
            if not maker:
                raise RuntimeError(f"no bench/zolt-sample-store in {build} or {MAIN_BUILD} "
                                   "(build it, or pass --store)")
            subprocess.run([maker, store, str(self.args.events)], check=True,
                           stdout=subprocess.DEVNULL, timeout=600)
        self.store = store
        os.makedirs(os.path.join(self.work, "cloud"), exist_ok=True)
        with open(os.path.join(self.work, "Defaults.plist"), "w") as f:
            f.write(DEFAULTS)
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0",
                                      "1280x900x24", "-nolisten", "tcp", "-noreset"], pass_fds=(w,),
                                     stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            self.display = ":" + f.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb",
                        ZOLT_STORE_DIR=store,
                        ZOLT_DEFAULTS=os.path.join(self.work, "Defaults.plist"),
                        ZOLT_CLOUD_DIR=os.path.join(self.work, "cloud"),
                        XDG_CONFIG_HOME=os.path.join(self.work, "config"),
                        XDG_DATA_HOME=os.path.join(self.work, "data"),
                        HOME=self.work)
        # No session bus: the first button's accessibility would otherwise have
        # libdbus autolaunch one for this X server, which at times never answers
        # (Zolt then waits inside Qt and shows no window).
        self.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(self.work, "no-bus")
        if shutil.which("openbox"):
            rc = os.path.join(self.work, "openbox-rc.xml")
            with open(rc, "w") as f:
                f.write(OPENBOX_RC)
            self.wm = subprocess.Popen(["openbox", "--sm-disable", "--config-file", rc],
                                       env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.env.setdefault("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1")
        self.log = open(self.log_path, "w")
        if self.args.subscription:
            self.feed = FeedServer()
            self.command(["--subscribe", self.feed.url, "--name", "Published", "--every", "1"])
        if self.args.account:
            self.add_account(self.args.account == "https")
        self.baseline = self.unreadable_files()
        self.dump_baseline = self.dump_skips()
        self.launch()
        self.pinger = Pinger(self.display)  # one connection for every start

    def command(self, words, given=None):
        """Runs zolt with command-line words before the window's first start."""
        done = subprocess.run([os.path.join(self.args.build, "zolt"), *words], env=self.env,
                              input=given, capture_output=True, text=True, timeout=600)
        self.log.write(done.stdout + done.stderr)
        if done.returncode != 0 or SANITIZER.search(done.stdout + done.stderr):
            raise RuntimeError(f"zolt {' '.join(words)}: {done.stdout}{done.stderr}")

    def add_account(self, tls):
        """Radicale with a calendar, added as an account; with tls served again
        over https with a certificate the system does not trust."""
        self.servers = AccountServers(self.work, tls)
        self.env.update(self.servers.start_bus(self.env))
        self.servers.start_radicale(False)
        self.servers.fill()
        url = f"http://127.0.0.1:{self.servers.port}/"
        self.command(["--add-account", url, "--user", "alice", "--description", "Radicale"],
                     given="secret\n")
        if tls:
            self.servers.stop_radicale()
            self.servers.start_radicale(True)
            listed = os.path.join(self.work, "accounts.json")
            with open(listed) as f:
                text = f.read()
            with open(listed, "w") as f:
                f.write(text.replace(url, "https" + url[4:]))

    def launch(self):
        """Starts Zolt on the run's store and waits for its first window."""
        self.zolt = subprocess.Popen([os.path.join(self.args.build, "zolt")], env=self.env,
                                     stdout=self.log, stderr=subprocess.STDOUT)
        # A start on a loaded machine under a sanitizer takes a while: the bound
        # is the one a hang has.
        deadline = time.monotonic() + self.args.hang_seconds
        while not self.windows():
            self.check_alive()
            if time.monotonic() > deadline:
                raise Finding(f"no window of Zolt after {self.args.hang_seconds} seconds")
            time.sleep(0.5)
        time.sleep(2)

    def stacks(self):
        """The stacks of a Zolt still running (a hang), kept in the work folder;
        answers the file, or None without gdb or a process."""
        if not self.zolt or self.zolt.poll() is not None or not shutil.which("gdb"):
            return None
        path = os.path.join(self.work, "stacks.txt")
        with open(path, "w") as out:
            try:
                subprocess.run(["gdb", "-p", str(self.zolt.pid), "-batch", "-nx",
                                "-ex", "thread apply all bt 40"], stdout=out,
                               stderr=subprocess.STDOUT, timeout=300)
            except subprocess.TimeoutExpired:
                return None
        return path

    def stop(self):
        if self.zolt and self.zolt.poll() is None:
            self.zolt.send_signal(signal.SIGTERM)
            try:
                self.zolt.wait(10)
            except subprocess.TimeoutExpired:
                self.zolt.kill()
                self.zolt.wait()
        for server in (self.feed, self.servers):
            if server:
                server.stop()
        if self.wm and self.wm.poll() is None:
            self.wm.terminate()
            self.wm.wait()
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()
        if not self.args.keep:
            shutil.rmtree(self.work, ignore_errors=True)

    def bench_tool(self, name):
        """A tool of the benchmarks folder: the chosen build's, else the main build's."""
        for build in (self.args.build, MAIN_BUILD):
            path = os.path.join(build, "bench", name)
            if os.access(path, os.X_OK):
                return path
        return None

    # Looking

    def xdo(self, *words, check=False):
        try:
            return subprocess.run(["xdotool", *map(str, words)], env=self.env,
                                  capture_output=True, text=True, timeout=XDO_SECONDS,
                                  check=check).stdout
        except subprocess.TimeoutExpired:
            # Zolt gone is the finding; otherwise the X server stays blocked
            # (a grab that is never let go) and nothing can be played on.
            self.check_alive()
            raise Finding(f"xdotool {' '.join(map(str, words))} got no answer in "
                          f"{XDO_SECONDS} seconds (a grab or a blocked X server)")

    def windows(self):
        """The visible windows of Zolt, with their geometry, large enough to act in."""
        ids = self.xdo("search", "--onlyvisible", "--pid", self.zolt.pid).split()
        found = []
        for wid in ids:
            geo = {}
            for line in self.xdo("getwindowgeometry", "--shell", wid).splitlines():
                key, _, value = line.partition("=")
                geo[key] = int(value) if value.lstrip("-").isdigit() else value
            if geo.get("WIDTH", 0) >= 20 and geo.get("HEIGHT", 0) >= 20:
                found.append((int(wid), geo["X"], geo["Y"], geo["WIDTH"], geo["HEIGHT"]))
        return found

    def check_alive(self):
        code = self.zolt.poll()
        self.log.flush()
        with open(self.log_path, errors="replace") as f:
            f.seek(self.log_seen)
            fresh = f.read()
        if SANITIZER.search(fresh):
            raise Finding("sanitizer report")
        self.log_seen += len(fresh.encode(errors="replace"))
        if code == 0:
            # Quit as the user can (Ctrl+W on the main window closes it, which
            # quits): not a finding; the run goes on in a new start.
            self.restarts += 1
            self.last.append(f"{self.count}: Zolt quit; started again ({self.restarts})")
            self.launch()
        elif code is not None:
            how = f"signal {-code}" if code < 0 else f"exit status {code}"
            raise Finding(f"Zolt ended ({how})")

    def check_answers(self):
        wins = self.windows()
        if wins and not self.pinger.answers(wins[0][0], self.args.hang_seconds):
            raise Finding(f"no answer for {self.args.hang_seconds} seconds (hang)")

    def unreadable_files(self):
        """Calendar files whose components do not nest or close."""
        bad = set()
        for folder, _, files in os.walk(self.store):
            for name in files:
                if not name.endswith(".ics"):
                    continue
                path = os.path.join(folder, name)
                try:
                    with open(path, encoding="utf-8") as f:
                        text = f.read()
                except (OSError, UnicodeDecodeError):
                    bad.add(path)
                    continue
                stack = []
                ok = text.lstrip().startswith("BEGIN:VCALENDAR")
                for line in text.splitlines():
                    if line.startswith("BEGIN:"):
                        stack.append(line[6:].strip())
                    elif line.startswith("END:"):
                        if not stack or stack.pop() != line[4:].strip():
                            ok = False
                if not ok or stack:
                    bad.add(path)
        return bad

    def dump_skips(self):
        """What the store's own reader says it passes over, when the tool is built."""
        tool = self.bench_tool("zolt-store-dump")
        if not tool:
            return set()
        try:
            # Only its complaints matter: the occurrences it lists go nowhere.
            done = subprocess.run([tool, self.store, "2000-01-01", "2040-01-01"],
                                  env=self.env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, text=True, timeout=300)
        except subprocess.TimeoutExpired:
            raise Finding("the store's reader (zolt-store-dump) got no end in 300 seconds")
        return {line for line in done.stderr.splitlines() if line.strip()}

    def check_store(self):
        fresh = self.unreadable_files() - self.baseline
        if fresh:
            raise Finding("calendar files no longer parse: " + ", ".join(sorted(fresh)))
        skips = self.dump_skips() - self.dump_baseline
        if skips:
            raise Finding("the store skips: " + "; ".join(sorted(skips)))

    # Acting

    def note(self, text):
        self.count += 1
        self.last.append(f"{self.count}: {text}")

    def point_in(self, win):
        _, x, y, w, h = win
        return x + self.rng.randrange(2, w - 2), y + self.rng.randrange(2, h - 2)

    def act(self):
        wins = self.windows()
        if not wins:
            self.note("no visible window: Escape")
            self.xdo("key", "Escape")
            return
        win = self.rng.choice(wins)
        kind = self.rng.choices(
            ["click", "double", "right", "drag", "wheel", "key", "type", "menu"],
            weights=[30, 8, 8, 18, 10, 18, 8, self.args.menus])[0]
        x, y = self.point_in(win)
        if kind == "menu":
            self.menu(max(wins, key=lambda w: w[3] * w[4]))
        elif kind == "click":
            self.note(f"click at {x},{y} in window {win[0]}")
            self.xdo("mousemove", x, y, "click", 1)
        elif kind == "double":
            self.note(f"double click at {x},{y} in window {win[0]}")
            self.xdo("mousemove", x, y, "click", "--repeat", 2, "--delay", 60, 1)
        elif kind == "right":
            downs = self.rng.randrange(0, 8)
            pick = self.rng.choice(["Return", "Escape"])
            self.note(f"right click at {x},{y} in window {win[0]}, Down x{downs}, {pick}")
            self.xdo("mousemove", x, y, "click", 3)
            time.sleep(0.3)
            for _ in range(downs):
                self.xdo("key", "Down")
            self.xdo("key", pick)
        elif kind == "drag":
            mods = self.rng.choice([[], [], ["alt"], ["alt", "shift"]])
            x2, y2 = self.point_in(win)
            steps = self.rng.randrange(2, 8)
            self.note(f"drag {'+'.join(mods) or 'plain'} from {x},{y} to {x2},{y2} "
                      f"in {steps} steps in window {win[0]}")
            self.xdo("mousemove", x, y)
            for m in mods:
                self.xdo("keydown", m)
            self.xdo("mousedown", 1)
            for i in range(1, steps + 1):
                self.xdo("mousemove", x + (x2 - x) * i // steps, y + (y2 - y) * i // steps)
                time.sleep(0.02)
            self.xdo("mouseup", 1)
            for m in reversed(mods):
                self.xdo("keyup", m)
        elif kind == "wheel":
            button = self.rng.choice([4, 5, 6, 7])
            turns = self.rng.randrange(1, 6)
            self.note(f"wheel button {button} x{turns} at {x},{y} in window {win[0]}")
            self.xdo("mousemove", x, y, "click", "--repeat", turns, "--delay", 30, button)
        elif kind == "key":
            key = self.rng.choice(KEYS)
            self.note(f"key {key}")
            self.xdo("key", key)
        else:
            text = self.rng.choice(WORDS)
            self.note(f"type {text!r}")
            self.xdo("type", "--delay", 10, text)
        time.sleep(self.args.pause)

    def menu(self, main):
        """A pick from the main window's menu bar, or from the calendar list's
        menu (a right click in the list at its left)."""
        _, x, y, w, h = main
        downs = self.rng.randrange(0, 14)
        pick = self.rng.choice(["Return", "Return", "Return", "Escape"])
        if self.rng.random() < 0.5:
            at = (x + self.rng.randrange(4, min(w - 4, 360)), y + 10)
            rights = self.rng.choice([0, 0, 0, 1, 2])
            self.note(f"menu bar at {at[0]},{at[1]}, Down x{downs}, Right x{rights}, {pick}")
            self.xdo("mousemove", *at, "click", 1)
        else:
            at = (x + self.rng.randrange(4, min(w - 4, 190)),
                  y + self.rng.randrange(85, max(86, min(h - 30, 330))))
            rights = 0
            self.note(f"calendar list menu at {at[0]},{at[1]}, Down x{downs}, {pick}")
            self.xdo("mousemove", *at)
            time.sleep(0.2)
            self.xdo("click", 3)
        time.sleep(0.6)
        for _ in range(downs):
            self.xdo("key", "Down")
        for _ in range(rights):
            self.xdo("key", "Right")
        self.xdo("key", pick)
        time.sleep(self.args.pause)

    def change_behind(self, running):
        """Another program changes the store, Zolt running or not."""
        what = self.other.change(self.store, running)
        if what:
            self.last.append(f"{self.count}: another program: {what}")
            print(f"seed {self.args.seed} after {self.count} actions: {what}", flush=True)

    def quit_and_change(self):
        """Quits Zolt as the user does, changes the store meanwhile, starts it again."""
        wins = self.windows()
        if not wins:
            print(f"seed {self.args.seed} after {self.count} actions: no window to quit from",
                  flush=True)
            return
        # What a dialog or menu holds is let go first; Ctrl+Q in the main
        # window (the largest) then quits.
        self.xdo("key", "Escape", "Escape")
        main = max(wins, key=lambda w: w[3] * w[4])[0]
        self.xdo("windowactivate", "--sync", main)
        self.xdo("key", "ctrl+q")
        # An editor with changes asks whether to save them: its default
        # answer (Save), and the default of any message that follows, is taken.
        for _ in range(3):
            try:
                self.zolt.wait(5)
                break
            except subprocess.TimeoutExpired:
                self.xdo("key", "Return")
        try:
            code = self.zolt.wait(self.args.hang_seconds)
        except subprocess.TimeoutExpired:
            # A sheet asking what to do with an edit can hold the quit: not a
            # finding; the run goes on in this start.
            self.last.append(f"{self.count}: Ctrl+Q did not quit (a question open)")
            if shutil.which("import"):
                shot = os.path.join(self.work, f"no-quit-{self.count}.png")
                subprocess.run(["import", "-window", "root", shot], env=self.env,
                               capture_output=True, timeout=60)
            print(f"seed {self.args.seed} after {self.count} actions: Ctrl+Q did not quit",
                  flush=True)
            return
        if code != 0:
            raise Finding(f"Zolt ended on Ctrl+Q with status {code}")
        self.restarts += 1
        self.last.append(f"{self.count}: quit with Ctrl+Q")
        print(f"seed {self.args.seed} after {self.count} actions: quit with Ctrl+Q", flush=True)
        for _ in range(self.rng.randrange(1, 4)):
            self.change_behind(running=False)
        self.launch()

    def play(self):
        every = self.args.other_program
        for i in range(self.args.actions):
            self.act()
            self.check_alive()
            if every and (i + 1) % (4 * every) == 0:
                self.quit_and_change()
            elif every and (i + 1) % every == 0:
                self.change_behind(running=True)
            if (i + 1) % self.args.check_every == 0:
                self.check_answers()
                self.check_store()
            if self.args.progress and (i + 1) % self.args.progress == 0:
                print(f"seed {self.args.seed}: {i + 1} actions", flush=True)
        time.sleep(1)
        self.check_alive()
        self.check_answers()
        self.check_store()


def keep_for_a_look(run, out):
    """Keeps the store and the log, and the stacks of a Zolt still running."""
    run.args.keep = True
    stacks = run.stacks()
    if stacks:
        print(f"the stacks of the running Zolt: {stacks}", file=out)
    print(f"log and store kept in {run.work}", file=out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seed", type=int, default=int(time.time()) % 100000)
    parser.add_argument("--actions", type=int, default=1000)
    parser.add_argument("--build", default=MAIN_BUILD)
    parser.add_argument("--store", help="a store folder to copy (default: a sample store)")
    parser.add_argument("--events", type=int, default=1000, help="events of the sample store")
    parser.add_argument("--pause", type=float, default=0.05, help="seconds after each action")
    parser.add_argument("--check-every", type=int, default=25,
                        help="actions between hang and store checks")
    parser.add_argument("--hang-seconds", type=float, default=30.0)
    parser.add_argument("--history", type=int, default=25, help="last actions shown")
    parser.add_argument("--progress", type=int, default=500, help="report every N actions")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    parser.add_argument("--other-program", type=int, default=0, metavar="N",
                        help="another program changes the store every N actions (0: never)")
    parser.add_argument("--subscription", action="store_true",
                        help="subscribe to a calendar served on the loopback address")
    parser.add_argument("--account", choices=["http", "https"],
                        help="add an account on a Radicale on the loopback address")
    parser.add_argument("--menus", type=int, default=0, metavar="N",
                        help="weight of picks from the menu bar and the calendar list's menu")
    args = parser.parse_args()
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        print("random-use: needs Xvfb and xdotool (tools/setup.sh)", file=sys.stderr)
        return 2
    run = Run(args)
    status = 0
    # Stopped from outside: Zolt and the X server go with the run.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(3))
    try:
        try:
            run.start()
        except (Finding, OSError, subprocess.SubprocessError, RuntimeError) as e:
            print(f"random-use: could not start: {e}", file=sys.stderr)
            status = 2
            if isinstance(e, Finding):
                # A first start that shows no window is looked at as a hang is.
                keep_for_a_look(run, sys.stderr)
        else:
            run.play()
            print(f"seed {args.seed}: {run.count} actions, {run.restarts} quits, no finding")
            if args.keep:
                print(f"log and store kept in {run.work}")
    except Finding as finding:
        status = 1
        print(f"seed {args.seed}: FINDING after {run.count} actions: {finding}")
        print("last actions:")
        for line in run.last:
            print("  " + line)
        keep_for_a_look(run, sys.stdout)
        try:
            with open(run.log_path, errors="replace") as f:
                tail = f.read()[-6000:]
            print("end of the log:\n" + tail)
        except OSError:
            pass
    finally:
        run.stop()
    return status


if __name__ == "__main__":
    sys.exit(main())
