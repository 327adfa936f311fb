"""Reads what the tests check in a Windows shortcut (.lnk, the Shell Link Binary File
Format): its target, icon, description and the application identity kept in its
property store."""

import struct
import uuid

HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH = 0x1, 0x2, 0x4, 0x8
HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON_LOCATION, IS_UNICODE = 0x10, 0x20, 0x40, 0x80
PROPERTY_STORE_BLOCK = 0xA0000009
APP_USER_MODEL = uuid.UUID("9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3")
APP_USER_MODEL_ID = 5
VT_LPWSTR = 0x1F


class Shortcut:
    def __init__(self, data):
        if struct.unpack_from("<I", data, 0)[0] != 0x4C:
            raise ValueError("not a shell link")
        flags = struct.unpack_from("<I", data, 20)[0]
        self.icon_index = struct.unpack_from("<i", data, 56)[0]
        offset = 0x4C
        if flags & HAS_ID_LIST:
            offset += 2 + struct.unpack_from("<H", data, offset)[0]
        self.local_path = None
        if flags & HAS_LINK_INFO:
            size, header_size, info_flags = struct.unpack_from("<III", data, offset)
            if info_flags & 1:
                if header_size >= 0x24:
                    unicode_at = struct.unpack_from("<I", data, offset + 28)[0]
                    self.local_path = _utf16z(data, offset + unicode_at)
                else:
                    at = struct.unpack_from("<I", data, offset + 16)[0]
                    self.local_path = data[offset + at:data.index(b"\0", offset + at)].decode("latin-1")
            offset += size
        strings = {}
        for flag, name in ((HAS_NAME, "description"), (HAS_RELATIVE_PATH, "relative_path"),
                           (HAS_WORKING_DIR, "working_dir"), (HAS_ARGUMENTS, "arguments"),
                           (HAS_ICON_LOCATION, "icon_location")):
            if flags & flag:
                count = struct.unpack_from("<H", data, offset)[0]
                offset += 2
                width = 2 if flags & IS_UNICODE else 1
                raw = data[offset:offset + count * width]
                # Some writers count the closing NUL.
                strings[name] = raw.decode("utf-16-le" if width == 2 else "latin-1").rstrip("\0")
                offset += count * width
        self.description = strings.get("description")
        self.working_dir = strings.get("working_dir")
        self.arguments = strings.get("arguments")
        self.icon_location = strings.get("icon_location")
        self.properties = {}
        while offset + 4 <= len(data):
            size = struct.unpack_from("<I", data, offset)[0]
            if size < 8:
                break
            signature = struct.unpack_from("<I", data, offset + 4)[0]
            if signature == PROPERTY_STORE_BLOCK:
                self.properties.update(_property_store(data[offset + 8:offset + size]))
            offset += size

    @property
    def app_user_model_id(self):
        return self.properties.get((APP_USER_MODEL, APP_USER_MODEL_ID))


def _utf16z(data, at):
    end = at
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le")


def _property_store(block):
    """The string values of the serialized property storages, keyed by (format, id)."""
    found, offset = {}, 0
    while offset + 4 <= len(block):
        storage_size = struct.unpack_from("<I", block, offset)[0]
        if storage_size == 0:
            break
        fmtid = uuid.UUID(bytes_le=block[offset + 8:offset + 24])
        at = offset + 24
        while at + 4 <= offset + storage_size:
            value_size = struct.unpack_from("<I", block, at)[0]
            if value_size == 0:
                break
            if fmtid != uuid.UUID("D5CDD505-2E9C-101B-9397-08002B2CF9AE"):  # named properties
                prop_id = struct.unpack_from("<I", block, at + 4)[0]
                vtype = struct.unpack_from("<H", block, at + 9)[0]
                if vtype == VT_LPWSTR:
                    length = struct.unpack_from("<I", block, at + 13)[0]
                    text = block[at + 17:at + 17 + 2 * length].decode("utf-16-le").rstrip("\0")
                    found[(fmtid, prop_id)] = text
            at += value_size
        offset += storage_size
    return found
