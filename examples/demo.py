"""Updates a small installation from version 1 to version 2 with the example host. See scripts/demo.

The arguments are the host's program and whatever must lie beside it. `make_list` shows how a release's
list is made.
"""

import http.server
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import zlib
from pathlib import Path

VERSION_1 = {
    "bin/app.dat": random.Random(1).randbytes(300_000),
    "docs/licence.txt": b"The same in both versions.\n",
    "version.txt": b"1\n",
}
VERSION_2 = {
    **VERSION_1,
    "bin/app.dat": random.Random(2).randbytes(2_000_000),
    "plugins/new.dat": b"New in version 2.\n",
    "version.txt": b"2\n",
}
CUT_FILE, CUT_AT = "bin/app.dat", 800_000


def make_list(release):
    files = "".join(f'    <file localpath="{path}" fileurl="{path}" size="{len(content)}" '
                    f'crc32="{zlib.crc32(content)}"/>\n' for path, content in release.items())
    return (f"<list>\n  <files>\n{files}  </files>\n"
            '  <aftercmds><cmd>inisetkey "settings.ini" "app" "version" "2"</cmd></aftercmds>\n'
            "</list>\n").encode("gbk")


class Release(http.server.BaseHTTPRequestHandler):
    """Serves version 2 with ranges, and cuts one file's transfer unless it is resumed."""

    files = {**VERSION_2, "list.xml": make_list(VERSION_2)}
    requests = []

    def do_GET(self):
        path = self.path[1:]
        content = self.files[path]
        offset = int(self.headers.get("Range", "bytes=0-")[len("bytes="):-1])
        self.requests.append((path, offset))
        self.send_response(206 if offset else 200)
        if offset:
            self.send_header("Content-Range", f"bytes {offset}-{len(content) - 1}/{len(content)}")
        self.send_header("Content-Length", str(len(content) - offset))
        self.end_headers()
        self.wfile.write(content[:CUT_AT] if (path, offset) == (CUT_FILE, 0) else content[offset:])

    def log_message(self, *_):
        pass


def say(text):
    print(f"\n== {text}", flush=True)


def show(site, heading):
    say(heading)
    for path in [*sorted(VERSION_2), "settings.ini"]:
        if (site / path).exists():
            content = (site / path).read_bytes()
            print(f"  {path:18} {len(content):>8} bytes  CRC-32 {zlib.crc32(content):08x}")


def check(claim, holds):
    print(f"  {'ok' if holds else 'FAILED'}: {claim}")
    return holds


def demo(site, base_url, programs):
    for path, content in VERSION_1.items():
        (site / path).parent.mkdir(exist_ok=True)
        (site / path).write_bytes(content)
    host, *_ = [shutil.copy(program, site) for program in programs]
    runner = [os.environ["TROVAN_WINE"]] if host.endswith(".exe") else []

    def update(heading):
        say(heading)
        Release.requests.clear()
        result = subprocess.run([*runner, host, base_url + "list.xml", base_url],
                                env=dict(os.environ, XDG_CONFIG_HOME=str(site)))  # without the user's proxy
        return result.returncode, [request for request in Release.requests if request[0] != "list.xml"]

    show(site, "Before: version 1")
    first_exit, fetched = update("First run (the server cuts one transfer)")
    show(site, "After: version 2")
    second_exit, fetched_again = update("Second run")

    say("Result")
    settings = site / "settings.ini"
    return all([
        check("both runs succeeded", first_exit == second_exit == 0),
        check("every file is that of version 2",
              all((site / path).exists() and (site / path).read_bytes() == content
                  for path, content in VERSION_2.items())),
        check("docs/licence.txt was current and was skipped", ("docs/licence.txt", 0) not in fetched),
        check(f"{CUT_FILE} was cut and resumed at byte {CUT_AT}", (CUT_FILE, CUT_AT) in fetched),
        check("the command wrote settings.ini", settings.exists() and "version=2" in settings.read_text()),
        check("the second run downloaded nothing", not fetched_again),
    ])


if __name__ == "__main__":
    with http.server.HTTPServer(("127.0.0.1", 0), Release) as server, tempfile.TemporaryDirectory() as folder:
        threading.Thread(target=server.serve_forever, daemon=True).start()
        succeeded = demo(Path(folder), f"http://127.0.0.1:{server.server_port}/", sys.argv[1:])
        server.shutdown()
    sys.exit(0 if succeeded else 1)
