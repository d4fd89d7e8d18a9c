#pragma once
// Choosing catalogue rows on plain lists, as the main window would.

#include <cstdint>
#include <ostream>

#include "PlainSettingList.h"
#include "ProfileChooser.h"

// Chooses the row from the format list when it is offered there, otherwise from a format list that
// holds only its name, and runs the format selection.
void ChooseRow(TProfileChooser& Chooser, int32_t ProfileId);

// 1-based position of the row in the format list, 0 when it is not offered.
int ListPosition(int32_t ProfileId);

// The fields the option builders write, for readable failures.
void PrintTo(const TOutputOptions& Options, std::ostream* Out);
