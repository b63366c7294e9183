#!/usr/bin/python3
"""Drags cards from the stand-alone app into real sequencers from Debian, as a person would.

    daw_drop_test.py APP ardour|qtractor
    daw_drop_test.py LV2_DIR ardour-plugin

ardour:   Ardour 7's GUI on its "None (Dummy)" backend opens a session holding one MIDI
          track. Card 1 is dropped on that track, card 2 on the empty area below the tracks;
          the session is saved with Ctrl+S. The track must hold a region with card 1's
          notes, and the tracks Ardour made for card 2 regions with card 2's notes, read
          from the MIDI files Ardour wrote into the session.
ardour-plugin:
          the LV2 plug-in on the MIDI track of such a session (APP is then the folder holding
          halvix.lv2): its editor is opened from Ardour's mixer strip, a run is made in it and
          card 1 is dropped on Ardour's own track, saved and compared as above.
qtractor: Qtractor on a private dummy JACK server; card 3 is dropped on its empty track
          area and the project saved. The saved project's MIDI clips must play card 3's own
          file where it lies, all of its notes (Qtractor makes a track per track of the file).

Notes are compared as (onset, pitch, length) in beats, exactly, with mido's reading of the
card's own file. The app, the sequencer and their settings live in a private X display and
a scratch home. Every step waits for a window, a file or a title with a time limit. When a
check fails, a screenshot is saved at $HALVIX_E2E_SCREENSHOT (or in the working folder).
Exits 77 when a program the test needs is not installed.
"""
import fractions
import os
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import drag_out_test as desk  # noqa: E402  (the display, the app and waiting, shared)
import midi_dump  # noqa: E402

from drag_out_test import Failure, wait_for  # noqa: E402

SKIP = 77
# Room for a sequencer's window at the top left and the app's to its right.
desk.SCREEN_W, desk.SCREEN_H = 2440, 1100
APP_X, APP_Y = 1420, 40


def notes_of(path, track=None, window=None):
    """(onset, pitch, length) in beats of the notes in `path`, from mido.

    `track` limits them to one track; `window` = (start, end) in beats keeps the notes that
    start inside it, with onsets made relative to its start (a region or a clip)."""
    description = midi_dump.describe(path)
    per_beat = description["ticks_per_beat"]
    found = []
    for note in description["notes"]:
        if track is not None and note["track"] != track:
            continue
        onset = fractions.Fraction(note["on"], per_beat)
        length = fractions.Fraction(note["off"] - note["on"], per_beat)
        if window is not None:
            if not window[0] <= onset < window[1]:
                continue
            onset -= window[0]
        found.append((onset, note["note"], length))
    return sorted(found)


def show(notes):
    return ", ".join("%s:%d+%s" % (onset, pitch, length) for onset, pitch, length in notes[:12]) + (
        " …" if len(notes) > 12 else "")


def compare(what, got, card_file):
    expected = notes_of(card_file)
    if not expected:
        raise Failure("%s holds no notes" % card_file)
    if got != expected:
        raise Failure("%s: the sequencer holds %d notes [%s], the card's file %d [%s]" % (
            what, len(got), show(got), len(expected), show(expected)))
    print("ok: %s: %d notes, onset, pitch and length as in %s" % (what, len(got), os.path.basename(card_file)))


def require(*programs):
    missing = [p for p in programs if shutil.which(p) is None]
    if missing:
        print("SKIP: not installed: %s (Debian packages; ./scripts/test installs them)" % " ".join(missing))
        sys.exit(SKIP)


def windows(session, pattern):
    """Ids of the windows whose name matches `pattern`, with their names."""
    found = []
    for window in session.xdo("search", "--name", pattern).split():
        found.append((window, session.xdo("getwindowname", window).strip()))
    return found


def wait_window(session, pattern, what, process, timeout=60.0):
    def look():
        if process.poll() is not None:
            raise Failure("%s exited early (status %s)" % (what, process.returncode))
        return windows(session, pattern)
    return wait_for(look, what, timeout)


