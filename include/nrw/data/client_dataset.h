// TnClientDataSet: the result of a SQL statement, held in memory, with the statement and its
// connection kept so that RefreshSQL can re-run it into the same field objects.
#pragma once

#include <string>

#include "nrw/data/dataset.h"
#include "nrw/rtl/export.h"

namespace nrw {

class IConnection;

class NRW_API TnClientDataSet : public TDataSet {
 public:
  explicit TnClientDataSet(std::string name = {}) : TDataSet(std::move(name)) {}
  // Defined in the library, so that every module shares one vtable and type_info.
  ~TnClientDataSet() override;

  void SetRange(const TVariantArray& start, const TVariantArray& end) {
    SetRangeImpl(start, end, false, false);
  }
  void CancelRange() { CancelRangeImpl(); }
  bool FindKey(const TVariantArray& values) { return FindKeyImpl(values); }

  const std::string& CommandText() const { return command_text_; }
  void SetCommandText(std::string text) { command_text_ = std::move(text); }
  IConnection* Connection() const { return connection_; }
  void SetConnection(IConnection* connection) { connection_ = connection; }

 private:
  std::string command_text_;
  IConnection* connection_ = nullptr;
};

}  // namespace nrw
