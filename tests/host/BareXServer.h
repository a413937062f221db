#pragma once

namespace vantor::test
{
/** A bare X server (Xvfb without a window manager) lacks the atoms JUCE's windows
    set, which JUCE only looks up; this defines them. The connection stays open for
    the life of the process, as the server forgets its atoms when its last client
    leaves.

    It also installs an X error handler that prints the failed request and the
    stack that made it, then exits as Xlib's default handler does: JUCE installs no
    handler of its own inside a plug-in or a host that is not a JUCE application, so
    an X error would otherwise end the process with only the request's name. */
void defineWindowManagerAtoms();
} // namespace vantor::test
