#!/usr/bin/python3
"""Draws the program's pictures: the tiled window background, the button faces, the recipe editor's
three button pictures and the padlock icon (ICO, PNGs and SVG).

Usage: make_assets.py [OUTPUT_DIR]     (default: the folder this script lives in)

The output is committed, so building the program never needs Python or Pillow. The same Pillow gives
the same bytes on every run: nothing random, no timestamps, no metadata.
"""

import io
import math
import os
import struct
import sys

from PIL import Image, ImageDraw

# Every anti-aliased drawing is made this many times larger and box-filtered down, which gives
# exact area coverage at the edges.
SUPERSAMPLE = 4


def lerp(a, b, t):
    return a + (b - a) * t


def grey(v):
    v = max(0, min(255, int(round(v))))
    return (v, v, v)


def coverage(size, draw_shape, factor=SUPERSAMPLE):
    """An 'L' image of `size` whose pixels hold how much of each pixel `draw_shape` covers.
    draw_shape(draw, s) draws in white, with s the scale from target pixels to the drawing's pixels."""
    w, h = size
    big = Image.new("L", (w * factor, h * factor), 0)
    draw_shape(ImageDraw.Draw(big), factor)
    return big.resize(size, Image.Resampling.BOX)


def rounded_rect(box, radius):
    """A draw_shape for `coverage`: a rounded rectangle given in target pixels (edges on pixel borders)."""
    x0, y0, x1, y1 = box

    def shape(draw, s):
        # Pillow's boxes include their last pixel, hence the -1 on the far edges.
        draw.rounded_rectangle((x0 * s, y0 * s, x1 * s - 1, y1 * s - 1), radius=radius * s, fill=255)

    return shape


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


def png_bytes(image):
    buf = io.BytesIO()
    image.save(buf, "PNG", optimize=False, compress_level=9)
    return buf.getvalue()


def gif_bytes(image, transparency=None):
    buf = io.BytesIO()
    params = {"optimize": False}
    if transparency is not None:
        params["transparency"] = transparency
    image.save(buf, "GIF", **params)
    return buf.getvalue()


def indexed_image(size, pixels, palette):
    """A 'P' image from palette indices, with the palette padded to the full 256 entries so every
    GIF carries a 256-colour table."""
    if len(palette) > 256:
        raise ValueError("more than 256 colours")
    image = Image.new("P", size)
    image.putdata(pixels)
    flat = [c for rgb in palette for c in rgb]
    flat += [0] * (768 - len(flat))
    image.putpalette(flat)
    return image


# ---------------------------------------------------------------------------------------------------------------
# Window background

BACKGROUND_SIZE = (1440, 30)
BACKGROUND_LEFT = 0x0A
BACKGROUND_RIGHT = 0x4A


def make_background():
    """One grey level per palette entry; each level spans ~22 columns, so the bands are a single step apart
    and melt into a smooth ramp. Rows are identical, so tiling downwards shows no seams."""
    w, h = BACKGROUND_SIZE
    levels = list(range(BACKGROUND_LEFT, BACKGROUND_RIGHT + 1))
    row = [int(round((len(levels) - 1) * x / (w - 1))) for x in range(w)]
    return gif_bytes(indexed_image(BACKGROUND_SIZE, row * h, [grey(v) for v in levels]))


# ---------------------------------------------------------------------------------------------------------------
# Button faces

# The faces sit on the dark window background; edge pixels are blended against this before the
# (binary) GIF transparency cuts away what lies outside the rounded outline.
FACE_MATTE = 0x22
FACE_BORDER = 0x1E
FACE_HIGHLIGHT = 0xA6
FACE_TOP = 0x72
FACE_BOTTOM = 0x40


