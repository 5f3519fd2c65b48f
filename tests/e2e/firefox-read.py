"""Reads pages in Firefox ESR, headless, and writes the DOM it built of each, in UTF-8, as a
browser's dump: FILE.html gives FILE.html.firefox.dom. One browser reads them all, in a profile
made for it in PROFILE, driven over Marionette, its own remote protocol, which it speaks over TCP
without any driver program (geckodriver would be one more program to install; WebDriver BiDi
needs a WebSocket client, which python3 lacks). The port is the browser's choice, so that runs
beside each other do not meet.
Usage: firefox-read.py PROFILE FILE..."""

import json
import os
import socket
import subprocess
import sys
import time

profile, pages = sys.argv[1], sys.argv[2:]
os.makedirs(profile, exist_ok=True)
prefs = {
    "marionette.port": 0,  # any free port, written to MarionetteActivePort
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.update.disabledForTesting": True,
    "network.proxy.type": 0,
    "services.settings.server": "http://127.0.0.1:9/",
    "browser.safebrowsing.update.enabled": False,
    "extensions.update.enabled": False,
}
with open(os.path.join(profile, "user.js"), "w") as f:
    for name, value in prefs.items():
        f.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))

log = open(os.path.join(profile, "firefox.log"), "wb")
browser = subprocess.Popen(
    ["firefox-esr", "--headless", "--marionette", "-profile", profile, "--no-remote"],
    stdout=log, stderr=subprocess.STDOUT)


def fail(message):
    print("firefox-read: %s" % message, file=sys.stderr)
    browser.kill()
    browser.wait()
    sys.exit(1)


port_file = os.path.join(profile, "MarionetteActivePort")
deadline = time.monotonic() + 60
while not os.path.exists(port_file):
    if browser.poll() is not None or time.monotonic() > deadline:
        fail("the browser did not start its remote protocol")
    time.sleep(0.1)
time.sleep(0.1)  # the file is written whole before the port takes connections, or just after
with open(port_file) as f:
    port = int(f.read().strip())

connection = None
while connection is None:
    try:
        connection = socket.create_connection(("127.0.0.1", port), timeout=60)
    except OSError:
        if time.monotonic() > deadline:
            fail("the browser's port %d takes no connection" % port)
        time.sleep(0.1)
stream = connection.makefile("rb")


def receive():
    # Each packet is its length in decimal, a colon, then that many bytes of JSON.
    length = b""
    while not length.endswith(b":"):
        byte = stream.read(1)
        if not byte:
            fail("the browser closed the connection")
        length += byte
    return json.loads(stream.read(int(length[:-1])))


next_id = 0


def command(name, parameters):
    global next_id
    next_id += 1
    body = json.dumps([0, next_id, name, parameters]).encode()
    connection.sendall(str(len(body)).encode() + b":" + body)
    while True:
        reply = receive()
        if reply[0] == 1 and reply[1] == next_id:
            if reply[2] is not None:
                fail("%s: %s" % (name, reply[2]))
            return reply[3]


receive()  # the greeting
command("WebDriver:NewSession", {"capabilities": {}})
for page in pages:
    command("WebDriver:Navigate", {"url": "file://" + os.path.abspath(page)})
    dom = command("WebDriver:ExecuteScript",
                  {"script": "return document.documentElement.outerHTML;", "args": []})["value"]
    with open(page + ".firefox.dom", "w", encoding="utf-8") as out:
        out.write(dom)
# The browser may close the connection before it answers this one: no answer is awaited.
body = json.dumps([0, next_id + 1, "Marionette:Quit", {"flags": ["eForceQuit"]}]).encode()
connection.sendall(str(len(body)).encode() + b":" + body)
try:
    browser.wait(timeout=30)
except subprocess.TimeoutExpired:
    browser.kill()
    browser.wait()
