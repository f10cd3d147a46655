#!/usr/bin/env python3
"""Draws the preview's and the other-items panel's pictures as SVG files (light-blue office style)."""
import os

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "viewpreview")
BLUE, LIGHT, DARK = "#9ebfe6", "#dbe8f7", "#3b6ea5"
GREEN, DGREEN = "#5cb85c", "#2e7d32"


def svg(w, h, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
            f'{body}</svg>\n')


def at(x, body):
    return f'<g transform="translate({x},0)">{body}</g>'


# 16 × 16 pictures, each drawn at the origin.
def calendar():
    return (f'<rect x="1.5" y="2.5" width="13" height="12" rx="1" fill="white" stroke="{DARK}"/>'
            f'<rect x="1.5" y="2.5" width="13" height="3.5" fill="#d9534f" stroke="{DARK}"/>'
            '<rect x="4" y="1" width="1.5" height="3" fill="#555"/><rect x="10.5" y="1" width="1.5" height="3" fill="#555"/>'
            + "".join(f'<rect x="{3 + 3 * (i % 4)}" y="{8 + 3 * (i // 4)}" width="2" height="2" fill="{BLUE}"/>'
                      for i in range(8)))


def contact():
    return (f'<rect x="0.5" y="2.5" width="15" height="11" rx="1.5" fill="{LIGHT}" stroke="{DARK}"/>'
            '<circle cx="5" cy="6.5" r="2" fill="#e0a96d" stroke="#8a5a2b" stroke-width="0.6"/>'
            f'<path d="M2 12 q3 -4 6 0z" fill="{DARK}"/>'
            '<rect x="9" y="5" width="5" height="1" fill="#555"/><rect x="9" y="8" width="5" height="1" fill="#555"/>'
            '<rect x="9" y="11" width="4" height="1" fill="#555"/>')


def task():
    return (f'<rect x="2.5" y="1.5" width="11" height="13" rx="1" fill="white" stroke="{DARK}"/>'
            '<rect x="4.5" y="4" width="7" height="1" fill="#999"/><rect x="4.5" y="7" width="7" height="1" fill="#999"/>'
            f'<path d="M4 9.5 l2.5 3 l6 -7" fill="none" stroke="{DGREEN}" stroke-width="2"/>')


def journal():
    return (f'<rect x="1.5" y="1.5" width="10" height="13" rx="1" fill="#b59ad6" stroke="#5e3f8a"/>'
            '<rect x="3" y="1.5" width="1" height="13" fill="#5e3f8a"/>'
            f'<circle cx="11" cy="11" r="4.2" fill="white" stroke="{DARK}"/>'
            f'<path d="M11 8.5 v2.7 h2" fill="none" stroke="{DARK}" stroke-width="1"/>')


def note():
    return ('<path d="M1.5 1.5 h13 v9 l-4 4 h-9z" fill="#fff48a" stroke="#b8a400"/>'
            '<path d="M14.5 10.5 h-4 v4" fill="#e8d84a" stroke="#b8a400"/>'
            '<rect x="3.5" y="4" width="8" height="1" fill="#b8a400"/><rect x="3.5" y="7" width="6" height="1" fill="#b8a400"/>')


def house_clock():
    return (f'<path d="M1 8 L7 2 L13 8" fill="none" stroke="{DARK}" stroke-width="1.5"/>'
            f'<rect x="3" y="7.5" width="8" height="7" fill="{LIGHT}" stroke="{DARK}"/>'
            '<rect x="6" y="10.5" width="2" height="4" fill="#8a5a2b"/>'
            f'<circle cx="12" cy="11.5" r="3.5" fill="white" stroke="{DARK}"/>'
            f'<path d="M12 9.5 v2.2 h1.6" fill="none" stroke="{DARK}" stroke-width="0.9"/>')


def arrow(up):
    d = "M8 2 L14 9 H10.5 V14 H5.5 V9 H2z" if up else "M8 14 L14 7 H10.5 V2 H5.5 V7 H2z"
    return f'<path d="{d}" fill="{GREEN}" stroke="{DGREEN}" stroke-linejoin="round"/>'


