#include "nrw/report/pdf/deflate.h"

#include "nrw/rtl/exceptions.h"

#if NRW_HAVE_LIBDEFLATE
#include <libdeflate.h>
#else
#include <zlib.h>
#endif

namespace nrw::report {

#if NRW_HAVE_LIBDEFLATE

struct Deflater::State {
  struct Closer {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
  };
  std::unique_ptr<libdeflate_compressor, Closer> compressor;
};

Deflater::Deflater(int level) : state_(std::make_unique<State>()) {
  state_->compressor.reset(libdeflate_alloc_compressor(level));
  if (!state_->compressor) throw Exception("Sem memória para a compressão do PDF");
}

void Deflater::Compress(std::string_view in, std::string& out) {
  libdeflate_compressor* compressor = state_->compressor.get();
  out.resize(libdeflate_zlib_compress_bound(compressor, in.size()));
  const size_t size =
      libdeflate_zlib_compress(compressor, in.data(), in.size(), out.data(), out.size());
  if (size == 0) throw Exception("Erro na compressão do PDF");
  out.resize(size);
}

#else

struct Deflater::State {
  int level = 6;
};

Deflater::Deflater(int level) : state_(std::make_unique<State>()) {
  state_->level = level > 9 ? 9 : level;
}

void Deflater::Compress(std::string_view in, std::string& out) {
  uLongf size = compressBound(static_cast<uLong>(in.size()));
  out.resize(size);
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(in.data()), static_cast<uLong>(in.size()),
                state_->level) != Z_OK) {
    throw Exception("Erro na compressão do PDF");
  }
  out.resize(size);
}

#endif

Deflater::~Deflater() = default;

}  // namespace nrw::report
