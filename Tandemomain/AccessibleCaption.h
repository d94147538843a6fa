// SPDX-License-Identifier: MIT

#pragma once

// What assistive tools (AT-SPI on Linux, UI Automation on Windows) see of a
// TStaticText: a static text named by its accessible name, whose text is its
// caption. Qt's own interface for a label would give the accessible name and
// hide the caption, or give the caption and no name.

class QAccessibleInterface;
class QObject;
class QString;

// An accessibility factory for Qt's QAccessible::installFactory: the
// interface of a TStaticText, and nullptr for any other class.
QAccessibleInterface* AccessibleCaption(const QString& ClassName, QObject* Object);
