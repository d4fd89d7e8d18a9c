#pragma once
// Numbers as the user reads them: one process-wide decimal separator, set by the program at
// start-up from the user's locale (default '.'), used by the probe, the engine and the queue.

#include <string>

char DecimalSeparator();
void SetDecimalSeparator(char Separator);

// Shortest decimal text of Value with at most 15 significant digits and no trailing zeros, written
// with the user's decimal separator. The C locale is never consulted.
std::string FormatDecimal(double Value);