def make_face(size):
    """A blank grey face: dark rim, a light line under the top rim, a shading from mid grey to dark grey.
    The button's light text is drawn over it, so it stays dark enough for that to read."""
    w, h = size
    radius = max(3, h // 6)
    outer = coverage(size, rounded_rect((0, 0, w, h), radius))
    inner = coverage(size, rounded_rect((1, 1, w - 1, h - 1), radius - 1))
    pixels = []
    palette = [grey(FACE_MATTE)]  # index 0: the transparent corners
    index_of = {}
    for y in range(h):
        if y <= 1:
            fill = FACE_HIGHLIGHT
        else:
            fill = lerp(FACE_TOP, FACE_BOTTOM, (y - 2) / max(1, h - 4))
        for x in range(w):
            a_out = outer.getpixel((x, y)) / 255
            a_in = inner.getpixel((x, y)) / 255
            if a_out < 0.5:
                pixels.append(0)
                continue
            face = lerp(FACE_BORDER, fill, a_in)
            v = int(round(lerp(FACE_MATTE, face, a_out)))
            if v not in index_of:
                index_of[v] = len(palette)
                palette.append(grey(v))
            pixels.append(index_of[v])
    return gif_bytes(indexed_image(size, pixels, palette), transparency=0)


# ---------------------------------------------------------------------------------------------------------------
# Recipe editor buttons (32 x 32 RGBA)

TOOL_SIZE = 32
SYMBOL = (0xF2, 0xF2, 0xF2, 255)
SYMBOL_SHADOW = (0, 0, 0, 110)


def vertical_gradient(size, stops):
    """An RGBA image whose rows go through `stops`, a list of (t, grey level) with t in 0..1."""
    w, h = size
    image = Image.new("RGBA", size)
    draw = ImageDraw.Draw(image)
    for y in range(h):
        t = y / max(1, h - 1)
        for (t0, v0), (t1, v1) in zip(stops, stops[1:]):
            if t0 <= t <= t1:
                v = lerp(v0, v1, (t - t0) / (t1 - t0) if t1 > t0 else 0)
                break
        draw.line((0, y, w - 1, y), fill=grey(v) + (255,))
    return image


def tool_square(s):
    """The grey rounded square shared by the three editor buttons, drawn at scale s."""
    n = TOOL_SIZE * s
    image = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    outer = Image.new("L", (n, n), 0)
    ImageDraw.Draw(outer).rounded_rectangle((1 * s, 1 * s, 31 * s - 1, 31 * s - 1), radius=6 * s, fill=255)
    image.paste(grey(0x22) + (255,), (0, 0), outer)
    inner = Image.new("L", (n, n), 0)
    ImageDraw.Draw(inner).rounded_rectangle((2 * s, 2 * s, 30 * s - 1, 30 * s - 1), radius=5 * s, fill=255)
    face = vertical_gradient((n, n), [(0.0, 0xB0), (0.09, 0xB0), (0.10, 0x80), (1.0, 0x48)])
    image.paste(face, (0, 0), inner)
    return image


def draw_symbol(points_fn, s, mirrored=False):
    """Lays the light symbol and its soft drop shadow over the square. points_fn(draw, s, colour, dx, dy)
    draws the symbol in `colour`, offset by (dx, dy) target pixels. A mirrored symbol is flipped as drawn
    pixels, so it is the exact mirror image (redrawing it mirrored would round its edges differently)."""
    image = tool_square(s)
    for colour, dy in ((SYMBOL_SHADOW, 1), (SYMBOL, 0)):
        layer = Image.new("RGBA", image.size, (0, 0, 0, 0))
        points_fn(ImageDraw.Draw(layer), s, colour, 0, dy)
        if mirrored:
            layer = layer.transpose(Image.Transpose.FLIP_LEFT_RIGHT)
        image.alpha_composite(layer)
    return image.resize((TOOL_SIZE, TOOL_SIZE), Image.Resampling.BOX)


def right_arrow(draw, s, colour, dx, dy):
    """A block arrow pointing right, centred on the square."""

    def pt(x, y):
        return ((x + dx) * s, (y + dy) * s)

    draw.polygon([pt(7.5, 13.0), pt(16.5, 13.0), pt(16.5, 19.0), pt(7.5, 19.0)], fill=colour)
    draw.polygon([pt(15.5, 7.5), pt(24.5, 16.0), pt(15.5, 24.5)], fill=colour)


def check_mark(draw, s, colour, dx, dy):
    pts = [((x + dx) * s, (y + dy) * s) for x, y in [(8.5, 16.5), (13.5, 21.5), (23.5, 10.5)]]
    width = 3.6 * s
    draw.line(pts, fill=colour, width=int(round(width)), joint="curve")
    r = width / 2
    for x, y in (pts[0], pts[-1]):
        draw.ellipse((x - r, y - r, x + r, y + r), fill=colour)


def make_tool(points_fn, mirrored=False):
    return png_bytes(draw_symbol(points_fn, SUPERSAMPLE, mirrored))


# ---------------------------------------------------------------------------------------------------------------
# Padlock icon

ICON_SIZES = (16, 24, 32, 48, 64)
ICON_DEPTHS = (8, 24, 32)
ICON_SUPERSAMPLE = 8

# Geometry on a 64-unit square, shared by the bitmaps and the SVG.
SHACKLE_CX = 32.0
SHACKLE_TOP = 6.0          # outer top of the shackle's arch
SHACKLE_R = 12.5           # radius of the shackle's centre line
SHACKLE_W = 7.0            # thickness of the shackle
SHACKLE_FOOT = 33.0        # the legs reach into the body down to here
BODY = (10.0, 28.0, 54.0, 60.0)
BODY_R = 5.0
KEYHOLE_C = (32.0, 41.0)
KEYHOLE_R = 4.0
KEYHOLE_SLOT = [(30.0, 43.0), (34.0, 43.0), (35.0, 52.0), (29.0, 52.0)]

SHACKLE_DARK = (0x4A, 0x4A, 0x4E)
SHACKLE_LIGHT = (0xC8, 0xC8, 0xCC)
SHACKLE_MID = (0x9A, 0x9A, 0x9E)
BODY_DARK = (0x5C, 0x08, 0x08)
BODY_TOP = (0xF0, 0x4A, 0x40)
BODY_BOTTOM = (0xA8, 0x10, 0x10)
BODY_SHINE = (0xFF, 0x9C, 0x90)
KEYHOLE = (0x30, 0x04, 0x04)


def shackle_centre_y(width=SHACKLE_W):
    return SHACKLE_TOP + width / 2 + SHACKLE_R


def padlock_rgba(size):
    """The padlock at `size` pixels, anti-aliased. At the small sizes the shackle gets thicker and its rim
    thinner, or it would fade into a faint hairline."""
    k = size * ICON_SUPERSAMPLE / 64.0          # units -> drawing pixels
    n = size * ICON_SUPERSAMPLE
    px = 64.0 / size                            # one target pixel, in units
    outline = max(1.0, size / 32.0) * px
    shackle_w = max(SHACKLE_W, 2.5 * px)
    shackle_rim = 0.6 * px if size <= 24 else outline
    image = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)

    def box(x0, y0, x1, y1):
        return (x0 * k, y0 * k, x1 * k - 1, y1 * k - 1)

    cy = shackle_centre_y(shackle_w)

    def stroke_u(width, colour):
        half = width / 2
        r = SHACKLE_R + half
        draw.arc(box(SHACKLE_CX - r, cy - r, SHACKLE_CX + r, cy + r), 180, 360, fill=colour,
                 width=int(round(width * k)))
        for cx in (SHACKLE_CX - SHACKLE_R, SHACKLE_CX + SHACKLE_R):
            draw.rectangle(box(cx - half, cy - 0.3, cx + half, SHACKLE_FOOT), fill=colour)

    stroke_u(shackle_w, SHACKLE_DARK)
    stroke_u(shackle_w - 2 * shackle_rim, SHACKLE_MID)
    # A lighter band along the inside of the arch reads as a rounded metal bar.
    shine_w = max(shackle_rim, (shackle_w - 2 * shackle_rim) * 0.4)
    r = SHACKLE_R - (shackle_w / 2 - shackle_rim) + shine_w
    draw.arc(box(SHACKLE_CX - r, cy - r, SHACKLE_CX + r, cy + r), 190, 350, fill=SHACKLE_LIGHT,
             width=int(round(shine_w * k)))

    body_mask = Image.new("L", (n, n), 0)
    ImageDraw.Draw(body_mask).rounded_rectangle(box(*BODY), radius=BODY_R * k, fill=255)
    image.paste(BODY_DARK + (255,), (0, 0), body_mask)
    x0, y0, x1, y1 = BODY
    inner = (x0 + outline, y0 + outline, x1 - outline, y1 - outline)
    inner_mask = Image.new("L", (n, n), 0)
    ImageDraw.Draw(inner_mask).rounded_rectangle(box(*inner), radius=max(0.5, BODY_R - outline) * k, fill=255)
    fill = Image.new("RGBA", (n, n))
    fdraw = ImageDraw.Draw(fill)
    top, bottom = inner[1] * k, inner[3] * k
    for y in range(n):
        t = min(1.0, max(0.0, (y - top) / max(1.0, bottom - top)))
        fdraw.line((0, y, n - 1, y), fill=tuple(int(round(lerp(a, b, t))) for a, b in zip(BODY_TOP, BODY_BOTTOM)))
    shine_h = max(outline, 2.5)
    fdraw.rectangle((0, top, n - 1, top + shine_h * k - 1), fill=BODY_SHINE)
    image.paste(fill, (0, 0), inner_mask)

    draw.ellipse(box(KEYHOLE_C[0] - KEYHOLE_R, KEYHOLE_C[1] - KEYHOLE_R,
                     KEYHOLE_C[0] + KEYHOLE_R, KEYHOLE_C[1] + KEYHOLE_R), fill=KEYHOLE)
    draw.polygon([(x * k, y * k) for x, y in KEYHOLE_SLOT], fill=KEYHOLE)
    return image.resize((size, size), Image.Resampling.BOX)


