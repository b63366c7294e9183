#!/usr/bin/python3
"""Drags halvix's cards into real GTK and Qt drop targets, as a person's mouse would.

    drag_out_test.py APP rounds|unfinished
    drag_out_test.py LV2_DIR host

rounds:     with a home folder whose path holds a space and a non-ASCII letter, every card of
            a run is dragged to a GTK and to a Qt target, then again after a cancelled drag
            and a second run.
unfinished: card 1 is dropped on a target that never reports the drop as finished; the
            next drags, of cards 3 and 2, must still hand over their own files.
host:       the plug-in's editor inside a real LV2 host (jalv.gtk3 on a dummy JACK server):
            every card of a run is dragged to the GTK and to the Qt target.

Every drop must name exactly the dragged card's own MIDI file of the current run, as a
percent-encoded file URI; the file must exist and parse as MIDI. The app runs in a private
X display with a private home. Every step waits for a condition with a time limit.
Set HALVIX_E2E_SCREENSHOT to a path to keep a screenshot of the display when a check fails.
"""
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

import mido

HERE = os.path.dirname(os.path.abspath(__file__))
SCREEN_W, SCREEN_H = 2000, 1000
EDITOR_W, EDITOR_H = 1000, 700
CARDS_X, CARDS_Y, CARDS_W, CARDS_H = 24, 207, 952, 477  # the cards row inside the editor


class Failure(Exception):
    pass


def print_log_tails(folder, suffixes, lines=40):
    """After a failure: the last lines of each program's log in folder."""
    for name in sorted(os.listdir(folder)):
        if name.endswith(suffixes):
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                for line in f.read().splitlines()[-lines:]:
                    print("%s: %s" % (name, line))


def wait_for(condition, what, timeout=30.0):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(0.05)


class Session:
    def __init__(self, tmp):
        self.tmp = tmp
        self.processes = []
        self.env = dict(os.environ)
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (SCREEN_W, SCREEN_H), "-nolisten", "tcp"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.processes.append(xvfb)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        self.env["DISPLAY"] = ":" + number
        for key in ("WAYLAND_DISPLAY", "SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS"):
            self.env.pop(key, None)
        self.env["QT_QPA_PLATFORM"] = "xcb"
        self.env["NO_AT_BRIDGE"] = "1"
        # Every program here gets a scratch home; the app and the host get one of their own.
        for key in [k for k in self.env if k.startswith("XDG_")]:
            del self.env[key]
        self.env["HOME"] = os.path.join(tmp, "scratch home")
        os.mkdir(self.env["HOME"])
        runtime = os.path.join(tmp, "runtime")
        os.mkdir(runtime, 0o700)
        self.env["XDG_RUNTIME_DIR"] = runtime

    def start(self, args, log_name, **env):
        log = open(os.path.join(self.tmp, log_name), "w")
        process = subprocess.Popen(args, env=dict(self.env, **env), stdout=log, stderr=subprocess.STDOUT)
        self.processes.append(process)
        return process

    def xdo(self, *args):
        result = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, capture_output=True, text=True)
        return result.stdout

    def pixel(self, x, y):
        out = subprocess.run(["import", "-window", "root", "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "txt:-"],
                             env=self.env, capture_output=True, text=True).stdout
        values = out.splitlines()[-1].split("(", 1)[1].split(")", 1)[0].split(",") if "(" in out else ["0"] * 3
        return tuple(int(float(v)) for v in values[:3])

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, capture_output=True)

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


