"""A mail server for the tests: aiosmtpd on 127.0.0.1 at the given port,
AUTH LOGIN for one account, every accepted message written to the output
directory as mail-N.eml with its envelope in mail-N.env (the sender, then
one recipient a line). Runs until SIGTERM. DATA_LIMIT, when given, is the
largest message in bytes it takes (0: any), instead of aiosmtpd's 32 MiB.

    smtp_server.py PORT OUTPUT_DIR USER PASSWORD [DATA_LIMIT]
"""
import os
import signal
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

port, out_dir, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
limit = {"data_size_limit": int(sys.argv[5]) or None} if len(sys.argv) > 5 else {}


class Recorder:
    def __init__(self):
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(out_dir, "mail-%d" % self.count)
        with open(base + ".eml.part", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".env", "w") as f:
            f.write("\n".join([envelope.mail_from] + envelope.rcpt_tos) + "\n")
        os.rename(base + ".eml.part", base + ".eml")
        return "250 Message accepted for delivery"


def authenticate(server, session, envelope, mechanism, auth_data):
    accepted = (isinstance(auth_data, LoginPassword) and auth_data.login == user.encode()
                and auth_data.password == password.encode())
    return AuthResult(success=accepted, handled=False)


controller = Controller(Recorder(), hostname="127.0.0.1", port=port, authenticator=authenticate,
                        auth_require_tls=False, **limit)
controller.start()
stopped = threading.Event()
signal.signal(signal.SIGTERM, lambda *_: stopped.set())
stopped.wait()
controller.stop()
