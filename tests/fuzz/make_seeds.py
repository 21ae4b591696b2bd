#!/usr/bin/env python3
"""Writes the hand-made seed inputs under tests/fuzz/corpus/<target>/.

Seeds are small valid cases plus a few broken ones for each target; findings
of fuzz runs are added to the same folders by hand (named finding-*) and are
never overwritten here. Run from anywhere: python3 tests/fuzz/make_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def crc16(data: bytes) -> int:
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def frame(body: bytes) -> bytes:
    c = crc16(body)
    return body + bytes([c & 0xFF, c >> 8])


def write(target: str, name: str, data: bytes) -> None:
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def rtu_header(flags: int, slave: int, address: int, quantity: int) -> bytes:
    # slave is stored so that 1 + byte % 247 gives it back
    return bytes([flags, slave - 1]) + struct.pack(">H", address) + bytes([quantity])


def read_request(slave: int, address: int, quantity: int) -> bytes:
    return frame(bytes([slave, 3]) + struct.pack(">HH", address, quantity))


def read_reply(slave: int, registers: bytes) -> bytes:
    return frame(bytes([slave, 3, len(registers)]) + registers)


def rtu_reply_seeds() -> None:
    serial = b"VS000000000001"
    write("rtu_reply", "read-serial", rtu_header(0, 17, 101, 7) + read_reply(17, serial))
    write("rtu_reply", "read-serial-echo-chunks", rtu_header(0x34, 17, 101, 7) + read_reply(17, serial))
    write("rtu_reply", "read-type", rtu_header(0x00, 1, 7262, 8) + read_reply(1, b"KRV-D1\0\0\0\0\0\0\0\0\0\0"))
    write("rtu_reply", "read-version-one-byte-chunks", rtu_header(0x00, 247, 7276, 4) + read_reply(247, b"V2.03.00"))
    write("rtu_reply", "read-float", rtu_header(0x00, 5, 600, 2) + read_reply(5, bytes.fromhex("c28f3e05")))
    write("rtu_reply", "write-confirm", rtu_header(0x02, 5, 202, 1) + frame(bytes([5, 16]) + struct.pack(">HH", 202, 1)))
    write("rtu_reply", "write-confirm-echo", rtu_header(0x16, 5, 202, 1) + frame(bytes([5, 16]) + struct.pack(">HH", 202, 1)))
    write("rtu_reply", "exception-read", rtu_header(0x00, 5, 600, 2) + frame(bytes([5, 0x83, 2])))
    write("rtu_reply", "exception-write", rtu_header(0x02, 5, 600, 2) + frame(bytes([5, 0x90, 4])))
    write("rtu_reply", "wrong-slave", rtu_header(0x00, 6, 101, 7) + read_reply(5, serial))
    write("rtu_reply", "bad-crc", rtu_header(0x00, 17, 101, 7) + read_reply(17, serial)[:-1] + b"\x00")
    write("rtu_reply", "cut-off", rtu_header(0x00, 17, 101, 7) + read_reply(17, serial)[:9])
    write("rtu_reply", "garbage-then-reply", rtu_header(0x01, 17, 101, 7) + b"\xff\x00\x13" + read_reply(17, serial))
    write("rtu_reply", "echo-only", rtu_header(0x04, 17, 101, 7))
    # The request itself, sent back by an adapter that echoes, and nothing else.
    write("rtu_reply", "bare-echo", rtu_header(0x00, 17, 101, 7) + read_request(17, 101, 7))
    write("rtu_reply", "empty", rtu_header(0x00, 1, 0, 1))


def register_values_seeds() -> None:
    # type index, byte-order code, count, value kind, payload
    types = ["float", "int32", "uint32", "string", "rawdata", "uint16", "choose", "Float", ""]
    def seed(t, order, count, kind, payload):
        return bytes([types.index(t), order & 0xFF, count & 0xFF, kind]) + payload
    write("register_values", "float-3", seed("float", 3, 0, 0, struct.pack("<d", 0.13) + bytes.fromhex("3e05c28f")))
    write("register_values", "float-nan", seed("float", 0, 0, 0, bytes.fromhex("7ff8000000000001")))
    write("register_values", "int32-0", seed("int32", 0, 0, 1, struct.pack("<q", -123456)))
    write("register_values", "uint32-bad-order", seed("uint32", 7, 0, 1, struct.pack("<q", 4000000000)))
    write("register_values", "string-14", seed("string", 3, 14, 2, b"VS000000000001"))
    write("register_values", "string-odd", seed("string", 3, 15, 2, b"KRV-D1 2.03.00\0"))
    write("register_values", "string-negative", seed("string", 3, -1, 2, b"x"))
    write("register_values", "rawdata", seed("rawdata", 3, 8, 3, b"\x00\x01\x00\x02\xff\xff\x80\x00"))
    write("register_values", "uint16", seed("uint16", 3, 0, 1, struct.pack("<q", 65535)))
    write("register_values", "choose-text", seed("choose", 3, 0, 2, b" 42 "))


def conversions_seeds() -> None:
    # input code, output code, length, ByteOrder, value kind, 2 x 8 bytes, text
    def seed(i, o, length, bo, kind, a, b, text):
        return bytes([i & 0xFF, o & 0xFF, length, bo & 0xFF, kind]) + a + b + text
    one = struct.pack("<d", 0.12)
    two = struct.pack("<d", 0.12999999523162842)
    write("conversions", "version-swapped-pairs", seed(0, 2, 8, 3, 2, one, two, b"510..200"))
    write("conversions", "serial-short-group", seed(0, 2, 14, 2, 2, one, two, b"0123456789ABCD"))
    write("conversions", "name-reversed", seed(0, 1, 16, 1, 1, struct.pack("<q", 0x0201), two, b"1D-VRK\0\0\0\0\0\0\0\0\0\0"))
    write("conversions", "registers-swapped", seed(0, 3, 8, 0, 0, one, two, b"00.0V2.3"))
    write("conversions", "invalid-code", seed(4, 0, 8, 9, 3, one, two, b"V2.03.00"))
    write("conversions", "negative-code", seed(-1, 2, 255, -1, 0, one, two, b"\x00\x85 \xa0text\t"))
    write("conversions", "equal-invalid", seed(9, 9, 2, 2, 0, struct.pack("<d", float("nan")), two, b"abcdef"))
    write("conversions", "rounding", seed(1, 3, 6, 3, 0, struct.pack("<d", 1.25), struct.pack("<d", 2.55), b"odd"))


def dd_seeds() -> None:
    krv = os.path.join(HERE, "..", "..", "sim", "dds", "ModbusEngine.KRV-D1_V2.03.00.xml")
    with open(krv, "rb") as f:
        text = f.read()
    # The head of an example DD, cut to its first few parameters.
    cut = text.find(b"</DDEngineParameter>", text.find(b"MB_CFG_BAUDRATE")) + len(b"</DDEngineParameter>")
    write("dd", "krv-head.xml", text[:cut] + b"\n</DDEngine>\n")
    small = (b'<?xml version="1.0"?>\n<DD>\n'
             b'  <DDEngineParameter Name="Float0" Type="float">\n'
             b'    <ModbusOptions QuarnName="MB_NATT_FLOAT0" Address="600"/><Properties Min="-1" Max="1"/>\n'
             b'  </DDEngineParameter>\n'
             b'  <DDEngineParameter Name="Parity" Type="choose">\n'
             b'    <ModbusOptions QuarnName="MB_CFG_PARITY" Address="202"/><Properties WriteLevel="Service"/>\n'
             b'    <ChooseOptions><ChooseOption Name="Even" Value="0"/><ChooseOption Name="None"/></ChooseOptions>\n'
             b'  </DDEngineParameter>\n'
             b'  <DDEngineParameter Name="Serial Number" Type="string">\n'
             b'    <ModbusOptions QuarnName="MB_INFO_SERIALNUMBER" Address="101"/><Properties Length="14" Size="14"/>\n'
             b'  </DDEngineParameter>\n'
             b'</DD>\n')
    write("dd", "small.xml", small)
    write("dd", "utf16le-bom.xml", b"\xff\xfe" + small.decode().replace('<?xml version="1.0"?>', "").encode("utf-16-le"))
    write("dd", "latin1.xml", small.replace(b'version="1.0"', b'version="1.0" encoding="ISO-8859-1"').replace(b"Float0\"", b"Fl\xe4che\""))
    write("dd", "no-modbus-options.xml", b'<DD><DDEngineParameter Name="A" Type="choose"><Properties/></DDEngineParameter></DD>')
    write("dd", "pxt-names.xml", b'<DD><DDEngineParameter Name="Stop Bits" Type="uint16">'
          b'<ModbusOptions QuarnName="MB_CONFIG_STOP_BITS" Address="203"/><Properties/></DDEngineParameter>'
          b'<DDEngineParameter Name="x"><ModbusOptions QuarnName="Float0" Address="606"/></DDEngineParameter></DD>')
    write("dd", "two-roots.xml", b"<DD/><DD/>")
    write("dd", "entity.xml", b'<!DOCTYPE DD [<!ENTITY e "expanded">]><DD><DDEngineParameter Name="&e;"/></DD>')
    write("dd", "bad-encoding.xml", b'<?xml version="1.0" encoding="Shift_JIS"?><DD/>')
    write("dd", "nested.xml", b"<DD>" + b"<DDEngineParameter Name=\"n\">" * 40 + b"</DDEngineParameter>" * 40 + b"</DD>")


def identity_seeds() -> None:
    def sensor(order, serial, name, digits, debug=False):
        flags = 2 | (order << 2) | (1 if debug else 0)
        return bytes([flags]) + serial.ljust(14, b"\0") + name.ljust(16, b"\0") + bytes(digits)
    def as_read(serial, name, version, debug=True):
        return bytes([1 if debug else 0, len(serial), len(name), len(version)]) + serial + name + version
    write("identity", "sensor-as-read", sensor(3, b"VS240101000017", b"KRV-D1", [0, 2, 0, 3, 0, 0], True))
    write("identity", "sensor-bytes-swapped", sensor(2, b"0123456789ABCD", b"PXT-I1 15.02.00", [1, 5, 0, 2, 0, 0]))
    write("identity", "sensor-groups-reversed", sensor(1, b"DM240513000742", b"KRV-D1", [0, 2, 0, 1, 0, 0], True))
    write("identity", "sensor-registers-exchanged", sensor(0, b"SN 1", b"MDX-4", [0, 3, 1, 0, 0, 0]))
    write("identity", "one-digit-major", as_read(b"VS000000000001", b"KRV-D1\0\0\0\0\0\0\0\0\0\0", b"V2.03.00"))
    write("identity", "swapped-version", as_read(b"1032547698BACD", b"XPTI-115.20.00\0\0", b"510..200"))
    write("identity", "nul-version", as_read(b"VS000000000001", b"KRV-D1 ", b"\0" * 8))
    write("identity", "short-strings", as_read(b"", b"V", b"V1"))


if __name__ == "__main__":
    identity_seeds()
    rtu_reply_seeds()
    register_values_seeds()
    conversions_seeds()
    dd_seeds()
