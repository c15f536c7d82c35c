/*
 * Wraps the version and build-date macros in functions returning string views.
 */
#include "base/module_version.h"

#include "module_version_values.h"

std::string_view ModuleVersion() { return VANTOR_VERSION_TEXT; }

std::string_view ModuleBuildDate() { return VANTOR_BUILD_DATE_TEXT; }
