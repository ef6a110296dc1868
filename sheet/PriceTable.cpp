#include "sheet/PriceTable.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace sheet {

namespace {

// The store is rebuilt when what no cell shows passes what the cells show, and this much.
constexpr std::size_t kReclaimSlack = std::size_t{1} << 20;
constexpr std::size_t kMaxText = (std::size_t{1} << 31) - 1;
// The store's blocks: an entry's offset is its block's number and its place in the block.
constexpr unsigned kBlockBits = 16;
constexpr std::size_t kBlockSize = std::size_t{1} << kBlockBits;
constexpr std::size_t kMaxBlocks = std::size_t{1} << (32 - kBlockBits);

template <typename Blocks>
std::string_view blockText(const Blocks& store, std::uint32_t offset,
                           std::uint32_t length) noexcept {
    return {store[offset >> kBlockBits].bytes.get() + (offset & (kBlockSize - 1)), length};
}

int atLeastOne(int count) {
    return count < 1 ? 1 : count;
}

void checkCoordinates(int column, int row) {
    if (column < 0 || row < 0) {
        throw std::out_of_range("price table cell [" + std::to_string(column) + ", " +
                                std::to_string(row) + "] has a negative coordinate");
    }
}

}  // namespace

PriceTable::Block::Block(std::size_t room)
    : bytes(std::make_unique_for_overwrite<char[]>(room)), capacity(room) {}

PriceTable::Block::Block(const Block& other) : Block(other.capacity) {
    std::memcpy(bytes.get(), other.bytes.get(), other.size);
    size = other.size;
}

PriceTable::Block& PriceTable::Block::operator=(const Block& other) {
    if (this != &other) *this = Block(other);
    return *this;
}

PriceTable::PriceTable(int columns, int rows)
    : columns_(atLeastOne(columns)), rows_(atLeastOne(rows)) {}

int PriceTable::colCount() const noexcept {
    return columns_;
}

int PriceTable::rowCount() const noexcept {
    return rows_;
}

void PriceTable::setColCount(int columns) {
    columns_ = atLeastOne(columns);
    for (Row& row : stored_) {
        auto cut = std::ranges::lower_bound(row.cells, columns_, {}, &Entry::column);
        for (auto it = cut; it != row.cells.end(); ++it) forget(*it);
        textCells_ -= static_cast<std::size_t>(row.cells.end() - cut);
        row.cells.erase(cut, row.cells.end());
    }
    std::erase_if(stored_, [](const Row& row) { return row.cells.empty(); });
    reclaim();
}

void PriceTable::setRowCount(int rows) {
    rows_ = atLeastOne(rows);
    while (!stored_.empty() && stored_.back().index >= rows_) {
        for (const Entry& entry : stored_.back().cells) forget(entry);
        textCells_ -= stored_.back().cells.size();
        stored_.pop_back();
    }
    reclaim();
}

std::string_view PriceTable::cell(int column, int row) const {
    checkCoordinates(column, row);
    const Row* stored = findRow(row);
    if (stored == nullptr) return {};
    auto it = std::ranges::lower_bound(stored->cells, column, {}, &Entry::column);
    if (it == stored->cells.end() || it->column != column) return {};
    if (it->shared) return std::string_view(*shared_).substr(it->offset, it->length);
    return storedText(*it);
}

void PriceTable::setCell(int column, int row, std::string_view text) {
    checkCoordinates(column, row);
    if (text.empty()) {
        eraseCell(column, row);
        return;
    }
    if (!appendToLastRow(column, row, text)) put(column, row, stored(text));
}

// A load writes each row's cells from left to right: such a cell's text goes to the end of the
// last block and its entry to the end of the last row, without the general path's steps.
bool PriceTable::appendToLastRow(int column, int row, std::string_view text) {
    if (stored_.empty() || store_.empty()) return false;
    Row& last = stored_.back();
    Block& block = store_.back();
    if (last.index != row || last.cells.empty() || last.cells.back().column >= column ||
        text.size() > block.capacity - block.size)
        return false;
    const auto offset =
        static_cast<std::uint32_t>(((store_.size() - 1) << kBlockBits) | block.size);
    std::memcpy(block.bytes.get() + block.size, text.data(), text.size());
    block.size += text.size();
    storeBytes_ += text.size();
    last.cells.push_back(Entry{column, offset, static_cast<std::uint32_t>(text.size()), 0});
    textBytes_ += text.size();
    storedLive_ += text.size();
    ++textCells_;
    return true;
}

