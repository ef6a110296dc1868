#!/usr/bin/env python3
"""connect-proxy.py LOG: an HTTP proxy on 127.0.0.1 that tunnels CONNECT to loopback only.

Prints "listening PORT" once it accepts connections and writes each CONNECT target to LOG, one a
line. A tunnel to any host but this machine's loopback is refused with 403. Ends when killed.
"""
import asyncio
import sys

LOOPBACK = ("localhost", "127.0.0.1", "::1", "[::1]")


async def pipe(reader, writer):
    try:
        while data := await reader.read(65536):
            writer.write(data)
            await writer.drain()
    except (ConnectionError, asyncio.IncompleteReadError):
        pass
    finally:
        writer.close()


async def serve(reader, writer, log):
    request = await reader.readuntil(b"\r\n\r\n")
    method, target, _ = request.split(b"\r\n")[0].decode("ascii").split(" ", 2)
    host, _, port = target.rpartition(":")
    if method != "CONNECT" or host not in LOOPBACK or not port.isdigit():
        writer.write(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
        writer.close()
        return
    log.write(target + "\n")
    log.flush()
    upstream_reader, upstream_writer = await asyncio.open_connection(host.strip("[]"), int(port))
    writer.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
    await asyncio.gather(pipe(reader, upstream_writer), pipe(upstream_reader, writer))


async def main():
    log = open(sys.argv[1], "a")
    server = await asyncio.start_server(lambda r, w: serve(r, w, log), "127.0.0.1", 0)
    print("listening", server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


asyncio.run(main())
