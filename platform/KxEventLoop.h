#pragma once

// The GUI thread's event dispatcher on Linux: Qt's own instead of the GLib
// one. The quote link posts one event per quote to the GUI thread, hundreds of
// thousands a second in a busy market. The GLib dispatcher writes to its
// wake-up descriptor for every posted event, a system call each; Qt's own
// writes only when the thread is not already awake. Nothing in the program
// needs GLib's loop (it opens no GTK dialogs).
namespace KxEventLoop {

// Right before the application object is made. Only the dispatcher made
// then is chosen: the environment is as before once restore() ran, so that
// threads started later and programs started by us keep their defaults. A
// QT_NO_GLIB set by the user is left as it is.
void chooseQtDispatcher();
// Right after the application object is made.
void restore();

} // namespace KxEventLoop
