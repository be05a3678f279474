/*
 * Writes a mosaic as a PNG file with 8 bits per channel. The signature and IHDR come first. Each
 * grid row is then read from the mosaic, coloured, prefixed with a filter byte and streamed
 * through zlib into IDAT chunks, and IEND closes the file. The first failed step stops the
 * writing. An empty string means success; anything else is the reason for failing.
 */
#include "mosaic/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace {

// PNG stores lengths, sizes and CRCs most significant byte first.
void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// The CRC covers the chunk type and its data but not the length, so it starts at head + 4.
bool WriteChunk(COutputFile& f, const char* type, const uint8_t* data, uint32_t length) {
  uint8_t head[8];
  PutBE32(head, length);
  std::copy(type, type + 4, head + 4);
  uLong crc = crc32(0, head + 4, 4);
  if (length > 0) crc = crc32(crc, data, length);
  uint8_t tail[4];
  PutBE32(tail, static_cast<uint32_t>(crc));
  return f.Write(head, 8) && (length == 0 || f.Write(data, length)) && f.Write(tail, 4);
}

// Deflates the filtered rows into IDAT chunks as the output buffer fills.
class CIdatStream {
 public:
  // m_ready records whether deflateInit succeeded, so deflateEnd is called only on a stream that
  // was set up.
  explicit CIdatStream(COutputFile& f) : m_file(f), m_out(1 << 16) {
    m_ok = deflateInit(&m_z, 6) == Z_OK;
    m_ready = m_ok;
  }
  ~CIdatStream() {
    if (m_ready) deflateEnd(&m_z);
  }
  CIdatStream(const CIdatStream&) = delete;
  CIdatStream& operator=(const CIdatStream&) = delete;

  // A full output buffer means deflate may hold more, so the loop repeats. With `last`, it also
  // repeats until Z_STREAM_END. Each pass writes its output as one IDAT chunk of at most 64 KiB.
  bool Add(const uint8_t* data, size_t size, bool last) {
    m_z.next_in = const_cast<Bytef*>(data);
    m_z.avail_in = static_cast<uInt>(size);
    int result = Z_OK;
    do {
      m_z.next_out = m_out.data();
      m_z.avail_out = static_cast<uInt>(m_out.size());
      result = deflate(&m_z, last ? Z_FINISH : Z_NO_FLUSH);
      const auto produced = static_cast<uint32_t>(m_out.size() - m_z.avail_out);
      if (result == Z_STREAM_ERROR || (produced > 0 && !WriteChunk(m_file, "IDAT", m_out.data(), produced)))
        return m_ok = false;
    } while (m_z.avail_out == 0 || (last && result != Z_STREAM_END));
    return m_ok;
  }
  bool Ok() const { return m_ok; }

 private:
  COutputFile& m_file;
  z_stream m_z{};
  std::vector<uint8_t> m_out;
  bool m_ok = false;
  bool m_ready = false;
};

}  // namespace

std::string WriteMosaicPng(const CMosaic& mosaic, const MosaicColors& colors, COutputFile& file) {
  const MosaicGrid& grid = mosaic.Grid();
  if (grid.width <= 0 || grid.height <= 0) return "the mosaic is empty";
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  uint8_t header[13] = {};
  PutBE32(header, static_cast<uint32_t>(grid.width));
  PutBE32(header + 4, static_cast<uint32_t>(grid.height));
  header[8] = 8;                    // bits per channel
  header[9] = colors.gray ? 4 : 6;  // grey + alpha, or RGBA
  bool ok = file.Write(kSignature, 8) && WriteChunk(file, "IHDR", header, 13);
  {
    CIdatStream idat(file);
    std::vector<uint8_t> row(1 + static_cast<size_t>(grid.width) * static_cast<size_t>(colors.Channels()));
    // Only row[1..] is rewritten per row, so this filter byte serves every row.
    row[0] = 0;  // filter type None
    std::vector<uint8_t> values(static_cast<size_t>(grid.width));
    std::vector<uint16_t> ranks(values.size());
    for (int y = 0; ok && y < grid.height; ++y) {
      mosaic.ReadRow(y, values.data(), ranks.data());
      ColorMosaicRow(colors, values.data(), ranks.data(), grid.width, row.data() + 1);
      // Only the last row finishes the stream. A height of zero never gets here.
      ok = idat.Add(row.data(), row.size(), y == grid.height - 1);
    }
    ok = ok && idat.Ok();
  }
  ok = ok && WriteChunk(file, "IEND", nullptr, 0);
  if (ok) return {};
  // If the file reports no error, the failure came from deflate.
  return file.Ok() ? "cannot write " + file.Path() + ": the compressor failed" : file.Error();
}
