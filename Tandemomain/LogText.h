// SPDX-License-Identifier: MIT

#pragma once

#include <string>
#include <vector>

#include <QString>

#include "Tandemomain/TestLog.h"
#include "Tandemomain/Widgets.h"

// The line that closes a block in the log: 47 hyphens.
inline const QString RuleLine = QString::fromUtf8(TestLog::RuleLine);

// Text from the audio library (version, error and host API texts) goes to
// the window byte for byte: the window's text is UTF-8.
inline QString LibraryText(const char* Text)
{
    return QString::fromUtf8(Text != nullptr ? Text : "");
}

// Appends the log's own lines, UTF-8 text, one by one.
inline void AppendLines(TMemo* Memo, const std::vector<std::string>& Lines)
{
    for (const std::string& Line : Lines)
        Memo->Append(QString::fromStdString(Line));
}
