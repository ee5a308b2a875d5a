#pragma once

#include <QString>

// Upper-cases ASCII letters only. A full Unicode upper-casing may change a text's length ("ß"
// gives "SS"), and names in other scripts are meant to be compared exactly.
QString AsciiUpper(const QString &text);
