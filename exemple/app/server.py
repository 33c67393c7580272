#!/usr/bin/env python3
"""A stand-in companion for trying the launcher.

This is an example, not Bramil's companion and not part of the launcher: it
only speaks the launcher's side of the contract. It serves one friendly page
over HTTP on 127.0.0.1:8765 and, when started by hand, opens that page in the
user's browser; the launcher sets BRAMIL_SANS_NAVIGATEUR=1 because it shows
the page in its own window.
"""

import html
import os
import sys
import webbrowser
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ADDRESS = ("127.0.0.1", 8765)

PAGE = """<!DOCTYPE html>
<html lang="fr">
<head>
<meta charset="utf-8">
<title>Bramil</title>
<style>
  body {{ margin: 0; min-height: 100vh; display: grid; place-items: center;
         background: #eef6ff; color: #1e2a3b; font-family: system-ui, sans-serif;
         font-size: 20px; text-align: center; }}
  main {{ padding: 2rem; max-width: 32rem; }}
  small {{ color: #5a6b80; }}
</style>
</head>
<body>
<main>
<h1>Coucou, je suis réveillé ! 🧸</h1>
<p>Ceci est le compagnon d'exemple : il montre que le lanceur a bien trouvé,
démarré et affiché le service local.</p>
<p><small>Servi par {interpreter}, Python {version}</small></p>
</main>
</body>
</html>
"""


class Handler(BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path.split("?", 1)[0] != "/":
            self.send_error(404)
            return
        body = PAGE.format(
            interpreter=html.escape(sys.executable or "python"),
            version=html.escape(sys.version.split()[0]),
        ).encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, format, *args):
        sys.stderr.write("compagnon d'exemple: " + (format % args) + "\n")


def main():
    server = ThreadingHTTPServer(ADDRESS, Handler)
    if os.environ.get("BRAMIL_SANS_NAVIGATEUR") != "1":
        webbrowser.open("http://%s:%d/" % ADDRESS)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
