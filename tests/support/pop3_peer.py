"""A POP3 peer for the tests that misbehaves on purpose. Each mode named on
the command line gets a 127.0.0.1 port of its own; the ports go to
OUTPUT_DIR/ports ("mode port" a line, written whole at once). Every
connection greets and answers USER, PASS, QUIT and DELE with +OK; what the
mode names goes wrong. A RETR leaves the file OUTPUT_DIR/MODE.retr. Runs
until SIGTERM.

    pop3_peer.py OUTPUT_DIR MODE...

Modes: greeting-cut (half a greeting, then the end), greeting-stall (half a
greeting, then silence), greeting-endless ("+OK " and then bytes without a
line end until the client goes), banner-endless (the same after "220 ", as
an SMTP server greets), user-cut (half an answer to USER, then the end),
list-cut, retr-cut (a multi-line answer without its "." line, then the
end), uidl-reset, retr-reset (the same, then a reset), retr-drip (a line
every half second for ever), retr-endless (a data line that never ends),
retr-nul (a whole message with NUL bytes), retr-short (a whole message of
a million one-letter lines). The ehlo- modes play an SMTP server instead:
they greet with "220 " and answer EHLO (leaving OUTPUT_DIR/MODE.ehlo) with
"250-" lines that never end: ehlo-endless as fast as the client reads,
ehlo-drip a line every half second.
"""
import os
import signal
import socket
import struct
import sys
import threading
import time

out_dir, modes = sys.argv[1], sys.argv[2:]

MESSAGE = b"From: a@example.com\r\nSubject: nul\r\n\r\nbefore\x00after\r\n\x00\r\n..dot\r\nend\r\n"
PARTIAL = b"+OK 342 octets\r\nFrom: a@example.com\r\nSubject: cut\r\n\r\nfirst line\r\n"


def reset(conn):
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    conn.close()


def endless(conn, start):
    """Sends start, then bytes without a line end until the client goes."""
    conn.sendall(start)
    while True:
        conn.sendall(b"x" * 4096)


def wait_for_close(conn):
    while conn.recv(4096):
        pass


def lines(conn):
    pending = b""
    while True:
        data = conn.recv(4096)
        if not data:
            return
        pending += data
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            yield line


def multiline(conn, mode, verb, partial):
    """Answers a LIST, UIDL or RETR as the mode says; False ends the connection."""
    if not mode.startswith(verb + "-"):
        conn.sendall(b"+OK\r\n.\r\n")
        return True
    how = mode.split("-", 1)[1]
    if how == "cut":
        conn.sendall(partial)
        return False
    if how == "reset":
        conn.sendall(partial)
        reset(conn)
        return False
    if how == "endless":
        endless(conn, b"+OK\r\n")
    if how == "drip":
        conn.sendall(b"+OK 342 octets\r\n")
        for n in range(1000000):
            conn.sendall(b"X-Line: %d\r\n" % n)
            time.sleep(0.5)
    if how == "short":
        conn.sendall(b"+OK\r\n" + b"x\r\n" * 1000000 + b".\r\n")
    if how == "nul":
        conn.sendall(b"+OK\r\n" + MESSAGE.replace(b"\r\n..dot", b"\r\n...dot") + b".\r\n")
    return True


def smtp_flood(conn, mode):
    conn.sendall(b"220 peer ESMTP\r\n")
    for line in lines(conn):
        if line.upper().startswith(b"EHLO"):
            break
    else:
        return
    open(os.path.join(out_dir, mode + ".ehlo"), "w").close()
    for n in range(100000000):
        if mode == "ehlo-drip":
            conn.sendall(b"250-drip %d\r\n" % n)
            time.sleep(0.5)
        else:
            conn.sendall(b"250-flood\r\n" * 4096)


def serve(conn, mode):
    try:
        if mode.startswith("ehlo-"):
            smtp_flood(conn, mode)
            return
        if mode.endswith("-endless") and not mode.startswith("retr-"):
            endless(conn, b"220 " if mode == "banner-endless" else b"+OK ")
        if mode.startswith("greeting-"):
            conn.sendall(b"+OK hel")
            if mode == "greeting-stall":
                wait_for_close(conn)
            return
        conn.sendall(b"+OK peer ready\r\n")
        for line in lines(conn):
            verb = line.split(b" ")[0].strip().upper().decode()
            if verb == "USER" and mode == "user-cut":
                conn.sendall(b"+OK ma")
                return
            if verb == "RETR":
                open(os.path.join(out_dir, mode + ".retr"), "w").close()
            if verb in ("LIST", "UIDL", "RETR"):
                partial = PARTIAL if verb == "RETR" else b"+OK\r\n1 342\r\n"
                if not multiline(conn, mode, verb.lower(), partial):
                    return
                continue
            conn.sendall(b"+OK\r\n")
            if verb == "QUIT":
                return
    except OSError:
        pass
    finally:
        conn.close()


def listen(mode, server):
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn, mode), daemon=True).start()


ports = []
for mode in modes:
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(8)
    ports.append("%s %d\n" % (mode, server.getsockname()[1]))
    threading.Thread(target=listen, args=(mode, server), daemon=True).start()
with open(os.path.join(out_dir, "ports.part"), "w") as f:
    f.writelines(ports)
os.rename(os.path.join(out_dir, "ports.part"), os.path.join(out_dir, "ports"))
stopped = threading.Event()
signal.signal(signal.SIGTERM, lambda *_: stopped.set())
stopped.wait()
