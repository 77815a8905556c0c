/* Puts an ICC profile's bytes on the root window's _ICC_PROFILE property, as a colour
 * manager publishes the monitor's profile, or removes the property (--remove). xprop
 * cannot: it passes at most 64 values. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: set_root_profile FILE.icc | --remove\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "set_root_profile: cannot open the display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    const Atom property = XInternAtom(display, "_ICC_PROFILE", False);
    if (strcmp(argv[1], "--remove") == 0) {
        XDeleteProperty(display, root, property);
    } else {
        FILE* file = fopen(argv[1], "rb");
        if (!file) {
            fprintf(stderr, "set_root_profile: cannot read %s\n", argv[1]);
            return 1;
        }
        static unsigned char bytes[1 << 20];
        const size_t size = fread(bytes, 1, sizeof bytes, file);
        fclose(file);
        XChangeProperty(display, root, property, XA_CARDINAL, 8, PropModeReplace, bytes, (int)size);
    }
    /* Waits for the server to have done it, so the caller may look at once. */
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
