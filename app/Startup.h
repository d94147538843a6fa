// SPDX-License-Identifier: MIT

#pragma once

// The program's start-up, shared by main() and the start-up benchmark.

#include <functional>

// Makes the application object with its icon, runs BeforeWindow (when
// given), builds the one main window, shows it and runs the event loop until
// that window is closed. Returns the exit code.
int RunTandemo(int Argc, char* Argv[], const std::function<void()>& BeforeWindow = {});
