"""Watches the real program over AT-SPI, as a screen reader does, while keys drive it: Step 1 OK
pressed by keys hands the focus to the tab strip, and the Step 4 status, once Process is done, is
announced as a change of its name. Run inside a D-Bus session of its own, on an X server of its
own (status-spoken.sh sets both up).
Usage: status-spoken.py PROGRAM SITE"""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

program, site = sys.argv[1], sys.argv[2]
DONE = ("File processed, please press RESET if you wish to process another file and return to "
        "STEP1")

events = []


def record(event):
    try:
        role = event.source.getRoleName()
        name = event.source.name
    except Exception:  # the object may be gone already
        return
    events.append((event.type, event.detail1, role, name, str(event.any_data)))


def keys(*names):
    subprocess.run(["xdotool", "key", "--clearmodifiers", "--delay", "80", *names], check=True)


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name in ("pagewright", "Pagewright®"):
            return app
    return None


def wait(condition, seconds):
    """Runs the event loop until condition() holds, for up to `seconds`."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        if condition():
            return True
        time.sleep(0.05)
    return False


def focused(role, name):
    return any(e[0] == "object:state-changed:focused" and e[1] == 1 and e[2] == role and
               e[3] == name for e in events)


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    for event in events:
        print("  event:", event, file=sys.stderr)
    sys.exit(1)


# The accessibility bus and its registry are started first, as on a desktop where a screen reader
# runs: a program that starts with them reaches a bus that is still coming up, and on a loaded
# machine it could miss it.
if not wait(lambda: pyatspi.Registry.getDesktop(0).childCount >= 0, 30):
    fail("the accessibility registry did not start")
env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
app_process = subprocess.Popen([program], cwd=site, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
try:
    if not wait(lambda: find_app() is not None, 60):
        fail("the program never showed up on the accessibility bus")
    pyatspi.Registry.registerEventListener(
        record, "object:property-change:accessible-name", "object:state-changed:focused")
    window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Pagewright"],
                            check=True, capture_output=True, text=True).stdout.split()[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=False)
    # Step 1: Tab to the file list, select the page, back to OK, press it by the space bar.
    keys("Tab", "Tab", "Tab", "Tab", "Down", "shift+Tab")
    if not wait(lambda: focused("push button", "OK"), 10):
        fail("Step 1 OK never had the focus")
    events.clear()
    keys("space")
    if not wait(lambda: focused("page tab list", "Step 1"), 10):
        fail("after Step 1 OK, no focus on the tab strip was announced")
    # Step 4 (Left from the first page), Process.
    keys("Left", "Tab", "space")
    if not wait(lambda: any(e[0] == "object:property-change:accessible-name" and e[2] == "label"
                            and e[3] == DONE for e in events), 10):
        fail("the Step 4 status was not announced")
    print("status spoken: focus on the tab strip after Step 1 OK, the Step 4 status announced")
finally:
    app_process.kill()
    app_process.wait()
