// SHA-256 against the published test vectors, whole and fed in pieces.
#include <gtest/gtest.h>

#include <string>

#include "book/sha256.h"

namespace nrw::book {
namespace {

struct Vector {
  std::string Input;
  const char* Digest;
};

TEST(Sha256Test, GivesThePublishedDigests) {
  const std::vector<Vector> vectors = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Vector& vector : vectors) {
    TSha256 whole;
    whole.Update(vector.Input.data(), vector.Input.size());
    EXPECT_EQ(whole.HexDigest(), vector.Digest) << vector.Input.size() << " bytes";
    TSha256 pieces;
    for (size_t at = 0; at < vector.Input.size(); at += 7) {
      pieces.Update(vector.Input.data() + at, std::min<size_t>(7, vector.Input.size() - at));
    }
    EXPECT_EQ(pieces.HexDigest(), vector.Digest) << vector.Input.size() << " bytes in pieces";
  }
}

}  // namespace
}  // namespace nrw::book
