// Waits for a rectangle of the X screen to change: takes its picture, prints
// "ready", then looks again every 10 ms and prints the milliseconds from
// "ready" to the first look in which at least MIN_PIXELS pixels differ (or
// "none" after TIMEOUT_MS). For timing what a click puts on screen.
//
//   watch X Y WIDTH HEIGHT TIMEOUT_MS [MIN_PIXELS]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static double NowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv)
{
    if (argc < 6) {
        fprintf(stderr, "usage: %s X Y WIDTH HEIGHT TIMEOUT_MS [MIN_PIXELS]\n", argv[0]);
        return 2;
    }
    const int x = atoi(argv[1]), y = atoi(argv[2]), w = atoi(argv[3]), h = atoi(argv[4]);
    const double timeout = atof(argv[5]);
    const int minPixels = argc > 6 ? atoi(argv[6]) : 20;
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "no display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    XImage* before = XGetImage(display, root, x, y, w, h, AllPlanes, ZPixmap);
    if (!before)
        return 2;
    printf("ready\n");
    fflush(stdout);
    const double start = NowMs();
    while (NowMs() - start < timeout) {
        usleep(10000);
        XImage* now = XGetImage(display, root, x, y, w, h, AllPlanes, ZPixmap);
        if (!now)
            return 2;
        int differ = 0;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                differ += XGetPixel(now, i, j) != XGetPixel(before, i, j);
        XDestroyImage(now);
        if (differ >= minPixels) {
            printf("%.0f\n", NowMs() - start);
            return 0;
        }
    }
    printf("none\n");
    return 1;
}
