#pragma once
// Readable failure messages for texts. Every test file of a program that
// compares QStrings includes it: gtest's printer is a template, and one
// file without it would give the whole program the byte-by-byte printer.
#include <QString>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
