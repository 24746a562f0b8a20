"""The apps of the simulated phone: the sample app, a launcher, a minimal
browser and a plain screen for any other installed app.

Every screen builds its view tree from the device state on demand, so the
dump, the screenshot and the hit test always agree. Actions bound to nodes
change the device state (and write log lines as a real app would)."""

from __future__ import annotations

import itertools
from urllib.parse import parse_qs, quote_plus, urlsplit

from . import widgets as w
from .ui import Node

SAMPLE = "com.orvanta.sample"
CHROME = "com.android.chrome"
LAUNCHER = "com.android.launcher3"
API = "https://api.orvanta.test/v1"
LANGUAGES = ["English", "Deutsch", "Fran\u00e7ais", "Espa\u00f1ol", "Italiano"]
ITEM_COUNT = 40
ROW = 160
SEARCH_HOST = "www.google.com"

_tokens = itertools.count(0x1a2b3c)


class Activity:
    def __init__(self, screen: "Screen"):
        self.screen = screen
        self.package = screen.package
        self.cls = screen.activity
        self.token = "%x" % (next(_tokens) * 2654435761 % 0xFFFFFFF)
        self.state: dict = {}
        self.fields: dict[str, str] = {}
        self.cursor: dict[str, int] = {}
        self.focus: str | None = None
        self.select_all = False
        self.overlay: str | None = None

    @property
    def short_name(self) -> str:
        if self.cls.startswith(self.package + "."):
            return self.cls[len(self.package):]
        return self.cls

    @property
    def component(self) -> str:
        return "%s/%s" % (self.package, self.short_name)


class Task:
    _ids = itertools.count(42)

    def __init__(self, package: str):
        self.id = next(Task._ids)
        self.package = package
        self.activities: list[Activity] = []


class Screen:
    name = ""
    package = ""
    activity = ""
    title = None

    def build(self, dev, act, W, H) -> Node:
        raise NotImplementedError

    def overlay(self, dev, act, W, H):
        """The window of a dialog or popup shown over the activity, or None."""
        return None

    def on_start(self, dev, act):
        pass

    def on_enter(self, dev, act, key) -> bool:
        """ENTER in the focused field `key`; True when handled."""
        return False

    def on_back(self, dev, act) -> bool:
        return False

    def on_swipe(self, dev, act, x1, y1, x2, y2, duration) -> bool:
        return False

    def on_dump(self, dev, act):
        pass

    def on_focus(self, dev, act, key):
        pass

    def fields_order(self, act):
        return []


def data(dev, pkg=SAMPLE) -> dict:
    d = dev.app_data.setdefault(pkg, {})
    if pkg == SAMPLE and not d:
        d.update(user=None, cart=set(), notifications=True, dark_mode=False,
                 language="English", text_size="Medium", status="", photos=0, notes="")
    return d


def http(dev, method, url, code=200, reason="OK", ms=None, body=0):
    pid = dev.pid_of(SAMPLE)
    ms = ms if ms is not None else 40 + (len(url) * 7) % 90
    for line in ("--> %s %s" % (method, url),
                 "Content-Type: application/json; charset=UTF-8" if method != "GET" else None,
                 "--> END %s" % method,
                 "<-- %d %s %s (%dms)" % (code, reason, url, ms),
                 "<-- END HTTP (%d-byte body)" % body):
        if line:
            dev.logcat.log("main", "I", "OkHttp", line, pid=pid, tid=pid + 17)


def applog(dev, msg, prio="D", tag="OrvantaSample"):
    pid = dev.pid_of(SAMPLE)
    dev.logcat.log("main", prio, tag, msg, pid=pid)


# ---------------------------------------------------------------- sample app

