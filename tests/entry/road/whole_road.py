#!/usr/bin/python3
"""The whole road of the program, driven as an assistive technology drives it.

The real program of this test build runs against the loopback demo (vornak-demo: the fake service,
the entries' nodes, a web page) on a virtual display of its own, in the D-Bus session this script is
started in (tests/entry/road/run-road-test), with the accessibility bus. Every control is found in
the program's accessibility tree (AT-SPI) by its role and its name, and reached and worked with the
keyboard only: Tab until it has the focus, then Space or Enter, and typing. The road: the first-run
pages, sign-in, the home screen, the knob until "connected", bytes through the core's local proxy
port, another entry, the knob again until disconnected, sign-out. Each step leaves a screenshot of
what it led to in the output folder ("NN-after-<step>.png"); a failure names the step, the element
not found and the last screenshot, and keeps a screenshot and the accessibility tree of that moment
beside them.

Steps whose controls the program does not offer yet are named as pending (see PENDING) and skipped.
"""
import argparse
import glob
import json
import os
import re
import select
import signal
import subprocess
import sys
import time
import urllib.request

import pyatspi
from PIL import ImageChops, ImageGrab

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))

# Limits of each wait, generous for a loaded machine; a step that passes takes far less.
WINDOW_LIMIT_S = 60
PAGE_LIMIT_S = 30
CONNECT_LIMIT_S = 60
POLL_S = 0.2
MAX_TABS = 60
SHOT_SETTLE_S = 3


# Steps whose controls the program does not have yet, and what each waits for. They are written
# out below as they will run; the road passes over them until their control is in place and its
# entry here goes.
PENDING = {}


class RoadFailure(Exception):
    pass


def catalogue(language):
    """The interface texts of one language, by key, from the catalogue the program is built from."""
    texts = {}
    for path in glob.glob(os.path.join(ROOT, "app", "i18n", "data", "*.json")):
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        for message in data.get("messages", []):
            texts[message["key"]] = message.get(language) or message.get("en")
    return texts


def slug(text):
    return re.sub(r"[^a-z0-9]+", "-", text.lower()).strip("-")


def role_name(acc):
    try:
        return acc.getRoleName()
    except Exception:  # an element that went away meanwhile
        return "?"


