// The lower-case table, in blocks of 256 code points made on first use: the block's code points, each followed by
// U+0000, lowered by str.lower() in one call; a character whose run up to the next U+0000 differs from itself
// gets its mapping in the block. A dump's texts touch few blocks, so few are ever made.
#include "runtime/device_runner/lower_case.hpp"

#include <nanobind/nanobind.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/gil.hpp"

namespace orvanta::device_runner {

namespace nb = nanobind;

namespace {

constexpr char32_t kCodePoints = 0x110000;
constexpr unsigned kBlockBits = 8;
constexpr char32_t kBlockSize = 1u << kBlockBits;

// Character i of the block maps to utf8[start[i], start[i + 1]); an empty range: it is its own lower case.
struct Block {
    std::array<uint16_t, kBlockSize + 1> start{};
    std::string utf8;
};

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::unique_ptr<Block> lowered_block(char32_t first) {
    char32_t from = first == 0 ? 1 : 0;  // U+0000, the separator, is its own lower case
    std::vector<Py_UCS4> characters;      // each character, then the separator
    for (char32_t k = from; k < kBlockSize; ++k) characters.insert(characters.end(), {first + k, 0});
    nb::object text = nb::steal(PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, characters.data(),
                                                          static_cast<Py_ssize_t>(characters.size())));
    if (!text.is_valid()) throw nb::python_error();
    nb::object lowered = text.attr("lower")();
    std::unique_ptr<Py_UCS4, decltype(&PyMem_Free)> result(PyUnicode_AsUCS4Copy(lowered.ptr()), &PyMem_Free);
    if (!result) throw nb::python_error();
    const Py_UCS4* out = result.get();
    Py_ssize_t size = PyUnicode_GetLength(lowered.ptr());

    auto block = std::make_unique<Block>();
    Py_ssize_t at = 0;
    for (char32_t k = from; k < kBlockSize; ++k) {
        block->start[k] = static_cast<uint16_t>(block->utf8.size());
        Py_ssize_t end = at;
        while (end < size && out[end] != 0) ++end;
        if (end - at != 1 || out[at] != first + k)
            for (Py_ssize_t i = at; i < end; ++i) append_utf8(block->utf8, out[i]);
        at = end + 1;
    }
    block->start[kBlockSize] = static_cast<uint16_t>(block->utf8.size());
    return block;
}

std::unique_ptr<Block> make_block(char32_t first) {
    return gil::held([&] { return lowered_block(first); });
}

// Kept for the process. Threads that race to make a block never wait on each other (waiting while one of them
// holds the GIL could deadlock): the first block stored wins.
std::array<std::atomic<const Block*>, (kCodePoints >> kBlockBits)> blocks{};

const Block& block_of(char32_t cp) {
    std::atomic<const Block*>& slot = blocks[cp >> kBlockBits];
    const Block* current = slot.load(std::memory_order_acquire);
    if (current != nullptr) return *current;
    std::unique_ptr<Block> made = make_block(cp & ~(kBlockSize - 1));
    if (slot.compare_exchange_strong(current, made.get(), std::memory_order_acq_rel)) return *made.release();
    return *current;
}

}  // namespace

std::string_view lower_case_utf8(char32_t cp) {
    const Block& block = block_of(cp);
    unsigned k = cp & (kBlockSize - 1);
    return std::string_view(block.utf8).substr(block.start[k], block.start[k + 1] - block.start[k]);
}

}  // namespace orvanta::device_runner
