#include "embed/brotli_inflate.h"

#include <brotli/decode.h>

namespace velmora::embed {

Result<std::vector<unsigned char>> inflate(const EmbeddedFile& file) {
  std::vector<unsigned char> out(file.original_size);
  std::size_t size = out.size();
  // One spare byte would show a stream longer than recorded; decode into the exact size.
  const auto status = BrotliDecoderDecompress(file.compressed_size, file.compressed, &size, out.data());
  if (status != BROTLI_DECODER_RESULT_SUCCESS || size != file.original_size) {
    return Error{"embedded file " + std::string(file.path) + " is damaged"};
  }
  return out;
}

}  // namespace velmora::embed
