// The errors of an import. Every message is one line in Portuguese naming the file and, for an
// EFD, the line, the record and the field; for an NF-e, the element.
//
// EImportError: the file cannot be imported as it is (malformed, inconsistent, of an unknown
// kind); nothing of it is written. EImportRefused: the file is sound but the book already holds
// its establishment and period (the user chooses: --replace).
#pragma once

#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/export.h"

namespace nrw::book {

class NRW_API EImportError : public Exception {
 public:
  using Exception::Exception;
};

class NRW_API EImportRefused : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace nrw::book
