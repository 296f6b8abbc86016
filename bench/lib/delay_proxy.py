#!/usr/bin/env python3
"""A TCP proxy on loopback that holds every chunk DELAY_MS milliseconds in each direction, as a
network with that one-way latency does, without limiting the bandwidth.

    python3 bench/lib/delay_proxy.py UPSTREAM_PORT DELAY_MS [PEAK_FILE]

Listens on a free port of 127.0.0.1, prints it on the first line of standard output, and forwards
every connection to 127.0.0.1:UPSTREAM_PORT until it is killed. With PEAK_FILE it keeps there the
most connections that were open at once, counted again from those open now on SIGUSR1, so that a
script can tell how many transfers a client kept in flight.
"""
import asyncio
import signal
import socket
import sys


async def forward(reader, writer, delay):
    loop = asyncio.get_running_loop()
    chunks = asyncio.Queue()

    async def deliver():
        while True:
            due, data = await chunks.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if not data:
                if writer.can_write_eof():
                    writer.write_eof()
                return
            writer.write(data)
            await writer.drain()

    sender = asyncio.create_task(deliver())
    try:
        while True:
            data = await reader.read(1 << 16)
            chunks.put_nowait((loop.time() + delay, data))
            if not data:
                break
        await sender
    except (ConnectionError, OSError):
        sender.cancel()


class Peak:
    def __init__(self, path):
        self.path, self.open, self.peak = path, 0, 0

    def change(self, by):
        self.open += by
        if self.open > self.peak:
            self.peak = self.open
            self.write()

    def reset(self):
        self.peak = self.open
        self.write()

    def write(self):
        if self.path:
            with open(self.path, "w") as f:
                f.write(f"{self.peak}\n")


async def serve(upstream_port, delay, peak):
    asyncio.get_running_loop().add_signal_handler(signal.SIGUSR1, peak.reset)

    async def connection(client_reader, client_writer):
        peak.change(+1)
        try:
            await relay(client_reader, client_writer)
        finally:
            peak.change(-1)

    async def relay(client_reader, client_writer):
        try:
            up_reader, up_writer = await asyncio.open_connection("127.0.0.1", upstream_port)
        except OSError:
            client_writer.close()
            return
        for w in (client_writer, up_writer):
            w.get_extra_info("socket").setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        await asyncio.gather(forward(client_reader, up_writer, delay), forward(up_reader, client_writer, delay),
                             return_exceptions=True)
        for w in (client_writer, up_writer):
            w.close()

    server = await asyncio.start_server(connection, "127.0.0.1", 0, backlog=1024)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(serve(int(sys.argv[1]), float(sys.argv[2]) / 1000, Peak(sys.argv[3] if len(sys.argv) > 3 else None)))
