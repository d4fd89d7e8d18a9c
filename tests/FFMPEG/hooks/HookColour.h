#pragma once
// A library beside the paint module that it needs at load time.
extern "C" int HookPaintLuma();