def folder(extra=""):
    return ('<path d="M1.5 4.5 v9 h13 v-8 h-7 l-1.5 -2 h-4z" fill="#f3d27a" stroke="#b48a1e"/>'
            '<path d="M1.5 6.5 h13" stroke="#b48a1e" stroke-width="0.6"/>' + extra)


def mailbox():
    return (f'<rect x="1.5" y="4.5" width="13" height="9" rx="1" fill="{LIGHT}" stroke="{DARK}"/>'
            f'<path d="M1.5 5 L8 9.5 L14.5 5" fill="none" stroke="{DARK}"/>'
            '<rect x="6" y="1.5" width="4" height="2" fill="#d9534f"/>')


def binx():
    return (f'<path d="M3.5 4.5 h9 l-1 10 h-7z" fill="#6fa8e6" stroke="{DARK}"/>'
            f'<rect x="2" y="2.5" width="12" height="2" fill="#8fbcee" stroke="{DARK}"/>'
            f'<path d="M6.5 6.5 v6 M9.5 6.5 v6" stroke="{DARK}"/>')


def small(body, w=16, h=16):
    return svg(w, h, body)


FOLDER_TYPES = [
    mailbox(), calendar(),
    folder('<path d="M8 13 l1 -3 l4 -4 l2 2 l-4 4z" fill="#f0ad4e" stroke="#8a5a2b" stroke-width="0.6"/>'),
    folder(f'<rect x="6.5" y="8.5" width="8" height="6" fill="white" stroke="{DARK}"/>'
           f'<path d="M6.5 8.5 L10.5 11.5 L14.5 8.5" fill="none" stroke="{DARK}"/>'),
    journal(), note(),
    folder(f'<path d="M7 11 h5 v-2 l3 3 l-3 3 v-2 h-5z" fill="{GREEN}" stroke="{DGREEN}" stroke-width="0.6"/>'),
    contact(), task(), binx(), folder(),
]

HEADER = [
    # a page
    '<path d="M2.5 0.5 h5 l3 3 v9 h-8z" fill="white" stroke="#555"/><path d="M7.5 0.5 v3 h3" fill="none" stroke="#555"/>',
    # an exclamation mark
    '<rect x="5" y="1" width="2" height="7.5" fill="#d9534f"/><rect x="5" y="10" width="2" height="2" fill="#d9534f"/>',
    # a paper clip
    '<path d="M8 4 v6 a2 2 0 0 1 -4 0 v-7.5 a1.4 1.4 0 0 1 2.8 0 v6.5" fill="none" stroke="#555" stroke-width="1.1"/>',
    # a flag
    '<path d="M3 1 v11" stroke="#555"/><path d="M3.5 1.5 h6 l-1.5 2.5 l1.5 2.5 h-6z" fill="#d9534f"/>',
]


def card(selected):
    outer = "black" if selected else BLUE
    return svg(259, 175,
               '<rect x="4" y="4" width="255" height="171" fill="#b0b0b0" opacity="0.6"/>'
               f'<rect x="0.5" y="0.5" width="254" height="170" fill="white" stroke="{outer}"/>'
               f'<rect x="1" y="1" width="253" height="22" fill="{LIGHT}"/>'
               f'<path d="M1 23.5 h253" stroke="{BLUE}"/>'
               '<rect x="1" y="24" width="8" height="146" fill="#e4e4e4"/>'
               + (f'<rect x="1.5" y="1.5" width="252" height="168" fill="none" stroke="{BLUE}"/>' if selected else ""))


def write(name, text):
    with open(os.path.join(OUT, name), "w") as f:
        f.write(text)


def main():
    os.makedirs(OUT, exist_ok=True)
    for number, body in [(165, calendar()), (166, contact()), (167, task()), (168, journal()), (169, note()),
                         (173, house_clock()), (232, arrow(True)), (233, arrow(False))]:
        write(f"icon{number}.svg", small(body))
    write("bitmap170.svg", svg(16 * len(FOLDER_TYPES), 16, "".join(at(16 * i, b) for i, b in enumerate(FOLDER_TYPES))))
    write("bitmap160.svg", svg(48, 13, "".join(at(12 * i, b) for i, b in enumerate(HEADER))))
    write("bitmap217.svg", card(False))
    write("bitmap218.svg", card(True))


if __name__ == "__main__":
    main()
