// SPDX-License-Identifier: MIT

#include "text/Version.h"

namespace tandemo {

const char* TandemoVersion()
{
    return TANDEMO_VERSION;
}

} // namespace tandemo