def row_bytes(bits_per_pixel, width):
    """Bytes per DIB row: rows are padded to a multiple of 4 bytes."""
    return ((width * bits_per_pixel + 31) // 32) * 4


def and_mask(rgba, masked):
    """The 1-bit AND mask, bottom-up: a set bit leaves the screen pixel showing."""
    w, h = rgba.size
    stride = row_bytes(1, w)
    out = bytearray()
    for y in reversed(range(h)):
        row = bytearray(stride)
        for x in range(w):
            if masked(rgba.getpixel((x, y))[3]):
                row[x >> 3] |= 0x80 >> (x & 7)
        out += row
    return bytes(out)


def dib_header(size, bits, colours):
    # The AND mask follows the colour rows and biHeight covers both, hence twice the height.
    xor = row_bytes(bits, size) * size
    mask = row_bytes(1, size) * size
    return struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, xor + mask, 0, 0, colours, 0)


def dib_32(rgba):
    """BGRA with straight alpha. Only fully transparent pixels are masked: readers that honour the mask
    as well as the alpha would otherwise cut away the soft edge."""
    w, h = rgba.size
    pixels = bytearray()
    pad = row_bytes(32, w) - 4 * w
    for y in reversed(range(h)):
        for x in range(w):
            r, g, b, a = rgba.getpixel((x, y))
            pixels += bytes((b, g, r, a))
        pixels += bytes(pad)
    return dib_header(w, 32, 0) + bytes(pixels) + and_mask(rgba, lambda a: a == 0)


