// What the Qt window sets on its application object.
#pragma once

namespace app {

// What the program sets on the application object once it exists, before any window: the
// title the desktop shows for the program as a whole. Only the application name is set: a
// display name would be appended to every window caption on X11.
void PrepareApplication();

}  // namespace app
