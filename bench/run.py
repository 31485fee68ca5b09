"""Runs the benchmark program in a temporary installation, beside a real web server."""

import contextlib
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.append(str(Path(__file__).parent.parent / "tests/support"))
import servers

with contextlib.ExitStack() as stack:
    root = Path(stack.enter_context(tempfile.TemporaryDirectory(prefix="trovan-bench-")))
    for folder in ("app", "www"):
        (root / folder).mkdir()
    port = servers.start_nginx(stack, root, "http", access_log=False)
    program = shutil.copy(sys.argv[1], root / "app")
    # With XDG_CONFIG_HOME here, and no other variable, neither side goes through the user's proxy.
    environment = {"PATH": servers.SEARCH_PATH, "XDG_CONFIG_HOME": str(root)}
    sys.exit(subprocess.run([program, f"http://127.0.0.1:{port}/"], cwd=root / "app", env=environment).returncode)
