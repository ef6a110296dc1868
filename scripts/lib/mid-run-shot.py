#!/usr/bin/env python3
"""mid-run-shot.py WINDOW BUTTON-X BUTTON-Y "X Y WIDTH HEIGHT" OUTPUT: the window during a run.

Clicks the window's update button (at BUTTON-X, BUTTON-Y in the window) and saves a PNG of the
window, cut from the screen, while its progress strip (at X, Y, WIDTH, HEIGHT in the window)
shows: the strip is hidden but while a run is in progress, so the picture is taken during one;
once the bar shows rows written, or, for a run that ends first, as it first showed.
The button is enabled only once the download has arrived: while the strip stays hidden the click
is repeated. Fails when no run showed its strip within 60 seconds. Needs xdotool, xwininfo
and PIL.
"""
import subprocess
import sys
import time

from PIL import ImageChops, ImageGrab


def window_box(window):
    """The window's place on the screen; xwininfo's is right under a window manager's frame."""
    info = {}
    for line in subprocess.check_output(["xwininfo", "-id", window], text=True).splitlines():
        name, _, value = line.strip().partition(": ")
        info[name] = value
    x, y = int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])
    return (x, y, x + int(info["Width"]), y + int(info["Height"]))


def partly_filled(strip):
    """Whether the bar shows some rows written and some not: its two ends differ (it fills from
    either side, as the layout's direction has it; empty, full or busy, both ends look alike)."""
    middle = strip.height // 2
    left = strip.getpixel((2, middle))
    right = strip.getpixel((strip.width - 3, middle))
    return sum(abs(a - b) for a, b in zip(left[:3], right[:3])) > 60


def main():
    window, button_x, button_y, place, output = sys.argv[1:6]
    strip_x, strip_y, strip_width, strip_height = (int(v) for v in place.split())
    box = window_box(window)
    strip = (strip_x, strip_y, strip_x + strip_width, strip_y + strip_height)
    hidden = ImageGrab.grab(bbox=box).crop(strip)
    shown = None  # the first picture with the strip, kept in case no later one shows progress
    deadline = time.monotonic() + 60
    while shown is None and time.monotonic() < deadline:
        subprocess.run(
            ["xdotool", "mousemove", "--window", window, button_x, button_y, "click", "1"],
            check=True,
        )
        clicked = time.monotonic()
        while shown is None and time.monotonic() - clicked < 2:
            shot = ImageGrab.grab(bbox=box)
            if ImageChops.difference(shot.crop(strip), hidden).getbbox() is not None:
                shown = shot
            time.sleep(0.01)
    if shown is None:
        sys.exit("mid-run-shot: no run showed its progress strip")
    # While the strip shows (for at most 30 s more), a picture with some rows written is better.
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        shot = ImageGrab.grab(bbox=box)
        bar = shot.crop(strip)
        if ImageChops.difference(bar, hidden).getbbox() is None:
            break  # the run ended
        if partly_filled(bar):
            shown = shot
            break
        time.sleep(0.01)
    shown.save(output)
    print(f"saved {output} (during the run, its progress strip showing)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
