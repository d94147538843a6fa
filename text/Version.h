// SPDX-License-Identifier: MIT

#pragma once

namespace tandemo {

// The program's version, as the build names it (CMake's project version).
const char* TandemoVersion();

} // namespace tandemo
