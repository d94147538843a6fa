// SPDX-License-Identifier: MIT

#pragma once

// The program without its window, for the command-line options: no
// application object is made, so it runs where there is no display.
int RunCommandLineEntry(int Argc, char* Argv[]);
