// Makes a fresh X server look like one that has been in use before a program
// starts: paints the whole screen once and reads it back a few times. A fresh
// Xvfb has never written its screen's memory nor made a buffer the size of a
// screen grab, and on some virtual machines the first touch of each such page
// costs tens of microseconds. Without this, the watcher's first grabs of the
// screen (bench/xprobe-figures.sh) pay for it while the program's window
// appears, and that time shows as the program's stall.
//
//   cc -O2 -o xserver-warmup bench/XServerWarmup.c -lX11 && ./xserver-warmup [GRABS]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    const int grabs = argc > 1 ? atoi(argv[1]) : 8;
    Display* d = XOpenDisplay(NULL);
    if (!d) return 1;
    const Window root = DefaultRootWindow(d);
    XSetWindowBackground(d, root, BlackPixel(d, DefaultScreen(d)));
    XClearWindow(d, root);
    XWindowAttributes a;
    XGetWindowAttributes(d, root, &a);
    for (int i = 0; i < grabs; ++i) {
        XImage* image =
            XGetImage(d, root, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
        if (!image) return 1;
        XDestroyImage(image);
    }
    XCloseDisplay(d);
    return 0;
}
