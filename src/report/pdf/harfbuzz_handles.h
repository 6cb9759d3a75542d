// HarfBuzz's reference-counted objects as unique_ptr handles: each destroys its object (drops
// its reference) when it goes out of scope, also when an exception passes.
#pragma once

#include <hb-subset.h>
#include <hb.h>

#include <memory>

namespace nrw::report::harfbuzz {

struct BlobDeleter {
  void operator()(hb_blob_t* blob) const { hb_blob_destroy(blob); }
};
struct FaceDeleter {
  void operator()(hb_face_t* face) const { hb_face_destroy(face); }
};
struct FontDeleter {
  void operator()(hb_font_t* font) const { hb_font_destroy(font); }
};
struct InputDeleter {
  void operator()(hb_subset_input_t* input) const { hb_subset_input_destroy(input); }
};
struct PlanDeleter {
  void operator()(hb_subset_plan_t* plan) const { hb_subset_plan_destroy(plan); }
};

using Blob = std::unique_ptr<hb_blob_t, BlobDeleter>;
using Face = std::unique_ptr<hb_face_t, FaceDeleter>;
using Font = std::unique_ptr<hb_font_t, FontDeleter>;
using SubsetInput = std::unique_ptr<hb_subset_input_t, InputDeleter>;
using SubsetPlan = std::unique_ptr<hb_subset_plan_t, PlanDeleter>;

}  // namespace nrw::report::harfbuzz
