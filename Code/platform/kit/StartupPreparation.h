#pragma once

#include <QStringList>

namespace kit {

// Starts, on threads of their own, what the first window would otherwise wait
// for on the main thread while it is built: the look-up of the accessibility
// bus (the session bus that the accessibility bridge asks when the first
// control changes, which, with no session bus known, tries to start one), the
// font database, the table of localized strings, the image format plugins and
// the named images of `imageNames`. The main thread takes each result as it
// would have made it; one it needs before it is ready, it waits for as it
// would have waited for its own. Accessibility stays as it is: the bridge
// still comes up with the first control and answers assistive tools. Call
// once, when the application object exists and this process is the one to
// run.
void prepareStartupInBackground(const QStringList& imageNames);

}  // namespace kit
