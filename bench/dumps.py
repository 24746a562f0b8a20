"""Realistic UI dumps for the benchmarks: a shop app's list screen as uiautomator writes it, with the
attributes of a real dump, cards nested at varying depth, and texts in many scripts and cases."""

import random
from xml.sax.saxutils import quoteattr

WORDS = ["Größe", "Straße", "Übersicht", "Café", "Ärger", "Привет", "Корзина", "Заказ", "東京", "注文", "価格",
         "Ελλάδα", "Ωμέγα", "Çalışma", "İstanbul", "Zürich", "naïve", "Crème", "Ñandú", "Łódź", "Koszyk",
         "Basket", "Order", "Price", "Details", "Settings", "Profile", "Search", "Home", "Cart", "🙂", "✓"]
PACKAGE = "com.example.shop"
WIDTH = 1080


class DumpWriter:
    """Writes nodes in document order and counts them."""

    def __init__(self):
        self.parts = []
        self.count = 0
        self.top = 0

    def open(self, cls, bounds, text="", rid="", desc="", clickable=False, checkable=False, index=0, empty=False):
        self.count += 1
        click = "true" if clickable else "false"
        fields = [("index", str(index)), ("text", text), ("resource-id", f"{PACKAGE}:id/{rid}" if rid else ""),
                  ("class", cls), ("package", PACKAGE), ("content-desc", desc),
                  ("checkable", "true" if checkable else "false"), ("checked", "false"), ("clickable", click),
                  ("enabled", "true"), ("focusable", click), ("focused", "false"), ("scrollable", "false"),
                  ("long-clickable", "false"), ("password", "false"), ("selected", "false"),
                  ("bounds", "[{},{}][{},{}]".format(*bounds))]
        attributes = " ".join(f"{name}={quoteattr(value)}" for name, value in fields)
        self.parts.append(f"<node {attributes}{' />' if empty else '>'}")

    def close(self):
        self.parts.append("</node>")


def card(writer, rng, i):
    """One list entry: 10 nodes under 0 to 8 plain wrappers."""
    top = writer.top
    writer.top += 240
    box = (0, top, WIDTH, top + 240)
    wrappers = rng.randint(0, 8)
    for _ in range(wrappers):
        writer.open("android.view.ViewGroup", box)
    title = f"{rng.choice(WORDS)} {rng.choice(WORDS).upper()} {i}"
    subtitle = f"{rng.choice(WORDS)} – {i * 7 % 1000} {rng.choice(WORDS).lower()}"
    writer.open("android.widget.FrameLayout", box, rid=f"card_{i}", clickable=True)
    writer.open("android.widget.LinearLayout", box)
    writer.open("android.widget.ImageView", (0, top, 240, top + 240), rid=f"thumb_{i}",
                desc=f"{rng.choice(WORDS)} {i}", empty=True)
    writer.open("android.widget.LinearLayout", (240, top, 960, top + 240), index=1)
    writer.open("android.widget.TextView", (240, top, 960, top + 80), text=title, rid=f"title_{i}", empty=True)
    writer.open("android.widget.TextView", (240, top + 80, 960, top + 160), text=subtitle, rid=f"subtitle_{i}",
                index=1, empty=True)
    writer.open("android.widget.LinearLayout", (240, top + 160, 960, top + 240), index=2)
    writer.open("android.widget.TextView", (240, top + 160, 800, top + 240), text=f"{i % 97},{i % 100:02d} €",
                rid=f"price_{i}", empty=True)
    writer.open("android.widget.CheckBox", (800, top + 160, 960, top + 240), rid=f"select_{i}", clickable=True,
                checkable=True, index=1, empty=True)
    writer.close()
    writer.close()
    writer.open("android.widget.ImageButton", (960, top, WIDTH, top + 240), rid=f"more_{i}", desc="Mehr Optionen",
                clickable=True, index=2, empty=True)
    writer.close()
    writer.close()
    for _ in range(wrappers):
        writer.close()
    return title


def shop_dump(nodes, seed=1):
    """A dump of about `nodes` elements and the targets of its benchmark lookups, which all lie near its end:
    {"text": a card's title, "id": a price's resource id, "xpath": the switch in the footer}."""
    rng = random.Random(seed)
    writer = DumpWriter()
    screen = (0, 0, WIDTH, 2400)
    # The window's frames, 12 levels deep, then the list.
    frames = ["android.widget.FrameLayout", "android.widget.LinearLayout", "android.widget.FrameLayout",
              "android.widget.FrameLayout", "androidx.drawerlayout.widget.DrawerLayout",
              "androidx.coordinatorlayout.widget.CoordinatorLayout", "android.widget.FrameLayout",
              "android.view.ViewGroup", "android.widget.FrameLayout", "android.view.ViewGroup",
              "android.widget.LinearLayout", "androidx.recyclerview.widget.RecyclerView"]
    for depth, cls in enumerate(frames):
        writer.open(cls, screen, rid="list" if cls.endswith("RecyclerView") else "")
    i = 0
    titles = []
    while writer.count < nodes - 2:
        titles.append(card(writer, rng, i))
        i += 1
    for _ in frames:
        writer.close()
    writer.open("android.widget.Switch", (900, 2300, 1060, 2380), text="Dunkel", rid="dark_mode", clickable=True,
                checkable=True, empty=True)
    body = "".join(writer.parts)
    xml = (f"<?xml version='1.0' encoding='UTF-8' standalone='yes' ?><hierarchy rotation=\"0\">{body}"
           "</hierarchy>")
    targets = {"text": titles[-2].swapcase(), "id": f"{PACKAGE}:id/price_{i - 3}",
               "xpath": f"xpath=//android.widget.Switch[@resource-id='{PACKAGE}:id/dark_mode']"}
    return xml, targets
