// SPDX-License-Identifier: MIT

#pragma once

// Marks a function that runs on the audio thread. Under clang's real-time
// sanitizer and function-effect analysis it must never block (no allocation,
// lock or system call); with other compilers the mark is empty.
#if defined(__clang__) && defined(__has_attribute)
#if __has_attribute(nonblocking)
#define TANDEMO_NONBLOCKING [[clang::nonblocking]]
#endif
#endif
#ifndef TANDEMO_NONBLOCKING
#define TANDEMO_NONBLOCKING
#endif
