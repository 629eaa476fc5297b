// The display's own floor of the stalls: a plain X client with no toolkit,
// a window of the size Zolt's window opens at, that puts one image of the
// whole window on each expose and answers _NET_WM_PING at once. Whatever
// bench/floor-figures.sh measures of it after its map is the X server's time
// (taking in that image, and the watcher's own grabs of the screen).
//
// With "shm" it puts the image from a new shared-memory segment, as toolkits
// do (Qt among them): the X server then reads memory it has never touched on
// the first put, which is what a toolkit's first picture of a new window costs
// the server.
//
//   cc -O2 -o bare-x-client bench/BareXClient.c -lX11 -lXext && ./bare-x-client [shm]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

enum { kWidth = 1100, kHeight = 844 };

int main(int argc, char** argv) {
    const int shared = argc > 1 && strcmp(argv[1], "shm") == 0;
    Display* d = XOpenDisplay(NULL);
    if (!d) return 1;
    const int screen = DefaultScreen(d);
    const Window root = RootWindow(d, screen);
    const Window w = XCreateSimpleWindow(d, root, 0, 0, kWidth, kHeight, 0, 0, 0xededed);
    Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    const long pid = (long)getpid();
    XChangeProperty(d, w, pidAtom, XA_CARDINAL, 32, PropModeReplace, (const unsigned char*)&pid, 1);
    XSetWMProtocols(d, w, &ping, 1);
    XSelectInput(d, w, ExposureMask);
    XImage* image = NULL;
    XShmSegmentInfo segment;
    if (shared) {
        if (!XShmQueryExtension(d)) return 1;
        image = XShmCreateImage(d, DefaultVisual(d, screen), (unsigned)DefaultDepth(d, screen),
                                ZPixmap, NULL, &segment, kWidth, kHeight);
        if (!image) return 1;
        segment.shmid =
            shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * kHeight, IPC_CREAT | 0600);
        if (segment.shmid < 0) return 1;
        segment.shmaddr = image->data = shmat(segment.shmid, NULL, 0);
        if (segment.shmaddr == (char*)-1) return 1;
        segment.readOnly = True;
        if (!XShmAttach(d, &segment)) return 1;
        XSync(d, False);
        // Gone once both sides let go of it, however this program ends.
        shmctl(segment.shmid, IPC_RMID, NULL);
    } else {
        char* pixels = malloc((size_t)kWidth * kHeight * 4);
        if (!pixels) return 1;
        image = XCreateImage(d, DefaultVisual(d, screen), (unsigned)DefaultDepth(d, screen),
                             ZPixmap, 0, pixels, kWidth, kHeight, 32, 0);
    }
    memset(image->data, 0xed, (size_t)image->bytes_per_line * kHeight);
    const GC gc = XCreateGC(d, w, 0, NULL);
    XMapWindow(d, w);
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == Expose && e.xexpose.count == 0) {
            if (shared)
                XShmPutImage(d, w, gc, image, 0, 0, 0, 0, kWidth, kHeight, False);
            else
                XPutImage(d, w, gc, image, 0, 0, 0, 0, kWidth, kHeight);
            XFlush(d);
        } else if (e.type == ClientMessage && (Atom)e.xclient.data.l[0] == ping) {
            // Answered as toolkits answer it: sent back to the root window.
            e.xclient.window = root;
            XSendEvent(d, root, False, StructureNotifyMask | SubstructureRedirectMask, &e);
            XFlush(d);
        }
    }
}
