#include "mosaic/mosaic_tiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr size_t kBlockBytes = size_t{2} << 20;  // a huge page on x86-64
// A mosaic's first blocks are smaller, doubling from this many tiles: a survey's layer of a short
// recording needs a few tiles, and a thousand such layers would otherwise hold a huge page each.
constexpr size_t kFirstBlockTiles = 16;

constexpr size_t kSmallBlocks = 4;
static_assert((kFirstBlockTiles << (kSmallBlocks - 1)) * sizeof(MosaicTile) < kBlockBytes);

// The bytes of a mosaic's block number `index` (0 first).
size_t BlockBytes(size_t index) {
  return index < kSmallBlocks ? (kFirstBlockTiles << index) * sizeof(MosaicTile) : kBlockBytes;
}

// A zeroed block of `bytes`; throws std::bad_alloc when there is none.
void* NewBlock(size_t bytes) {
#if defined(__linux__)
  if (bytes < kBlockBytes) {
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    return mapped;
  }
  // Mapped at twice the size so that an aligned block lies inside (only an aligned one can be a huge
  // page); the rest goes back at once.
  void* mapped = mmap(nullptr, 2 * kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t block = (start + kBlockBytes - 1) & ~(uintptr_t{kBlockBytes} - 1);
  if (block > start) munmap(mapped, block - start);
  munmap(reinterpret_cast<void*>(block + kBlockBytes), start + kBlockBytes - block);
  madvise(reinterpret_cast<void*>(block), kBlockBytes, MADV_HUGEPAGE);  // a hint: no matter if refused
  return reinterpret_cast<void*>(block);
#else
  void* block = std::calloc(1, bytes);
  if (!block) throw std::bad_alloc();
  return block;
#endif
}

}  // namespace

CMosaicTiles::CMosaicTiles(int width, int height) {
  const auto tiles = [](int pixels) {
    return (static_cast<size_t>(std::max(pixels, 0)) + MosaicTile::kSize - 1) >> MosaicTile::kShift;
  };
  m_across = tiles(width);
  m_table.resize(m_across * tiles(height));
}

CMosaicTiles::~CMosaicTiles() {
  if (m_scratch >= 0) close(m_scratch);
}

CMosaicTiles::CMosaicTiles(CMosaicTiles&& other) noexcept { *this = std::move(other); }

CMosaicTiles& CMosaicTiles::operator=(CMosaicTiles&& other) noexcept {
  if (this == &other) return *this;
  if (m_scratch >= 0) close(m_scratch);
  m_across = other.m_across;
  m_table = std::move(other.m_table);
  m_blocks = std::move(other.m_blocks);
  m_tilesLeft = std::exchange(other.m_tilesLeft, 0);
  m_free = std::move(other.m_free);
  m_resident = std::exchange(other.m_resident, 0);
  m_limit = std::exchange(other.m_limit, 0);
  m_folder = std::move(other.m_folder);
  m_scratch = std::exchange(other.m_scratch, -1);
  m_slot = std::move(other.m_slot);
  m_stamp = std::move(other.m_stamp);
  m_clock = other.m_clock;
  m_slots = std::exchange(other.m_slots, 0);
  return *this;
}

void CMosaicTiles::BlockRelease::operator()(void* block) const {
#if defined(__linux__)
  munmap(block, bytes);
#else
  std::free(block);
#endif
}

MosaicTile* CMosaicTiles::NewTile() {
  static_assert(sizeof(MosaicTile) <= kBlockBytes);
  MosaicTile* tile = nullptr;
  if (!m_free.empty()) {
    tile = m_free.back();
    m_free.pop_back();
    std::memset(static_cast<void*>(tile), 0, sizeof(MosaicTile));
  } else {
    if (m_tilesLeft == 0) {
      m_blocks.reserve(m_blocks.size() + 1);  // so that the new block cannot be lost
      const size_t bytes = BlockBytes(m_blocks.size());
      m_blocks.emplace_back(NewBlock(bytes), BlockRelease{bytes});
      m_tilesLeft = bytes / sizeof(MosaicTile);
    }
    --m_tilesLeft;
    tile = static_cast<MosaicTile*>(m_blocks.back().get()) + m_tilesLeft;
  }
  ++m_resident;
  return tile;
}