class Road:
    def __init__(self, bin_dir, out_dir):
        self.bin_dir = bin_dir
        self.out = out_dir
        self.demo_dir = os.path.join(out_dir, "demo")
        self.processes = []
        self.last_shot = None
        self.shots = 0
        self.texts = catalogue("en")
        self.display = None
        self.facts = None
        self.app = None
        self.window = None

    # --- processes ---

    def start(self):
        read, write = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(xvfb)
        os.close(write)
        # The server writes its display number once it accepts clients.
        number = b""
        deadline = time.monotonic() + WINDOW_LIMIT_S
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            if not select.select([read], [], [], max(0.0, deadline - time.monotonic()))[0]:
                break
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip():
            raise RoadFailure("the virtual display did not start")
        self.display = ":" + number.decode().strip()
        os.environ["DISPLAY"] = self.display
        # The accessibility bus of this D-Bus session, before the program looks for it.
        bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(bus)
        self.wait(lambda: subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0, WINDOW_LIMIT_S, "the accessibility bus")

        env = dict(os.environ)
        env.update({"QT_QPA_PLATFORM": "xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_ACCESSIBILITY": "1"})
        self.demo_out = open(os.path.join(self.out, "demo.out"), "w", encoding="utf-8")
        facts = os.path.join(self.demo_dir, "demo.json")
        if os.path.exists(facts):
            os.remove(facts)
        self.began = time.monotonic()
        demo = subprocess.Popen([os.path.join(self.bin_dir, "vornak-demo"), "--folder", self.demo_dir], env=env,
                                stdout=self.demo_out, stderr=subprocess.STDOUT)
        self.processes.append(demo)
        self.demo = demo
        self.wait(lambda: os.path.exists(facts), WINDOW_LIMIT_S, "the demo's facts (demo.json)")
        with open(facts, encoding="utf-8") as f:
            self.facts = json.load(f)

    def stop(self):
        for p in reversed(self.processes):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(timeout=15)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()

    # --- waiting, the tree, the keyboard, the screen ---

    def wait(self, done, limit_s, what):
        deadline = time.monotonic() + limit_s
        while True:
            value = done()
            if value:
                return value
            if self.demo_ended():
                raise RoadFailure(f"the program ended while waiting for {what} (see {self.demo_dir}/program.log)")
            if time.monotonic() > deadline:
                raise RoadFailure(f"{what} not found within {limit_s} s")
            time.sleep(POLL_S)

    def demo_ended(self):
        return getattr(self, "demo", None) is not None and self.demo.poll() is not None

    def find_app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == self.facts["programPid"]:
                    return app
            except Exception:
                continue
        return None

    @staticmethod
    def has_state(acc, state):
        try:
            return acc.getState().contains(state)
        except Exception:  # an element that went away meanwhile
            return False

    def showing_tree(self, acc=None, path=(), state=pyatspi.STATE_SHOWING):
        """The showing elements below `acc` (the window), depth first, each with its child indexes;
        with STATE_VISIBLE also those scrolled out of sight."""
        acc = self.window if acc is None else acc
        for i in range(acc.childCount):
            child = acc.getChildAtIndex(i)
            if child is None or not self.has_state(child, state):
                continue
            yield path + (i,), child
            yield from self.showing_tree(child, path + (i,), state)

    def elements(self, role=None, name=None, within=None, state=pyatspi.STATE_SHOWING):
        """The showing elements of the program's window (or of the element `within`) with the role
        and name (a text or a test of the text). A password field has no name, so its description
        stands for it."""
        def matches(child):
            if role is not None and role_name(child) != role:
                return False
            label = child.description if role_name(child) == "password text" else child.name
            return name is None or (name(label) if callable(name) else label == name)

        try:
            return [child for _, child in self.showing_tree(within, state=state) if matches(child)]
        except Exception:  # the tree changed while it was read: the caller asks again
            return []

    def find(self, role, name, limit_s=PAGE_LIMIT_S, within=None, state=pyatspi.STATE_SHOWING):
        what = f"{role} «{name if isinstance(name, str) else getattr(name, 'pattern', name)}»"
        if within is not None:
            what += f" in {role_name(within)} «{within.name}»"
        matcher = name.fullmatch if isinstance(name, re.Pattern) else name
        found = self.wait(lambda: self.elements(role, matcher, within, state), limit_s, what)
        return found[0]

    def gone(self, role, name, limit_s=PAGE_LIMIT_S):
        what = f"the end of {role} «{name}»"
        self.wait(lambda: not self.elements(role, name), limit_s, what)

    def focused(self, acc):
        return self.has_state(acc, pyatspi.STATE_FOCUSED)

    def key(self, *keys):
        subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)

    def focus_path(self):
        """Where the keyboard focus is: the child indexes from the window down, or nothing."""
        try:
            return next((path for path, child in self.showing_tree(state=pyatspi.STATE_VISIBLE)
                         if self.focused(child)), None)
        except Exception:
            return None

    def focus(self, role, name, limit_s=PAGE_LIMIT_S, within=None):
        """Moves the keyboard focus to the element with Tab, as a keyboard user does; an element of a
        list scrolled out of sight comes into it with the focus."""
        element = self.find(role, name, limit_s, within, pyatspi.STATE_VISIBLE)
        for _ in range(MAX_TABS):
            if self.focused(element):
                return element
            before = self.focus_path()
            self.key("Tab")
            # The focus moves on the program's next turn, which a loaded machine may delay.
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline and self.focus_path() == before:
                time.sleep(0.05)
            element = self.find(role, name, limit_s, within, pyatspi.STATE_VISIBLE)  # the page may be rebuilt
        raise RoadFailure(f"{role} «{name}» never took the keyboard focus after {MAX_TABS} presses of Tab")

    def activate(self, role, name, key="Return", limit_s=PAGE_LIMIT_S, within=None):
        self.focus(role, name, limit_s, within)
        self.key(key)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "40", text], check=True)

    def window_id(self):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.facts["programPid"])],
                             capture_output=True, text=True).stdout.split()
        return out[0] if out else None

    def grab(self):
        image = ImageGrab.grab(xdisplay=self.display)
        wid = self.window_id()
        if wid:
            geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], capture_output=True,
                                      text=True).stdout
            g = dict(line.split("=", 1) for line in geometry.split())
            x, y, w, h = (int(g[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
            image = image.crop((x, y, x + w, y + h))
        return image.convert("RGB")

    def shot(self, name):
        """The window once its picture holds still (an animation may be under way), or after a
        few seconds as it is."""
        self.shots += 1
        path = os.path.join(self.out, f"{self.shots:02d}-{slug(name)}.png")
        image = self.grab()
        deadline = time.monotonic() + SHOT_SETTLE_S
        while time.monotonic() < deadline:
            time.sleep(0.25)
            again = self.grab()
            still = again.size == image.size and not ImageChops.difference(again, image).getbbox()
            image = again
            if still:
                break
        image.save(path)
        self.last_shot = path
        return path

    def dump_tree(self, path):
        lines = []

        def walk(acc, depth):
            for i in range(acc.childCount):
                child = acc.getChildAtIndex(i)
                if child is None:
                    continue
                state = child.getState()
                marks = "".join(m for m, s in (("S", pyatspi.STATE_SHOWING), ("F", pyatspi.STATE_FOCUSED),
                                               ("C", pyatspi.STATE_CHECKED)) if state.contains(s))
                lines.append("  " * depth + f"[{role_name(child)}] {child.name!r} {marks}")
                walk(child, depth + 1)

        try:
            walk(self.window, 0)
        except Exception as e:
            lines.append(f"(the tree could not be read whole: {e})")
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")

    # --- the road ---

    def step(self, name, fn):
        started = time.monotonic()
        try:
            fn()
        except RoadFailure as e:
            raise RoadFailure(f"step «{name}»: {e}") from None
        # What the step led to: the page the next step starts on.
        shot = self.shot(f"after {name}")
        print(f"road: {name}: ok ({time.monotonic() - started:.1f} s, {time.monotonic() - self.began:.0f} s since the "
              f"demo's start; {os.path.basename(shot)})", flush=True)

    def t(self, key):
        return self.texts[key]

    def window_shown(self):
        self.app = self.wait(self.find_app, WINDOW_LIMIT_S, "the program in the accessibility tree")
        self.window = self.wait(lambda: next((self.app.getChildAtIndex(i) for i in range(self.app.childCount)
                                              if role_name(self.app.getChildAtIndex(i)) == "frame"), None),
                                WINDOW_LIMIT_S, "the program's window")
        wid = self.wait(self.window_id, WINDOW_LIMIT_S, "the program's window on the display")
        # No window manager gives the window the keyboard: the test does, once.
        subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=False)

    def language(self):
        self.find("radio button", "Русский", WINDOW_LIMIT_S)
        self.activate("radio button", "English", key="space")
        self.wait(lambda: any(self.has_state(e, pyatspi.STATE_CHECKED)
                              for e in self.elements("radio button", "English")), PAGE_LIMIT_S,
                  "radio button «English» checked")
        self.activate("push button", self.t("continueButton"))

    def welcome(self):
        self.activate("push button", self.t("welcomeHaveAccount"))

    def sign_in(self):
        self.find("heading", self.t("signInTitle"))
        self.focus("text", self.t("emailLabel"))
        self.type(self.facts["email"])
        self.focus("password text", self.t("passwordLabel"))
        self.type(self.facts["password"])
        self.activate("push button", self.t("signInButton"))

    def residence(self):
        self.focus("text", self.t("findCountryHint"))
        self.type("Germany")
        self.activate("push button", "Germany")

    def home(self):
        self.wait(lambda: self.elements("push button", self.t("powerKnobOffLabel")), PAGE_LIMIT_S,
                  f"the knob «{self.t('powerKnobOffLabel')}» of the home screen")
        self.find("label", self.t("notProtected"))

    def run_folder(self):
        return os.path.join(self.facts["supportFolder"], "run")

    def relayed(self):
        with urllib.request.urlopen(self.facts["relayed"], timeout=PAGE_LIMIT_S) as answer:
            return json.load(answer)

    def connect(self):
        self.activate("push button", self.t("powerKnobOffLabel"))
        self.find("push button", self.t("powerKnobOnLabel"), CONNECT_LIMIT_S)
        self.find("label", self.t("protectedStatus"), CONNECT_LIMIT_S)

    def first_connection_tip(self):
        # The first connection of a new install explains the knob once; the keyboard closes it.
        self.activate("push button", self.t("gotIt"))
        self.gone("push button", self.t("gotIt"))

    def proxy(self):
        """The core's local HTTP proxy from the configuration the program wrote for its run."""
        with open(os.path.join(self.run_folder(), "xray.json"), encoding="utf-8") as f:
            config = json.load(f)
        for inbound in config.get("inbounds", []):
            if inbound.get("protocol") != "http":
                continue
            users = inbound.get("settings", {}).get("users") or [{}]
            auth = f"{users[0]['user']}:{users[0]['pass']}@" if users[0].get("user") else ""
            return f"http://{auth}{inbound.get('listen', '127.0.0.1')}:{inbound['port']}"
        raise RoadFailure("the run's configuration has no HTTP inbound")

    def fetch_through_tunnel(self):
        """Fetches the demo's page through the core's local proxy port; gives the entry whose node
        carried it."""
        before = self.relayed()
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({"http": self.proxy()}))
        with opener.open(self.facts["page"], timeout=PAGE_LIMIT_S) as answer:
            page = answer.read().decode("utf-8", "replace")
        if self.facts["pageMark"] not in page:
            raise RoadFailure(f"the page fetched through the core's proxy is not the demo's: {page[:200]!r}")
        after = self.relayed()
        carried = {tag: after[tag]["bytesDown"] - before[tag]["bytesDown"] for tag in after}
        if not any(n >= len(page) for n in carried.values()):
            raise RoadFailure(f"no entry's node carried the page ({carried})")
        tag = max(carried, key=carried.get)
        print(f"road: the page came through the node of {tag}", flush=True)
        return tag

    def bytes_through(self):
        self.first_tag = self.fetch_through_tunnel()

    def another_entry(self):
        # The countries tab lists the session's countries; a pick takes the shell home and the
        # connection to that country.
        self.activate("push button", re.compile(re.escape(self.t("countriesTitle")) + ".*"))
        # The row of the country itself, not the automatic choice that may name it.
        self.activate("push button", re.compile("Finland.*"))
        self.find("label", self.t("sitesAndAppsOpenStatus").replace("{label}", "Finland"), CONNECT_LIMIT_S)
        self.find("push button", self.t("powerKnobOnLabel"), CONNECT_LIMIT_S)
        tag = self.fetch_through_tunnel()
        if tag != "fi-hel":
            raise RoadFailure(f"after the pick of Finland the page came through the node of {tag}")

    def disconnect(self):
        self.activate("push button", self.t("powerKnobOnLabel"))
        self.find("push button", self.t("powerKnobOffLabel"), CONNECT_LIMIT_S)
        self.find("label", self.t("notProtected"), CONNECT_LIMIT_S)
        self.wait(lambda: not os.path.exists(os.path.join(self.run_folder(), "core-process.json")), PAGE_LIMIT_S,
                  "the end of the helper core")

    def sign_out(self):
        self.activate("push button", re.compile(re.escape(self.t("moreLabel")) + ".*"))
        self.activate("push button", self.t("signOutAction"))
        # The confirmation's button has the same words as the page's.
        question = self.find("dialog", self.t("signOutConfirmTitle"))
        self.activate("push button", self.t("signOutShort"), within=question)
        self.find("heading", self.t("signInTitle"), CONNECT_LIMIT_S)

    def run(self, explore=False):
        steps = [("first frame", self.window_shown), ("language", self.language), ("welcome", self.welcome),
                 ("sign-in", self.sign_in), ("residence", self.residence), ("home", self.home), ("connected", self.connect),
                 ("first connection's tip", self.first_connection_tip),
                 ("bytes through the tunnel", self.bytes_through), ("another entry", self.another_entry),
                 ("disconnected", self.disconnect), ("sign-out", self.sign_out)]
        for name, fn in steps:
            if name in PENDING:
                print(f"road: {name}: PENDING, not driven: {PENDING[name]}", flush=True)
                continue
            self.step(name, fn)
            if explore:
                time.sleep(3)
                self.dump_tree(os.path.join(self.out, f"tree-after-{slug(name)}.txt"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="the build's bin folder (vornak, vornak-demo)")
    parser.add_argument("--out", required=True, help="the output folder (screenshots, logs)")
    parser.add_argument("--explore", action="store_true", help="keep the accessibility tree after each page")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for old in glob.glob(os.path.join(args.out, "*.png")) + glob.glob(os.path.join(args.out, "tree-*.txt")):
        os.remove(old)
    road = Road(os.path.abspath(args.bin), os.path.abspath(args.out))
    started = time.monotonic()
    status = 0
    try:
        road.start()
        road.run(args.explore)
        print(f"road: passed in {time.monotonic() - started:.0f} s; screenshots in {args.out}")
    except (RoadFailure, subprocess.SubprocessError, OSError) as e:
        status = 1
        print(f"road: FAILED: {e}", file=sys.stderr)
        try:
            if road.last_shot:
                print(f"road: the last step's screenshot: {road.last_shot}", file=sys.stderr)
            if road.window is not None:
                shot = road.shot("failure")
                road.dump_tree(os.path.join(args.out, "tree-at-failure.txt"))
                print(f"road: the screenshot at the failure: {shot}; its accessibility tree: "
                      f"{args.out}/tree-at-failure.txt", file=sys.stderr)
        except Exception as inner:
            print(f"road: no screenshot of the failure: {inner}", file=sys.stderr)
    finally:
        road.stop()
    sys.exit(status)


if __name__ == "__main__":
    main()
