#!/usr/bin/python3
"""Checks the Windows program under Wine, on the virtual display it is run on (scripts/test.d/windows-app).

- The network clean-up mode with nothing recorded ends with 0 and shows no window.
- The first start shows the first-run language page within the time limit (screenshot).
- A second normal start hands over to the running one and ends with 0, without a window of its own.
- A sign-in against the fake backend from the sign-in page reaches the home screen (screenshot),
  with the session's servers stored.
- The tokens are kept by the Windows secure storage (DPAPI) across two starts: the next start
  goes straight to the home screen, and the stored file does not hold them in the clear.
- Every page waited for fills the window up to its edges (the view is sized to the runner's client area).
"""
import argparse
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import time

from PIL import Image, ImageChops, ImageGrab, ImageStat

FIRST_FRAME_LIMIT_S = 120
SPECIAL_MODE_LIMIT_S = 120
HOME_LIMIT_S = 120


class Failure(Exception):
    pass


class Lane:
    def __init__(self, args):
        self.wine = args.wine
        self.program = args.program
        self.work = args.work
        self.artefacts = args.artefacts
        self.backend_out = open(args.backend_out, encoding="utf-8").read()
        self.processes = []
        self.failures = []

    # --- Wine and the program ---

    def windows_path(self, path):
        return subprocess.run([self.wine, "winepath", "-w", path], capture_output=True, text=True,
                              check=True).stdout.strip()

    def start(self, data_dir, *arguments, name="run"):
        env = dict(os.environ)
        # Wine draws neither OpenGL nor Direct3D into a child window here (the view is the runner
        # window's child, as on Windows), so the scene graph renders in software (asked for by its
        # older name: QT_QUICK_BACKEND was not honoured under Wine here).
        env["QMLSCENE_DEVICE"] = "software"
        env["VORNAK_DATA_DIR"] = self.windows_path(data_dir)
        log = open(os.path.join(self.artefacts, f"{name}.log"), "w", encoding="utf-8")
        process = subprocess.Popen([self.wine, self.program, *arguments], env=env, stdout=log, stderr=log)
        self.processes.append(process)
        return process

    def stop(self, process):
        if process.poll() is None:
            process.kill()
            process.wait(timeout=30)
        # Wine's own processes of the program end with the server's help.
        subprocess.run([os.path.join(os.path.dirname(self.wine), "wineserver"), "-k"], check=False)
        subprocess.run([os.path.join(os.path.dirname(self.wine), "wineserver"), "-w"], check=False)

    # --- The display ---

    @staticmethod
    def visible_windows():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^VORNAK$"], capture_output=True,
                               text=True).stdout.split()
        return found

    @staticmethod
    def geometry(window):
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True,
                             check=True).stdout
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def screenshot(self, window):
        x, y, w, h = self.geometry(window)
        return ImageGrab.grab(bbox=(x, y, x + w, y + h), xdisplay=os.environ["DISPLAY"])

    @staticmethod
    def drawn(image):
        """A drawn page has more than a background: several colours with a real spread."""
        colours = image.convert("RGB").getcolors(maxcolors=1 << 16)
        spread = max(ImageStat.Stat(image.convert("L")).stddev)
        return (colours is None or len(colours) > 16) and spread > 8

    @staticmethod
    def another_page(image, earlier):
        """Most of the window changed: another page, not the same one with a field filled in or a
        button busy."""
        if image.size != earlier.size:
            return True
        mask = ImageChops.difference(image.convert("RGB"), earlier.convert("RGB")).convert("L").point(
            lambda v: 255 if v > 24 else 0)
        changed = mask.histogram()[255]
        return changed > 0.3 * image.size[0] * image.size[1]

    @staticmethod
    def fills_window(image):
        """The page reaches the window's right and bottom edges (nothing is drawn there but the page)."""
        rgb = image.convert("RGB")
        w, h = rgb.size
        edges = [rgb.crop((0, h - 3, w, h)), rgb.crop((w - 3, 0, w, h))]
        return all(max(channel_max for _, channel_max in edge.getextrema()) > 0 for edge in edges)

    def wait_for_page(self, process, limit_s, name, differs_from=None):
        """Waits until the program's window is visible, drawn and still; keeps its screenshot."""
        deadline = time.monotonic() + limit_s
        previous = None
        while time.monotonic() < deadline:
            if process.poll() is not None:
                raise Failure(f"{name}: the program ended with {process.returncode} before its page showed")
            windows = self.visible_windows()
            if windows:
                image = self.screenshot(windows[0])
                new = differs_from is None or self.another_page(image, differs_from)
                steady = previous is not None and previous.size == image.size and not ImageChops.difference(
                    image.convert("RGB"), previous.convert("RGB")).getbbox()
                if self.drawn(image) and new and steady:
                    if not self.fills_window(image):
                        image.save(os.path.join(self.artefacts, f"{name}.png"))
                        raise Failure(f"{name}: the page leaves an undrawn strip along the window's edge")
                    image.save(os.path.join(self.artefacts, f"{name}.png"))
                    return windows[0], image
                previous = image
            time.sleep(1)
        raise Failure(f"{name}: no drawn page within {limit_s} s")

    @staticmethod
    def keys(window, *steps):
        subprocess.run(["xdotool", "windowactivate", "--sync", window], check=False)
        for step in steps:
            if step.startswith("key:"):
                subprocess.run(["xdotool", "key", "--window", window, "--clearmodifiers", step[4:]], check=True)
            else:
                subprocess.run(["xdotool", "type", "--delay", "60", step], check=True)
            time.sleep(0.7)

    # --- The application's files ---

    def data_dir(self, name, prefs=None):
        path = os.path.join(self.work, name)
        os.makedirs(path, exist_ok=True)
        if prefs is not None:
            with open(os.path.join(path, "vornak-prefs.json"), "w", encoding="utf-8") as f:
                json.dump(prefs, f)
        return path

    @staticmethod
    def stored_entries(data_dir):
        path = os.path.join(data_dir, "db.sqlite")
        if not os.path.exists(path):
            return 0
        try:
            with sqlite3.connect(f"file:{path}?mode=ro", uri=True) as db:
                return db.execute("SELECT COUNT(*) FROM core_config").fetchone()[0]
        except sqlite3.Error:
            return 0

    def backend_field(self, name):
        return re.search(rf"^{name} (.*)$", self.backend_out, re.M).group(1)

    # --- The checks ---

    def check(self, name, fn):
        started = time.monotonic()
        try:
            fn()
            print(f"windows-app: {name}: ok ({time.monotonic() - started:.0f} s)")
        except (Failure, subprocess.SubprocessError, OSError) as e:
            print(f"windows-app: {name}: FAILED: {e}")
            self.failures.append(name)
            # What the screen showed when the check gave up.
            windows = self.visible_windows()
            if windows:
                self.screenshot(windows[0]).save(os.path.join(self.artefacts, f"failed-{len(self.failures)}.png"))
        finally:
            for p in self.processes:
                if p.poll() is None:
                    self.stop(p)
            self.processes.clear()
            self.keep_program_logs()

    def keep_program_logs(self):
        """The program's own log of every data folder, beside the screenshots."""
        for entry in sorted(os.listdir(self.work)):
            log = os.path.join(self.work, entry, "vornak-diag.log")
            if os.path.isfile(log):
                shutil.copyfile(log, os.path.join(self.artefacts, f"{entry}-diag.log"))

    def network_cleanup_without_records(self):
        data = self.data_dir("cleanup")
        p = self.start(data, "--network-cleanup", name="network-cleanup")
        deadline = time.monotonic() + SPECIAL_MODE_LIMIT_S
        while p.poll() is None and time.monotonic() < deadline:
            if self.visible_windows():
                raise Failure("the clean-up start showed a window")
            time.sleep(0.2)
        if p.poll() is None:
            raise Failure(f"the clean-up start did not end within {SPECIAL_MODE_LIMIT_S} s")
        if p.returncode != 0:
            raise Failure(f"the clean-up start ended with {p.returncode}, not 0")

    def first_frame_and_hand_over(self):
        data = self.data_dir("first-run")
        first = self.start(data, name="first-run")
        self.wait_for_page(first, FIRST_FRAME_LIMIT_S, "first-run-language")
        # A second normal start finds the lock taken, hands over to the running window and ends,
        # without a window of its own.
        second = self.start(data, name="second-start")
        deadline = time.monotonic() + SPECIAL_MODE_LIMIT_S
        while second.poll() is None and time.monotonic() < deadline:
            if len(self.visible_windows()) > 1:
                raise Failure("the second start showed a window of its own")
            time.sleep(0.2)
        if second.poll() is None:
            raise Failure("the second start did not end")
        if second.returncode != 0:
            raise Failure(f"the second start ended with {second.returncode}, not 0")
        if first.poll() is not None:
            raise Failure("the first instance ended with the second start")
        if len(self.visible_windows()) != 1:
            raise Failure("the running window is not shown after the hand-over")

    def sign_in_then_tokens_kept(self):
        # A user who has chosen the language, accepted the privacy terms and answered the country
        # of residence for this account on this device, on the sign-in page.
        email, password = self.backend_field("sign in as").split(" / ")
        data = self.data_dir("account", {"languageChosen": True, "languageCode": "en", "privacyAccepted04": True,
                                         "vnResidenceCountry": "DE", "vnResidenceOwner": email.strip().lower()})
        p = self.start(data, name="sign-in")
        window, sign_in = self.wait_for_page(p, FIRST_FRAME_LIMIT_S, "sign-in-page")
        # Reading order: the title bar's minimise, maximise and close, the language chip, then the
        # email field.
        self.keys(window, *["key:Tab"] * 5, email, "key:Tab", password, "key:Return")
        deadline = time.monotonic() + HOME_LIMIT_S
        while self.stored_entries(data) < 2 and time.monotonic() < deadline:
            if p.poll() is not None:
                raise Failure(f"the program ended with {p.returncode} during the sign-in")
            time.sleep(1)
        if self.stored_entries(data) < 2:
            raise Failure("the sign-in did not store the session's servers")
        window, home = self.wait_for_page(p, HOME_LIMIT_S, "home-after-sign-in", differs_from=sign_in)
        self.stop(p)

        secure = os.path.join(data, "secure_storage.dat")
        if not os.path.exists(secure):
            raise Failure("no secure storage file after the sign-in")
        blob = open(secure, "rb").read()
        tokens = [t for t in self.backend_field("account tokens").split() if t]
        if any(t.encode() in blob or t.encode("utf-16-le") in blob for t in tokens):
            raise Failure("the secure storage file holds a token in the clear")
        prefs = open(os.path.join(data, "vornak-prefs.json"), encoding="utf-8").read()
        if any(t in prefs for t in tokens):
            raise Failure("the preference file holds a token")

        again = self.start(data, name="second-session-start")
        self.wait_for_page(again, HOME_LIMIT_S, "home-next-start", differs_from=sign_in)

    def run(self):
        self.check("network clean-up with nothing recorded", self.network_cleanup_without_records)
        self.check("first frame and hand-over", self.first_frame_and_hand_over)
        self.check("sign-in and tokens across starts", self.sign_in_then_tokens_kept)
        return not self.failures


def main():
    parser = argparse.ArgumentParser()
    for option in ["--wine", "--program", "--work", "--artefacts", "--backend-out"]:
        parser.add_argument(option, required=True)
    lane = Lane(parser.parse_args())
    sys.exit(0 if lane.run() else 1)


if __name__ == "__main__":
    main()
