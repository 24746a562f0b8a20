"""Screenshots of the simulated phone, drawn with Pillow from the same view
trees that the UI dump reports. Each widget kind has its own colours so
that image search and colour reads give meaningful results."""

from __future__ import annotations

import hashlib
import io
from functools import lru_cache

from PIL import Image, ImageDraw, ImageFont

from .ui import Node, intersect, is_empty
from .widgets import STATUS_BAR

LIGHT = {"bg": "#FAFAFA", "text": "#212121"}
DARK = {"bg": "#121212", "text": "#EEEEEE"}

COLORS = {
    "toolbar": "#3F51B5", "button": "#1A73E8", "button_alt": "#34A853", "button_disabled": "#BDBDBD",
    "button_disabled_text": "#757575", "textbutton": "#6200EE", "edit_fill": "#FFFFFF", "edit_border": "#9E9E9E",
    "edit_focus": "#1A73E8", "hint": "#9E9E9E", "checkbox": "#009688", "checkbox_border": "#616161",
    "switch_off": "#BDBDBD", "switch_on": "#80CBC4", "thumb_on": "#009688", "thumb_off": "#F5F5F5",
    "radio": "#E91E63", "spinner_fill": "#FFF3E0", "spinner_border": "#FB8C00", "progress": "#FF9800",
    "row": "#FFFFFF", "row_alt": "#F1F3F4", "divider": "#E0E0E0", "pad": "#FFFDE7", "pad_border": "#F9A825",
    "stroke": "#0D47A1", "camera": "#263238", "camera_grid": "#37474F", "preview": "#8D6E63",
    "shutter": "#E53935", "dialog": "#FFFFFF", "option_checked": "#E8F0FE", "browser_bar": "#F1F3F4",
    "page": "#FFFFFF", "status_bar": "#1B1B1B", "logo": "#3F51B5", "imagebutton": "#607D8B",
}


FONT_FILES = {False: "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
              True: "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"}


@lru_cache(maxsize=64)
def font(size: int, bold: bool = False):
    """(font, whether bold must be drawn with a stroke)."""
    try:
        return ImageFont.truetype(FONT_FILES[bold], size), False
    except OSError:  # no system font: Pillow's own (ASCII only)
        return ImageFont.load_default(size=size), bold


def _fit(draw, txt, fnt, width):
    if draw.textlength(txt, font=fnt) <= width:
        return txt
    while txt and draw.textlength(txt + "\u2026", font=fnt) > width:
        txt = txt[:-1]
    return txt + "\u2026"


