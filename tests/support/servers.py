"""Real servers on loopback, for the tests and the benchmark. Each stops when the given ExitStack closes."""

import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import time

START_LIMIT_SECONDS = 30
SEARCH_PATH = os.environ["PATH"] + ":/usr/sbin"
USER = pwd.getpwuid(os.getuid()).pw_name

NGINX = """
user {user}; daemon off; master_process off; pid {folder}/nginx.pid; error_log stderr;
events {{}}
http {{
    access_log {access_log}; root {folder}/www; sendfile on; keepalive_requests 100000;
    client_body_temp_path {folder}; proxy_temp_path {folder}; fastcgi_temp_path {folder};
    uwsgi_temp_path {folder}; scgi_temp_path {folder};
    server {{ listen 127.0.0.1:{port} {tls}; }}
}}
"""

TINYPROXY = """
Port {port}
Listen 127.0.0.1
LogLevel Connect
BasicAuth alice secret
"""

DANTE = """
logoutput: stderr
internal: 127.0.0.1 port = {port}
external: 127.0.0.1
user.privileged: {user}
user.unprivileged: {user}
clientmethod: none
socksmethod: none
client pass {{ from: 127.0.0.0/8 to: 0.0.0.0/0 }}
socks pass {{
    from: 127.0.0.0/8 to: 127.0.0.0/8
    proxyprotocol: socks_v4
    log: connect
}}
"""

# The surly variant refuses REST and never answers QUIT.
FTP = """
import sys
from pyftpdlib import authorizers, handlers, servers
port, root, variant = sys.argv[1:]
class Handler(handlers.FTPHandler):
    authorizer = authorizers.DummyAuthorizer()
    if variant == "surly":
        def ftp_REST(self, line): self.respond("502 Not implemented.")
        def ftp_QUIT(self, line): pass
Handler.authorizer.add_anonymous(root)
servers.FTPServer(("127.0.0.1", int(port)), Handler).serve_forever()
"""


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def accepts(port):
    with socket.socket() as probe:
        return probe.connect_ex(("127.0.0.1", port)) == 0


def stop(process):
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGKILL)
    process.wait()


def start(stack, folder, name, command_for):
    """Starts `command_for(port)` with its output in <name>.log, and returns the port once it accepts."""
    log = folder / f"{name}.log"
    deadline = time.monotonic() + START_LIMIT_SECONDS
    for _ in range(3):  # another program may take the port before the server does
        port = free_port()
        program, *arguments = map(str, command_for(port))
        with log.open("ab") as output:
            process = subprocess.Popen([shutil.which(program, path=SEARCH_PATH) or program, *arguments],
                                       stdin=subprocess.DEVNULL, stdout=output, stderr=output,
                                       env=dict(os.environ, TMPDIR=str(folder)), start_new_session=True)
        stack.callback(stop, process)
        while process.poll() is None and time.monotonic() < deadline:
            if accepts(port):
                return port
            time.sleep(0.01)
    sys.exit(f"{name} did not start:\n{log.read_text()}")


def configuration(folder, name, template, **values):
    path = folder / f"{name}.conf"
    path.write_text(template.format(folder=folder, user=USER, **values))
    return path


def start_nginx(stack, folder, name, tls="", access_log=True):
    """Serves <folder>/www."""
    log = folder / f"{name}.log" if access_log else "off"
    return start(stack, folder, name, lambda port: [
        "nginx", "-e", "stderr", "-c", configuration(folder, name, NGINX, port=port, tls=tls, access_log=log)])


def start_https(stack, folder, name):
    """Serves with a new self-signed certificate for 127.0.0.1, which is left in <name>.pem."""
    certificate, key = folder / f"{name}.pem", folder / f"{name}.key"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", f"/CN=Trovan test {name}", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-addext", "keyUsage=digitalSignature,keyCertSign",
                    "-keyout", key, "-out", certificate], check=True, capture_output=True)
    return start_nginx(stack, folder, name, f"ssl; ssl_certificate {certificate}; ssl_certificate_key {key}")


def start_all(stack, folder):
    """Returns the environment variables that tell the tests each server's port."""
    www = folder / "www"
    www.mkdir(parents=True)
    commands = {
        "ftp": lambda port: [sys.executable, "-c", FTP, port, www, "plain"],
        "surly_ftp": lambda port: [sys.executable, "-c", FTP, port, www, "surly"],
        "http_proxy": lambda port: [
            "tinyproxy", "-d", "-c", configuration(folder, "tinyproxy", TINYPROXY, port=port)],
        "socks4": lambda port: [
            "danted", "-p", folder / "danted.pid", "-f", configuration(folder, "danted", DANTE, port=port)],
        "socks5": lambda port: ["microsocks", "-i", "127.0.0.1", "-p", port, "-u", "alice", "-P", "secret"],
    }
    ports = {name: start(stack, folder, name, command) for name, command in commands.items()}
    ports["http"] = start_nginx(stack, folder, "http")
    ports.update({name: start_https(stack, folder, name) for name in ("trusted", "untrusted")})
    return {f"TROVAN_PORT_{name}": str(port) for name, port in ports.items()}
