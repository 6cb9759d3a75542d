#include "data/read_ahead.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

#include "nrw/rtl/exceptions.h"

namespace nrw {

TReadAhead::TReadAhead(IStatement& statement, std::optional<TRowGrouping> grouping,
                       size_t batch_rows)
    : statement_(statement),
      batch_rows_(std::max<size_t>(batch_rows, 1)),
      sql_(statement.Sql()),
      columns_(static_cast<size_t>(statement.ColumnCount())),
      grouping_(std::move(grouping)) {
  for (int c = 0; c < statement.ColumnCount(); ++c) {
    names_.push_back(statement.ColumnName(c));
    types_.push_back(statement.DeclaredType(c));
  }
  for (size_t i = 0; i < kBatches; ++i) free_.push_back(std::make_unique<TBatch>());
  Start();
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

void TReadAhead::RaiseNoColumn(int column) const {
  throw EDatabaseError(fmt::format(
      "Erro do chamador: a coluna {} não existe (o comando dá {} coluna(s), de 0 em diante). "
      "Comando: {}",
      column, columns_, FirstLineOf(sql_)));
}

// A column the statement does not have, or no row standing ready.
void TReadAhead::RaiseUnreadable(int column) const {
  CheckColumn(column);
  throw EDatabaseError(
      fmt::format("Erro do chamador: a coluna {} foi lida sem linha corrente (antes do primeiro "
                  "Step, depois da última linha ou de um Reset). Comando: {}",
                  column, FirstLineOf(sql_)));
}

// With no reading thread: the caller's batch and those handed over go back to the free ones,
// the row carried over is dropped. Until a reader starts again Step finds the rows run out
// rather than waiting for none.
void TReadAhead::DropBatches() {
  if (current_) free_.push_back(std::move(current_));
  for (auto& batch : full_) free_.push_back(std::move(batch));
  full_.clear();
  row_ = 0;
  carried_.Rows = 0;
  carried_.Bytes.clear();
  failure_ = nullptr;
  finished_ = true;
}

// With no reading thread and every batch free: a reader from the statement's next row on.
void TReadAhead::Start() {
  stopping_ = false;
  finished_ = false;
  try {
    reader_ = std::thread([this] { Read(); });
  } catch (...) {
    finished_ = true;
    throw;
  }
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
    bool more = false;
    try {
      more = Fill(*batch);
    } catch (...) {
      failure = std::current_exception();  // the rows read before it go first
    }
    const bool last = failure || !more;
    {
      const std::lock_guard lock(mutex_);
      if (batch->Rows > 0) full_.push_back(std::move(batch));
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

namespace {

// The order of the storage classes in an SQLite comparison: NULL, numbers, texts, blobs.
int ClassRank(TValueClass value_class) {
  switch (value_class) {
    case TValueClass::vcNull:
      return 0;
    case TValueClass::vcInteger:
    case TValueClass::vcFloat:
      return 1;
    case TValueClass::vcText:
      return 2;
    case TValueClass::vcBlob:
      return 3;
  }
  return 0;
}

template <typename T>
int Sign(T a, T b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

}  // namespace

// Two values of a batch as SQLite's ORDER BY compares them (see the header).
int TReadAhead::Compare(const std::string& bytes, const TCell& a, const TCell& b) {
  const int rank_a = ClassRank(a.Class);
  const int rank_b = ClassRank(b.Class);
  if (rank_a != rank_b) return Sign(rank_a, rank_b);
  switch (rank_a) {
    case 0:
      return 0;
    case 1:
      if (a.Class == TValueClass::vcInteger && b.Class == TValueClass::vcInteger) {
        return Sign(a.Integer, b.Integer);
      }
      if (a.Class == TValueClass::vcFloat && b.Class == TValueClass::vcFloat) {
        return Sign(a.Real, b.Real);
      }
      // Exact, as SQLite compares them: a long double holds every 64-bit whole number.
      return Sign(a.Class == TValueClass::vcInteger ? static_cast<long double>(a.Integer)
                                                    : static_cast<long double>(a.Real),
                  b.Class == TValueClass::vcInteger ? static_cast<long double>(b.Integer)
                                                    : static_cast<long double>(b.Real));
    default: {
      const size_t common = std::min(a.Length, b.Length);
      const int order =
          common == 0 ? 0 : std::memcmp(bytes.data() + a.Offset, bytes.data() + b.Offset, common);
      return order != 0 ? Sign(order, 0) : Sign(a.Length, b.Length);
    }
  }
}

void TReadAhead::AppendText(TBatch& batch, TCell& cell, std::string_view text) const {
  if (batch.Bytes.size() + text.size() > std::numeric_limits<uint32_t>::max()) {
    throw EDatabaseError(
        fmt::format("Valores longos demais num bloco de linhas. Comando: {}", FirstLineOf(sql_)));
  }
  cell.Offset = static_cast<uint32_t>(batch.Bytes.size());
  cell.Length = static_cast<uint32_t>(text.size());
  batch.Bytes.append(text);
}

TReadAhead::TCell* TReadAhead::NewRow(TBatch& batch) const {
  const size_t end = (batch.Rows + 1) * columns_;
  if (batch.Cells.size() < end) batch.Cells.resize(end);
  return batch.Cells.data() + batch.Rows++ * columns_;
}

// Appends the statement's current row.
void TReadAhead::AppendRow(TBatch& batch) {
  TCell* cell = NewRow(batch);
  for (size_t c = 0; c < columns_; ++c, ++cell) {
    const TCellView value = statement_.Value(static_cast<int>(c));
    cell->Class = value.Class;
    switch (cell->Class) {
      case TValueClass::vcInteger:
        cell->Integer = value.Integer;
        break;
      case TValueClass::vcFloat:
        cell->Real = value.Float;
        break;
      case TValueClass::vcText:
      case TValueClass::vcBlob:
        AppendText(batch, *cell, value.Text);
        break;
      case TValueClass::vcNull:
        break;
    }
  }
}

// Appends row `row` of another batch.
void TReadAhead::CopyRow(const TBatch& from, size_t row, TBatch& to) const {
  TCell* cell = NewRow(to);
  const TCell* source = from.Cells.data() + row * columns_;
  for (size_t c = 0; c < columns_; ++c, ++cell, ++source) {
    *cell = *source;
    if (cell->Class == TValueClass::vcText || cell->Class == TValueClass::vcBlob) {
      AppendText(to, *cell, std::string_view(from.Bytes).substr(source->Offset, source->Length));
    }
  }
}

bool TReadAhead::SameGroup(const TBatch& batch, size_t a, size_t b) const {
  const size_t column = static_cast<size_t>(grouping_->Column);
  return Compare(batch.Bytes, batch.Cells[a * columns_ + column],
                 batch.Cells[b * columns_ + column]) == 0;
}

// With a grouping, each group's rows in their order.
void TReadAhead::OrderGroups(TBatch& batch) const {
  if (!grouping_) return;
  batch.Order.resize(batch.Rows);
  std::iota(batch.Order.begin(), batch.Order.end(), uint32_t{0});
  const auto before = [this, &batch](uint32_t a, uint32_t b) {
    for (const int column : grouping_->By) {
      const size_t c = static_cast<size_t>(column);
      const int order =
          Compare(batch.Bytes, batch.Cells[a * columns_ + c], batch.Cells[b * columns_ + c]);
      if (order != 0) return order < 0;
    }
    return false;
  };
  size_t first = 0;
  for (size_t row = 1; row <= batch.Rows; ++row) {
    if (row < batch.Rows && SameGroup(batch, first, row)) continue;
    if (row - first > 1) {
      std::stable_sort(batch.Order.begin() + static_cast<std::ptrdiff_t>(first),
                       batch.Order.begin() + static_cast<std::ptrdiff_t>(row), before);
    }
    first = row;
  }
}

// Fills the batch with the next rows (with a grouping, whole groups: the row read past the last
// one waits for the next batch); false when the statement has no more.
bool TReadAhead::Fill(TBatch& batch) {
  batch.Rows = 0;
  batch.Bytes.clear();
  batch.Order.clear();
  if (carried_.Rows > 0) {
    CopyRow(carried_, 0, batch);
    carried_.Rows = 0;
    carried_.Bytes.clear();
  }
  bool more = true;
  while (more && batch.Rows < batch_rows_) {
    more = statement_.Step();
    if (more) AppendRow(batch);
  }
  while (more && grouping_) {
    more = statement_.Step();
    if (!more) break;
    AppendRow(batch);
    if (!SameGroup(batch, batch.Rows - 2, batch.Rows - 1)) {
      CopyRow(batch, batch.Rows - 1, carried_);
      --batch.Rows;
      break;
    }
  }
  OrderGroups(batch);
  return more;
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
  Stop();
  DropBatches();
  statement_.Reset();
  Start();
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

// Only the field of the value's class: a cell of a batch used again keeps the other fields of
// the value it held before.
TCellView TReadAhead::Value(int column) const {
  const TCell& cell = Cell(column);
  TCellView value{cell.Class, 0, 0.0, {}};
  switch (cell.Class) {
    case TValueClass::vcInteger:
      value.Integer = cell.Integer;
      break;
    case TValueClass::vcFloat:
      value.Float = cell.Real;
      break;
    case TValueClass::vcText:
    case TValueClass::vcBlob:
      value.Text = std::string_view(current_->Bytes).substr(cell.Offset, cell.Length);
      break;
    case TValueClass::vcNull:
      break;
  }
  return value;
}

// The view lasts until Step gives the batch back. Numbers are not formatted: they give empty text.
std::string_view TReadAhead::ColumnText(int column) const {
  const TCell& cell = Cell(column);
  if (cell.Class != TValueClass::vcText && cell.Class != TValueClass::vcBlob) return {};
  return std::string_view(current_->Bytes).substr(cell.Offset, cell.Length);
}

}  // namespace nrw
