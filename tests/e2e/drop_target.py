#!/usr/bin/python3
"""A small drop target window that logs, as JSON lines, every file drop it receives.

    drop_target.py gtk|qt LOG X Y [--never-finish]

The window is 400 x 300 at X, Y. Log lines: {"event": "ready", x, y, w, h} once the window
is on screen, {"event": "motion", "n": count, "proposed": the action the toolkit proposes}
for every drag position it answers (the GTK target adds "offered": the types the source's
XdndEnter named), and
{"event": "drop", "raw": the text/uri-list as sent, "files": local paths} for every drop.
The GTK target accepts with a copy; the Qt one accepts the proposed action, as most Qt
programs do. --never-finish (GTK only) fetches the dropped data but never tells the
source that the drop has finished.
"""
import json
import sys


def make_logger(path):
    out = open(path, "a", encoding="utf-8")

    def log(event, **fields):
        out.write(json.dumps(dict(event=event, **fields)) + "\n")
        out.flush()

    return log


def run_gtk(log, x, y, never_finish):
    import gi

    gi.require_version("Gtk", "3.0")
    gi.require_version("Gdk", "3.0")
    from gi.repository import Gdk, GLib, Gtk

    window = Gtk.Window(title="gtk drop target")
    window.set_default_size(400, 300)
    window.move(x, y)
    area = Gtk.Label(label="drop here (GTK)")
    window.add(area)
    window.connect("destroy", Gtk.main_quit)

    uri_list = Gdk.Atom.intern("text/uri-list", False)
    area.drag_dest_set(0, [Gtk.TargetEntry.new("text/uri-list", 0, 0)], Gdk.DragAction.COPY)
    motions = [0]

    def on_motion(widget, context, mx, my, time):
        Gdk.drag_status(context, Gdk.DragAction.COPY, time)
        motions[0] += 1
        log("motion", n=motions[0], proposed=context.get_suggested_action().value_nicks[0],
            offered=[target.name() for target in context.list_targets()])
        return True

    def on_drop(widget, context, mx, my, time):
        widget.drag_get_data(context, uri_list, time)
        return True

    def on_data(widget, context, mx, my, data, info, time):
        raw = bytes(data.get_data() or b"").decode("utf-8", "replace")
        files = []
        for uri in data.get_uris() or []:
            try:
                files.append(GLib.filename_from_uri(uri)[0])
            except GLib.Error as error:
                files.append("<not a file uri: %s: %s>" % (uri, error.message))
        log("drop", raw=raw, files=files)
        if not never_finish:
            Gtk.drag_finish(context, True, False, time)

    area.connect("drag-motion", on_motion)
    area.connect("drag-drop", on_drop)
    area.connect("drag-data-received", on_data)

    def on_mapped(*_):
        def report():
            ox, oy = window.get_window().get_origin()[1:]
            log("ready", x=ox, y=oy, w=window.get_allocated_width(), h=window.get_allocated_height())
            return False

        GLib.idle_add(report)
        return False

    window.connect("map-event", on_mapped)
    window.show_all()
    Gtk.main()


def run_qt(log, x, y):
    from PyQt5.QtCore import Qt, QTimer
    from PyQt5.QtWidgets import QApplication, QLabel

    class Target(QLabel):
        def __init__(self):
            super().__init__("drop here (Qt)")
            self.setAcceptDrops(True)
            self.motions = 0

        def dragEnterEvent(self, event):
            if event.mimeData().hasUrls():
                event.acceptProposedAction()

        def dragMoveEvent(self, event):
            event.acceptProposedAction()
            self.motions += 1
            names = {Qt.CopyAction: "copy", Qt.MoveAction: "move", Qt.LinkAction: "link"}
            log("motion", n=self.motions, proposed=names.get(event.proposedAction(), str(int(event.proposedAction()))))

        def dropEvent(self, event):
            mime = event.mimeData()
            raw = bytes(mime.data("text/uri-list")).decode("utf-8", "replace")
            log("drop", raw=raw, files=[url.toLocalFile() or url.toString() for url in mime.urls()])
            event.acceptProposedAction()

    app = QApplication(sys.argv[:1])
    target = Target()
    target.setWindowTitle("qt drop target")
    target.resize(400, 300)
    target.move(x, y)
    target.show()

    def report():
        origin = target.mapToGlobal(target.rect().topLeft())
        log("ready", x=origin.x(), y=origin.y(), w=target.width(), h=target.height())

    QTimer.singleShot(0, report)
    app.exec_()


def main():
    toolkit, log_path, x, y = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    never_finish = "--never-finish" in sys.argv[5:]
    log = make_logger(log_path)
    if toolkit == "gtk":
        run_gtk(log, x, y, never_finish)
    elif toolkit == "qt" and not never_finish:
        run_qt(log, x, y)
    else:
        sys.exit("usage: drop_target.py gtk|qt LOG X Y [--never-finish (gtk only)]")


if __name__ == "__main__":
    main()
