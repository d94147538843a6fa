// SPDX-License-Identifier: MIT

#pragma once

// What the process needs around it before any audio library loads.

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that is
// closed, so that no file a library opens (libjack's metadata database, a
// device) takes one of their numbers and later receives the report or the
// messages meant for it; and raises the soft limit of open files to the hard
// one, so a library that opens many descriptors does not fail for want of
// them. Nothing on Windows, where neither happens this way.
void GuardProcess();
