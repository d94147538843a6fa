// SPDX-License-Identifier: MIT

#pragma once

// What assistive tools (AT-SPI on Linux, UI Automation on Windows) see of
// the window where Qt's own view falls short:
// - the main window is a window, not an anonymous pane, so a screen reader
//   announces it by its title when it comes up;
// - a TStaticText is a static text named by its accessible name whose text
//   is its caption. Qt's own view of a label gives either the accessible
//   name or the caption, never both.

// Registers these views with Qt; does nothing the second time.
void InstallAccessibleInterfaces();
