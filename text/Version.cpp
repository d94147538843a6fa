// SPDX-License-Identifier: MIT

#include "Version.h"

const char* TandemoVersion()
{
    return TANDEMO_VERSION;
}
