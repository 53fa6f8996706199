#pragma once

class QCoreApplication;

// SIGTERM, SIGINT and SIGHUP end the program the way its own quit does: every
// running event loop (a modal dialog's too) ends, and main tears everything
// down in order. Without this a terminated session would skip the teardown.
namespace KxTerminationSignals {

// As early as possible in main: from then on the signals are caught and kept.
void install();
// Once the application object exists: a caught signal, also one caught
// before this call, quits it from its event loop.
void connectToApplication(QCoreApplication* app);

} // namespace KxTerminationSignals
