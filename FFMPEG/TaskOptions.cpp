/*
 * Each reset assigns a freshly built record, so every field gets back its declared default.
 */
#include "TaskOptions.h"

void InitInputOptions(TInputOptions& Options) { Options = TInputOptions(); }

void InitOutputOptions(TOutputOptions& Options) { Options = TOutputOptions(); }