def hard_edge(rgba):
    """For the depths without alpha: a pixel is either the padlock's colour or masked away (zero colour,
    so AND-then-XOR leaves the screen untouched)."""
    w, h = rgba.size
    return [[rgba.getpixel((x, y))[:3] if rgba.getpixel((x, y))[3] >= 128 else None for x in range(w)]
            for y in range(h)]


def dib_24(rgba):
    w, h = rgba.size
    grid = hard_edge(rgba)
    pad = row_bytes(24, w) - 3 * w
    pixels = bytearray()
    for y in reversed(range(h)):
        for x in range(w):
            r, g, b = grid[y][x] or (0, 0, 0)
            pixels += bytes((b, g, r))
        pixels += bytes(pad)
    return dib_header(w, 24, 0) + bytes(pixels) + and_mask(rgba, lambda a: a < 128)


def dib_8(rgba):
    """256-colour palette: index 0 is black for the masked pixels, the other 255 entries come from a
    median-cut of the padlock's own colours (no dithering, which only adds noise at these sizes)."""
    w, h = rgba.size
    grid = hard_edge(rgba)
    seen = [c for row in grid for c in row if c is not None]
    filler = seen[0]
    rgb = Image.new("RGB", (w, h))
    rgb.putdata([c or filler for row in grid for c in row])
    quant = rgb.quantize(colors=255, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    pal = quant.getpalette()[: 255 * 3]
    pal += [0] * (255 * 3 - len(pal))
    table = bytearray(4)  # entry 0: black
    for i in range(255):
        r, g, b = pal[3 * i: 3 * i + 3]
        table += bytes((b, g, r, 0))
    stride = row_bytes(8, w)
    pixels = bytearray()
    for y in reversed(range(h)):
        row = bytearray(stride)
        for x in range(w):
            if grid[y][x] is not None:
                row[x] = quant.getpixel((x, y)) + 1
        pixels += row
    return dib_header(w, 8, 256) + bytes(table) + bytes(pixels) + and_mask(rgba, lambda a: a < 128)


def make_ico(images):
    """ICONDIR, one ICONDIRENTRY per image, then the DIBs; entries go by depth, then by size."""
    entries = []
    for bits in ICON_DEPTHS:
        for size in ICON_SIZES:
            rgba = images[size]
            dib = {8: dib_8, 24: dib_24, 32: dib_32}[bits](rgba)
            entries.append((size, bits, dib))
    offset = 6 + 16 * len(entries)
    directory = struct.pack("<HHH", 0, 1, len(entries))
    data = b""
    for size, bits, dib in entries:
        # bColorCount is 0 for 256 colours and more; wPlanes is 1.
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, bits, len(dib), offset)
        offset += len(dib)
        data += dib
    return directory + data