class Target:
    """One drop target window and its log."""

    def __init__(self, session, name, toolkit, x, y, *flags):
        self.name = name
        self.log_path = os.path.join(session.tmp, name + ".jsonl")
        self.process = session.start(
            ["/usr/bin/python3", os.path.join(HERE, "drop_target.py"), toolkit, self.log_path, str(x), str(y)] + list(flags),
            name + ".out")

    def events(self, kind):
        try:
            with open(self.log_path, encoding="utf-8") as log:
                lines = [json.loads(line) for line in log if line.endswith("\n")]
        except FileNotFoundError:
            return []
        return [line for line in lines if line["event"] == kind]

    def wait_ready(self):
        ready = wait_for(lambda: self.events("ready") or self.process.poll() is not None, "the %s window" % self.name)
        if self.process.poll() is not None:
            raise Failure("the %s exited early" % self.name)
        r = ready[0]
        self.centre = (r["x"] + r["w"] // 2, r["y"] + r["h"] // 2)


class App:
    def __init__(self, session, path, home, process=None):
        self.session = session
        self.home = home
        self.process = process or session.start([path], "app.log", HOME=home)
        self.hosted = process is not None
        self.wide = None  # the card given the wide column by the last click, if any
        self.drags = 0
        self.window = None  # the X window the editor drags from, once found
        self.expanded = None
        # Clicks reach the editor once it is placed and painted: wait for the button's colour.
        self.origin = wait_for(self.painted_editor, "the halvix window with its GENERATE button painted")

    def painted_editor(self):
        origin = self.find_editor()
        if origin is None:
            return None
        r, g, b = self.session.pixel(origin[0] + 400, origin[1] + 120)  # left part of GENERATE TOP 3
        return origin if b > 180 and r > 90 and g < 140 else None

    def find_editor(self):
        if self.process.poll() is not None:
            raise Failure("the app exited early")
        if self.hosted:
            return self.find_hosted_editor()
        for window in self.session.xdo("search", "--name", "halvix").split():
            geometry = dict(
                line.split("=", 1) for line in self.session.xdo("getwindowgeometry", "--shell", window).split())
            if not all(k in geometry for k in ("X", "Y", "WIDTH", "HEIGHT")):
                continue  # gone again, or not yet mapped
            x, y, w, h = (int(geometry[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
            if w >= EDITOR_W and h >= EDITOR_H:
                # The editor fills the client area: equal side borders, any title bar on top.
                border = (w - EDITOR_W) // 2
                return (x + border, y + h - EDITOR_H - border)
        return None

    def find_hosted_editor(self, window_id=False):
        """Where the editor is; with window_id, the ids of every window of its size."""
        # The plug-in's own window sits inside the host's: any window of the editor's size.
        tree = subprocess.run(["xwininfo", "-root", "-tree"], env=self.session.env, capture_output=True, text=True).stdout
        ids = []
        for line in tree.splitlines():
            fields = line.split()
            size = "%dx%d+" % (EDITOR_W, EDITOR_H)
            if len(fields) >= 2 and fields[-2].startswith(size) and fields[-1].startswith("+"):
                if window_id:
                    ids.append(fields[0])
                    continue
                x, y = fields[-1][1:].split("+")
                return int(x), int(y)
        return ids if window_id else None

    def offered_type_list(self):
        """The XdndTypeList property of the window the drags start from, as type names."""
        if self.window is None:
            if self.hosted:
                candidates = self.find_hosted_editor(window_id=True)
            else:
                candidates = self.session.xdo("search", "--name", "^halvix$").split()
            self.window = next((w for w in candidates if w and self.type_list(w) is not None), None)
            if self.window is None:
                raise Failure("no halvix window holds an XdndTypeList after a drag")
        return self.type_list(self.window)

    def type_list(self, window):
        out = subprocess.run(["xprop", "-id", str(window), "XdndTypeList"], env=self.session.env,
                             capture_output=True, text=True).stdout
        if "=" not in out:
            return None
        return [name.strip() for name in out.split("=", 1)[1].split(",")]

    def runs(self):
        return sorted(glob.glob(os.path.join(self.home, "halvix_exports", "*", "progressions.json")))

    def generate(self):
        before = set(self.runs())
        ox, oy = self.origin
        self.session.xdo("mousemove", ox + 500, oy + 120, "click", "1")  # GENERATE TOP 3
        new = wait_for(lambda: set(self.runs()) - before, "a new run folder with progressions.json")
        summary = new.pop()
        # The summary may still be being written; read it once it parses.
        data = wait_for(lambda: read_json(summary), "a complete progressions.json")
        self.expanded = None  # new results collapse the cards but keep their widths
        files = {v["rank"]: v["midi_file"] for v in data["variations_ranked"]}
        if sorted(files) != [1, 2, 3]:
            raise Failure("the run did not fill three ranks: %s" % sorted(files))
        return os.path.dirname(summary), files

    def card_point(self, rank):
        """A point inside card `rank` for the current card widths."""
        if self.wide is None:
            widths = [(CARDS_W - 32) // 3] * 3
        else:
            widths = [(CARDS_W - 32) // 2 if k == self.wide else (CARDS_W - 32) // 4 for k in (1, 2, 3)]
        x = CARDS_X + sum(widths[: rank - 1]) + 16 * (rank - 1)
        ox, oy = self.origin
        return ox + x + 60, oy + CARDS_Y + 150

    def pressed(self, rank):
        # A press toggles the card's expansion: the widths follow it.
        if self.expanded == rank:
            self.expanded = self.wide = None
        else:
            self.expanded = self.wide = rank


def read_json(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def wait_while_moving(session, condition, x, y, what, timeout=20.0):
    """Waits for `condition` while the pointer moves back and forth by a pixel at (x, y)."""
    deadline = time.monotonic() + timeout
    step = 0
    while not condition():
        if time.monotonic() > deadline:
            raise Failure("timed out after %.0f s waiting for %s" % (timeout, what))
        session.xdo("mousemove", x + step % 2, y)
        step += 1
        time.sleep(0.05)


def drag(session, app, rank, target):
    """Presses card `rank`, moves in steps to the target and releases once the source has the target's answer."""
    sx, sy = app.card_point(rank)
    tx, ty = target.centre
    drops = len(target.events("drop"))
    session.xdo("mousemove", sx, sy)
    session.xdo("mousedown", "1")
    app.pressed(rank)
    steps = [(sx + 2 * i, sy + i) for i in range(1, 6)]  # past the 5 px threshold
    steps += [(sx + 10 + (tx - sx - 10) * i // 16, sy + 5 + (ty - sy - 5) * i // 16) for i in range(1, 17)]
    for x, y in steps:
        session.xdo("mousemove", x, y)
        time.sleep(0.02)  # pace of a hand, not a synchronisation
    try:
        # The source sends a position on a mouse move only once it has the answer to the last
        # one, so keep the hand moving by a pixel until the target has answered twice: then the
        # source has read an answer before the release.
        for answer in ("a first", "a second"):
            seen = len(target.events("motion"))
            wait_while_moving(session, lambda: len(target.events("motion")) > seen, tx, ty,
                              "%s answer of the %s to the drag" % (answer, target.name))
    finally:
        session.xdo("mouseup", "1")
    drop = wait_for(lambda: target.events("drop")[drops:], "card %d to be dropped on the %s" % (rank, target.name), 20)
    check_offered_types(session, app, target, rank)
    return drop[0]


def check_offered_types(session, app, target, rank):
    """The drag offers its one type once, in the source's XdndTypeList and in its XdndEnter,
    however many drags the window has made."""
    app.drags += 1
    where = "drag %d (card %d to the %s)" % (app.drags, rank, target.name)
    listed = app.offered_type_list()
    if listed != ["text/uri-list"]:
        raise Failure("%s: the source window's XdndTypeList is %s" % (where, listed))
    for motion in target.events("motion"):
        if "offered" in motion and motion["offered"] != ["text/uri-list"]:
            raise Failure("%s: the XdndEnter named the types %s" % (where, motion["offered"]))


def cancelled_drag(session, app, rank):
    """Presses card `rank` and lets go over the bare screen, where nothing takes the file."""
    sx, sy = app.card_point(rank)
    session.xdo("mousemove", sx, sy)
    session.xdo("mousedown", "1")
    app.pressed(rank)
    for i in range(1, 11):
        session.xdo("mousemove", sx + 3 * i, sy + (SCREEN_H - 10 - sy) * i // 10)
        time.sleep(0.02)
    session.xdo("mouseup", "1")


def check_drop(drop, rank, run_files, target):
    expected = run_files[rank]
    where = "card %d dropped on the %s" % (rank, target.name)
    if drop["files"] != [expected]:
        raise Failure("%s delivered %s instead of %s" % (where, drop["files"], [expected]))
    raw = drop["raw"].strip()
    if not raw.startswith("file:///") or not raw.isascii() or " " in raw:
        raise Failure("%s: the uri-list is not a percent-encoded file URI: %r" % (where, drop["raw"]))
    if urllib.parse.unquote(raw[len("file://"):]) != expected:
        raise Failure("%s: the URI %r does not decode to %s" % (where, raw, expected))
    if not os.path.isfile(expected):
        raise Failure("%s: %s does not exist" % (where, expected))
    try:
        midi = mido.MidiFile(expected)
    except Exception as error:  # any parse error is a failure of the file
        raise Failure("%s: %s does not parse as MIDI: %s" % (where, expected, error))
    if not any(m.type == "note_on" for m in midi):
        raise Failure("%s: %s holds no notes" % (where, expected))


def scenario_rounds(session, app_path):
    home = os.path.join(session.tmp, "home dir é")
    os.makedirs(home)
    gtk = Target(session, "gtk target", "gtk", 1560, 60)
    qt = Target(session, "qt target", "qt", 1560, 560)
    gtk.wait_ready()
    qt.wait_ready()
    app = App(session, app_path, home)
    for round_number in (1, 2):
        run_folder, files = app.generate()
        for target in (gtk, qt):
            for rank in (1, 2, 3):
                check_drop(drag(session, app, rank, target), rank, files, target)
        print("run %d (%s): every card reached the GTK and the Qt target" % (round_number, os.path.basename(run_folder)))
        if round_number == 1:
            cancelled_drag(session, app, 3)


def scenario_unfinished(session, app_path):
    home = os.path.join(session.tmp, "home")
    os.makedirs(home)
    stuck = Target(session, "never-finishing target", "gtk", 1560, 60, "--never-finish")
    gtk = Target(session, "gtk target", "gtk", 1560, 560)
    stuck.wait_ready()
    gtk.wait_ready()
    app = App(session, app_path, home)
    _, files = app.generate()
    check_drop(drag(session, app, 1, stuck), 1, files, stuck)
    for rank in (3, 2):
        check_drop(drag(session, app, rank, gtk), rank, files, gtk)
    print("after a drop that never finished, cards 3 and 2 still handed over their own files")


def scenario_host(session, lv2_dir):
    home = os.path.join(session.tmp, "home")
    os.makedirs(home)
    gtk = Target(session, "gtk target", "gtk", 1560, 60)
    qt = Target(session, "qt target", "qt", 1560, 560)
    server = "halvix-drag-%d" % os.getpid()
    env = dict(JACK_DEFAULT_SERVER=server, JACK_NO_AUDIO_RESERVATION="1", JACK_NO_START_SERVER="1")
    session.start(["jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", "48000", "-p", "1024"], "jackd.log", **env)
    if subprocess.run(["jack_wait", "-s", server, "-w", "-t", "30"], env=dict(session.env, **env), capture_output=True).returncode:
        raise Failure("the dummy JACK server did not start")
    host = session.start(["jalv.gtk3", "urn:halvix:plugins:halvix"], "jalv.log",
                         HOME=home, LV2_PATH=os.path.abspath(lv2_dir), **env)
    gtk.wait_ready()
    qt.wait_ready()
    app = App(session, None, home, process=host)
    _, files = app.generate()
    for target in (gtk, qt):
        for rank in (1, 2, 3):
            check_drop(drag(session, app, rank, target), rank, files, target)
    print("in the host, every card reached the GTK and the Qt target")


def main():
    app_path, scenario = sys.argv[1], sys.argv[2]
    run = {"rounds": scenario_rounds, "unfinished": scenario_unfinished, "host": scenario_host}[scenario]
    tmp = tempfile.mkdtemp(prefix="halvix-drag-")
    session = None
    try:
        session = Session(tmp)
        run(session, app_path)
    except Failure as failure:
        print("FAIL:", failure)
        if session is not None and os.environ.get("HALVIX_E2E_SCREENSHOT"):
            session.screenshot(os.environ["HALVIX_E2E_SCREENSHOT"])
        print_log_tails(tmp, (".log", ".out", ".jsonl"))
        return 1
    finally:
        if session is not None:
            session.close()
        shutil.rmtree(tmp, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
