// Where nrwhost finds its plug-in and report template when none is named on the command line.
//
// An installed nrwhost (prefix/bin/nrwhost) finds them relative to its own executable:
// prefix/lib/nrw/nFisORTotalComplementarNatureza.so and
// prefix/share/nrw/templates/nFisORTotalComplementarNatureza.json (the relative folders are
// those of the install rules). Those paths win when they exist, so that a copy installed from
// a build tree never reaches back into it. Otherwise the build tree's plug-in (next to the
// executable, else at its compiled-in build folder) and the source tree's template are used.
// When nothing exists the compiled-in build-tree path is returned: opening it then names it.
#pragma once

#include <filesystem>

namespace nrw::nrwhost {

std::filesystem::path DefaultPluginPath();
std::filesystem::path DefaultTemplatePath();

}  // namespace nrw::nrwhost
