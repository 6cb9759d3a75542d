/*
 * Runs a statement on a background thread so that the caller finds rows already loaded. A fixed
 * set of batches circulates: Read takes one from free_, Fill loads it from statement_, and it
 * waits in full_ until Step makes it current_ and later returns it to free_. mutex_ guards both
 * queues and the end flags, and changed_ announces changes. From construction until Stop has
 * joined the thread, statement_ belongs to the reader, so parameters must be bound beforehand.
 */
#include "data/read_ahead.h"

#include <fmt/format.h>

#include <limits>

#include "host/exceptions.h"

namespace nrw {

TReadAhead::TReadAhead(IStatement& statement)
    : statement_(statement),
      sql_(statement.Sql()),
      columns_(static_cast<size_t>(statement.ColumnCount())) {
  // Names and types are copied now because the thread, started last, uses statement_ from then on.
  for (int c = 0; c < statement.ColumnCount(); ++c) {
    names_.push_back(statement.ColumnName(c));
    types_.push_back(statement.DeclaredType(c));
  }
  for (size_t i = 0; i < kBatches; ++i) free_.push_back(std::make_unique<TBatch>());
  reader_ = std::thread([this] { Read(); });
}

TReadAhead::~TReadAhead() {
  Stop();
}

void TReadAhead::RaiseBinding() {
  throw EDatabaseError("Um comando lido adiante não recebe parâmetros: ligue-os antes.");
}
void TReadAhead::BindNull(int) {
  RaiseBinding();
}
void TReadAhead::BindInt64(int, int64_t) {
  RaiseBinding();
}
void TReadAhead::BindDouble(int, double) {
  RaiseBinding();
}
void TReadAhead::BindText(int, std::string_view) {
  RaiseBinding();
}

// The reading thread: fills free batches and hands them over until the rows run out, a
// failure happens or the caller stops it.
void TReadAhead::Read() {
  while (true) {
    std::unique_ptr<TBatch> batch;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || !free_.empty(); });
      if (stopping_) break;
      batch = std::move(free_.front());
      free_.pop_front();
    }
    std::exception_ptr failure;
    try {
      Fill(*batch);
    } catch (...) {
      failure = std::current_exception();  // the rows read before it go first
    }
    // A short batch means the rows ran out. If they fill a batch exactly, the next one comes out
    // empty and ends the reading.
    const bool last = failure || batch->Rows < kBatchRows;
    {
      const std::lock_guard lock(mutex_);
      if (batch->Rows > 0) full_.push_back(std::move(batch));
      // Published together with the last rows, so Step can hand those out before it raises.
      failure_ = failure;
      if (last) finished_ = true;
    }
    changed_.notify_all();
    if (last) return;
  }
  {
    const std::lock_guard lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
}

void TReadAhead::Fill(TBatch& batch) {
  batch.Rows = 0;
  batch.Bytes.clear();
  batch.Cells.resize(kBatchRows * columns_);
  while (batch.Rows < kBatchRows && statement_.Step()) {
    TCell* cell = batch.Cells.data() + batch.Rows * columns_;
    for (size_t c = 0; c < columns_; ++c, ++cell) {
      const int column = static_cast<int>(c);
      cell->Class = statement_.ValueClass(column);
      switch (cell->Class) {
        case TValueClass::vcInteger:
          cell->Integer = statement_.ColumnInt64(column);
          break;
        case TValueClass::vcFloat:
          cell->Real = statement_.ColumnDouble(column);
          break;
        case TValueClass::vcText:
        case TValueClass::vcBlob: {
          const std::string_view text = statement_.ColumnText(column);
          if (batch.Bytes.size() + text.size() > std::numeric_limits<uint32_t>::max()) {
            throw EDatabaseError(fmt::format(
                "Valores longos demais num bloco de linhas. Comando: {}", FirstLineOf(sql_)));
          }
          // Offsets rather than pointers, since Bytes may move as it grows: "AB" then "CDE" in an
          // empty batch get offsets 0 and 2.
          cell->Offset = static_cast<uint32_t>(batch.Bytes.size());
          cell->Length = static_cast<uint32_t>(text.size());
          batch.Bytes.append(text);
          break;
        }
        case TValueClass::vcNull:
          break;
      }
    }
    // Counted only when complete: a failure in mid-row leaves that row out.
    ++batch.Rows;
  }
}

bool TReadAhead::Step() {
  // current_ is the caller's alone, so moving within a batch needs no lock.
  if (current_ && row_ + 1 < current_->Rows) {
    ++row_;
    return true;
  }
  std::unique_lock lock(mutex_);
  if (current_) {
    free_.push_back(std::move(current_));
    changed_.notify_all();
  }
  changed_.wait(lock, [&] { return !full_.empty() || finished_; });
  // Queued rows come before a failure or the end; calling again repeats that outcome.
  if (full_.empty()) {
    if (failure_) std::rethrow_exception(failure_);
    return false;
  }
  current_ = std::move(full_.front());
  full_.pop_front();
  row_ = 0;
  return true;
}

void TReadAhead::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // The reader checks stopping_ only between batches, so this waits for the one being filled. A
  // second Stop finds nothing to join.
  if (reader_.joinable()) reader_.join();
}

void TReadAhead::Reset() {
  // Joining first keeps two threads off statement_.
  Stop();
  statement_.Reset();
}

int64_t TReadAhead::ColumnInt64(int column) const {
  const TCell& cell = Cell(column);
  switch (cell.Class) {
    case TValueClass::vcInteger:
      return cell.Integer;
    case TValueClass::vcFloat:
      // Drops the fraction: 2.9 gives 2, -2.9 gives -2.
      return static_cast<int64_t>(cell.Real);
    default:
      return 0;
  }
}

double TReadAhead::ColumnDouble(int column) const {
  const TCell& cell = Cell(column);
  switch (cell.Class) {
    case TValueClass::vcInteger:
      // Beyond 2^53 this may round: 9007199254740993 becomes 9007199254740992.
      return static_cast<double>(cell.Integer);
    case TValueClass::vcFloat:
      return cell.Real;
    default:
      return 0;
  }
}

// The view lasts until Step gives the batch back. Numbers are not formatted: they give empty text.
std::string_view TReadAhead::ColumnText(int column) const {
  const TCell& cell = Cell(column);
  if (cell.Class != TValueClass::vcText && cell.Class != TValueClass::vcBlob) return {};
  return std::string_view(current_->Bytes).substr(cell.Offset, cell.Length);
}

}  // namespace nrw
