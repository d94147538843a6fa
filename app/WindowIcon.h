// SPDX-License-Identifier: MIT

#pragma once

#include <QIcon>

// The program's icon for its windows. On Windows it is the .ico the program
// also carries as its resource; elsewhere the icon's PNG images, each read
// only when a size near it is first asked for, so that no image is decoded
// before the platform needs one.
QIcon WindowIcon();