def place_app(session, app):
    """Moves the app's window to the right of the sequencer's and waits for it to repaint."""
    for window in session.xdo("search", "--name", "halvix").split():
        geometry = dict(line.split("=", 1) for line in session.xdo("getwindowgeometry", "--shell", window).split())
        if int(geometry["WIDTH"]) >= desk.EDITOR_W and int(geometry["HEIGHT"]) >= desk.EDITOR_H:
            session.xdo("windowmove", window, APP_X, APP_Y)
            break
    app.origin = wait_for(lambda: (lambda o: o if o and o[0] >= APP_X else None)(app.painted_editor()),
                          "the halvix window moved beside the sequencer")


def drag_card(session, app, rank, x, y, linger):
    """Presses card `rank`, carries it to (x, y) at a hand's pace, lingers there and lets go."""
    sx, sy = app.card_point(rank)
    session.xdo("mousemove", sx, sy)
    session.xdo("mousedown", "1")
    app.pressed(rank)
    steps = [(sx + 2 * i, sy + i) for i in range(1, 6)]  # past the 5 px threshold
    steps += [(sx + 10 + (x - sx - 10) * i // 16, sy + 5 + (y - sy - 5) * i // 16) for i in range(1, 17)]
    for px, py in steps:
        session.xdo("mousemove", px, py)
        time.sleep(0.03)  # pace of a hand, not a synchronisation
    until = time.monotonic() + linger
    step = 0
    while time.monotonic() < until:
        session.xdo("mousemove", x + step % 2, y)
        step += 1
        time.sleep(0.05)
    session.xdo("mouseup", "1")


def drop_card(session, app, rank, x, y, landed, what):
    """Drags card `rank` to (x, y) until `landed()` holds.

    A sequencer's answers to the drag cannot be watched from here, and the app lets go of a
    file only once the sequencer has said it takes it: the hand lingers over the target,
    longer on each of three tries, and each try waits for the drop to show."""
    for attempt, linger in enumerate((1.5, 3.0, 6.0), start=1):
        drag_card(session, app, rank, x, y, linger)
        try:
            wait_for(landed, what, 10)
        except Failure:
            if attempt == 3:
                raise
            print("note: %s: try %d did not land, dragging again" % (what, attempt))
            continue
        return


# --- Ardour -------------------------------------------------------------------------------

ARDOUR_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="" device="Silence" input-device="" output-device=""
               sample-rate="48000" buffer-size="1024" n-periods="2" input-latency="0" output-latency="0"
               input-channels="0" output-channels="0" active="1" use-buffered-io="0" midi-option=""
               lru="%d"><MIDIDevices/></State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
"""
# Where, inside Ardour's 1348 x 713 editor window (at the top left corner: no window manager
# places it), a drop meets the row of the one MIDI track and the empty area under the tracks.
TRACK_POINT = (600, 362)
EMPTY_POINT = (820, 580)


def ardour_env(tmp):
    """A private configuration: no first-run wizard, the dummy backend started at once."""
    config = os.path.join(tmp, "ardour config")
    os.makedirs(os.path.join(config, "ardour7"))
    open(os.path.join(config, "ardour7", ".a7"), "w").close()
    with open(os.path.join(config, "ardour7", "config"), "w") as f:
        f.write(ARDOUR_CONFIG % int(time.time()))
    return dict(XDG_CONFIG_HOME=config, XDG_CACHE_HOME=os.path.join(tmp, "ardour cache"),
                XDG_DATA_HOME=os.path.join(tmp, "ardour data"))


class ArdourSession:
    def __init__(self, folder, name):
        self.folder, self.name = folder, name
        self.file = os.path.join(folder, name + ".ardour")
        self.midi_folder = os.path.join(folder, "interchange", name, "midifiles")

    def midi_files(self):
        try:
            return set(os.listdir(self.midi_folder))
        except FileNotFoundError:
            return set()

    def regions_by_track(self):
        """{track name: [(source file, start beat, end beat)]} from the saved session."""
        root = ElementTree.parse(self.file).getroot()
        sources = {s.get("id"): s.get("name") for s in root.iter("Source") if s.get("type") == "midi"}
        routes = {r.get("id"): r.get("name") for r in root.iter("Route")}
        found = {}
        for playlist in root.find("Playlists").iter("Playlist"):
            track = routes.get(playlist.get("orig-track-id"), playlist.get("name"))
            for region in playlist.iter("Region"):
                source = sources.get(region.get("source-0"))
                if source is None:
                    continue
                start = beats(region.get("start"))
                length = beats(region.get("length").split("@", 1)[0])
                found.setdefault(track, []).append((os.path.join(self.midi_folder, source), start, start + length))
        return found

    def notes(self, regions):
        got = []
        for path, start, end in regions:
            got += notes_of(path, window=(start, end))
        return sorted(got)


def beats(value):
    """Ardour's musical time "b<ticks>" at 1920 ticks a beat."""
    if not value.startswith("b"):
        raise Failure("unexpected region time %r: not in beats" % value)
    return fractions.Fraction(int(value[1:]), 1920)


def make_ardour_session(session, env, *plugin):
    song = ArdourSession(os.path.join(session.tmp, "song"), "song")
    return song, session.start(["ardour7-lua", os.path.join(HERE, "ardour_session.lua"), song.folder, song.name, "keys"]
                               + list(plugin), "ardour-lua.log", **env)


def open_in_ardour(session, song, maker, env):
    """Waits for ardour7-lua's session, opens it in Ardour's GUI; returns the editor window."""
    wait_for(lambda: maker.poll() is not None, "ardour7-lua to make the session", 120)
    with open(os.path.join(session.tmp, "ardour-lua.log"), encoding="utf-8", errors="replace") as log:
        made = "RESULT ok" in log.read().splitlines()
    if maker.returncode != 0 or not made or not os.path.isfile(song.file):
        raise Failure("ardour7-lua did not make the session (status %s)" % maker.returncode)
    ardour = session.start(["ardour", "-n", "-a", song.folder], "ardour.log", **env)
    started = time.monotonic()
    editor = wait_window(session, "^song - Ardour$", "Ardour's editor window with the session", ardour, 120)[0][0]
    print("Ardour's editor is up after %.1f s" % (time.monotonic() - started))
    return ardour, editor


def save_ardour(session, song, editor, wanted, what):
    """Ctrl+S until the saved session satisfies `wanted(regions by track)`; returns the regions."""
    # The app took the keyboard focus when its card was pressed; there is no window manager
    # to hand it back.
    session.xdo("windowfocus", editor)
    saved_before = os.stat(song.file).st_mtime_ns
    seen = {}

    def saved():
        if os.stat(song.file).st_mtime_ns == saved_before:
            session.xdo("key", "ctrl+s")
            return None
        seen.update(regions=song.regions_by_track())
        return seen["regions"] if wanted(seen["regions"]) else None
    try:
        return wait_for(saved, "Ctrl+S to save a session holding " + what, 30)
    except Failure as failure:
        if "regions" not in seen:
            raise
        raise Failure("%s; the saved session has regions on %s" % (failure, sorted(seen["regions"]) or "no track"))


def settled_notes(song, *region_lists):
    """The notes of each list of regions, once Ardour has written its sources (after the
    session file) and they read the same twice."""
    last = {}

    def settled():
        try:
            now = tuple(song.notes(regions) for regions in region_lists)
        except (OSError, EOFError, ValueError):
            return None
        same, last["notes"] = last.get("notes") == now, now
        return now if same else None
    return wait_for(settled, "the MIDI files of the saved session to be written", 30)


def scenario_ardour(session, app_path):
    require("ardour", "ardour7-lua")
    env = ardour_env(session.tmp)
    song, maker = make_ardour_session(session, env)
    home = os.path.join(session.tmp, "home")
    os.makedirs(home)
    app = desk.App(session, app_path, home)  # starts while the session is being made
    place_app(session, app)
    _, files = app.generate()
    _, editor = open_in_ardour(session, song, maker, env)

    for rank, point, where in ((1, TRACK_POINT, "the MIDI track"), (2, EMPTY_POINT, "the empty area")):
        before = song.midi_files()
        drop_card(session, app, rank, *point, lambda: song.midi_files() - before,
                  "card %d dropped on %s to become MIDI files in the session" % (rank, where))

    regions = save_ardour(session, song, editor, lambda r: len(r) >= 2 and r.get("keys"),
                          "both drops (the track 'keys' and new tracks)")
    on_track = regions.pop("keys")
    made = [region for track in sorted(regions) for region in regions[track]]
    on_track_notes, made_notes = settled_notes(song, on_track, made)
    compare("card 1 on Ardour's track 'keys'", on_track_notes, files[1])
    compare("card 2 in the tracks Ardour made (%s)" % ", ".join(sorted(regions)), made_notes, files[2])


# Inside Ardour's window: the first processor of the first strip in the mixer.
MIXER_PLUGIN_POINT = (325, 187)


def scenario_ardour_plugin(session, lv2_dir):
    require("ardour", "ardour7-lua")
    home = os.path.join(session.tmp, "home")
    os.makedirs(home)
    env = dict(ardour_env(session.tmp), HOME=home, LV2_PATH=os.path.abspath(lv2_dir))
    song, maker = make_ardour_session(session, env, "urn:halvix:plugins:halvix")
    ardour, editor = open_in_ardour(session, song, maker, env)

    # The plug-in's editor, as a producer opens it: the mixer, a double click on the plug-in.
    session.xdo("windowfocus", editor)
    session.xdo("key", "alt+m")
    plugin_window = None
    for _ in range(3):  # a double click that reaches a mixer still being drawn opens nothing
        session.xdo("mousemove", *MIXER_PLUGIN_POINT)
        session.xdo("click", "--repeat", "2", "--delay", "80", "1")
        try:
            plugin_window = wait_window(session, "halvix \\(by halvix\\)", "the plug-in's window", ardour, 10)[0][0]
            break
        except Failure:
            continue
    if plugin_window is None:
        raise Failure("a double click on the plug-in in Ardour's mixer strip opened no window")
    session.xdo("windowmove", plugin_window, APP_X, APP_Y)
    session.xdo("windowfocus", editor)
    session.xdo("key", "alt+m")  # in the mixer, the same keys show the editor again
    app = desk.App(session, None, home, process=ardour)
    app.origin = wait_for(lambda: (lambda o: o if o and o[0] >= APP_X else None)(app.painted_editor()),
                          "the plug-in's editor beside Ardour's")
    _, files = app.generate()

    before = song.midi_files()
    drop_card(session, app, 1, *TRACK_POINT, lambda: song.midi_files() - before,
              "card 1 dropped from the plug-in on the MIDI track to become MIDI files in the session")
    regions = save_ardour(session, song, editor, lambda r: r.get("keys"), "the drop on the track 'keys'")
    (notes,) = settled_notes(song, regions["keys"])
    compare("card 1 from the plug-in on Ardour's track 'keys'", notes, files[1])


# --- Qtractor -----------------------------------------------------------------------------


def scenario_qtractor(session, app_path):
    require("qtractor", "jackd", "jack_wait")
    tmp = session.tmp
    server = "halvix-qtractor-%d" % os.getpid()
    jack = dict(JACK_DEFAULT_SERVER=server, JACK_NO_AUDIO_RESERVATION="1", JACK_NO_START_SERVER="1")
    session.start(["jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", "48000", "-p", "1024"], "jackd.log", **jack)
    home = os.path.join(tmp, "home")
    os.makedirs(home)
    app = desk.App(session, app_path, home)
    place_app(session, app)
    _, files = app.generate()
    if subprocess.run(["jack_wait", "-s", server, "-w", "-t", "30"], env=dict(session.env, **jack),
                      capture_output=True).returncode:
        raise Failure("the dummy JACK server did not start")

    # Qtractor offers a new session's folder under its working folder: "song" is ready there.
    work = os.path.join(tmp, "qtractor")
    os.makedirs(os.path.join(work, "song"))
    qtractor = subprocess.Popen(["qtractor"], cwd=work, env=dict(session.env, **jack),
                                stdout=open(os.path.join(tmp, "qtractor.log"), "w"), stderr=subprocess.STDOUT)
    session.processes.append(qtractor)
    # Without an ALSA sequencer (a container, a CI machine) it says once that the engine could
    # not be started, then starts a new session on JACK alone.
    if os.path.exists("/dev/snd/seq"):
        main = wait_window(session, "^Untitled", "Qtractor's session", qtractor)[0][0]
    else:
        error = wait_window(session, "^Error", "Qtractor's engine message", qtractor)[0][0]
        session.xdo("windowfocus", error)
        session.xdo("key", "Return")
        main = wait_window(session, "^Untitled[1-9]", "Qtractor's session on JACK", qtractor)[0][0]

    drop_card(session, app, 3, 500, 300, lambda: "modified" in session.xdo("getwindowname", main),
              "card 3 dropped on Qtractor's track area")

    session.xdo("windowfocus", main)
    session.xdo("key", "ctrl+s")
    dialog = wait_window(session, "^Session", "Qtractor's session dialog", qtractor)[0][0]
    session.xdo("windowfocus", dialog)
    session.xdo("type", "song")
    session.xdo("key", "Return")
    saver = wait_window(session, "^Save Session", "Qtractor's save dialog", qtractor)[0][0]
    session.xdo("windowfocus", saver)
    session.xdo("key", "Return")
    project = os.path.join(work, "song", "song.qtr")
    root = wait_for(lambda: read_xml(project), "the saved project %s" % project, 30)

    rate = int(root.findtext("properties/sample-rate"))
    tempo = fractions.Fraction(root.findtext("properties/tempo"))
    per_beat = rate * 60 / tempo  # clips count samples at the project's tempo
    clips = [(track.get("name"), clip) for track in root.iter("track") if track.get("type") == "midi"
             for clip in track.iter("clip")]
    if not clips:
        raise Failure("the saved project holds no MIDI clip")
    # One track per track of the file, the tempo track's among them: together they play the card.
    got = []
    for name, clip in clips:
        source = os.path.normpath(os.path.join(work, "song", clip.findtext("midi-clip/filename")))
        if not os.path.samefile(source, files[3]):
            raise Failure("Qtractor's clip on '%s' plays %s, not card 3's %s" % (name, source, files[3]))
        offset = fractions.Fraction(int(clip.findtext("properties/offset"))) / per_beat
        length = fractions.Fraction(int(clip.findtext("properties/length"))) / per_beat
        got += notes_of(source, track=int(clip.findtext("midi-clip/track-channel")), window=(offset, offset + length))
    print("ok: Qtractor's %d clips play card 3's own file where it lies in the export folder" % len(clips))
    compare("card 3 in Qtractor's clips", sorted(got), files[3])


def read_xml(path):
    try:
        return ElementTree.parse(path).getroot()
    except (OSError, ElementTree.ParseError):
        return None


def main():
    app_path, scenario = sys.argv[1], sys.argv[2]
    run = {"ardour": scenario_ardour, "ardour-plugin": scenario_ardour_plugin, "qtractor": scenario_qtractor}[scenario]
    require("Xvfb", "xdotool", "import", "xwininfo")
    tmp = tempfile.mkdtemp(prefix="halvix-daw-")
    session = None
    started = time.monotonic()
    try:
        session = desk.Session(tmp)
        run(session, app_path)
        print("%s took the cards as the files say, in %.1f s" % (scenario, time.monotonic() - started))
    except Failure as failure:
        print("FAIL:", failure)
        if session is not None:
            shot = os.environ.get("HALVIX_E2E_SCREENSHOT") or os.path.abspath("daw_drop_%s.png" % scenario)
            session.screenshot(shot)
            print("screenshot:", shot)
        desk.print_log_tails(tmp, (".log", ".out"), 30)
        return 1
    finally:
        if session is not None:
            session.close()
        shutil.rmtree(tmp, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
