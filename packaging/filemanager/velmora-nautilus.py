"""Nautilus's menu entries for Velmora (nautilus-python): "Seal with Velmora"
on any one local file, "Open with Velmora" on a .vault. Each starts
`velmora`, which hands the file to the running app when there is one."""

import os
import subprocess

from gi.repository import GObject, Nautilus

VAULT_TYPE = "application/x-velmora-vault"


def _italian():
    for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"):
        value = os.environ.get(name)
        if value:
            return value.startswith("it")
    return False


def _words():
    if _italian():
        return {"seal": "Sigilla con Velmora", "open": "Apri con Velmora"}
    return {"seal": "Seal with Velmora", "open": "Open with Velmora"}


def _start(_item, arguments):
    subprocess.Popen(["velmora", *arguments], start_new_session=True)


def entries_for(files, make_item):
    """The entries for a selection: none unless it is one local file."""
    if len(files) != 1:
        return []
    chosen = files[0]
    if chosen.get_uri_scheme() != "file" or chosen.is_directory():
        return []
    path = chosen.get_location().get_path()
    if not path:
        return []
    words = _words()
    if path.lower().endswith(".vault") or chosen.is_mime_type(VAULT_TYPE):
        entries = [make_item("Velmora::open", words["open"], ["--", path])]
    else:
        entries = []
    entries.append(make_item("Velmora::seal", words["seal"], ["--create", "--", path]))
    return entries


class VelmoraMenu(GObject.GObject, Nautilus.MenuProvider):
    def get_file_items(self, *args):
        # Nautilus 43 passes the files alone; older versions a window first.
        files = args[-1]

        def make_item(name, label, arguments):
            item = Nautilus.MenuItem(name=name, label=label, icon="com.tarnwick.velmora")
            item.connect("activate", _start, arguments)
            return item

        return entries_for(files, make_item)
