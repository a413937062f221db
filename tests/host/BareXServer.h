#pragma once

namespace vantor::test
{
/** A bare X server (Xvfb without a window manager) lacks the atoms JUCE's windows
    set, which JUCE only looks up; this defines them. The connection stays open for
    the life of the process, as the server forgets its atoms when its last client
    leaves. */
void defineWindowManagerAtoms();
} // namespace vantor::test
