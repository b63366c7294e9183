#!/usr/bin/python3
"""The stand-alone app reopens where it was left: key box, tempo, RANDOM switch and cards.

    app_reopens_test.py APP

In a private X display with a private home: the app starts, RANDOM is switched off, a key
picked, a tempo typed and a run made; the window is closed with its close button, as a
person would. The app's settings file must then hold the state blob with the run's three
cards, and the app started again must show the same key box, tempo, switch and cards,
pixel for pixel, with a status line other than a first start's. Options -> "Reset to default
state" then brings back a first start's window.
Set HALVIX_E2E_SCREENSHOT to a path to keep a screenshot of the display when a check fails;
HALVIX_E2E_KEEP to a folder to keep the screenshots before and after the restart.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import juce_blob  # noqa: E402
from drag_out_test import App, Failure, Session, print_log_tails, wait_for  # noqa: E402

CARDS = (24, 207, 952, 477)        # the cards row inside the editor
CONTROLS = (640, 19, 340, 38)       # key box, tempo and RANDOM switch, not the run counter
STATUS = (300, 156, 400, 18)        # the status line under GENERATE


def grab(session, origin, area):
    """The raw RGB bytes of an area of the editor."""
    x, y, w, h = area
    return subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, origin[0] + x, origin[1] + y),
                           "-depth", "8", "rgb:-"], env=session.env, capture_output=True).stdout


def settled(session, app, area):
    """The area once two grabs a moment apart agree (the cards fade in after a run)."""
    session.xdo("mousemove", 5, 995)  # a card under the pointer would be drawn hovered
    last = [None]

    def same():
        now = grab(session, app.origin, area)
        stable = now == last[0] and len(now) > 0
        last[0] = now
        time.sleep(0.1)
        return now if stable else None

    return wait_for(same, "the window to settle")


def settings_blob(home):
    path = os.path.join(home, ".config", "halvix.settings")
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError:
        return None
    marker = 'name="filterState" val="'
    if marker not in text:
        return None
    encoded = text.split(marker, 1)[1].split('"', 1)[0]
    return json.loads(juce_blob.decode(encoded))


def close_window(session, app):
    """Clicks the close button at the right end of the window's title bar."""
    window = session.xdo("search", "--name", "^halvix$").split()[0]
    geometry = dict(line.split("=", 1) for line in session.xdo("getwindowgeometry", "--shell", window).split())
    x, y, w = int(geometry["X"]), int(geometry["Y"]), int(geometry["WIDTH"])
    title_height = app.origin[1] - y
    session.xdo("mousemove", x + w - title_height // 2 - 2, y + title_height // 2, "click", "1")
    wait_for(lambda: app.process.poll() is not None, "the app to quit after its close button", 20)


def keep(session, name):
    folder = os.environ.get("HALVIX_E2E_KEEP")
    if folder:
        os.makedirs(folder, exist_ok=True)
        session.screenshot(os.path.join(folder, name))


def scenario(session, app_path):
    home = os.path.join(session.tmp, "home")
    os.makedirs(home)
    app = App(session, app_path, home)
    ox, oy = app.origin
    first = settled(session, app, CONTROLS)
    ready = settled(session, app, STATUS)

    session.xdo("mousemove", ox + 890, oy + 30, "click", "1")  # RANDOM off
    session.xdo("mousemove", ox + 700, oy + 40, "click", "1")  # the key box opens its list
    time.sleep(0.3)  # pace of a hand, not a synchronisation
    session.xdo("key", "Down", "Down", "Return")
    session.xdo("mousemove", ox + 820, oy + 40, "click", "--repeat", "3", "1")  # the tempo, selected
    session.xdo("type", "97")
    run_folder, files = app.generate()
    controls = settled(session, app, CONTROLS)
    cards = settled(session, app, CARDS)
    if controls == first:
        raise Failure("the key box, tempo and switch look as they did at the start")
    keep(session, "before.png")

    close_window(session, app)
    blob = wait_for(lambda: settings_blob(home), "the state blob in the app's settings file")
    saved = {v["rank"]: v["midi_file"] for v in blob.get("variations") or []}
    if saved != files:
        raise Failure("the settings file keeps the cards %s instead of the run's %s" % (saved, files))
    if blob["bpm"] != 97 or blob["random_key"] is not False or blob["key"] == "C# minor":
        raise Failure("the settings file keeps key %r, tempo %r, RANDOM %r" % (blob["key"], blob["bpm"], blob["random_key"]))
    print("closed: the settings file holds the run %s, key %s, tempo 97, RANDOM off"
          % (os.path.basename(run_folder), blob["key"]))

    again = App(session, app_path, home)
    if settled(session, again, CARDS) != cards:
        keep(session, "after.png")
        raise Failure("the cards after the restart differ from those before it")
    if settled(session, again, CONTROLS) != controls:
        keep(session, "after.png")
        raise Failure("the key box, tempo or switch after the restart differ from before it")
    keep(session, "after.png")
    if settled(session, again, STATUS) == ready:
        raise Failure("the status line after the restart still reads as at a first start")
    print("started again: the same three cards, key box, tempo and switch; the status line tells")

    # Options -> Reset to default state: the menu's last entry.
    window = session.xdo("search", "--name", "^halvix$").split()[0]
    geometry = dict(line.split("=", 1) for line in session.xdo("getwindowgeometry", "--shell", window).split())
    gx, gy = int(geometry["X"]), int(geometry["Y"])
    title_height = again.origin[1] - gy
    session.xdo("mousemove", gx + 40, gy + title_height // 2, "click", "1")
    time.sleep(0.3)  # pace of a hand, not a synchronisation
    session.xdo("key", "Up", "Return")
    again.origin = wait_for(again.painted_editor, "the window after the reset")
    wait_for(lambda: grab(session, again.origin, CONTROLS) == first, "the first start's key box, tempo and switch")
    print("reset to default state: the first start's window again")


def main():
    app_path = sys.argv[1]
    tmp = tempfile.mkdtemp(prefix="halvix-reopen-")
    session = None
    try:
        session = Session(tmp)
        scenario(session, app_path)
    except Failure as failure:
        print("FAIL:", failure)
        if session is not None and os.environ.get("HALVIX_E2E_SCREENSHOT"):
            session.screenshot(os.environ["HALVIX_E2E_SCREENSHOT"])
        print_log_tails(tmp, (".log",))
        return 1
    finally:
        if session is not None:
            session.close()
        shutil.rmtree(tmp, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