class LoginScreen(Screen):
    name = "login"
    package = SAMPLE
    activity = SAMPLE + ".ui.LoginActivity"

    def fields_order(self, act):
        return ["username", "password"]

    def build(self, dev, act, W, H):
        d = data(dev)
        root, app = w.window(SAMPLE, W, H, "Orvanta Sample", dark=d["dark_mode"])
        app.add(
            w.image((W // 2 - 150, 340, W // 2 + 150, 640), "Orvanta logo", SAMPLE + ":id/logo", kind="logo"),
            w.text((60, 700, W - 60, 780), "Sign in to continue", SAMPLE + ":id/subtitle"),
            w.edit((60, 820, W - 60, 960), act, "username", "Username", SAMPLE + ":id/username"),
            w.edit((60, 1000, W - 60, 1140), act, "password", "Password", SAMPLE + ":id/password",
                   password=True),
            w.checkbox((60, 1180, W - 60, 1280), "Remember me", SAMPLE + ":id/remember_me",
                       act.state.get("remember", False), lambda: self._remember(act)),
            w.button((60, 1320, W - 60, 1460), "Login", SAMPLE + ":id/login_button",
                     lambda: self.submit(dev, act)),
        )
        if act.state.get("error"):
            app.add(w.text((60, 1500, W - 60, 1580), act.state["error"], SAMPLE + ":id/error_text",
                           color="#D32F2F"))
        return root

    def _remember(self, act):
        act.state["remember"] = not act.state.get("remember", False)

    def submit(self, dev, act):
        user = act.fields.get("username", "").strip()
        pw = act.fields.get("password", "")
        applog(dev, "Login clicked")
        if not user or not pw:
            act.state["error"] = "Username and password are required"
            return
        http(dev, "POST", API + "/login", body=120)
        d = data(dev)
        d["user"] = user
        d["status"] = ""
        act.state.pop("error", None)
        dev.start(SCREENS["home"], replace=True)

    def on_enter(self, dev, act, key):
        if key == "username":
            dev.move_focus(act, "password")
        else:
            self.submit(dev, act)
        return True


class HomeScreen(Screen):
    name = "home"
    package = SAMPLE
    activity = SAMPLE + ".ui.HomeActivity"

    def build(self, dev, act, W, H):
        d = data(dev)
        root, app = w.window(SAMPLE, W, H, "Home", dark=d["dark_mode"])
        app.add(w.text((60, 300, W - 60, 400), "Welcome, %s!" % (d["user"] or "guest"),
                       SAMPLE + ":id/welcome_text", size=56, bold=True))
        if d["status"]:
            app.add(w.text((60, 410, W - 60, 480), d["status"], SAMPLE + ":id/status_text"))
        y = 520
        for label, rid, fn in (
                ("Items", "items_button", lambda: dev.start(SCREENS["items"])),
                ("Settings", "settings_button", lambda: dev.start(SCREENS["settings"])),
                ("Signature", "signature_button", lambda: dev.start(SCREENS["signature"])),
                ("Camera", "camera_button", lambda: dev.start(SCREENS["camera"])),
                ("Show Dialog", "dialog_button", lambda: self._dialog(act)),
                ("Sync", "sync_button", lambda: self._sync(dev, act)),
                ("Logout", "logout_button", lambda: self._logout(dev))):
            app.add(w.button((60, y, W - 60, y + 140), label, SAMPLE + ":id/" + rid, fn))
            y += 170
        if act.state.get("loading"):
            app.add(w.progress((W // 2 - 80, 1760, W // 2 + 80, 1920), SAMPLE + ":id/progress"),
                    w.text((60, 1940, W - 60, 2010), "Loading...", SAMPLE + ":id/loading_text"))
        return root

    def _dialog(self, act):
        act.overlay = "dialog"

    def _sync(self, dev, act):
        act.state["loading"] = max(1, dev.loader_dumps)
        applog(dev, "Sync started")

    def on_dump(self, dev, act):
        if act.state.get("loading"):
            act.state["loading"] -= 1
            if not act.state["loading"]:
                del act.state["loading"]
                http(dev, "GET", API + "/sync", body=512)
                data(dev)["status"] = "Sync complete"

    def _logout(self, dev):
        http(dev, "POST", API + "/logout", code=204, reason="No Content")
        data(dev)["user"] = None
        dev.start(SCREENS["login"], clear_task=True)

    def overlay(self, dev, act, W, H):
        if act.overlay != "dialog":
            return None
        top, bottom = H // 2 - 250, H // 2 + 250
        root = w.frame((90, top, W - 90, bottom), package=SAMPLE, kind="dialog")
        panel = w.linear((90, top, W - 90, bottom), rid=SAMPLE + ":id/parentPanel")
        root.add(panel)
        panel.add(
            w.text((150, top + 50, W - 150, top + 140), "Confirm", "android:id/alertTitle", size=56, bold=True),
            w.text((150, top + 170, W - 150, top + 260), "Do you want to continue?", "android:id/message"),
            w.button((W - 560, bottom - 150, W - 340, bottom - 40), "Cancel", "android:id/button2",
                     lambda: self._close(dev, act, "Cancel"), kind="textbutton"),
            w.button((W - 320, bottom - 150, W - 140, bottom - 40), "OK", "android:id/button1",
                     lambda: self._close(dev, act, "OK"), kind="textbutton"),
        )
        return root

    def _close(self, dev, act, which):
        act.overlay = None
        data(dev)["status"] = "Dialog: %s" % which
        applog(dev, "Dialog closed with %s" % which)


class ItemsScreen(Screen):
    name = "items"
    package = SAMPLE
    activity = SAMPLE + ".ui.ItemListActivity"
    top = w.STATUS_BAR + w.TOOLBAR

    def on_start(self, dev, act):
        act.state["offset"] = 0
        http(dev, "GET", API + "/items?page=1", body=4096)

    def build(self, dev, act, W, H):
        d = data(dev)
        root, app = w.window(SAMPLE, W, H, "Items", dark=d["dark_mode"])
        bar = app.children[0]
        bar.add(w.text((W - 360, w.STATUS_BAR, W - 48, w.STATUS_BAR + w.TOOLBAR), "Cart: %d" % len(d["cart"]),
                       SAMPLE + ":id/cart_count", color="#FFFFFF"))
        lst = Node(cls="androidx.recyclerview.widget.RecyclerView", bounds=(0, self.top, W, H),
                   rid=SAMPLE + ":id/item_list", kind="list", scrollable=True, focusable=True)
        app.add(lst)
        off = act.state.get("offset", 0)
        for i in range(1, ITEM_COUNT + 1):
            y = self.top + (i - 1) * ROW - off
            if y + ROW <= self.top or y >= H:
                continue
            added = i in d["cart"]
            row = w.linear((0, y, W, y + ROW), rid=SAMPLE + ":id/item_row", kind="row",
                           style={"alt": i % 2 == 0})
            row.add(
                w.text((60, y + 20, 640, y + 90), "Item %d" % i, SAMPLE + ":id/item_title", bold=True),
                w.text((60, y + 90, 640, y + 145), "$%d.99" % (i + 4), SAMPLE + ":id/item_price", size=36,
                       color="#616161"),
                w.button((W - 320, y + 30, W - 60, y + 130), "Added" if added else "Add",
                         SAMPLE + ":id/add_button", lambda i=i: self._toggle(dev, i),
                         kind="button_alt" if added else "button"),
            )
            lst.add(row)
        return root

    def _toggle(self, dev, i):
        cart = data(dev)["cart"]
        if i in cart:
            cart.discard(i)
            http(dev, "DELETE", API + "/cart/%d" % i, code=204, reason="No Content")
        else:
            cart.add(i)
            http(dev, "POST", API + "/cart", code=201, reason="Created", body=64)

    def max_offset(self, dev):
        W, H = dev.display_size()
        return max(0, ITEM_COUNT * ROW - (H - self.top))

    def on_swipe(self, dev, act, x1, y1, x2, y2, duration):
        W, H = dev.display_size()
        if not (self.top <= y1 < H):
            return False
        delta = y1 - y2
        if duration < 150:
            delta *= 2  # a fling travels further
        act.state["offset"] = min(self.max_offset(dev), max(0, act.state.get("offset", 0) + delta))
        return True


class SettingsScreen(Screen):
    name = "settings"
    package = SAMPLE
    activity = SAMPLE + ".ui.SettingsActivity"

    def fields_order(self, act):
        return ["notes"]

    def on_start(self, dev, act):
        act.fields["notes"] = data(dev).get("notes", "")

    def build(self, dev, act, W, H):
        d = data(dev)
        data(dev)["notes"] = act.fields.get("notes", "")
        root, app = w.window(SAMPLE, W, H, "Settings", dark=d["dark_mode"])
        P = SAMPLE + ":id/"
        app.add(
            w.checkbox((60, 300, W - 60, 420), "Enable notifications", P + "notifications_checkbox",
                       d["notifications"], lambda: self._flip(dev, "notifications")),
            w.switch((60, 440, W - 60, 560), "Dark mode", P + "dark_mode_switch", d["dark_mode"],
                     lambda: self._flip(dev, "dark_mode")),
            w.text((60, 600, 400, 720), "Language", P + "language_label"),
            w.spinner((440, 600, W - 60, 720), d["language"], P + "language_spinner",
                      lambda: setattr(act, "overlay", "language_picker")),
            w.text((60, 760, W - 60, 840), "Text size", P + "text_size_label"),
        )
        grp = Node(cls="android.widget.RadioGroup", bounds=(60, 850, W - 60, 970), rid=P + "text_size_group")
        xs = [60, 60 + (W - 120) // 3, 60 + 2 * (W - 120) // 3, W - 60]
        for k, size in enumerate(("Small", "Medium", "Large")):
            grp.add(w.radio((xs[k], 850, xs[k + 1], 970), size, P + "size_" + size.lower(),
                            d["text_size"] == size, lambda s=size: self._size(dev, s)))
        app.add(
            grp,
            w.text((60, 1010, W - 60, 1080), "Notes", P + "notes_label"),
            w.edit((60, 1090, W - 60, 1290), act, "notes", "Add a note", P + "notes_et", multiline=True),
            w.button((60, 1340, W - 60, 1480), "Delete account", P + "delete_button", enabled=False),
            w.button((60, 1520, W - 60, 1660), "Crash app", P + "crash_button", lambda: dev.crash(SAMPLE)),
        )
        return root

    def _flip(self, dev, key):
        d = data(dev)
        d[key] = not d[key]
        http(dev, "PUT", API + "/settings", code=204, reason="No Content")

    def _size(self, dev, size):
        data(dev)["text_size"] = size

    def on_enter(self, dev, act, key):
        dev.insert_text(act, "\n")
        return True

    def overlay(self, dev, act, W, H):
        if act.overlay != "language_picker":
            return None
        d = data(dev)
        top = 720
        bottom = top + 140 * len(LANGUAGES)
        root = w.frame((440, top, W - 60, bottom), package=SAMPLE, kind="popup")
        lst = Node(cls="android.widget.ListView", bounds=(440, top, W - 60, bottom), kind="popup")
        root.add(lst)
        for k, lang in enumerate(LANGUAGES):
            y = top + 140 * k
            lst.add(Node(cls="android.widget.CheckedTextView", bounds=(440, y, W - 60, y + 140), text=lang,
                         rid="android:id/text1", kind="option", checkable=True, checked=d["language"] == lang,
                         clickable=True, focusable=True, on_tap=lambda lang=lang: self._pick(dev, act, lang)))
        return root

    def _pick(self, dev, act, lang):
        data(dev)["language"] = lang
        act.overlay = None
        applog(dev, "Language set to %s" % lang)


class SignatureScreen(Screen):
    name = "signature"
    package = SAMPLE
    activity = SAMPLE + ".ui.SignatureActivity"

    def pad_rect(self, W):
        return (60, 500, W - 60, 1300)

    def build(self, dev, act, W, H):
        d = data(dev)
        strokes = act.state.setdefault("strokes", [])
        root, app = w.window(SAMPLE, W, H, "Signature", dark=d["dark_mode"])
        P = SAMPLE + ":id/"
        app.add(
            w.text((60, 300, W - 60, 380), "Sign below", P + "sign_label"),
            w.text((60, 400, W - 60, 470), "Strokes: %d" % len(strokes), P + "stroke_count", size=36),
            Node(cls="android.view.View", bounds=self.pad_rect(W), rid=P + "signature_pad",
                 desc="Signature pad", kind="pad", style={"strokes": list(strokes)}),
            w.button((60, 1400, W // 2 - 20, 1540), "Clear", P + "clear_button",
                     lambda: act.state.__setitem__("strokes", [])),
            w.button((W // 2 + 20, 1400, W - 60, 1540), "Save", P + "save_button", lambda: self._save(dev, act)),
        )
        if act.state.get("error"):
            app.add(w.text((60, 1580, W - 60, 1660), act.state["error"], P + "error_text", color="#D32F2F"))
        return root

    def on_swipe(self, dev, act, x1, y1, x2, y2, duration):
        W, H = dev.display_size()
        r = self.pad_rect(W)
        if r[0] <= x1 < r[2] and r[1] <= y1 < r[3]:
            act.state.setdefault("strokes", []).append((x1, y1, x2, y2))
            act.state.pop("error", None)
            return True
        return False

    def _save(self, dev, act):
        if not act.state.get("strokes"):
            act.state["error"] = "Please sign first"
            return
        dev.write_file("/sdcard/Pictures/signature.png", dev.render_signature(act.state["strokes"]))
        http(dev, "POST", API + "/signature", code=201, reason="Created")
        data(dev)["status"] = "Signature saved"
        dev.finish(act)


class CameraScreen(Screen):
    name = "camera"
    package = SAMPLE
    activity = SAMPLE + ".ui.CameraActivity"

    def build(self, dev, act, W, H):
        P = SAMPLE + ":id/"
        facing = act.state.get("facing", "back")
        review = act.state.get("review", False)
        root, app = w.window(SAMPLE, W, H, "Camera", dark=True)
        preview = w.frame((0, 252, W, 1900), rid=P + "camera_preview", kind="preview" if review else "camera",
                          desc="Captured photo" if review else "Camera preview")
        preview.add(w.text((60, 300, W - 60, 380), "Photo preview" if review else
                           ("Back camera" if facing == "back" else "Front camera"), P + "camera_label",
                           color="#FFFFFF"))
        app.add(preview)
        if review:
            app.add(w.button((60, 2000, W // 2 - 20, 2140), "Retake", P + "retake_button",
                             lambda: act.state.__setitem__("review", False)),
                    w.button((W // 2 + 20, 2000, W - 60, 2140), "OK", P + "done_button",
                             lambda: self._done(dev, act)))
        else:
            app.add(w.image_button((W // 2 - 100, 2000, W // 2 + 100, 2200), "Take picture", P + "shutter_button",
                                   lambda: self._shoot(dev, act), kind="shutter"),
                    w.image_button((W - 260, 2040, W - 140, 2160), "Switch camera", P + "switch_button",
                                   lambda: self._switch(act), kind="switchcam"))
        return root

    def _shoot(self, dev, act):
        act.state["review"] = True
        applog(dev, "Photo taken with %s camera" % act.state.get("facing", "back"), prio="I", tag="CameraX")

    def _switch(self, act):
        act.state["facing"] = "front" if act.state.get("facing", "back") == "back" else "back"

    def _done(self, dev, act):
        d = data(dev)
        d["photos"] += 1
        dev.write_file("/sdcard/DCIM/Camera/IMG_%04d.jpg" % d["photos"], dev.render_photo())
        http(dev, "POST", API + "/photos", code=201, reason="Created", body=32)
        d["status"] = "Photo saved"
        dev.finish(act)


# ---------------------------------------------------------------- launcher

class LauncherScreen(Screen):
    name = "launcher"
    package = LAUNCHER
    activity = LAUNCHER + ".uioverrides.QuickstepLauncher"

    def build(self, dev, act, W, H):
        root = w.frame((0, 0, W, H), package=LAUNCHER, kind="wallpaper")
        ws = w.frame((0, w.STATUS_BAR, W, H), rid=LAUNCHER + ":id/workspace")
        root.add(ws)
        apps = sorted((p for p in dev.packages.values() if p.launchable), key=lambda p: p.label.lower())
        cols = 4
        cw = W // cols
        for k, p in enumerate(apps):
            r, c = divmod(k, cols)
            x, y = c * cw, 400 + r * 300
            ws.add(Node(cls="android.widget.TextView", bounds=(x + 10, y, x + cw - 10, y + 260), text=p.label,
                        desc=p.label, kind="icon", clickable=True, focusable=True, long_clickable=True,
                        style={"package": p.name},
                        on_tap=lambda name=p.name: dev.launch(name)))
        return root


# ---------------------------------------------------------------- browser

class BrowserScreen(Screen):
    name = "browser"
    package = CHROME
    activity = "com.google.android.apps.chrome.Main"

    def fields_order(self, act):
        return ["url_bar", "search"]

    def on_start(self, dev, act):
        act.state.setdefault("history", [])

    def url(self, act):
        h = act.state.get("history") or []
        return h[-1] if h else None

    def open(self, dev, act, url):
        act.state.setdefault("history", []).append(url)
        act.fields["search"] = parse_qs(urlsplit(url).query).get("q", [""])[0]
        act.fields["url_bar"] = ""
        act.focus = None
        dev.keyboard_shown = False
        pid = dev.pid_of(CHROME)
        dev.logcat.log("main", "I", "chromium", '[INFO:CONSOLE(1)] "Page loaded: %s", source: %s (1)' % (url, url),
                       pid=pid)

    def build(self, dev, act, W, H):
        url = self.url(act)
        parts = urlsplit(url) if url else None
        root = w.frame((0, 0, W, H), package=CHROME, kind="window")
        content = w.frame((0, w.STATUS_BAR, W, H), rid="android:id/content")
        root.add(content)
        bar = w.group((0, w.STATUS_BAR, W, 252), rid=CHROME + ":id/toolbar", kind="browser_bar")
        content.add(bar)
        if act.focus == "url_bar":
            bar_edit = w.edit((30, 100, W - 240, 236), act, "url_bar", "Search or type web address",
                              CHROME + ":id/url_bar")
        else:
            shown = ((parts.netloc + (parts.path if parts.path not in ("", "/") else "")) if parts else "")
            bar_edit = Node(cls="android.widget.EditText", bounds=(30, 100, W - 240, 236),
                            text=shown or "Search or type web address", rid=CHROME + ":id/url_bar", kind="urlbar",
                            clickable=True, focusable=True, long_clickable=True, field_key="url_bar",
                            hint=not shown)
        bar.add(bar_edit,
                w.image_button((W - 220, 110, W - 120, 226), "Switch or close tabs", CHROME + ":id/tab_switcher_button",
                               kind="tabs"),
                w.image_button((W - 110, 110, W - 20, 226), "More options", CHROME + ":id/menu_button",
                               kind="menu"))
        page = Node(cls="android.webkit.WebView", bounds=(0, 252, W, H), kind="page",
                    desc=(parts.netloc if parts else "New tab"), focusable=True, scrollable=False)
        content.add(page)
        if not parts:
            page.add(w.text((60, 500, W - 60, 620), "New tab", size=64, bold=True),
                     w.edit((60, 700, W - 60, 840), act, "search", "Search or type web address",
                            CHROME + ":id/search_box_text"))
            return root
        q = parse_qs(parts.query).get("q", [""])[0]
        page.add(w.text((60, 300, W - 60, 400), parts.netloc, size=60, bold=True, color="#1A0DAB"),
                 w.text((60, 410, W - 60, 480), parts.path or "/", size=40, color="#5F6368"),
                 w.edit((60, 520, W - 300, 660), act, "search", "Search"),
                 w.button((W - 280, 520, W - 60, 660), "Search", on_tap=lambda: self.search(dev, act)))
        if parts.path.rstrip("/") == "/search" and q:
            page.add(w.text((60, 700, W - 60, 780), 'Results for "%s"' % q, size=44, bold=True))
            slug = "".join(ch for ch in q.lower() if ch.isalnum()) or "search"
            results = [("%s \u00b7 GitHub" % q, "github.com \u203a %s" % slug, "https://github.com/%s" % slug),
                       ("%s - Wikipedia" % q, "en.wikipedia.org \u203a wiki \u203a %s" % q.replace(" ", "_"),
                        "https://en.wikipedia.org/wiki/%s" % quote_plus(q.replace(" ", "_"))),
                       ("%s - Official site" % q, "www.%s.com" % slug, "https://www.%s.com/" % slug)]
            if dev.faults is not None and dev.faults.no_github_result:
                results = results[1:]
            y = 820
            for title, shown, link in results:
                item = Node(cls="android.view.View", bounds=(60, y, W - 60, y + 180), clickable=True,
                            focusable=True, kind="result", on_tap=lambda link=link: self.open(dev, act, link))
                item.add(w.text((60, y + 10, W - 60, y + 90), title, size=48, color="#1A0DAB"),
                         w.text((60, y + 100, W - 60, y + 160), shown, size=36, color="#188038"))
                page.add(item)
                y += 210
        return root

    def on_focus(self, dev, act, key):
        if key == "url_bar":
            act.fields["url_bar"] = self.url(act) or ""
            act.cursor["url_bar"] = len(act.fields["url_bar"])
            act.select_all = bool(act.fields["url_bar"])

    def search(self, dev, act, text=None):
        q = (act.fields.get("search", "") if text is None else text).strip()
        if not q:
            return
        url = self.url(act)
        host = urlsplit(url).netloc if url else SEARCH_HOST
        scheme = urlsplit(url).scheme if url else "https"
        self.open(dev, act, "%s://%s/search?q=%s" % (scheme or "https", host, quote_plus(q)))

    def on_enter(self, dev, act, key):
        text = act.fields.get(key, "").strip()
        if key == "url_bar" or (key == "search" and not self.url(act)):
            if not text:
                return True
            if "://" in text:
                self.open(dev, act, text)
            elif "." in text and " " not in text:
                self.open(dev, act, "https://" + text)
            else:
                self.open(dev, act, "https://%s/search?q=%s" % (SEARCH_HOST, quote_plus(text)))
        else:
            self.search(dev, act)
        return True

    def on_back(self, dev, act):
        h = act.state.get("history") or []
        if len(h) > 1:
            h.pop()
            act.fields["search"] = parse_qs(urlsplit(h[-1]).query).get("q", [""])[0]
            act.focus = None
            return True
        return False


# ---------------------------------------------------------------- any other app

class PlainAppScreen(Screen):
    """Main activity of an installed app without its own model."""
    name = "app"

    def __init__(self, package, label, activity=None):
        self.package = package
        self.label = label
        self.activity = activity or package + ".MainActivity"

    def build(self, dev, act, W, H):
        root, app = w.window(self.package, W, H, self.label)
        app.add(w.text((60, 320, W - 60, 420), "Hello from %s" % self.label, size=52, bold=True),
                w.text((60, 440, W - 60, 510), self.package, size=36, color="#616161"))
        return root


SCREENS: dict[str, Screen] = {s.name: s for s in (
    LoginScreen(), HomeScreen(), ItemsScreen(), SettingsScreen(), SignatureScreen(), CameraScreen(),
    LauncherScreen(), BrowserScreen())}

OVERLAY_SCREENS = {"dialog": "home", "language_picker": "settings"}

