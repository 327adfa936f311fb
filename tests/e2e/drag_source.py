"""A window of another program that offers files to drag, as a file manager would:
drag_source.py FILE... shows a window titled "Origem" whose one button, dragged, carries
the files as text/uri-list. Run with Debian's python3 (python3-gi)."""

import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gio, Gtk  # noqa: E402

uris = [Gio.File.new_for_path(path).get_uri() for path in sys.argv[1:]]

window = Gtk.Window(title="Origem")
window.set_default_size(160, 80)
window.connect("destroy", Gtk.main_quit)
button = Gtk.Button(label="arraste")
button.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
button.drag_source_add_uri_targets()
button.connect("drag-data-get", lambda widget, context, data, info, time: data.set_uris(uris))
window.add(button)
window.show_all()
Gtk.main()
