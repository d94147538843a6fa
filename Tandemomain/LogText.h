// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

// The line that closes a block in the log: 47 hyphens.
inline const QString RuleLine = QStringLiteral("-----------------------------------------------");

// Text from the audio library (version, error and host API texts) goes to
// the window byte for byte: the window's text is UTF-8.
inline QString LibraryText(const char* Text)
{
    return QString::fromUtf8(Text != nullptr ? Text : "");
}
