// TReadAhead: a statement's rows read on a thread of their own while the caller works on the
// rows read before, so that a loader runs at the pace of the database rather than at the sum of
// both. It is an IStatement over the rows buffered in batches: Step moves to the next buffered
// row, and the column readers return its values (a text stays valid until the next Step). A
// value is kept in its own class (ValueClass) and read through its reader: a number reads as a
// whole number or a double, a text only as text (the other readers give 0 or the empty text).
//
// With a grouping, the statement's rows come grouped by one column (each value's rows one after
// the other, as a walk through an index of that column gives them), and the reading thread puts
// every group's rows in the order of further columns as SQLite's ORDER BY puts them, ascending:
// NULL first, then numbers by value (a whole number against a real one compared exactly), then
// texts byte by byte (the BINARY collation), then blobs likewise; rows equal in every column keep
// their order. So `order by G, A, B` needs no sort in the database when G alone comes in order: a
// sort of the whole result costs SQLite more than the join that reads it. A group is never split
// between batches.
//
// From construction until the rows run out (or the object is destroyed) the statement is the
// reading thread's: the caller must not use it, nor its connection (a connection is one
// thread's at a time: another statement stepped on it meanwhile corrupts both; read beside it
// on a connection of its own). A failure of the statement is raised by the Step that reaches
// it. Reset waits for the reading thread, drops the rows buffered and runs the statement again
// from its first row. Binding is refused: the statement must be bound before. A column read with
// no row standing ready (before the first Step, after the rows ran out or after a Reset), and
// a column number the statement does not have (its name and type too), are the caller's
// errors, raised as such. The rows come in batches of `batch_rows` (one at least; with a
// grouping, a batch holds its last group whole).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "nrw/data/connection.h"

namespace nrw {

// The rows of each value of `Column` ordered by the `By` columns, in turn.
struct TRowGrouping {
  int Column = 0;
  std::vector<int> By;
};

class TReadAhead final : public IStatement {
 public:
  static constexpr size_t kBatchRows = 1024;

  explicit TReadAhead(IStatement& statement, std::optional<TRowGrouping> grouping = {},
                      size_t batch_rows = kBatchRows);
  ~TReadAhead() override;
  TReadAhead(const TReadAhead&) = delete;
  TReadAhead& operator=(const TReadAhead&) = delete;

  const std::string& Sql() const override { return sql_; }
  int ParamCount() const override { return 0; }
  void BindNull(int position) override;
  void BindInt64(int position, int64_t value) override;
  void BindDouble(int position, double value) override;
  void BindText(int position, std::string_view value) override;

  bool Step() override;
  void Reset() override;

  int ColumnCount() const override { return columns_; }
  std::string ColumnName(int column) const override {
    CheckColumn(column);
    return names_[static_cast<size_t>(column)];
  }
  TFieldType DeclaredType(int column) const override {
    CheckColumn(column);
    return types_[static_cast<size_t>(column)];
  }
  TValueClass ValueClass(int column) const override { return Cell(column).Class; }
  int64_t ColumnInt64(int column) const override;
  double ColumnDouble(int column) const override;
  std::string_view ColumnText(int column) const override;
  TCellView Value(int column) const override;

 private:
  struct TCell {
    TValueClass Class = TValueClass::vcNull;
    int64_t Integer = 0;
    double Real = 0;
    uint32_t Offset = 0;  // of a text in the batch's bytes
    uint32_t Length = 0;
  };
  struct TBatch {
    std::vector<TCell> Cells;  // row after row
    std::string Bytes;
    size_t Rows = 0;
    std::vector<uint32_t> Order;  // with a grouping: the rows in their order
  };

  // A negative column converts to a number past every column.
  bool HasColumn(int column) const { return static_cast<size_t>(column) < columns_; }
  void CheckColumn(int column) const {
    if (!HasColumn(column)) [[unlikely]] {
      RaiseNoColumn(column);
    }
  }
  const TCell& Cell(int column) const {
    if (!HasColumn(column) || !current_) [[unlikely]] {
      RaiseUnreadable(column);
    }
    const size_t row = current_->Order.empty() ? row_ : current_->Order[row_];
    return current_->Cells[row * columns_ + static_cast<size_t>(column)];
  }
  [[noreturn]] static void RaiseBinding();
  [[noreturn]] void RaiseNoColumn(int column) const;
  [[noreturn]] void RaiseUnreadable(int column) const;
  void Read();
  bool Fill(TBatch& batch);
  TCell* NewRow(TBatch& batch) const;
  void AppendText(TBatch& batch, TCell& cell, std::string_view text) const;
  void AppendRow(TBatch& batch);
  void CopyRow(const TBatch& from, size_t row, TBatch& to) const;
  static int Compare(const std::string& bytes, const TCell& a, const TCell& b);
  bool SameGroup(const TBatch& batch, size_t a, size_t b) const;
  void OrderGroups(TBatch& batch) const;
  void Start();
  void Stop();
  void DropBatches();

  static constexpr size_t kBatches = 4;

  IStatement& statement_;
  const size_t batch_rows_;
  std::string sql_;
  size_t columns_ = 0;
  std::vector<std::string> names_;
  std::vector<TFieldType> types_;
  std::optional<TRowGrouping> grouping_;
  TBatch carried_;  // the reading thread's: the row read past a batch's last group

  std::unique_ptr<TBatch> current_;  // the caller's
  size_t row_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<TBatch>> free_;
  std::deque<std::unique_ptr<TBatch>> full_;
  bool finished_ = false;  // the reader has handed over its last batch
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::thread reader_;
};

}  // namespace nrw
