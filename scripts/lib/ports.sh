# free_port [PORT]
# Prints PORT when a server could listen on it on 127.0.0.1 now, or else a port the system has
# free. The test binds with address reuse as our servers do (the price server, PostgreSQL), so a
# port whose last connections are still in TIME-WAIT stays usable and is kept.

free_port() {
    python3 - "${1:-0}" <<'PYTHON'
import socket, sys

def bound(port):
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("127.0.0.1", port))
        return s.getsockname()[1]

wanted = sys.argv[1]
try:
    port = int(wanted) if wanted.isdigit() and 1024 <= int(wanted) <= 65535 else 0
    print(bound(port))
except OSError:
    print(bound(0))
PYTHON
}