def make_padlock_svg():
    """The 64-unit drawing as SVG, for icon themes that scale: same shapes and colours as the bitmaps
    at 64 pixels (strokes sit on the centre of an edge, so the body's rim is drawn one unit inside)."""
    cy = shackle_centre_y()
    x0, y0, x1, y1 = BODY
    r = SHACKLE_R
    left, right = SHACKLE_CX - r, SHACKLE_CX + r

    def hexc(c):
        return "#%02x%02x%02x" % c

    def f(v):
        return ("%.2f" % v).rstrip("0").rstrip(".")

    u_path = f"M{f(left)} {f(SHACKLE_FOOT)} V{f(cy)} A{f(r)} {f(r)} 0 0 1 {f(right)} {f(cy)} V{f(SHACKLE_FOOT)}"
    # The light band along the inside of the arch, from 190 to 350 degrees (clockwise from 3 o'clock).
    shine_w = (SHACKLE_W - 2) * 0.4
    rs = SHACKLE_R - (SHACKLE_W / 2 - 1) + shine_w / 2
    start = (SHACKLE_CX + rs * math.cos(math.radians(190)), cy + rs * math.sin(math.radians(190)))
    end = (SHACKLE_CX + rs * math.cos(math.radians(350)), cy + rs * math.sin(math.radians(350)))
    shine_path = f"M{f(start[0])} {f(start[1])} A{f(rs)} {f(rs)} 0 0 1 {f(end[0])} {f(end[1])}"
    slot = " ".join(f"{f(x)},{f(y)}" for x, y in KEYHOLE_SLOT)
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">
  <defs>
    <linearGradient id="body" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="{hexc(BODY_TOP)}"/>
      <stop offset="1" stop-color="{hexc(BODY_BOTTOM)}"/>
    </linearGradient>
    <clipPath id="inside">
      <rect x="{f(x0 + 1)}" y="{f(y0 + 1)}" width="{f(x1 - x0 - 2)}" height="{f(y1 - y0 - 2)}" rx="{f(BODY_R - 1)}"/>
    </clipPath>
  </defs>
  <path d="{u_path}" fill="none" stroke="{hexc(SHACKLE_DARK)}" stroke-width="{f(SHACKLE_W)}"/>
  <path d="{u_path}" fill="none" stroke="{hexc(SHACKLE_MID)}" stroke-width="{f(SHACKLE_W - 2)}"/>
  <path d="{shine_path}" fill="none" stroke="{hexc(SHACKLE_LIGHT)}" stroke-width="{f(shine_w)}"/>
  <rect x="{f(x0 + 1)}" y="{f(y0 + 1)}" width="{f(x1 - x0 - 2)}" height="{f(y1 - y0 - 2)}" rx="{f(BODY_R - 1)}"
        fill="url(#body)" stroke="{hexc(BODY_DARK)}" stroke-width="2"/>
  <rect x="{f(x0 + 2)}" y="{f(y0 + 2)}" width="{f(x1 - x0 - 4)}" height="2.5" fill="{hexc(BODY_SHINE)}"
        clip-path="url(#inside)"/>
  <circle cx="{f(KEYHOLE_C[0])}" cy="{f(KEYHOLE_C[1])}" r="{f(KEYHOLE_R)}" fill="{hexc(KEYHOLE)}"/>
  <polygon points="{slot}" fill="{hexc(KEYHOLE)}"/>
