/*
 * Keeps a console screen in memory as one array of cells, row after row, with a window rectangle,
 * a cursor and a current attribute beside it. The changing calls that can fail check their
 * arguments before they touch anything, so false means that neither the screen nor the change
 * count has moved. Cursor moves and buffer resizes may shift the window but keep its width and
 * height, and the window stays inside the buffer throughout, which the reading calls rely on.
 */
#include "platform/screen_buffer_model.h"

#include <algorithm>

namespace s2p::platform {

namespace {

// Both edges belong to the rectangle: left 0 and right 79 make 80 columns.
int16_t width(const CellRect& r) { return static_cast<int16_t>(r.right - r.left + 1); }
int16_t height(const CellRect& r) { return static_cast<int16_t>(r.bottom - r.top + 1); }

}  // namespace

// size_ is declared before cells_ and so is ready when cells_ is sized from it. Raising it to at
// least 1 by 1 also gives the clamps below a valid upper bound.
ScreenBufferModel::ScreenBufferModel(CellCoord size, CellCoord windowSize, CellCoord largestWindow)
    : size_{std::max<int16_t>(size.x, 1), std::max<int16_t>(size.y, 1)},
      cells_(static_cast<size_t>(size_.x) * static_cast<size_t>(size_.y)),
      largest_(largestWindow) {
    int16_t columns = std::clamp<int16_t>(windowSize.x, 1, size_.x);
    int16_t rows = std::clamp<int16_t>(windowSize.y, 1, size_.y);
    window_ = CellRect{0, 0, static_cast<int16_t>(columns - 1), static_cast<int16_t>(rows - 1)};
}

ScreenBufferInfo ScreenBufferModel::info() const {
    ScreenBufferInfo result;
    result.size = size_;
    result.cursor = cursor_;
    result.attribute = attribute_;
    result.window = window_;
    // The window can grow no larger than the buffer nor than the screen.
    result.maximumWindowSize = CellCoord{std::min(size_.x, largest_.x), std::min(size_.y, largest_.y)};
    return result;
}

// Cells already written keep their attributes; setBufferSize gives this one to the cells it adds.
void ScreenBufferModel::setAttribute(uint16_t attribute) {
    attribute_ = attribute;
    ++changes_;
}

bool ScreenBufferModel::inside(CellCoord at) const {
    return at.x >= 0 && at.y >= 0 && at.x < size_.x && at.y < size_.y;
}

// Does no bounds check, so callers pass only coordinates inside the buffer. With 80 columns, x 5
// in row 2 is cell 165.
CharCell& ScreenBufferModel::cellAt(int16_t x, int16_t y) {
    return cells_[static_cast<size_t>(y) * static_cast<size_t>(size_.x) + static_cast<size_t>(x)];
}

bool ScreenBufferModel::writeCells(const CharCell* cells, int16_t count, CellCoord at) {
    if (count < 0 || !inside(at)) return false;
    // At column 78 of 80, a count of 5 writes two cells; nothing wraps to the next row.
    int16_t fits = std::min<int16_t>(count, static_cast<int16_t>(size_.x - at.x));
    std::copy(cells, cells + fits, &cellAt(at.x, at.y));
    ++changes_;
    return true;
}

bool ScreenBufferModel::scrollRegion(CellRect region, CellCoord destination, CharCell fill) {
    // Every cell keeps its offset from the region's corner as given, also
    // when the region is clipped.
    int dx = destination.x - region.left;
    int dy = destination.y - region.top;
    // With region.left -2 and destination.x 3, dx is 5: the cell in column 0, the first left after
    // clipping, lands in column 5, still two to the right of the destination.
    CellRect clipped{std::max<int16_t>(region.left, 0), std::max<int16_t>(region.top, 0),
                     std::min<int16_t>(region.right, static_cast<int16_t>(size_.x - 1)),
                     std::min<int16_t>(region.bottom, static_cast<int16_t>(size_.y - 1))};
    if (clipped.left > clipped.right || clipped.top > clipped.bottom) return false;

    // The whole region is lifted out and filled before a cell is put down. Source and destination
    // may overlap, and moving in place could overwrite cells not yet read; where they overlap, the
    // moved cells replace the fill.
    std::vector<CharCell> moved;
    moved.reserve(static_cast<size_t>(width(clipped)) * static_cast<size_t>(height(clipped)));
    for (int16_t y = clipped.top; y <= clipped.bottom; ++y) {
        for (int16_t x = clipped.left; x <= clipped.right; ++x) {
            moved.push_back(cellAt(x, y));
            cellAt(x, y) = fill;
        }
    }
    // Walks in the same order as the loop above, and `next` advances for dropped cells too, so
    // each saved cell stays matched to its origin.
    size_t next = 0;
    for (int y = clipped.top; y <= clipped.bottom; ++y) {
        for (int x = clipped.left; x <= clipped.right; ++x, ++next) {
            CellCoord target{static_cast<int16_t>(x + dx), static_cast<int16_t>(y + dy)};
            // The sums are compared as int with their narrowed form, since a far target could wrap
            // back into the buffer: 65540 narrows to 4.
            if (x + dx == target.x && y + dy == target.y && inside(target)) {
                cellAt(target.x, target.y) = moved[next];
            }
        }
    }
    ++changes_;
    return true;
}

bool ScreenBufferModel::fillCharacters(char character, uint32_t length, CellCoord at) {
    if (!inside(at)) return false;
    // The run works on cell numbers and so crosses row ends: with 80 columns, length 5 from column
    // 78 of row 0 covers cells 78 to 82, the last three in row 1.
    size_t first = static_cast<size_t>(at.y) * static_cast<size_t>(size_.x) + static_cast<size_t>(at.x);
    size_t last = std::min(cells_.size(), first + length);
    for (size_t i = first; i < last; ++i) cells_[i].character = character;
    ++changes_;
    return true;
}

bool ScreenBufferModel::fillAttributes(uint16_t attribute, uint32_t length, CellCoord at) {
    if (!inside(at)) return false;
    size_t first = static_cast<size_t>(at.y) * static_cast<size_t>(size_.x) + static_cast<size_t>(at.x);
    size_t last = std::min(cells_.size(), first + length);
    for (size_t i = first; i < last; ++i) cells_[i].attribute = attribute;
    ++changes_;
    return true;
}

// The width and height are taken before an edge moves, because they are computed from the edges.
// With columns 0 to 79 showing, a cursor at 85 sets left to 6 and right to 85.
void ScreenBufferModel::bringCursorIntoWindow() {
    int16_t columns = width(window_);
    int16_t rows = height(window_);
    if (cursor_.x < window_.left) window_.left = cursor_.x;
    if (cursor_.x > window_.right) window_.left = static_cast<int16_t>(cursor_.x - columns + 1);
    if (cursor_.y < window_.top) window_.top = cursor_.y;
    if (cursor_.y > window_.bottom) window_.top = static_cast<int16_t>(cursor_.y - rows + 1);
    window_.right = static_cast<int16_t>(window_.left + columns - 1);
    window_.bottom = static_cast<int16_t>(window_.top + rows - 1);
}

bool ScreenBufferModel::setCursorPosition(CellCoord at) {
    if (!inside(at)) return false;
    cursor_ = at;
    bringCursorIntoWindow();
    ++changes_;
    return true;
}

void ScreenBufferModel::cursorInfo(uint32_t& size, bool& visible) const {
    size = cursorSize_;
    visible = cursorVisible_;
}

bool ScreenBufferModel::setCursorInfo(uint32_t size, bool visible) {
    if (size < 1 || size > 100) return false;
    cursorSize_ = size;
    cursorVisible_ = visible;
    ++changes_;
    return true;
}

bool ScreenBufferModel::setWindow(CellRect window) {
    if (window.left < 0 || window.top < 0 || window.right >= size_.x || window.bottom >= size_.y) {
        return false;
    }
    // Together with the test above this puts all four edges inside the buffer. The cursor is not
    // moved, so it may end up outside the window.
    if (window.right < window.left || window.bottom < window.top) return false;
    if (width(window) > largest_.x || height(window) > largest_.y) return false;
    window_ = window;
    ++changes_;
    return true;
}

bool ScreenBufferModel::setBufferSize(CellCoord size) {
    // The window is at least one cell each way, so this also refuses zero and negative sizes
    // before they are cast to size_t.
    if (size.x < width(window_) || size.y < height(window_)) return false;
    std::vector<CharCell> resized(static_cast<size_t>(size.x) * static_cast<size_t>(size.y),
                                  CharCell{' ', attribute_});
    int16_t keptColumns = std::min(size.x, size_.x);
    int16_t keptRows = std::min(size.y, size_.y);
    // Rows are copied one by one because their starts differ: row 1 begins at cell 80 with 80
    // columns, at 120 with 120. cellAt still needs the old size_ here, so size_ changes only
    // afterwards.
    for (int16_t y = 0; y < keptRows; ++y) {
        const CharCell* row = &cellAt(0, y);
        std::copy(row, row + keptColumns, &resized[static_cast<size_t>(y) * static_cast<size_t>(size.x)]);
    }
    cells_.swap(resized);
    size_ = size;

    int16_t columns = width(window_);
    int16_t rows = height(window_);
    // The window slides back without shrinking: rows 50 to 74 in a buffer cut to 60 rows become 35
    // to 59. The size check at the top keeps these differences from going negative.
    window_.left = std::min<int16_t>(window_.left, static_cast<int16_t>(size_.x - columns));
    window_.top = std::min<int16_t>(window_.top, static_cast<int16_t>(size_.y - rows));
    window_.right = static_cast<int16_t>(window_.left + columns - 1);
    window_.bottom = static_cast<int16_t>(window_.top + rows - 1);
    cursor_.x = std::min<int16_t>(cursor_.x, static_cast<int16_t>(size_.x - 1));
    cursor_.y = std::min<int16_t>(cursor_.y, static_cast<int16_t>(size_.y - 1));
    ++changes_;
    return true;
}

CellCoord ScreenBufferModel::largestWindow() const { return largest_; }

// Leaves changes_ alone; info() and setWindow() apply the new limit from their next call.
void ScreenBufferModel::setLargestWindow(CellCoord largest) { largest_ = largest; }

const CharCell& ScreenBufferModel::cell(int16_t x, int16_t y) const {
    // Static, so that the reference returned for a place outside the buffer stays valid.
    static const CharCell kOutside{};
    if (!inside(CellCoord{x, y})) return kOutside;
    return cells_[static_cast<size_t>(y) * static_cast<size_t>(size_.x) + static_cast<size_t>(x)];
}

std::string ScreenBufferModel::rowText(int16_t y) const {
    std::string text;
    if (y < 0 || y >= size_.y) return text;
    text.reserve(static_cast<size_t>(size_.x));
    for (int16_t x = 0; x < size_.x; ++x) text.push_back(cell(x, y).character);
    return text;
}

std::vector<std::string> ScreenBufferModel::windowRows() const {
    std::vector<std::string> rows;
    for (int16_t y = window_.top; y <= window_.bottom; ++y) {
        // window_.left is always less than the row's length, so substr cannot throw.
        rows.push_back(rowText(y).substr(static_cast<size_t>(window_.left),
                                         static_cast<size_t>(width(window_))));
    }
    return rows;
}

// Setting the cursor or attribute to the value it already has counts too, so a higher number need
// not mean a different screen.
uint64_t ScreenBufferModel::changeCount() const { return changes_; }

}  // namespace s2p::platform
