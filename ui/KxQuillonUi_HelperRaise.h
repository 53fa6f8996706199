#pragma once

class QWidget;

// Brings a top-level window to the front, from the background too (tray,
// the watchdog's wake-up, the update dialog).
void raiseWindow(QWidget* widget);