</svg>
"""


# ---------------------------------------------------------------------------------------------------------------
# The same pictures decoded, as the program shows them

# How the program holds a picture's pixels (ui/pictures.cpp reads the same numbers): opaque, so the
# fourth byte is 255 throughout; transparent only where a pixel is wholly so, every such pixel all zero,
# which is the same whether the alpha counts as premultiplied or not; or with soft edges, straight alpha.
PIXELS_OPAQUE = 0
PIXELS_CUT_OUT = 1
PIXELS_SOFT = 2


def pixels_bytes(encoded=None, rgba=None):
    """A picture as the program carries it decoded: width, height and kind as three little-endian
    32-bit numbers, then the rows from the top, four bytes a pixel, blue, green, red, alpha. The pixels
    are those of the encoded file itself (the GIF's palette, after its quantization), or the RGBA image
    that an icon's 32-bit images are written from."""
    if rgba is None:
        rgba = Image.open(io.BytesIO(encoded)).convert("RGBA")
    w, h = rgba.size
    data = list(rgba.getdata())
    alphas = {a for _, _, _, a in data}
    if alphas == {255}:
        kind = PIXELS_OPAQUE
    elif alphas <= {0, 255}:
        kind = PIXELS_CUT_OUT
    else:
        kind = PIXELS_SOFT
    pixels = bytearray()
    for r, g, b, a in data:
        pixels += bytes((b, g, r, a)) if (a or kind == PIXELS_SOFT) else bytes(4)
    return struct.pack("<III", w, h, kind) + bytes(pixels)


def main(argv):
    out = argv[1] if len(argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out, exist_ok=True)

    os.makedirs(os.path.join(out, "pixels"), exist_ok=True)

    def put(name, data):
        write_bytes(os.path.join(out, name), data)
        stem, suffix = os.path.splitext(name)
        if suffix in (".gif", ".png") and not stem.startswith("padlock"):
            put(f"pixels/{stem}.bgra", pixels_bytes(encoded=data))

    put("background.gif", make_background())
    for w, h in ((72, 24), (96, 32), (48, 24)):
        put(f"face_{w}x{h}.gif", make_face((w, h)))
    put("add.png", make_tool(right_arrow))
    put("remove.png", make_tool(right_arrow, mirrored=True))
    put("save.png", make_tool(check_mark))

    icons = {size: padlock_rgba(size) for size in ICON_SIZES}
    put("padlock.ico", make_ico(icons))
    # The window's icon: the 32-bit image of each size, the one Qt takes from the ICO.
    for size, image in icons.items():
        put(f"pixels/padlock-{size}.bgra", pixels_bytes(rgba=image))
    for size, image in icons.items():
        put(f"padlock-{size}.png", png_bytes(image))
    put("padlock.svg", make_padlock_svg().encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
