// SPDX-License-Identifier: MIT

// Start-up: the application object with its icon, the one main window, and
// the event loop until that window is closed.

#include "Startup.h"

int main(int argc, char* argv[])
{
    return RunTandemo(argc, argv);
}
