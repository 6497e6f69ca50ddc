// The module-wide error settings that every error object of the component
// names: its help file and its source text. Set once while the module is
// attached to the process, read-only afterwards.
#pragma once

#include "quillform/oleauto.h"
#include "quillform/win32.h"

namespace qf {

// The component's own module: where its string table is found.
HMODULE moduleInstance() noexcept;

// The help file: the module's directory followed by string 117.
BSTR helpFilePath() noexcept;
// String 118.
BSTR sourceText() noexcept;

// Computes both settings for the module `module`. False when memory ran out,
// in which case the module must not be used.
bool initModuleErrorSettings(HMODULE module) noexcept;
// Frees both settings.
void releaseModuleErrorSettings() noexcept;

}  // namespace qf
