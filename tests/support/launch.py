#!/usr/bin/python3
"""Runs a test program in an installation of its own.

The engine works in the folder of the running executable, so every test gets a copy of its program in a
new temporary folder:

    app/      the program; also the current folder
    config/   XDG_CONFIG_HOME
    servers/  the real servers' files, for the tests of the suite Servers
"""

import contextlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

sys.dont_write_bytecode = True
import servers


def main(program, *arguments):
    program = Path(program)
    runner = []
    if program.suffix == ".exe":
        runner = [os.environ.get("TROVAN_WINE") or sys.exit("Run the Windows tests under scripts/with-wine.")]

    with contextlib.ExitStack() as stack:
        root = Path(stack.enter_context(tempfile.TemporaryDirectory(prefix="trovan-"))).resolve()
        (root / "app").mkdir()
        copy = shutil.copy(program, root / "app")
        environment = dict(os.environ, TROVAN_TEST_ROOT=str(root), XDG_CONFIG_HOME=str(root / "config"),
                           WINEPATH=str(program.parent))
        wants_servers = any(argument.startswith("--gtest_filter=Servers.") for argument in arguments)
        if wants_servers and "--gtest_list_tests" not in arguments:
            environment.update(servers.start_all(stack, root / "servers"))
        return subprocess.run([*runner, copy, *arguments], cwd=root / "app", env=environment,
                              stdin=subprocess.DEVNULL).returncode


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    sys.exit(main(*sys.argv[1:]))
