// The secrets of `nrwhost serve`: random tokens from the system's entropy source (the access
// token, the page's CSRF token, the opaque ids of runs), and their comparison in a time that
// does not depend on where two texts differ.
#pragma once

#include <string>
#include <string_view>

namespace nrw::nrwhost {

// 128 random bits as 32 lowercase hexadecimal digits; raises when the system gives none.
std::string RandomToken();
bool SameToken(std::string_view given, std::string_view expected);

}  // namespace nrw::nrwhost
