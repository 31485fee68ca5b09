// The CRC-32 of IEEE 802.3, by one table lookup for each byte.
//
// In the plain loop every lookup waits for the one before. A CRC is linear, though, so long input is read
// as rows of kCrcLanes words, and each column is summed on its own as if the others held zeros. The lanes
// do not depend on each other, and the processor runs them side by side.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <utility>

#include "common/report.h"
#include "platform/file.h"
#include "replace/files_op.h"

namespace trovan {
namespace {

constexpr std::uint32_t kPolynomial = 0x04C11DB7;
constexpr std::uint32_t kTopBit = 0x80000000;
constexpr std::size_t kBlockSize = std::size_t{256} * 1024;  // read, and summed between looks at a stop

static_assert(std::endian::native == std::endian::little, "a word's low byte must be its first");

// Calls `step` with 0 to Count - 1 in straight-line code.
template <std::size_t Count, typename Step>
void Unrolled(Step step) {
    [&]<std::size_t... Index>(std::index_sequence<Index...>) { (step(Index), ...); }
    (std::make_index_sequence<Count>());
}

}  // namespace

std::uint32_t CFilesOP::Reflect(std::uint32_t value, std::int8_t bits) {
    std::uint32_t reflected = 0;
    for (std::int8_t bit = 0; bit < bits; ++bit, value >>= 1U) reflected = (reflected << 1U) | (value & 1U);
    return reflected;
}

void CFilesOP::MakeCrcTable() {
    for (std::uint32_t byte = 0; byte < m_dwCrcTable.size(); ++byte) {
        std::uint32_t word = Reflect(byte, 8) << 24U;
        for (int bit = 0; bit < 8; ++bit) word = (word << 1U) ^ ((word & kTopBit) != 0 ? kPolynomial : 0);
        m_dwCrcTable[byte] = Reflect(word, 32);
    }
    // Lane table k: what byte k of a word adds to the state at the start of the same lane's next word.
    static constexpr std::array<char, kCrcLanes * kCrcWordSize> kZeros{};
    for (std::size_t k = 0; k < kCrcWordSize; ++k) {
        const std::string_view restOfRow(kZeros.data(), kZeros.size() - 1 - k);
        std::ranges::transform(m_dwCrcTable, m_dwLaneTables[k].begin(),
                               [&](std::uint32_t entry) { return FeedBytes(entry, restOfRow); });
    }
}

std::uint32_t CFilesOP::FeedBytes(std::uint32_t state, std::string_view bytes) const {
    for (const char byte : bytes)
        state = m_dwCrcTable[(state ^ static_cast<std::uint8_t>(byte)) & 0xFFU] ^ (state >> 8U);
    return state;
}

[[gnu::flatten]] std::uint32_t CFilesOP::FeedRows(std::uint32_t state, std::string_view rows) const {
    constexpr std::size_t kRowSize = kCrcLanes * kCrcWordSize;
    std::array<std::uint32_t, kCrcLanes> lanes{state};
    const char* row = rows.data();
    for (const char* const lastRow = row + rows.size() - kRowSize; row != lastRow; row += kRowSize) {
        Unrolled<kCrcLanes>([&](std::size_t lane) {
            // The state enters a word's first four bytes; the others are looked up straight from memory.
            const char* const word = row + lane * kCrcWordSize;
            std::uint32_t head = 0;
            std::memcpy(&head, word, sizeof head);
            head ^= lanes[lane];
            std::uint32_t sum = 0;
            Unrolled<kCrcWordSize>([&](std::size_t k) {
                sum ^=
                    m_dwLaneTables[k][static_cast<std::uint8_t>(k < sizeof head ? head >> (8 * k) : word[k])];
            });
            lanes[lane] = sum;
        });
    }
    // In the last row each lane joins the state where its word begins.
    state = 0;
    Unrolled<kCrcLanes>([&](std::size_t lane) {
        state = FeedBytes(state ^ lanes[lane], {row + lane * kCrcWordSize, kCrcWordSize});
    });
    return state;
}

std::uint32_t CFilesOP::CalcCrc(const void* buffer, std::uint32_t length, std::uint32_t previous) const {
    const std::string_view bytes(static_cast<const char*>(buffer), length);
    const std::size_t inRows = length - length % (kCrcLanes * kCrcWordSize);
    const std::uint32_t state = inRows > 0 ? FeedRows(~previous, bytes.substr(0, inRows)) : ~previous;
    return ~FeedBytes(state, bytes.substr(inRows));
}

std::uint32_t CFilesOP::GetFileCrc(const std::string& path, std::uint32_t* size) const {
    return ChecksumFile(path, {}, size).value_or(Checksum()).crc;
}

std::optional<CFilesOP::Checksum> CFilesOP::ChecksumFile(const std::string& path, const std::stop_token& stop,
                                                         std::uint32_t* size) const {
    platform::File file;
    if (file.Open(path, platform::File::Mode::Read)) return std::nullopt;
    if (size != nullptr) *size = static_cast<std::uint32_t>(file.Size());

    std::unique_ptr<char[]> block;
    const std::size_t blockSize = std::min<std::uint64_t>(file.Size(), kBlockSize);
    if (!Guarded([&] { block = std::make_unique_for_overwrite<char[]>(blockSize); })) return std::nullopt;

    Checksum sum;
    for (std::size_t count = 0; sum.size < file.Size(); sum.size += count) {
        if (stop.stop_requested()) return std::nullopt;
        const auto error =
            file.Read({block.get(), std::min<std::uint64_t>(blockSize, file.Size() - sum.size)}, count);
        if (error || count == 0) {
            Report(Level::Error, msg::kReadFileFailed, path.c_str(), error.value());
            return std::nullopt;
        }
        sum.crc = CalcCrc(block.get(), static_cast<std::uint32_t>(count), sum.crc);
    }
    return sum;
}

std::optional<CFilesOP::Checksum> CFilesOP::ChecksumBuffer(std::string_view bytes,
                                                           const std::stop_token& stop) const {
    Checksum sum;
    while (sum.size < bytes.size()) {
        if (stop.stop_requested()) return std::nullopt;
        const std::string_view block = bytes.substr(sum.size, kBlockSize);
        sum.crc = CalcCrc(block.data(), static_cast<std::uint32_t>(block.size()), sum.crc);
        sum.size += block.size();
    }
    return sum;
}

}  // namespace trovan
