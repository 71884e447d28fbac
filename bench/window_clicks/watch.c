// Waits for a rectangle of the X screen to change: takes its picture, prints
// "ready", then looks again every 10 ms and prints the milliseconds from
// "ready" to the first look in which at least MIN_PIXELS pixels differ (or
// "none" after TIMEOUT_MS). For timing what a click puts on screen. A pixel
// counts when one of its colours moved by more than MIN_DELTA (default 0), so
// a title bar that only dims as the focus leaves it can be told from new text.
//
//   watch X Y WIDTH HEIGHT TIMEOUT_MS [MIN_PIXELS [MIN_DELTA]]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static int Differ(unsigned long a, unsigned long b, int minDelta)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = (int)((a >> shift) & 0xff) - (int)((b >> shift) & 0xff);
        if (d > minDelta || -d > minDelta)
            return 1;
    }
    return 0;
}

static double NowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv)
{
    if (argc < 6) {
        fprintf(stderr, "usage: %s X Y WIDTH HEIGHT TIMEOUT_MS [MIN_PIXELS [MIN_DELTA]]\n", argv[0]);
        return 2;
    }
    const int x = atoi(argv[1]), y = atoi(argv[2]), w = atoi(argv[3]), h = atoi(argv[4]);
    const double timeout = atof(argv[5]);
    const int minPixels = argc > 6 ? atoi(argv[6]) : 20;
    const int minDelta = argc > 7 ? atoi(argv[7]) : 0;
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
                differ += Differ(XGetPixel(now, i, j), XGetPixel(before, i, j), minDelta);
        XDestroyImage(now);
        if (differ >= minPixels) {
            printf("%.0f\n", NowMs() - start);
            return 0;
        }
    }
    printf("none\n");
    return 1;
}