namespace {

std::string ScratchWhy(const std::string& what) {
  return "cannot " + what + " the mosaic's scratch file: " + std::strerror(errno);
}

// Reads or writes a whole tile at byte `at` of the scratch file, going on after a short transfer.
template <class Transfer, class Bytes>
bool Whole(Transfer transfer, int fd, Bytes* bytes, off_t at) {
  size_t done = 0;
  while (done < sizeof(MosaicTile)) {
    const ssize_t n = transfer(fd, bytes + done, sizeof(MosaicTile) - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

off_t PlaceOf(uint32_t slot) { return static_cast<off_t>(slot - 1) * static_cast<off_t>(sizeof(MosaicTile)); }

}  // namespace

MosaicTile* CMosaicTiles::Make(size_t t) {
  MosaicTile* tile = NewTile();
  if (!m_slot.empty() && m_slot[t] != 0 &&
      !Whole(pread, m_scratch, reinterpret_cast<char*>(tile), PlaceOf(m_slot[t]))) {
    m_free.push_back(tile);
    --m_resident;
    throw MosaicScratchError(ScratchWhy("read"));
  }
  m_table[t] = tile;
  return tile;
}

const MosaicTile* CMosaicTiles::Read(size_t t, MosaicTile& buffer) const {
  if (m_table[t]) return m_table[t];
  if (m_slot.empty() || m_slot[t] == 0) return nullptr;
  if (!Whole(pread, m_scratch, reinterpret_cast<char*>(&buffer), PlaceOf(m_slot[t])))
    throw MosaicScratchError(ScratchWhy("read"));
  return &buffer;
}

void CMosaicTiles::LimitResident(size_t tiles, std::string folder) {
  m_limit = tiles;
  m_folder = std::move(folder);
  if (m_limit == 0) return;
  m_slot.assign(m_table.size(), 0);
  m_stamp.assign(m_table.size(), 0);
}

void CMosaicTiles::Use(int x0, int y0, int x1, int y1) {
  if (m_limit == 0 || m_table.empty()) return;
  const auto rows = static_cast<int>(m_table.size() / m_across);
  const int tx0 = std::max(x0, 0) >> MosaicTile::kShift;
  const int tx1 = std::min(x1 >> MosaicTile::kShift, static_cast<int>(m_across) - 1);
  const int ty0 = std::max(y0, 0) >> MosaicTile::kShift;
  const int ty1 = std::min(y1 >> MosaicTile::kShift, rows - 1);
  for (int ty = ty0; ty <= ty1; ++ty)
    for (int tx = tx0; tx <= tx1; ++tx)
      m_stamp[static_cast<size_t>(ty) * m_across + static_cast<size_t>(tx)] = m_clock;
}

void CMosaicTiles::OpenScratch() {
  if (m_scratch >= 0) return;
  std::error_code error;
  const std::string folder =
      m_folder.empty() ? std::filesystem::temp_directory_path(error).string() : m_folder;
#if defined(O_TMPFILE)
  // Unnamed, so that nothing is left behind however the program ends.
  m_scratch = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
  if (m_scratch < 0) {
    std::string name = (std::filesystem::path(folder) / "qz-mosaic-XXXXXX").string();
    m_scratch = mkstemp(name.data());
    if (m_scratch >= 0) unlink(name.c_str());
  }
  if (m_scratch < 0) throw MosaicScratchError(ScratchWhy("make") + " (in " + folder + ")");
}

void CMosaicTiles::Spill(size_t t) {
  MosaicTile* tile = m_table[t];
  OpenScratch();
  if (m_slot[t] == 0) m_slot[t] = ++m_slots;
  if (!Whole(pwrite, m_scratch, reinterpret_cast<const char*>(tile), PlaceOf(m_slot[t])))
    throw MosaicScratchError(ScratchWhy("write"));
  m_table[t] = nullptr;
  m_free.push_back(tile);
  --m_resident;
}

void CMosaicTiles::Settle() {
  if (m_limit == 0) return;
  const uint32_t now = m_clock++;
  if (m_resident <= m_limit) return;
  std::vector<size_t> idle;
  for (size_t t = 0; t < m_table.size(); ++t)
    if (m_table[t] && m_stamp[t] != now) idle.push_back(t);
  const size_t target = m_limit - m_limit / 4;
  const size_t spill = std::min(idle.size(), m_resident - std::min(m_resident, target));
  // The longest unused first; of equally old ones, the first in the table.
  std::stable_sort(idle.begin(), idle.end(), [this](size_t a, size_t b) { return m_stamp[a] < m_stamp[b]; });
  for (size_t k = 0; k < spill; ++k) Spill(idle[k]);
}

void CMosaicTiles::SpillAll() {
  if (m_limit == 0) return;
  for (size_t t = 0; t < m_table.size(); ++t)
    if (m_table[t]) Spill(t);
  // Nothing is left in the blocks: they go back to the system.
  m_free.clear();
  m_blocks.clear();
  m_tilesLeft = 0;
}
