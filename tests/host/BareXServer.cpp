/*
 * Opens one X connection for the whole process, installs the error handler on it and then creates
 * the atoms, so an error while creating them is already reported with its stack.
 */
#include "BareXServer.h"

#include <X11/Xlib.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace vantor::test
{
namespace
{
int printErrorWithStack(Display* display, XErrorEvent* event)
{
    char text[128] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    std::fprintf(stderr, "X error: %s, request %d.%d, resource 0x%lx, serial %lu; made here:\n", text,
                 event->request_code, event->minor_code, event->resourceid, event->serial);
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), 2);
    std::exit(1);
}
} // namespace

// Later calls reuse the first call's connection; if that could not be opened, they return without
// trying again.
void defineWindowManagerAtoms()
{
    static Display* const display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    XSetErrorHandler(printErrorWithStack);
    // Passing False for only_if_exists makes the server create a missing atom.
    for (const auto* name : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                             "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_USER_TIME", "_NET_ACTIVE_WINDOW",
                             "_NET_WM_PID", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
        XInternAtom(display, name, False);
}
} // namespace vantor::test
