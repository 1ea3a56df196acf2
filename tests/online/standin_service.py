#!/usr/bin/env python3
"""A stand-in for the maker's update, news and feedback services.

Started by the tests with --dir FOLDER. It listens on a free port of
127.0.0.1 and writes the port to FOLDER/port. Each request is answered from
FOLDER/script.json (read again for every request) and recorded as one JSON
line in FOLDER/requests.jsonl: method, path, query, headers, body and, for a
multipart body, its parts (a part holding a PNG file also as the PNG
read back: size and a few pixels). The service ends when FOLDER/stop appears, or
after ten minutes.

script.json maps a path (without query) to a reply, or to a list of replies
taken one per request (the last one repeats). A reply:
  {"status": 200, "body": "text", "type": "application/json",
   "fill": N          -- N more bytes of "x" after the body,
   "delay": seconds   -- wait before answering,
   "mode": "normal" | "hang" (never answer) | "close" (cut the body short)
           | "trickle" (one byte a second)}
A path missing from the script gets 404.
"""
import argparse
import email.parser
import email.policy
import http.server
import json
import os
import socketserver
import threading
import time
import urllib.parse
import zlib

LIFETIME = 600
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def read_png(data):
    """Checks a PNG file's chunks and CRCs, inflates and unfilters its rows
    (8-bit RGB or RGBA, not interlaced) and gives its size and a few pixels
    as [r, g, b, a]; {"error": why} when it is not such a PNG."""
    if not data.startswith(PNG_SIGNATURE):
        return {"error": "no PNG signature"}
    pos, header, idat, ended = len(PNG_SIGNATURE), None, b"", False
    while pos + 12 <= len(data) and not ended:
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        crc = data[pos + 8 + length:pos + 12 + length]
        if len(body) != length or len(crc) != 4:
            return {"error": "chunk cut short"}
        if zlib.crc32(kind + body) != int.from_bytes(crc, "big"):
            return {"error": "bad CRC in " + kind.decode("latin-1")}
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            ended = True
        pos += 12 + length
    if header is None or not ended:
        return {"error": "no header or no end"}
    width, height = int.from_bytes(header[0:4], "big"), int.from_bytes(header[4:8], "big")
    depth, colour, interlace = header[8], header[9], header[12]
    info = {"width": width, "height": height, "bit_depth": depth, "color_type": colour}
    channels = {2: 3, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        return info
    try:
        raw = zlib.decompress(idat)
    except zlib.error as e:
        return {"error": "IDAT: %s" % e}
    stride = width * channels
    if len(raw) != height * (stride + 1):
        return {"error": "IDAT holds %d bytes for %d rows" % (len(raw), height)}
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
            elif kind != 0:
                return {"error": "filter %d" % kind}
        rows.append(line)
        previous = line

    def pixel(x, y):
        px = list(rows[y][x * channels:(x + 1) * channels])
        return px + [255] if channels == 3 else px

    info["pixels"] = {
        "top_left": pixel(0, 0),
        "centre": pixel(width // 2, height // 2),
        "bottom_right": pixel(width - 1, height - 1),
    }
    return info


def parse_multipart(content_type, body):
    head = ("Content-Type: %s\r\nMIME-Version: 1.0\r\n\r\n" % content_type).encode("latin-1")
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + body)
    if not message.is_multipart():
        return None
    parts = []
    for part in message.iter_parts():
        data = part.get_payload(decode=True) or b""
        entry = {
            "name": part.get_param("name", header="content-disposition"),
            "filename": part.get_filename(),
            "content_type": part.get_content_type(),
            "charset": part.get_content_charset(),
            "size": len(data),
        }
        try:
            entry["text"] = data.decode("utf-8")
        except UnicodeDecodeError:
            entry["text"] = None
        entry["hex"] = data[:4096].hex()
        if data.startswith(PNG_SIGNATURE):
            entry["png"] = read_png(data)
        parts.append(entry)
    return parts


class Service(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def server_bind(self):
        # The plain bind: HTTPServer's own asks the resolver for a name.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]


def make_handler(folder, stopping, lock, counters):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def reply_for(self, path):
            try:
                with open(os.path.join(folder, "script.json"), encoding="utf-8") as f:
                    script = json.load(f)
            except (OSError, ValueError):
                script = {}
            entry = script.get(path)
            if isinstance(entry, list):
                with lock:
                    index = counters.get(path, 0)
                    counters[path] = index + 1
                entry = entry[min(index, len(entry) - 1)] if entry else None
            return entry

        def record(self, body):
            url = urllib.parse.urlsplit(self.path)
            entry = {
                "method": self.command,
                "path": url.path,
                "query": url.query,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body": body.decode("utf-8", "replace"),
                "parts": None,
            }
            content_type = self.headers.get("Content-Type", "")
            if content_type.lower().startswith("multipart/"):
                entry["parts"] = parse_multipart(content_type, body)
            line = json.dumps(entry, ensure_ascii=True) + "\n"
            with lock:
                with open(os.path.join(folder, "requests.jsonl"), "a", encoding="utf-8") as f:
                    f.write(line)
            return url.path

        def handle_any(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length > 0 else b""
            path = self.record(body)
            reply = self.reply_for(path)
            if reply is None:
                reply = {"status": 404, "body": "not here"}
            time.sleep(float(reply.get("delay", 0)))
            mode = reply.get("mode", "normal")
            if mode == "hang":
                stopping.wait(120)
                self.close_connection = True
                return
            data = reply.get("body", "").encode("utf-8") + b"x" * int(reply.get("fill", 0))
            self.send_response(int(reply.get("status", 200)))
            self.send_header("Content-Type", reply.get("type", "application/json; charset=utf-8"))
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Connection", "close")
            self.end_headers()
            try:
                if mode == "close":
                    self.wfile.write(data[: len(data) // 2])
                    self.wfile.flush()
                    self.connection.shutdown(2)
                elif mode == "trickle":
                    for i in range(len(data)):
                        if stopping.wait(1):
                            break
                        self.wfile.write(data[i:i + 1])
                        self.wfile.flush()
                else:
                    self.wfile.write(data)
            except OSError:
                pass
            self.close_connection = True

        do_GET = handle_any
        do_POST = handle_any

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    folder = parser.parse_args().dir
    stopping = threading.Event()
    server = Service(("127.0.0.1", 0), make_handler(folder, stopping, threading.Lock(), {}))

    def watch():
        end = time.time() + LIFETIME
        while not os.path.exists(os.path.join(folder, "stop")) and time.time() < end:
            time.sleep(0.2)
        stopping.set()
        server.shutdown()

    threading.Thread(target=watch, daemon=True).start()
    port_file = os.path.join(folder, "port")
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    server.serve_forever(poll_interval=0.2)
    server.server_close()


if __name__ == "__main__":
    main()