def _text(draw, box, txt, color, size=44, bold=False, align="left", pad=0, multiline=False):
    if not txt:
        return
    x1, y1, x2, y2 = box
    fnt, stroke = font(size, bold)
    width = max(1, x2 - x1 - 2 * pad)
    lines = txt.split("\n") if multiline else [txt.replace("\n", " ")]
    line_h = int(size * 1.25)
    total = line_h * len(lines)
    y = y1 + max(0, (y2 - y1 - total) // 2) if not multiline else y1 + 20
    for line in lines:
        line = _fit(draw, line, fnt, width)
        tw = draw.textlength(line, font=fnt)
        x = x1 + pad if align == "left" else x1 + (x2 - x1 - tw) / 2
        draw.text((x, y + (line_h - size) // 2), line, fill=color, font=fnt,
                  stroke_width=1 if stroke else 0, stroke_fill=color)
        y += line_h


def _package_color(pkg: str):
    h = hashlib.sha1(pkg.encode()).digest()
    return (60 + h[0] % 160, 60 + h[1] % 160, 60 + h[2] % 160, 255)


def _paint(draw: ImageDraw.ImageDraw, n: Node, box, theme) -> None:
    x1, y1, x2, y2 = box
    w, h = x2 - x1, y2 - y1
    k = n.kind
    st = n.style
    if k == "window":
        draw.rectangle(box, fill=theme["bg"])
    elif k == "wallpaper":
        for y in range(y1, y2, 8):
            t = (y - y1) / max(1, h)
            draw.rectangle((x1, y, x2, y + 8), fill=(int(40 + 52 * t), int(53 + 54 * t), int(147 + 45 * t), 255))
    elif k == "toolbar":
        draw.rectangle(box, fill=COLORS["toolbar"])
    elif k == "browser_bar":
        draw.rectangle(box, fill=COLORS["browser_bar"])
    elif k == "page":
        draw.rectangle(box, fill=COLORS["page"])
    elif k == "text":
        _text(draw, box, n.text, st.get("color", theme["text"]), st.get("size", 44), st.get("bold", False))
    elif k in ("button", "button_alt"):
        if not n.enabled:
            draw.rounded_rectangle(box, 18, fill=COLORS["button_disabled"])
            _text(draw, box, n.text, COLORS["button_disabled_text"], 46, True, "center", 10)
        else:
            draw.rounded_rectangle(box, 18, fill=COLORS[k])
            _text(draw, box, n.text, "#FFFFFF", 46, True, "center", 10)
    elif k == "textbutton":
        _text(draw, box, n.text.upper(), COLORS["textbutton"], 44, True, "center")
    elif k in ("edit", "urlbar"):
        focused = n.focused
        if k == "urlbar":
            draw.rounded_rectangle(box, h // 2, fill="#FFFFFF")
        else:
            draw.rectangle(box, fill=COLORS["edit_fill"],
                           outline=COLORS["edit_focus"] if focused else COLORS["edit_border"],
                           width=6 if focused else 3)
        color = COLORS["hint"] if n.hint else "#212121"
        _text(draw, box, n.text, color, st.get("size", 44), False, "left", 30, st.get("multiline", False))
        if focused and not n.hint:
            fnt = font(st.get("size", 44))[0]
            tw = min(draw.textlength(n.text.split("\n")[-1], font=fnt), w - 40)
            draw.line((x1 + 32 + tw, y1 + 25, x1 + 32 + tw, y2 - 25), fill=COLORS["edit_focus"], width=4)
    elif k == "checkbox":
        s = 56
        bx = (x1 + 10, y1 + (h - s) // 2, x1 + 10 + s, y1 + (h + s) // 2)
        if n.checked:
            draw.rounded_rectangle(bx, 8, fill=COLORS["checkbox"])
            draw.line((bx[0] + 12, bx[1] + 30, bx[0] + 24, bx[1] + 42, bx[0] + 44, bx[1] + 14), fill="#FFFFFF",
                      width=7)
        else:
            draw.rounded_rectangle(bx, 8, outline=COLORS["checkbox_border"], width=5)
        _text(draw, (x1 + s + 40, y1, x2, y2), n.text, theme["text"], 44)
    elif k == "switch":
        _text(draw, (x1 + 10, y1, x2 - 160, y2), n.text, theme["text"], 44)
        cy = y1 + h // 2
        draw.rounded_rectangle((x2 - 150, cy - 22, x2 - 20, cy + 22), 22,
                               fill=COLORS["switch_on"] if n.checked else COLORS["switch_off"])
        cx = x2 - 52 if n.checked else x2 - 118
        draw.ellipse((cx - 34, cy - 34, cx + 34, cy + 34),
                     fill=COLORS["thumb_on"] if n.checked else COLORS["thumb_off"], outline="#9E9E9E", width=2)
    elif k == "radio":
        cy = y1 + h // 2
        draw.ellipse((x1 + 10, cy - 26, x1 + 62, cy + 26), outline=COLORS["radio"] if n.checked else "#616161",
                     width=5)
        if n.checked:
            draw.ellipse((x1 + 22, cy - 14, x1 + 50, cy + 14), fill=COLORS["radio"])
        _text(draw, (x1 + 80, y1, x2, y2), n.text, theme["text"], 42)
    elif k == "spinner":
        draw.rectangle(box, fill=COLORS["spinner_fill"], outline=COLORS["spinner_border"], width=3)
        cy = y1 + h // 2
        draw.polygon([(x2 - 70, cy - 12), (x2 - 30, cy - 12), (x2 - 50, cy + 14)], fill=COLORS["spinner_border"])
    elif k == "progress":
        draw.arc((x1 + 10, y1 + 10, x2 - 10, y2 - 10), 20, 300, fill=COLORS["progress"], width=16)
    elif k == "list":
        draw.rectangle(box, fill=theme["bg"])
    elif k == "row":
        draw.rectangle(box, fill=COLORS["row_alt"] if st.get("alt") else COLORS["row"])
        draw.line((x1, y2 - 1, x2, y2 - 1), fill=COLORS["divider"], width=2)
    elif k == "logo":
        draw.ellipse(box, fill=COLORS["logo"])
        _text(draw, box, "O", "#FFFFFF", 160, True, "center")
    elif k == "pad":
        draw.rectangle(box, fill=COLORS["pad"], outline=COLORS["pad_border"], width=4)
        for sx1, sy1, sx2, sy2 in st.get("strokes", []):
            ox, oy = box[0] - n.bounds[0], box[1] - n.bounds[1]
            draw.line((sx1 + ox, sy1 + oy, sx2 + ox, sy2 + oy), fill=COLORS["stroke"], width=8)
    elif k == "camera":
        draw.rectangle(box, fill=COLORS["camera"])
        for i in (1, 2):
            draw.line((x1 + w * i // 3, y1, x1 + w * i // 3, y2), fill=COLORS["camera_grid"], width=3)
            draw.line((x1, y1 + h * i // 3, x2, y1 + h * i // 3), fill=COLORS["camera_grid"], width=3)
    elif k == "preview":
        draw.rectangle(box, fill=COLORS["preview"])
        draw.ellipse((x1 + w // 2 - 150, y1 + h // 2 - 150, x1 + w // 2 + 150, y1 + h // 2 + 150), fill="#FFD54F")
    elif k == "shutter":
        draw.ellipse(box, fill="#FFFFFF")
        draw.ellipse((x1 + 20, y1 + 20, x2 - 20, y2 - 20), fill=COLORS["shutter"])
    elif k == "switchcam":
        draw.ellipse(box, fill="#ECEFF1")
        draw.arc((x1 + 25, y1 + 25, x2 - 25, y2 - 25), 200, 340, fill="#263238", width=8)
        draw.arc((x1 + 25, y1 + 25, x2 - 25, y2 - 25), 20, 160, fill="#263238", width=8)
    elif k == "dialog":
        draw.rounded_rectangle(box, 24, fill=COLORS["dialog"])
    elif k == "popup":
        draw.rectangle(box, fill=COLORS["dialog"], outline="#BDBDBD", width=2)
    elif k == "option":
        if n.checked:
            draw.rectangle(box, fill=COLORS["option_checked"])
        _text(draw, box, n.text, "#1A73E8" if n.checked else "#212121", 44, n.checked, "left", 30)
    elif k == "icon":
        s = min(w, h) * 6 // 10
        cx = x1 + w // 2
        draw.ellipse((cx - s // 2, y1 + 10, cx + s // 2, y1 + 10 + s), fill=_package_color(st.get("package", "")))
        _text(draw, (cx - s // 2, y1 + 10, cx + s // 2, y1 + 10 + s), (n.text or "?")[0].upper(), "#FFFFFF",
              s // 2, True, "center")
        _text(draw, (x1, y1 + 20 + s, x2, y2), n.text, "#FFFFFF", 34, False, "center")
    elif k == "tabs":
        draw.rounded_rectangle((x1 + 25, y1 + 30, x2 - 25, y2 - 30), 8, outline="#5F6368", width=5)
        _text(draw, (x1 + 25, y1 + 30, x2 - 25, y2 - 30), "1", "#5F6368", 32, True, "center")
    elif k == "menu":
        cx = x1 + w // 2
        for dy in (-24, 0, 24):
            cy = y1 + h // 2 + dy
            draw.ellipse((cx - 7, cy - 7, cx + 7, cy + 7), fill="#5F6368")
    elif k == "imagebutton":
        draw.ellipse(box, fill=COLORS["imagebutton"])


def _draw_tree(img: Image.Image, n: Node, clip, theme) -> None:
    vis = intersect(n.bounds, clip)
    if is_empty(vis):
        return
    if vis == n.bounds:
        _paint(ImageDraw.Draw(img), n, n.bounds, theme)
    else:
        x1, y1, x2, y2 = n.bounds
        layer = Image.new("RGBA", (x2 - x1, y2 - y1), (0, 0, 0, 0))
        _paint(ImageDraw.Draw(layer), n, (0, 0, x2 - x1, y2 - y1), theme)
        part = layer.crop((vis[0] - x1, vis[1] - y1, vis[2] - x1, vis[3] - y1))
        img.alpha_composite(part, (vis[0], vis[1]))
    for c in n.children:
        _draw_tree(img, c, vis, theme)


def _status_bar(img: Image.Image, dev, W: int) -> None:
    d = ImageDraw.Draw(img)
    d.rectangle((0, 0, W, STATUS_BAR), fill=COLORS["status_bar"])
    _text(d, (40, 0, 300, STATUS_BAR), "12:00", "#FFFFFF", 40, True)
    x = W - 60
    d.rectangle((x, 24, x + 30, 60), fill="#FFFFFF")  # battery
    x -= 70
    if dev.settings["global"].get("wifi_on") == "1":
        d.pieslice((x - 24, 16, x + 24, 64), 225, 315, fill="#FFFFFF")
        x -= 70
    if dev.settings["global"].get("bluetooth_on") == "1":
        _text(d, (x - 30, 0, x + 30, STATUS_BAR), "B", "#FFFFFF", 40, True, "center")


def render_image(dev) -> Image.Image:
    W, H = dev.display_size()
    main, over = dev.windows()
    theme = DARK if main.style.get("dark") else LIGHT
    img = Image.new("RGBA", (W, H), theme["bg"])
    _draw_tree(img, main, (0, 0, W, H), theme)
    _status_bar(img, dev, W)
    if over is not None:
        img.alpha_composite(Image.new("RGBA", (W, H), (0, 0, 0, 128)))
        _draw_tree(img, over, (0, 0, W, H), LIGHT)
    return img


def render_png(dev) -> bytes:
    buf = io.BytesIO()
    render_image(dev).save(buf, "PNG", compress_level=1)
    return buf.getvalue()


def signature_png(strokes) -> bytes:
    img = Image.new("RGBA", (960, 800), COLORS["pad"])
    d = ImageDraw.Draw(img)
    for x1, y1, x2, y2 in strokes:
        d.line((x1 - 60, y1 - 500, x2 - 60, y2 - 500), fill=COLORS["stroke"], width=8)
    buf = io.BytesIO()
    img.save(buf, "PNG")
    return buf.getvalue()


def photo_jpeg() -> bytes:
    img = Image.new("RGB", (640, 480), COLORS["preview"])
    ImageDraw.Draw(img).ellipse((220, 140, 420, 340), fill="#FFD54F")
    buf = io.BytesIO()
    img.save(buf, "JPEG", quality=80)
    return buf.getvalue()