void PriceTable::setSharedCell(int column, int row, std::string_view text,
                               const std::shared_ptr<const std::string>& shared) {
    checkCoordinates(column, row);
    if (text.empty()) {
        eraseCell(column, row);
        return;
    }
    const std::size_t offset = static_cast<std::size_t>(text.data() - shared->data());
    if (text.data() < shared->data() || offset + text.size() > shared->size())
        throw std::invalid_argument("the text of a shared cell lies outside the shared text");
    if (text.size() > kMaxText || offset > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("the shared text is too large for the price table");
    share(shared);
    put(column, row,
        Entry{column, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(text.size()),
              1});
}

// Texts go into blocks that never move once made: the store grows without copying what it holds,
// and what is appended from the store itself stays where it is.
PriceTable::Entry PriceTable::stored(std::string_view text) {
    if (text.size() > kMaxText) throw std::length_error("the price table's text passes 4 GiB");
    if (store_.empty() || store_.back().size + text.size() > store_.back().capacity) {
        if (store_.size() == kMaxBlocks)
            throw std::length_error("the price table's text passes 4 GiB");
        store_.emplace_back(std::max(kBlockSize, text.size()));
    }
    Block& block = store_.back();
    const auto offset =
        static_cast<std::uint32_t>(((store_.size() - 1) << kBlockBits) | block.size);
    std::memcpy(block.bytes.get() + block.size, text.data(), text.size());
    block.size += text.size();
    storeBytes_ += text.size();
    return Entry{0, offset, static_cast<std::uint32_t>(text.size()), 0};
}

std::string_view PriceTable::storedText(const Entry& entry) const noexcept {
    return blockText(store_, entry.offset, entry.length);
}

void PriceTable::put(int column, int row, Entry entry) {
    entry.column = column;
    textBytes_ += entry.length;
    if (entry.shared)
        ++sharedCells_;
    else
        storedLive_ += entry.length;
    // Most writes append to the last row.
    auto& cells = !stored_.empty() && stored_.back().index == row ? stored_.back().cells
                                                                  : rowForWrite(row).cells;
    if (cells.empty() || cells.back().column < column) {
        cells.push_back(entry);
        ++textCells_;
        return;
    }
    auto it = std::ranges::lower_bound(cells, column, {}, &Entry::column);
    if (it->column == column) {
        forget(*it);
        *it = entry;
        reclaim();
    } else {
        cells.insert(it, entry);
        ++textCells_;
    }
}

// A cell no longer shows the text of `entry`; the counts follow.
void PriceTable::forget(const Entry& entry) noexcept {
    textBytes_ -= entry.length;
    if (entry.shared)
        --sharedCells_;
    else
        storedLive_ -= entry.length;
}

// One shared text at a time: the cells that show the one before get copies of their own.
void PriceTable::share(const std::shared_ptr<const std::string>& shared) {
    if (shared == shared_) return;
    if (sharedCells_ > 0) {
        for (Row& row : stored_)
            for (Entry& entry : row.cells)
                if (entry.shared) {
                    const Entry copy =
                        stored(std::string_view(*shared_).substr(entry.offset, entry.length));
                    entry.offset = copy.offset;
                    entry.shared = 0;
                    storedLive_ += entry.length;
                    --sharedCells_;
                }
    }
    shared_ = shared;
}

// Text no cell shows is let go: all of it once the table is empty, the store when it is mostly
// waste, so that overwrites and clears never make it grow without bound.
void PriceTable::reclaim() {
    if (sharedCells_ == 0) shared_.reset();
    if (textCells_ == 0) {
        store_ = {};
        storeBytes_ = 0;
        return;
    }
    if (storeBytes_ <= 2 * storedLive_ + kReclaimSlack) return;
    const std::vector<Block> old = std::exchange(store_, {});
    storeBytes_ = 0;
    for (Row& row : stored_)
        for (Entry& entry : row.cells)
            if (!entry.shared)
                entry.offset = stored(blockText(old, entry.offset, entry.length)).offset;
}

void PriceTable::reserveRows(std::size_t rows) {
    stored_.reserve(rows);
}

void PriceTable::clearCells(int firstColumn, int firstRow, int endColumn, int endRow) {
    checkCoordinates(firstColumn, firstRow);
    if (endColumn <= firstColumn || endRow <= firstRow) return;
    auto first = std::ranges::lower_bound(stored_, firstRow, {}, &Row::index);
    auto kept = first;
    auto row = first;
    for (; row != stored_.end() && row->index < endRow; ++row) {
        auto& cells = row->cells;
        auto from = std::ranges::lower_bound(cells, firstColumn, {}, &Entry::column);
        auto to = std::ranges::lower_bound(from, cells.end(), endColumn, {}, &Entry::column);
        for (auto it = from; it != to; ++it) forget(*it);
        textCells_ -= static_cast<std::size_t>(to - from);
        cells.erase(from, to);
        if (cells.empty()) continue;
        if (kept != row) *kept = std::move(*row);
        ++kept;
    }
    stored_.erase(kept, row);
    reclaim();
}

void PriceTable::eraseCell(int column, int row) {
    Row* stored = findRow(row);
    if (stored == nullptr) return;
    auto& cells = stored->cells;
    auto it = std::ranges::lower_bound(cells, column, {}, &Entry::column);
    if (it == cells.end() || it->column != column) return;
    forget(*it);
    cells.erase(it);
    --textCells_;
    if (cells.empty()) stored_.erase(stored_.begin() + (stored - stored_.data()));
    reclaim();
}

std::size_t PriceTable::textCellCount() const noexcept {
    return textCells_;
}

std::size_t PriceTable::textBytes() const noexcept {
    return textBytes_;
}

PriceTable::Row* PriceTable::findRow(int row) {
    return const_cast<Row*>(std::as_const(*this).findRow(row));
}

const PriceTable::Row* PriceTable::findRow(int row) const {
    if (stored_.empty() || stored_.back().index < row) return nullptr;
    if (stored_.back().index == row) return &stored_.back();
    auto it = std::ranges::lower_bound(stored_, row, {}, &Row::index);
    return it != stored_.end() && it->index == row ? &*it : nullptr;
}

PriceTable::Row& PriceTable::rowForWrite(int row) {
    if (!stored_.empty() && stored_.back().index == row) return stored_.back();
    if (stored_.empty() || stored_.back().index < row) {
        // The rows of a table tend to be alike: room for as many cells as the row before saves
        // growing the new one step by step.
        const std::size_t expected = stored_.empty() ? 0 : stored_.back().cells.size();
        Row& added = stored_.emplace_back(Row{row, {}});
        added.cells.reserve(expected);
        return added;
    }
    auto it = std::ranges::lower_bound(stored_, row, {}, &Row::index);
    if (it != stored_.end() && it->index == row) return *it;
    return *stored_.insert(it, Row{row, {}});
}

}  // namespace sheet
