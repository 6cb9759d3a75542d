// Where nrwhost finds its plug-in and report template when none is named on the command line:
// relative to its own executable, prefix/bin/nrwhost, at
// prefix/lib/nrw/nFisORTotalComplementarNatureza.so and
// prefix/share/nrw/templates/nFisORTotalComplementarNatureza.json (the folders of the install
// rules). The build tree has the same layout (build/bin, build/lib, build/share), so a built and
// an installed nrwhost find their files the same way, and an installed one never reaches back
// into the tree it was built in. When the system does not tell where the executable is, the
// bare file name is returned: opening it then names it.
#pragma once

#include <filesystem>

namespace nrw::nrwhost {

std::filesystem::path DefaultPluginPath();
std::filesystem::path DefaultTemplatePath();

}  // namespace nrw::nrwhost
